-- The agent's identity, mesh and address getters from the router's own
-- sources (fixture "ident"): version file, UCI, the product tool, the chip
-- configuration manager, the WAN service, the bridge client, the mesh
-- topology, the DHCP leases, the terminal manager. Several fixture outputs
-- carry shell text; none of it may run.
local check = require "check"
require "hostcall"
local hctest = require "hctest"
hctest.bind(HOSTCALL_SO)
local api = hctest.agent_api
local FIX = HOSTCALL_SRC .. "/tests/hostcall/fixtures/ident"

local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local t = f:read("*a")
  f:close()
  return t
end
local function copy(from, to)
  check.write(to, read(from))
end

-- The first of the build's cloud host names (HOSTCALL_CLOUD_API_HOSTS).
local function cloud_host()
  local cache = read(os.getenv("RT_BINARY_DIR") .. "/CMakeCache.txt") or ""
  return cache:match("HOSTCALL_CLOUD_API_HOSTS:STRING=([^;\n]+)") or "cloud.zelker.com"
end

-- Model table, one version file per product.
local models = {
  {"wrt_rt2200ach", 2, "RT2200AC-H", "RT2200AC-H-2G2A_01W"},
  {"wrt_rt3300axt", 1, "RT3300AXT-H", "RT3300AXT-H-4G-L_01W"},
  {"wrt_rt8110_4g_h2", 4, "Brisa Model C", "BrisaModelC-4G4A_01W"},
  {"wrt_rt8110_4g_h3", 5, "Brisa Model D", "BrisaModelD-4G4A_01W"},
  {"wrt_rt8110_4g", 0, "Brisa Model A", "BrisaModelA-4G4A_01W"},
  {"wrt_rt8100ac", 3, "Brisa Model B", "BrisaModelB-4G4A_01W"},
  {"wrt_rt9000x", 4, "Brisa Model C", "BrisaModelC-4G4A_01W"},
}
for _, m in ipairs(models) do
  copy(FIX .. "/models/" .. m[1], "/etc/hi_version")
  check.eq(api("platform_judge_device_model"), m[2], m[1] .. " code")
  check.eq(api("platform_mib_init"), 0, "init")
  check.eq({api("platform_mib_get_pri_device_type")}, {0, m[3]}, m[1] .. " model name (device_type is 'unknown')")
  check.eq({api("platform_mib_get_dev_detail_info", 1)}, {0, m[4]}, m[1] .. " part number from the model")
end
copy(FIX .. "/models/no_product", "/etc/hi_version")
check.eq(api("platform_judge_device_model"), -1, "a version file without a product")
os.remove("/etc/hi_version")
check.eq(api("platform_judge_device_model"), -1, "no version file")
check.eq({api("platform_mib_get_pri_device_type")}, {0, "Brisa Model C"}, "the name stays when no model is known")
copy(FIX .. "/models/wrt_rt8110_4g", "/etc/hi_version")
api("platform_mib_init")

