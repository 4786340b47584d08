#include "hostcall/core/mesh_upgrade.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "hostcall/core/agent_client.h"
#include "hostcall/core/files.h"
#include "hostcall/core/log.h"
#include "hostcall/core/mac_text.h"
#include "platform/buffer.h"
#include "platform/fixed_text.h"

namespace hc {
namespace {

// ---- upgrade event ----

// One list of upgrade_devices, walked item by item; an item runs to the
// next '|' or the end, and may be empty. Past the last item the list has no
// further one.
struct ItemList {
    std::string_view text;
    std::size_t pos = 0;

    // Every item taken: the position is past the text.
    bool done() const { return pos > text.size(); }
    bool next(std::string_view &item)
    {
        if (done()) return false;
        std::size_t bar = text.find('|', pos);
        if (bar == std::string_view::npos) bar = text.size();
        item = text.substr(pos, bar - pos);
        pos = bar + 1;
        return true;
    }
};

// ---- the renderers' document ----

// The upgrade info document, built whole in a buffer that grows, with the
// point up to which its entries still fit the caller's out.
class UpgradeDoc {
public:
    UpgradeDoc()
    {
        if (!buf_.reserve(kStep)) {
            std::fputs("Failed to allocate memory for final_result.\n", stderr);
            return;
        }
        append(kHead);
        fit_ = buf_.size();
    }

    void add(int key, const char *mac, const char *status, int upgrade_time)
    {
        char entry[160];
        const int n = std::snprintf(entry, sizeof entry,
                                    "%s\"%d\":{\"mac\":\"%s\",\"download_status\":\"%s\",\"upgrade_time\":\"%d\"}",
                                    entries_ ? "," : "", key, mac, status, upgrade_time);
        ++entries_;
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof entry || !append(std::string_view(entry, n))) return;
        if (dropped_ == 0 && buf_.size() + kTail.size() <= kUpgradeDocMax) fit_ = buf_.size();
        else ++dropped_;
    }

    // The entries that fit, closed, into out; 0, or -1 when memory ran out.
    int finish(char *out, const char *renderer)
    {
        if (!buf_.ok()) {
            HC_ERR_IN(renderer, "Out of memory for the upgrade document\r\n");
            out[0] = '\0';
            return -1;
        }
        if (dropped_) {
            HC_ERR_IN(renderer, "%d of %d upgrade entries dropped: the document of %zu characters exceeds %zu\r\n",
                      dropped_, entries_, buf_.size() + kTail.size(), kUpgradeDocMax);
        }
        std::memcpy(out, buf_.data(), fit_);
        std::memcpy(out + fit_, kTail.data(), kTail.size());
        out[fit_ + kTail.size()] = '\0';
        return 0;
    }

    int dropped() const { return dropped_; }

private:
    static constexpr std::size_t kStep = 1024;
    static constexpr std::string_view kHead = "{\"upgrade_info\":{";
    static constexpr std::string_view kTail = "}}";

    bool append(std::string_view s)
    {
        if (!buf_.ok()) return false;
        if (!buf_.append(s)) {
            std::fputs("Failed to reallocate memory for final_result.\n", stderr);
            return false;
        }
        return true;
    }

    platform::Buffer buf_;
    std::size_t fit_ = 0;
    int entries_ = 0, dropped_ = 0;
};

// A MAC text as the document carries it: 12 lower-case hex digits. False
// for anything that is no MAC text.
bool doc_mac(std::string_view text, char (&out)[13])
{
    uint8_t b[6];
    if (!parse_mac_text(text, b)) return false;
    mac_hex12(b, out);
    return true;
}

}  // namespace

int build_upgrade_event(const char *const lists[5], upgrade_event_info &ev)
{
    // The router's working buffers, one per list.
    static constexpr std::size_t kListSize[5] = {256, 512, 512, 64, 5120};
    ItemList list[5];
    for (int i = 0; i < 5; ++i)
        list[i].text = lists[i] ? std::string_view(lists[i], strnlen(lists[i], kListSize[i] - 1)) : "";

    ev = upgrade_event_info{};
    int n = 0;
    while (n < MAX_UPGRADE_EVENT_NUM) {
        // Lists 1 to 4 end the walk once used up; list 5 when it has no item for the turn.
        bool used_up = false;
        for (int i = 0; i < 4; ++i) used_up = used_up || list[i].done();
        if (used_up) {
            log(kLogWarning, "[%s][%d] Something token len expire max len\r\n", "upgrade_devices", __LINE__);
            break;
        }
        std::string_view item[5];
        bool complete = true;
        for (int i = 0; i < 5 && complete; ++i) complete = list[i].next(item[i]);
        if (!complete) {
            log(kLogWarning, "[%s][%d] something token is null\r\n", "upgrade_devices", __LINE__);
            break;
        }
        bool all = true;
        for (const std::string_view &s : item) all = all && !s.empty();
        if (!all) continue;
        upgrade_event_entry &e = ev.events[n++];
        platform::fixed_copy(e.mac_list, item[0]);
        platform::fixed_copy(e.attr1, item[1]);
        platform::fixed_copy(e.attr2, item[2]);
        platform::fixed_copy(e.attr3, item[3]);
        platform::fixed_copy(e.attr4, item[4]);
    }
    ev.event_num = n;
    return n;
}

