#include "uplinkd/lldp_free.h"

#include "platform/alloc.h"

void lldp_free_chassis_id(lldp_id_tlv *tlv)
{
    if (!tlv) return;
    platform::mem_free(tlv->value);
    platform::mem_free(tlv);
}

void lldp_free_port_id(lldp_id_tlv *tlv) { lldp_free_chassis_id(tlv); }

void lldp_free_ttl(lldp_ttl_tlv *tlv) { platform::mem_free(tlv); }

// Text, management and vendor records carry their buffers in the same
// block, so freeing the record releases everything it owns.
void lldp_free_port_desc(lldp_text_tlv *tlv) { platform::mem_free(tlv); }

void lldp_free_system_name(lldp_text_tlv *tlv) { lldp_free_port_desc(tlv); }

void lldp_free_system_desc(lldp_text_tlv *tlv) { lldp_free_port_desc(tlv); }

void lldp_free_system_cap(lldp_cap_tlv *tlv) { platform::mem_free(tlv); }

void lldp_free_mgmt_addr(lldp_mgmt_tlv *tlv) { platform::mem_free(tlv); }

void lldp_free_org_tlv(lldp_org_tlv *tlv) { platform::mem_free(tlv); }

void lldp_free_end_tlv(lldp_tlv_hdr *tlv) { platform::mem_free(tlv); }

void lldp_free_info(lldp_info *info)
{
    if (!info) return;
    platform::mem_free(info->chassis_id.value);
    platform::mem_free(info->port_id.value);
    lldp_free_port_desc(info->port_desc);
    lldp_free_system_name(info->system_name);
    lldp_free_system_desc(info->system_desc);
    lldp_free_system_cap(info->system_cap);
    for (int32_t i = 0; i < info->mgmt_count; ++i) lldp_free_mgmt_addr(info->mgmt_addrs[i]);
    platform::mem_free(info->mgmt_addrs);
    for (int32_t i = 0; i < info->org_count; ++i) lldp_free_org_tlv(info->org_tlvs[i]);
    platform::mem_free(info->org_tlvs);
    platform::mem_free(info);
}
