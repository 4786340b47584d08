#include "tools/ontsim/replay.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unix_socket.h"
#include "tools/ontsim/capture_file.h"
#include "tools/ontsim/ont_frame.h"
#include "uplinkd/lldp/lldp_auth_crypto.h"
#include "uplinkd/lldp/lldp_build.h"
#include "uplinkd/lldp/lldp_parse.h"
#include "uplinkd/lldp/lldp_sm.h"
#include "uplinkd/port/device_api.h"

namespace {

using platform::now_ms;

std::string mac_text(const uint8_t *m)
{
    char b[18];
    std::snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

std::string subtypes_text(const std::vector<int> &subs)
{
    std::string s;
    for (int x : subs) s += " " + std::to_string(x);
    return s;
}

struct player {
    const replay_options &o;
    uint8_t ont[6];
    std::vector<uint8_t> challenge;  // the agent's latest, not yet answered

    // Prints what the agent sends until `deadline` (what has arrived even
    // when that has passed); keeps its challenge, and returns as soon as one
    // comes when `until_challenge`.
    void listen(int64_t deadline, bool until_challenge = false)
    {
        for (;;) {
            const int64_t left = deadline - now_ms();
            pollfd pfd{o.sock, POLLIN, 0};
            if (poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0) <= 0) {
                if (left <= 0) return;
                continue;
            }
            uint8_t buf[LLDP_FRAME_MAX + 100];
            sockaddr_ll from{};
            socklen_t from_len = sizeof from;
            const ssize_t n = recvfrom(o.sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &from_len);
            if (n < 14 || from.sll_pkttype == PACKET_OUTGOING || std::memcmp(buf + 6, ont, 6) == 0) continue;
            const ont_frame f = ont_frame_read(buf, static_cast<size_t>(n));
            if (f.kind != ont_frame_kind::vendor) continue;
            std::printf("rx %s%s\n", mac_text(buf + 6).c_str(), subtypes_text(f.subtypes).c_str());
            if (f.subtypes == std::vector<int>{LLDP_SUB_CHALLENGE}) {
                challenge = first_payload(buf, n, LLDP_SUB_CHALLENGE);
                if (until_challenge && challenge.size() == LLDP_AUTH_LEN) return;
            }
        }
    }

    // The payload of the first vendor TLV of `subtype`, and where it sits.
    static std::vector<uint8_t> first_payload(const uint8_t *frame, ssize_t len, int subtype, size_t *at = nullptr)
    {
        const uint8_t *p = frame + 14;
        const uint8_t *end = frame + len;
        while (end - p >= 2) {
            lldp_tlv_hdr h{};
            lldp_parse_tlv_header(&p, &h);
            if (h.type == 0 || end - p < h.length) break;
            if (h.type == 127 && h.length >= 4 && std::memcmp(p, lldp_build_default_org_oui(), 3) == 0 &&
                p[3] == subtype) {
                if (at) *at = static_cast<size_t>(p + 4 - frame);
                return {p + 4, p + h.length};
            }
            p += h.length;
        }
        return {};
    }

    bool send(const std::vector<uint8_t> &frame)
    {
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(LLDP_DEV_ETHERTYPE);
        a.sll_ifindex = o.ifindex;
        return sendto(o.sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a) ==
               static_cast<ssize_t>(frame.size());
    }

    // The ONT's answer to the agent's challenge, {1: C, 2: R} without 3:
    // the captured one answers a challenge of the captured session.
    static bool is_answer(const ont_frame &f)
    {
        bool c = false, r = false;
        for (int s : f.subtypes) {
            if (s == LLDP_SUB_SUCCESS) return false;
            c = c || s == LLDP_SUB_CHALLENGE;
            r = r || s == LLDP_SUB_RESPONSE;
        }
        return c && r;
    }

    // Puts the agent's new challenge and our response to it in place of the
    // captured pair.
    bool answer(std::vector<uint8_t> &frame)
    {
        if (challenge.size() != LLDP_AUTH_LEN) listen(now_ms() + o.timeout_ms, true);
        if (challenge.size() != LLDP_AUTH_LEN) return false;
        size_t c_at = 0, r_at = 0;
        const auto c = first_payload(frame.data(), static_cast<ssize_t>(frame.size()), LLDP_SUB_CHALLENGE, &c_at);
        const auto r = first_payload(frame.data(), static_cast<ssize_t>(frame.size()), LLDP_SUB_RESPONSE, &r_at);
        if (c.size() != LLDP_AUTH_LEN || r.size() != LLDP_AUTH_LEN) return false;
        std::memcpy(frame.data() + c_at, challenge.data(), LLDP_AUTH_LEN);
        calculate_response_with_key(o.key, challenge.data(), frame.data() + r_at);
        challenge.clear();
        return true;
    }
};

}  // namespace

