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
    uint8_t *value;  // hdr.length - 1 bytes, not terminated
};

struct lldp_ttl_tlv {
    lldp_tlv_hdr hdr;
    uint16_t seconds;
};

// Text, management and vendor records are allocated together with the
// buffers they point to; lldp_free_* releases both in one go.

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
lldp_info *lldp_parse_packet(const uint8_t *lldpdu, size_t len);

// Decoders: `cursor` and `remaining` advance past the TLV on success.
// Reads the 2 bytes at the cursor: the caller checks that they are there.
int lldp_parse_tlv_header(const uint8_t **cursor, lldp_tlv_hdr *hdr);
int lldp_parse_chassis_id(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_port_id(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_ttl(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_port_desc(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_system_name(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_system_desc(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_system_cap(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_mgmt_addr(lldp_info *info, const uint8_t **cursor, size_t *remaining);
int lldp_parse_org_tlv(lldp_info *info, const uint8_t **cursor, size_t *remaining);

struct lldp_parse_tlv_opt {
    uint8_t type;
    int (*decode)(lldp_info *, const uint8_t **, size_t *);
};
extern const lldp_parse_tlv_opt lldp_parse_tlv_opt_table[6];

// Every allocation of the decoder goes through platform::mem_calloc, so a
// test can make any of them fail (platform/alloc.h).
