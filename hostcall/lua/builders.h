// Result tables that only this library's script functions build: shapes the
// agent never makes, so they are not exported. Same conventions as the
// exported builders (hostcall.h): push one value, return 1.
#pragma once

#include "hostcall/include/hostcall.h"

// One discovered device in a list keyed "%d" of index: udp_device_type,
// mac (12 lower-case hex digits), the texts of the record within their
// fields, info_update_time_seconds and run_time_seconds.
int add_udp_device_to_lua(lua_State *L, int first, int index, const udp_device_info &d);