int replay_capture(const replay_options &o)
{
    capture_contents cap;
    std::string error;
    if (!capture_read(o.path, cap, error)) {
        std::fprintf(stderr, "ontsim: %s: %s\n", o.path, error.c_str());
        return 1;
    }
    player pl{o, {}, {}};
    const captured_frame *first = nullptr;
    for (const captured_frame &c : cap.frames) {
        if (ont_frame_from_ont(ont_frame_read(c.bytes.data(), c.bytes.size()))) {
            std::memcpy(pl.ont, c.bytes.data() + 6, 6);
            first = &c;
            break;
        }
    }
    if (!first) {
        std::fprintf(stderr, "ontsim: %s: no frame of the ONT (hello, provisioning or status request)\n", o.path);
        return 1;
    }
    std::printf("replay: the ONT is %s\n", mac_text(pl.ont).c_str());

    std::vector<const captured_frame *> frames;
    for (const captured_frame &c : cap.frames) {
        if (c.bytes.size() < 14 || std::memcmp(c.bytes.data() + 6, pl.ont, 6) != 0) continue;
        const ont_frame f = ont_frame_read(c.bytes.data(), c.bytes.size());
        if (f.kind == ont_frame_kind::not_lldp || f.kind == ont_frame_kind::short_frame) continue;
        frames.push_back(&c);
    }
    int failed = 0;
    // Each gap is kept from the frame before as it really went out: a wait
    // for the agent's challenge delays what follows instead of sending it in
    // one burst, which an agent busy granting the session cannot take in.
    int64_t due = now_ms();
    const captured_frame *before = nullptr;
    const captured_frame *previous = nullptr;  // the last one sent
    for (const captured_frame *c : frames) {
        if (before) due += static_cast<int64_t>(static_cast<double>(c->time_us - before->time_us) / 1000.0 / o.speed);
        before = c;
        pl.listen(due);
        std::vector<uint8_t> frame = c->bytes;
        const ont_frame f = ont_frame_read(frame.data(), frame.size());
        const char *how = "";
        if (player::is_answer(f)) {
            // A hello that reached the agent before it watched the port is
            // lost; an ONT says it again, and so does the replay.
            bool answered = pl.answer(frame);
            for (int again = 0; !answered && previous && again < 3; ++again) {
                std::printf("tx frame %u again (no challenge came)\n", previous->number);
                answered = pl.send(previous->bytes) && pl.answer(frame);
            }
            if (!answered) {
                std::printf("tx frame %u: FAILED (no challenge from the agent to answer)\n", c->number);
                ++failed;
                continue;
            }
            how = " (answers the agent's challenge)";
        }
        if (!pl.send(frame)) {
            std::printf("tx frame %u: FAILED (%s)\n", c->number, std::strerror(errno));
            ++failed;
            continue;
        }
        due = std::max(due, now_ms());
        std::printf("tx frame %u%s%s\n", c->number, subtypes_text(f.subtypes).c_str(), how);
        previous = c;
    }
    pl.listen(now_ms() + o.timeout_ms);
    std::printf("replay: %zu frames of the ONT sent, %d failed\n", frames.size() - static_cast<size_t>(failed), failed);
    return failed ? 1 : 0;
}
