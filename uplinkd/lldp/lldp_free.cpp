#include "uplinkd/lldp/lldp_free.h"

#include "platform/alloc.h"

// The record and all it points to are one block (lldp_parse_packet).
void lldp_free_info(lldp_info *info) { platform::mem_free(info); }
