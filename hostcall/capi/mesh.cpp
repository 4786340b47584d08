// Router list, mesh role and address lookups for the cloud agent.
#include "hostcall/core/mesh.h"
#include "hostcall/include/hostcall.h"

extern "C" {

int judge_whether_is_slave_dev(const char *mac) { return hc::is_mesh_member(mac) ? 1 : 0; }

}  // extern "C"
