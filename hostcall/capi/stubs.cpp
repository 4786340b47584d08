// Entry points of the agent interface that have nothing to do on this
// router; the agent still calls them.
#include "hostcall/include/hostcall.h"

int create_router_info_file(void) { return 0; }
int create_all_router_info_file(void) { return 0; }
int get_all_router_mac(void) { return 0; }
int get_weak_signal_sta_list_table(void) { return 0; }
int platfrom_get_download_result(void) { return 0; }
int platform_check_upgrade_file(void) { return 0; }
int platfrom_set_open_ftp_server(void) { return 0; }
int platfrom_set_close_ftp_server(void) { return 0; }
int platfrom_get_ftp_cfg(void) { return 0; }
int platform_set_ftp_server(void) { return 0; }
int platform_pair_get_mesh_router_mac(void) { return get_all_router_mac(); }
int platform_pair_delete_agent(void) { return 1; }
