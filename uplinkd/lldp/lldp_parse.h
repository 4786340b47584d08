// LLDPDU decoding into an owned record (IEEE 802.1AB TLVs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_text.h"

// Type in the top 7 bits, length in the low 9, as on the wire.
struct lldp_tlv_hdr {
    uint16_t type : 7;
    uint16_t length : 9;
};
RT_PIN_SIZE(lldp_tlv_hdr, 2);

struct lldp_id_tlv {
    lldp_tlv_hdr hdr;
    uint8_t subtype;
    uint8_t *value;  // hdr.length - 1 bytes, not terminated; null when that is 0
};

struct lldp_ttl_tlv {
    lldp_tlv_hdr hdr;
    uint16_t seconds;
};

struct lldp_text_tlv {
    lldp_tlv_hdr hdr;
    char *text;  // hdr.length + 1 bytes, NUL-terminated
};

struct lldp_cap_tlv {
    lldp_tlv_hdr hdr;
    uint16_t caps;
    uint16_t enabled;
};

struct lldp_mgmt_tlv {
    lldp_tlv_hdr hdr;
    uint8_t addr_str_len;  // address length + 1, as received
    uint8_t addr_subtype;
    uint8_t *addr;  // addr_str_len - 1 bytes
    uint8_t if_subtype;
    uint32_t if_number;
    uint8_t oid_len;
    uint8_t *oid;  // oid_len + 1 bytes, NUL-terminated; null when oid_len is 0
};

struct lldp_org_tlv {
    lldp_tlv_hdr hdr;
    uint8_t oui[3];
    uint8_t subtype;
    uint8_t *data;  // hdr.length - 4 bytes; null when that is 0
};

struct lldp_info {
    lldp_id_tlv chassis_id;
    lldp_id_tlv port_id;
    lldp_ttl_tlv ttl;
    lldp_text_tlv *port_desc;
    lldp_text_tlv *system_name;
    lldp_text_tlv *system_desc;
    lldp_cap_tlv *system_cap;
    lldp_mgmt_tlv **mgmt_addrs;
    int32_t mgmt_count;
    lldp_org_tlv **org_tlvs;
    int32_t org_count;
};

int lldp_parse_eth_lldpdu(const uint8_t *frame, size_t len, const uint8_t **lldpdu, size_t *lldpdu_len);

// The record and everything it points to live in one block, sized by a
// first walk over the TLVs, so lldp_free_info releases it with one free and
// running out of memory rejects the LLDPDU. The block comes from
// platform::mem_alloc (platform/alloc.h).
lldp_info *lldp_parse_packet(const uint8_t *lldpdu, size_t len);

// Decodes the 2-byte header at the cursor and moves it past. Reads the 2
// bytes without a check: the caller makes sure they are there.
int lldp_parse_tlv_header(const uint8_t **cursor, lldp_tlv_hdr *hdr);