int send_upgrade_devices(const char *const lists[5])
{
    upgrade_event_info ev;
    if (build_upgrade_event(lists, ev) == 0) {
        HC_ERR_IN("upgrade_devices", "Upgrade device_type_num is 0\r\n");
        return -1;
    }
    if (agent::send_upgrade_event(ev) != agent::kOk) {
        HC_ERR_IN("upgrade_devices", "Send MQTT_EXT_MSG_UPGRADE_EVENT error\r\n");
        return -1;
    }
    return 0;
}

const char *download_status_text(int status)
{
    static const char *const kText[] = {"DOWNLOAD_SUCCESS", "DOWNLOAD_FAILED", "DOWNLOAD_TIMEOUT",
                                        "DOWNLOAD_FILE_INCORRECT", "DOWNLOAD_ING"};
    return status >= DOWNLOAD_SUCCESS && status <= DOWNLOAD_ING ? kText[status - DOWNLOAD_SUCCESS] : nullptr;
}

UpgradeTrace::UpgradeTrace(const char *path)
{
    if (path) fd_ = open_tmp_file(path, O_WRONLY | O_CREAT | O_APPEND);
}

void UpgradeTrace::line(const char *fmt, ...)
{
    if (!fd_) return;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) >= sizeof buf) n = sizeof buf - 1;
    if (::write(fd_.get(), buf, static_cast<std::size_t>(n)) < 0) return;
}

int upgrade_info_from_reply(std::span<const uint8_t> reply, UpgradeInfo &out, UpgradeTrace &trace)
{
    out.count = 0;
    upgrade_deivce_param_info list;
    const agent::ListReply lr = agent::decode(reply, list);
    const char *text = reinterpret_cast<const char *>(reply.data());
    trace.line("[get_upgrade_info] res_buf:%.*s\n", static_cast<int>(strnlen(text, reply.size())), text);
    trace.line("[get_upgrade_info] device_num=%u\n", static_cast<unsigned>(lr.announced));
    if (lr.over_max()) {
        trace.line("[get_upgrade_info] device_num overflow: %u > %u\n", static_cast<unsigned>(lr.announced),
                   static_cast<unsigned>(MAX_ROUTER_NUM));
        HC_ERR_IN("get_upgrade_info",
                  "Get all upgrade routers error, upgrade_deivce_param_info.upgrade_device_num:%d\r\n",
                  static_cast<int>(lr.announced));
        return -1;
    }
    if (list.upgrade_device_num < lr.announced)
        log(kLogWarning, "[%s][%d] Upgrade status list cut short: %d of %d routers arrived\r\n", "get_upgrade_info",
            __LINE__, list.upgrade_device_num, static_cast<int>(lr.announced));

    for (int i = 0; i < list.upgrade_device_num; ++i) {
        const router_device_info &d = list.devices[i];
        char mac[sizeof d.device_mac];
        platform::fixed_copy(mac, d.device_mac);
        mac_str_strip_separater(mac);
        const char *status = download_status_text(d.upgrade_status);
        if (!status) {
            trace.line("[get_upgrade_info] unknown status %d for mac %s\n", d.upgrade_status, mac);
            HC_ERR_IN("get_upgrade_info", "Get error upgrade status:%d\n", d.upgrade_status);
            continue;
        }
        trace.line("[get_upgrade_info] mac=%s status=%s time=%d\n", mac, status, d.upgrade_time);
        UpgradeInfoEntry &e = out.entries[out.count++];
        e.key = i;
        platform::fixed_copy(e.mac, mac);
        e.status = status;
        e.upgrade_time = d.upgrade_time;
    }
    return 0;
}