-- MAC forms and device id, from network.@device[0].macaddr.
check.eq({api("get_device_mac")}, {0, "00:11:22:33:44:55"}, "MAC")
check.eq({api("platform_get_device_mac_str")}, {0, "00:11:22:33:44:55"}, "upper case")
check.eq({api("platform_get_device_mac_str_stip")}, {0, "001122334455"}, "stripped")
check.eq({api("platform_mib_get_dev_mac")}, {0, "001122334455"}, "bytes")
local rc, id = api("platform_get_device_id", 33)
check.eq(rc, 0, "device id")
check.truthy(id:match("^%x+$") and #id == 32, "32 hex digits: " .. id)
check.eq({api("platform_get_device_id", 9)}, {0, id:sub(1, 8)}, "cut to the size")

-- Details 0-8; the product tool's shell text is only text.
local details = {
  [0] = "Brisa Model A", [1] = "BrisaModelA-4G4A_01W", [2] = id, [3] = "001122334455",
  [4] = "V2.1.0;touch /tmp/pwned", [5] = "HW$(touch /tmp/pwned)", [6] = "proj-0042",
  [7] = "ROUTER-ZELKver", [8] = "ZKTG`touch /tmp/pwned`",
}
for t = 0, 8 do check.eq({api("platform_mib_get_dev_detail_info", t)}, {0, details[t]}, "detail " .. t) end
check.eq(api("platform_mib_get_dev_detail_info", 9), -1, "no detail 9")

-- The cloud connection: a cloud host name gets its api. form and keeps it.
local host = cloud_host()
check.eq(os.execute("uci set mqtt_kpsm.mqtt_kpsm.addr='" .. host .. "'"), 0, "uci set")
local info
rc, info = api("platform_mib_get_mqtt_info")
check.eq(rc, 0, "mqtt info")
check.eq(info, {enabled = 1, server = "api." .. host, mac = "001122334455", device_id = id,
                client_name = "001122334455|Brisa Model A"}, "mqtt info")
check.truthy((read("/etc/config/mqtt_kpsm") or ""):find("option addr 'api." .. host .. "'", 1, true), "stored back")

-- Properties: the WAN address of the first active Internet connection.
local props
rc, props = api("platform_get_mqtt_properties")
check.eq(rc, 0, "properties")
check.eq(props, {device_pn_type = "BrisaModelA-4G4A_01W", mac = "001122334455", model = "Brisa Model A",
                 project_id = "proj-0042", group_name = "family", device_class = "ROUTER", status = "online",
                 device_id = id, serial_num = "ZKTG`touch /tmp/pwned`", software_ver = "V2.1.0;touch /tmp/pwned",
                 wan_ip = "100.64.0.9"}, "properties")
local debug = check.lines("/tmp/mqtt_properties") or {}
check.truthy((debug[1] or ""):match("^=== MQTT Properties Debug Info === %[%d+%-%d+%-%d+ %d+:%d+:%d+%]$"), debug[1])
check.eq({debug[2], debug[3], debug[12], debug[13], debug[14]},
         {"device_pn_type: BrisaModelA-4G4A_01W", "mac: 001122334455", "wan_ip: 100.64.0.9", "bind_status: online",
          "==============================="}, "debug file")

-- The WAN address falls back to the bridge client, then to its file.
local wan = read("/var/run/.sandbox/syswan.json")
check.write("/var/run/.sandbox/syswan.json", (wan:gsub('"100%.64%.0%.9"', '"0.0.0.0"')))
check.eq(select(2, api("platform_get_mqtt_properties")).wan_ip, "192.168.1.20", "lan_dhcpc status")
os.remove("/var/run/.sandbox/fix/ubus/network.interface.lan_dhcpc.status.json")
check.eq(select(2, api("platform_get_mqtt_properties")).wan_ip, "192.168.1.30", "/tmp/lan_dhcpc_ip.txt")
check.write("/tmp/lan_dhcpc_ip.txt", "0.0.0.0\n")
check.eq(select(2, api("platform_get_mqtt_properties")).wan_ip, "", "0.0.0.0 is no address")
check.write("/tmp/binding", "")
check.eq(select(2, api("platform_get_mqtt_properties")).status, "binding", "/tmp/binding")

-- Discovery and the UDP device record.
local disc
rc, disc = api("mqtt_ext_mib_discover_get")
check.eq(disc, {model = "Brisa Model A", port = 8000, path = "/APPC", ssid = read("/etc/config/wireless"):match(
                  "config wifi%-iface 'default_radio1'.-option ssid '([^']*)'"), mac = "00:11:22:33:44:55",
                mac_copy = "00:11:22:33:44:55", unbound = 1, setup = 1, device_pn_type = "BrisaModelA-4G4A_01W"},
         "discovery")
local rec
rc, rec = api("platform_get_udp_device_info", 9)
check.eq(#rec, 255, "the 255-byte record")
local function field(off, width) return (rec:sub(off + 1, off + width):gsub("%z.*", "")) end
check.eq({rec:byte(1), rec:sub(2, 7), field(7, 32), field(39, 48), field(87, 32), field(119, 32), field(151, 32),
          field(183, 32), field(215, 32), rec:sub(248, 255)},
         {9, "\0\17\34\51\68\85", "BrisaModelA-4G4A_01W", "ROUTER-ZELKver", "proj-0042", "Brisa Model A",
          "V2.1.0;touch /tmp/pwned", "Brisa Model A", "HW$(touch /tmp/pwned)", string.rep("\0", 8)}, "UDP record")

-- Mesh: role, state, routers with their lease addresses, clients.
check.eq({api("device_get_mesh_role"), api("platform_judge_whether_respone_discover_packet"),
          api("platform_get_mesh_status_detail"), select(2, api("platform_get_udp_role"))}, {1, 1, 4, 0}, "controller")
check.eq(api("platform_judge_slaveDev_is_meshed"), 1, "/tmp/mesh_status connected")
check.write("/tmp/mesh_status", "disconnect\n")
check.eq(api("platform_judge_slaveDev_is_meshed"), 0, "disconnect")

local routers
rc, routers = api("platform_get_router_info")
check.eq(rc, 0, "router list")
check.eq(routers, {{device_mac = "A0:B1:C2:D3:E4:01", device_ip = ""},
                   {device_mac = "A0:B1:C2:D3:E4:02", device_ip = "192.168.1.12"}}, "3 entries: 2 routers")
copy(FIX .. "/topology/10.json", "/var/run/.sandbox/fix/ubus/em.topology_show.get.json")
rc, routers = api("platform_get_router_info")
check.eq(#routers, 8, "10 agents: 8 routers")
check.eq(routers[8], {device_mac = "A0:B1:C2:D3:E4:08", device_ip = "192.168.1.18"}, "the 8th")
copy(FIX .. "/topology/0.json", "/var/run/.sandbox/fix/ubus/em.topology_show.get.json")
check.eq({api("platform_get_router_info")}, {0, {{device_mac = "00:11:22:33:44:55", device_ip = ""}}},
         "an empty topology: this router")
check.eq(os.execute("uci set easymesh.easymesh_default.mesh_switch=0"), 0, "uci set")
local before = #(check.lines("/var/run/.sandbox/calls.log") or {})
check.eq({api("platform_get_router_info")}, {0, {{device_mac = "00:11:22:33:44:55", device_ip = ""}}}, "no mesh")
check.eq(#(check.lines("/var/run/.sandbox/calls.log") or {}), before, "and no service asked")
check.eq(api("device_get_mesh_role"), 0, "no mesh: role 0")

copy(FIX .. "/topology/3.json", "/var/run/.sandbox/fix/ubus/em.topology_show.get.json")
check.eq(api("judge_whether_is_slave_dev", "a0:b1:c2:d3:e4:02"), 1, "a member")
check.eq(api("judge_whether_is_slave_dev", "A0B1C2D3E402"), 1, "the same without separators")
check.eq(api("judge_whether_is_slave_dev", "a0:b1:c2:d3:e4:03"), 0, "not a member")
check.eq(api("judge_whether_is_slave_dev", ""), 0, "the empty text matches nothing")
check.eq(api("judge_whether_is_slave_dev", "a0"), 0, "nor a part of a MAC")

check.eq({api("platform_get_device_mac_by_ipaddr", "192.168.1.12")}, {0, "A0:B1:C2:D3:E4:02"}, "client by address")
check.eq(api("platform_get_device_mac_by_ipaddr", "192.168.1.99"), -1, "unknown address")
check.eq({api("platform_get_br_name")}, {0, "br-lan"}, "bridge")
check.eq({api("platform_get_wlan_init_status")}, {0, 1}, "up for long enough")

-- Nothing a fixture said ran, and every command was a plain program call.
check.eq(read("/tmp/pwned"), nil, "no fixture text executed")
for _, line in ipairs(check.lines("/var/run/.sandbox/calls.log") or {}) do
  check.truthy(not line:find('"prog": "sh"', 1, true) and not line:find('"prog": "/bin/sh"', 1, true), line)
end
check.done()
