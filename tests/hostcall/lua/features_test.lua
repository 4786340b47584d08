-- The settings readers and the self-diagnosis from a script, over the WAN
-- service with an IPTV connection and hostile texts, UCI options and port
-- state in /sys.
local check = require "check"
local h = require "hostcall"

local function lines(path)
  return table.concat(check.lines(path) or {}, "\n")
end

check.eq(h.get_firewall_info(), {
  level = "hight",
  prevent_dos = "1",
  smart_prevent = "0",
  drop_invalid_packets = "0", -- not set
  send_icmp_redirects = "0",
  rfc1918_ip_filter = "0",
  dns_anti_fraud = "1", -- not set
  reverse_path_filter = "2",
}, "get_firewall_info")
-- The sandbox's syslog receiver writes the line a moment later.
local logged
for _ = 1, 100 do
  logged = lines("/var/run/.sandbox/syslog.log"):find(
    "zkt_fw: get info level=1 prevent_dos=1 smart_prevent=0 drop_invalid=0 send_icmp_redirects=0 " ..
    "rfc1918_filter=0 dns_anti_fraud=1 reverse_path_filter=2", 1, true)
  if logged then break end
  h.usleep(50000)
end
check.truthy(logged, "the syslog line")

check.eq(h.get_iptv_info(), {
  enable = "1", vlan_mode = "1", vlan_id = "45", wan_port = "4", lan_port = "3",
}, "get_iptv_info of WAN 2")
check.eq(h.get_qos_info(), { ai_qos = "1" }, "get_qos_info")

-- VLAN 100 and 45 are taken; 10 only appears inside the Internet
-- connection's texts, 4 nowhere.
for _, c in ipairs({ { 45, 1 }, { 100, 1 }, { 10, 0 }, { 4, 0 } }) do
  check.eq(check.pack(h.lua_check_wan_vid_exists(c[1])), { n = 1, c[2] }, "vid " .. c[1])
end

-- Self-diagnosis: nothing asked gives nothing; the DNS delay alone; with
-- both, only the port speeds (5 ports: ge_num 4 + fe_num 1).
check.eq(check.pack(h.cmd_diagnosis()).n, 0, "cmd_diagnosis()")
local dns = h.cmd_diagnosis(1)
check.eq(dns and dns.cmd, "self_diagnosis", "dns table head")
check.truthy(dns and dns.dns_delay and dns.dns_delay:match("^%d*$"), "dns_delay: " .. tostring(dns and dns.dns_delay))
check.eq(check.pack(h.cmd_diagnosis(1, 1)), { n = 1, {
  cmd = "self_diagnosis", result_code = "0", result_desc = "",
  connection_speed = { ["1"] = "1000", ["2"] = "0", ["3"] = "0", ["4"] = "0", ["5"] = "100" },
} }, "cmd_diagnosis(1, 1)")
check.eq(check.pack(h.cmd_diagnosis(nil, nil, 1)).n, 0, "the weak-signal list is not provided")

-- Nothing of the service's texts ran: no shell, only the commands meant.
check.eq(io.open("/tmp/pwned"), nil, "no command substitution ran")
check.eq(io.open("/tmp/pwned2"), nil, "no backquotes ran")
local seen = {}
for _, l in ipairs(check.lines("/var/run/.sandbox/calls.log") or {}) do
  local prog = l:match('"prog": "([^"]*)"')
  seen[prog] = true
end
check.eq(seen, { ubus = true, hi_cfm = true }, "the programs that ran")
check.truthy(lines("/var/run/.sandbox/calls.log"):find('"argv": ["ubus", "call", "syswan", "get", "{\\"wanId\\": 2}"]', 1, true),
  "the IPTV connection was read")

check.done()
