// Release of the records made by lldp_parse_packet.
#pragma once

#include "uplinkd/lldp/lldp_parse.h"

// Releases the record and everything it points to; null is ignored.
void lldp_free_info(lldp_info *info);
