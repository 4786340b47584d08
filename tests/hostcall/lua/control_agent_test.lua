-- Device control through the cloud agent (agentsim on the router's socket,
-- replies in fixtures/control_agent/tmp/agentsim.replies).
local check = require "check"
local h = require "hostcall"

-- The request blocks of agentsim's log, in order: type and frame.
local function requests()
  local out, cur = {}, nil
  for _, l in ipairs(check.lines("/tmp/agentsim.log") or {}) do
    local t = l:match("^request %d+ type=(%d+)")
    if t then
      cur = { type = tonumber(t) }
      out[#out + 1] = cur
    elseif cur and l:match("^%s+frame=") then
      cur.frame = l:match("frame=(%x+)")
    end
  end
  return out
end

-- Waits for agentsim to log n requests.
local function wait_requests(n)
  for _ = 1, 100 do
    if #requests() >= n then break end
    h.usleep(50000)
  end
  return requests()
end

local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end

local n = #check.calls()
h.cmd_reboot()
h.cmd_restore()
check.eq(check.calls(n), {}, "the agent reboots and restores")

n = #check.calls()
check.eq(h.get_scan_result_table(), {
  ["0"] = { ssid = "Mesh-A", mac = "001122334455" },
  ["1"] = { ssid = "Mesh B", mac = "66778899aabb" },
}, "scan result")
check.eq(check.calls(n), { "iwpriv default_radio0 set_ie 8 0", "/sbin/save_wifi_ie.sh 0  default_radio0" },
  "the advertised element is cleared")

h.cmd_pair("A0B1C2D3E4F5")
check.eq(h.get_pair_result_table(), { pair_status = "success", mac = "a0b1c2d3e4f5" }, "pair result")
h.upgrade_devices("a0:b1:c2:d3:e4:f6", "BrisaModelA", "V1.2.4", "md5sum", "ftp://192.168.1.1/../var/tmp/upgrade.bin")
check.eq(h.get_upgrade_info(), {
  ["1"] = { mac = "a0b1c2d3e4f6", download_status = "DOWNLOAD_ING", upgrade_time = "120" },
}, "upgrade status: the unknown status left out")
check.eq(h.get_slave_device_discover_info_list(), {
  ["0"] = {
    udp_device_type = "1", mac = "a0b1c2d3e4f7", device_pn_type = "BrisaModelA-4G4A_01W",
    vendor_info = "ROUTER-ZELKver", project_id = "P7", customer_model = "Brisa Model A", software_version = "V1.2.3",
    pri_model = "Brisa Model A", hardware_version = "HW1", info_update_time_seconds = "30", run_time_seconds = "7200",
  },
}, "discovered devices")
h.sync_project_id_to_slave_device()
h.wlan_update_channel_quality_info()

local types = {}
for _, r in ipairs(wait_requests(11)) do types[#types + 1] = r.type end
-- 62 is followed by 63: with one device listed the agent is asked to refresh.
check.eq(types, { 2, 3, 20, 21, 23, 50, 53, 62, 63, 64, 100 }, "the requests in order")
local req = requests()
check.eq(req[4].frame, "72544b5a15001100" .. hex("a0:b1:c2:d3:e4:f5"), "cmd_pair's MAC text")
check.eq(req[6].frame:sub(1, 16), "72544b5a32008418", "one upgrade event of 6276 bytes")
check.truthy(req[6].frame:find(hex("ftp://192.168.1.1/../var/tmp/upgrade.bin"), 1, true), "its fourth attribute")
check.done()
