// The host backend's one setting besides the objects.
#pragma once

// How long one connection may take from accept to the last byte of its
// reply (2000 ms unless set; 0 or less restores it). Unit tests shorten or
// lengthen it.
void bus_host_set_timeout_ms(int ms);
