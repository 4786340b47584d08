#include "tools/ontsim/capture_profile.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ontsim/capture_file.h"
#include "tools/ontsim/ont_frame.h"
#include "tools/ontsim/profile_out.h"
#include "uplinkd/lldp/lldp_sm.h"

int capture_profile(const char *path, FILE *out_file, FILE *err)
{
    capture_contents cap;
    std::string error;
    if (!capture_read(path, cap, error)) {
        std::fprintf(err, "provgen: %s: %s\n", path, error.c_str());
        return 2;
    }
    std::fprintf(out_file, "# provisioning found in %s\n", path);
    profile_out out(out_file);
    unsigned unread = 0, omci = 0, oam = 0, other = 0;
    auto cannot = [&](uint32_t number, const std::string &why) {
        std::fprintf(err, "provgen: frame %u: %s\n", number, why.c_str());
        ++unread;
    };
    for (const captured_frame &c : cap.frames) {
        if (c.bytes.empty()) continue;  // counted in cap.foreign
        if (c.bytes.size() < c.wire_len) {
            cannot(c.number, "captured " + std::to_string(c.bytes.size()) + " of its " + std::to_string(c.wire_len) +
                                 " bytes (snap length)");
            continue;
        }
        const ont_frame f = ont_frame_read(c.bytes.data(), c.bytes.size());
        std::string why;
        std::vector<std::string> notes;
        bool ok = true;
        switch (f.kind) {
        case ont_frame_kind::short_frame: ok = false, why = "shorter than an Ethernet header"; break;
        case ont_frame_kind::not_lldp: ++other; break;
        case ont_frame_kind::undecodable: ok = false, why = "not a decodable LLDPDU"; break;
        case ont_frame_kind::plain: break;
        case ont_frame_kind::void_frame:
            ok = false, why = "a vendor TLV of another organisation or under 4 bytes: the agent ignores the frame";
            break;
        case ont_frame_kind::too_long:
            ok = false,
            why = "provisioning of more than " + std::to_string(LLDP_SM_CFG_MAX) + " bytes: the agent drops it";
            break;
        case ont_frame_kind::vendor:
            if (f.dispatch == LLDP_SUB_OMCI) {
                ok = out.omci(f.data.data(), f.data.size(), why, notes);
                omci += ok;
            } else if (f.dispatch == LLDP_SUB_OAM) {
                ok = out.oam(f.data.data(), f.data.size(), why, notes);
                oam += ok;
            }
            break;
        }
        if (!ok) cannot(c.number, why);
        for (const std::string &n : notes) std::fprintf(err, "provgen: frame %u: note: %s\n", c.number, n.c_str());
    }
    out.finish();
    if (cap.cut_at) cannot(cap.cut_at, "the file ends inside it (" + cap.cut_reason + ")");
    std::fprintf(err, "provgen: %zu frames: %u OMCI and %u OAM deliveries written", cap.frames.size(), omci, oam);
    if (other || cap.foreign) std::fprintf(err, ", %u not LLDP", other + cap.foreign);
    if (unread) std::fprintf(err, ", %u could not be read", unread);
    std::fprintf(err, "\n");
    return unread ? 1 : 0;
}
