-- The real interpreter loads the module and sees exactly the registered
-- functions; the ones that do nothing return nothing, with or without
-- arguments.
local check = require "check"

local mod = require "hostcall"
check.eq(type(mod), "table", "require returns the module table")
check.truthy(rawequal(mod, hostcall), "the module is also the global hostcall")

local expected = {}
for line in io.lines(HOSTCALL_SRC .. "/hostcall/test/registered_functions.txt") do
  if line ~= "" and line:sub(1, 1) ~= "#" then expected[line] = "function" end
end
local actual = {}
for name, f in pairs(mod) do actual[name] = type(f) end
check.eq(actual, expected, "registered names")

local noops = {
  "update_mib", "get_client_info_table", "get_family_info_table", "get_date_list_info_table",
  "get_url_list_info_table", "get_base_info", "get_ap_info", "get_throughput_info_table",
  "get_mesh_info", "set_wlan_cfg_init", "set_wlan_cfg", "set_wlan_cfg_take_effect", "set_mesh_cfg",
  "set_client_type", "set_del_family", "set_del_client_url_list_by_family_idx",
  "set_del_client_time_ctrl_by_family_idx", "set_client_time_ctrl_by_mac", "set_client_url_limit",
  "get_vpn_info", "set_vpn_cfg",
}
check.eq(#noops, 21, "functions that do nothing")
for _, name in ipairs(noops) do
  check.eq(check.pack(mod[name]()).n, 0, name .. "()")
  check.eq(check.pack(mod[name](1, "two", {}, nil, 5)).n, 0, name .. "(args)")
end

check.done()