int read_upgrade_info(UpgradeInfo &out)
{
    out.count = 0;
    UpgradeTrace trace("/tmp/upgrade_info.log");
    trace.line("[get_upgrade_info] enter\n");
    // The agent may fill a whole frame; its list is at the start.
    uint8_t reply[agent::kMaxPayload];
    std::size_t got = 0;
    if (agent::request(MQTT_EXT_MSG_GET_UPGRADE_INFO, {}, reply, sizeof reply, &got) != agent::kOk) {
        trace.line("[get_upgrade_info] mqtt_ext_client_send failed\n");
        HC_ERR_IN("get_upgrade_info", "Get all Agent routers failed\r\n");
        return -1;
    }
    if (upgrade_info_from_reply(std::span<const uint8_t>(reply, got), out, trace) != 0) return -1;
    trace.line("[get_upgrade_info] exit\n");
    return 0;
}

int render_upgrade_info(char *out, const upgrade_deivce_param_info &list)
{
    UpgradeDoc doc;
    const int count = list.upgrade_device_num < 0                ? 0
                      : list.upgrade_device_num > MAX_ROUTER_NUM ? MAX_ROUTER_NUM
                                                                 : list.upgrade_device_num;
    for (int i = 0; i < count; ++i) {
        const router_device_info &d = list.devices[i];
        const char *status = download_status_text(d.upgrade_status);
        if (!status) {
            std::printf("get error upgrade status:%d\n", d.upgrade_status);
            continue;
        }
        const std::string_view text = platform::fixed_view(d.device_mac);
        std::printf("get upgrade status, mac_str:%.*s, upgrade_status:%d\n", static_cast<int>(text.size()), text.data(),
                    d.upgrade_status);
        char mac[13];
        if (!doc_mac(text, mac)) {
            HC_ERR_IN("get_upgrade_info_string", "Upgrade entry %d left out: its MAC is no MAC text\r\n", i);
            continue;
        }
        std::printf("[%s] mac:%s\n", "get_upgrade_info_string", mac);
        // The agent announces 77 s for a router that reports its status.
        doc.add(i, mac, status, 77);
    }
    return doc.finish(out, "get_upgrade_info_string");
}

int render_upgrade_downloading(char *out, const upgrade_event_info &ev)
{
    UpgradeDoc doc;
    const int count = ev.event_num < 0                       ? 0
                      : ev.event_num > MAX_UPGRADE_EVENT_NUM ? MAX_UPGRADE_EVENT_NUM
                                                             : ev.event_num;
    int key = 0;
    for (int i = 0; i < count; ++i) {
        // The list is a text of 127 characters at most, also without its NUL.
        std::string_view macs = platform::fixed_view(ev.events[i].mac_list, sizeof ev.events[i].mac_list - 1);
        while (!macs.empty()) {
            const std::size_t sp = macs.find(' ');
            const std::string_view text = macs.substr(0, sp);
            macs.remove_prefix(sp == std::string_view::npos ? macs.size() : sp + 1);
            if (text.empty()) continue;
            // The MAC as the event names it, in lower case.
            char mac[18];
            if (!parse_mac_text(text, nullptr)) {
                HC_ERR_IN("get_upgrade_info_downloading_string", "Upgrade event %d: a MAC left out, no MAC text\r\n",
                          i);
                continue;
            }
            platform::fixed_copy(mac, text);
            str_to_lower(mac);
            doc.add(key++, mac, "DOWNLOAD_ING", 180);
        }
    }
    if (doc.dropped()) std::printf("[%s %d] ERROR final_len > 1024\n", "get_upgrade_info_downloading_string", __LINE__);
    return doc.finish(out, "get_upgrade_info_downloading_string");
}

int read_discovered_devices(udp_device_list_info &out)
{
    const int rc = agent::get_udp_devices(out);
    if (rc == agent::kBadCount) {
        HC_ERR_IN("get_slave_device_discover_info_list", "Udp device number over MAX_ROUTER_NUM\r\n");
        return -1;
    }
    if (rc != agent::kOk) {
        HC_ERR_IN("get_slave_device_discover_info_list", "Get udp device info failed\r\n");
        return -1;
    }
    if (out.device_num == 1) agent::send_notice(MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO);
    return 0;
}

void refresh_discovered_devices()
{
    touch_tmp_file("/tmp/upgrade_slave_udp_device_info");
    if (agent::send_notice(MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO) != agent::kOk)
        HC_ERR_IN("upgrade_slave_udp_device_info", "Send MQTT_EXT_MSG_UPDATE_UDP_DEVICE_INFO failed\r\n");
}

void sync_project_id()
{
    if (agent::send_notice(MQTT_EXT_MSG_SYNC_PROJECT_ID) != agent::kOk)
        HC_ERR_IN("sync_project_id_to_slave_device", "Synchronize project id to udp local device failed\r\n");
}

}  // namespace hc
