#include "tools/ontsim/ont_frame.h"

#include <cstring>

#include "uplinkd/lldp/lldp_free.h"
#include "uplinkd/lldp/lldp_parse.h"
#include "uplinkd/lldp/lldp_sm.h"

ont_frame ont_frame_read(const uint8_t *bytes, size_t len)
{
    ont_frame f;
    if (len < 14) return f;
    std::memcpy(f.src, bytes + 6, 6);
    const uint8_t *pdu = nullptr;
    size_t pdu_len = 0;
    if (lldp_parse_eth_lldpdu(bytes, len, &pdu, &pdu_len) != 0) {
        f.kind = ont_frame_kind::not_lldp;
        return f;
    }
    lldp_info *info = lldp_parse_packet(pdu, pdu_len);
    if (!info) {
        f.kind = ont_frame_kind::undecodable;
        return f;
    }
    for (int32_t i = 0; i < info->org_count; ++i) f.subtypes.push_back(info->org_tlvs[i]->subtype);
    f.dispatch = lldp_sm_dispatch_subtype(info);
    if (info->org_count == 0) {
        f.kind = ont_frame_kind::plain;
    } else if (f.dispatch < 0) {
        f.kind = ont_frame_kind::void_frame;
    } else {
        f.kind = ont_frame_kind::vendor;
        if (f.dispatch == LLDP_SUB_OMCI || f.dispatch == LLDP_SUB_OAM || f.dispatch == LLDP_SUB_STATUS_REQ) {
            f.data.resize(LLDP_SM_CFG_MAX);
            size_t total = 0;
            if (lldp_sm_merge_org_subtype_data(info, f.dispatch, f.data.data(), f.data.size(), &total)) {
                f.data.resize(total);
            } else {
                f.data.clear();
                f.kind = ont_frame_kind::too_long;
            }
        }
    }
    lldp_free_info(info);
    return f;
}

bool ont_frame_from_ont(const ont_frame &f)
{
    if (f.kind != ont_frame_kind::vendor && f.kind != ont_frame_kind::too_long) return false;
    return f.dispatch == LLDP_SUB_HELLO || f.dispatch == LLDP_SUB_OMCI || f.dispatch == LLDP_SUB_OAM ||
           f.dispatch == LLDP_SUB_STATUS_REQ;
}
