// Any bytes as the cloud agent's reply to any request that reads one, taken
// into a caller's buffer of any size: the client's acceptance check, the copy
// and the typed decoders must stay inside both, and every decoded record must
// be safe to walk (counts within what arrived, texts terminated).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostcall/core/agent_msg.h"

using namespace hc::agent;

namespace {

void require(bool ok)
{
    if (!ok) __builtin_trap();
}

template <std::size_t N>
void terminated(const char (&field)[N])
{
    require(strnlen(field, N) < N);
}

void decode_all(std::span<const uint8_t> in)
{
    scan_result_info scan;
    ListReply lr = decode(in, scan);
    require(scan.AgentNr <= lr.present && lr.present <= MAX_ROUTER_NUM);
    for (const scan_agent_info &a : scan.agents) terminated(a.ssid);

    upgrade_deivce_param_info up;
    lr = decode(in, up);
    require(up.upgrade_device_num >= 0 && static_cast<std::size_t>(up.upgrade_device_num) <= lr.present);
    for (const router_device_info &d : up.devices) {
        terminated(d.device_mac);
        terminated(d.device_ip);
    }

    udp_device_list_info udp;
    lr = decode(in, udp);
    require(udp.device_num >= 0 && static_cast<std::size_t>(udp.device_num) <= lr.present);
    for (const udp_device_info &d : udp.devices) {
        terminated(d.device_pn_type);
        terminated(d.vendor_info);
        terminated(d.project_id);
        terminated(d.customer_model);
        terminated(d.software_version);
        terminated(d.pri_model);
        terminated(d.hardware_version);
    }

    PairResult pair;
    decode(in, pair);
    terminated(pair.mac);
}

}  // namespace

// Input: a type selector, a capacity selector (two bytes), then the frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    static const uint16_t kTypes[] = {MQTT_EXT_MSG_GET_SCAN_RESULT, MQTT_EXT_MSG_GET_PAIR_RESULT,
                                      MQTT_EXT_MSG_GET_UPGRADE_INFO, MQTT_EXT_MSG_GET_UDP_DEVICE_INFO,
                                      MQTT_EXT_MSG_REBOOT};
    const uint16_t type = kTypes[data[0] % std::size(kTypes)];
    const uint16_t pick = static_cast<uint16_t>(data[1] | data[2] << 8);
    // Even: the exported client's rule; odd: a caller's buffer of any size.
    const std::size_t cap = pick % 2 ? pick % (kMaxPayload + 1) : reply_capacity(type);
    const std::span<const uint8_t> frame(data + 3, size - 3);

    FrameHeader h;
    if (check_reply(frame, type, cap, h) == ReplyCheck::Ok) {
        const std::span<const uint8_t> body = reply_payload(frame, h);
        require(body.size() <= cap && body.size() <= h.length);
        std::vector<uint8_t> reply(cap);  // exactly the caller's buffer, so ASan sees an overrun
        if (!body.empty()) std::memcpy(reply.data(), body.data(), body.size());
        decode_all(std::span<const uint8_t>(reply.data(), body.size()));
    }
    decode_all(frame);
    return 0;
}
