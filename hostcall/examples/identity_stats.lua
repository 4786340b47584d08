-- The router's identity and statistics, as a status page shows them.
-- Run: lua identity_stats.lua   (prints "name<TAB>value" lines)
local h = require "hostcall"

local function show(name, value) print(name .. "\t" .. tostring(value)) end

-- The first line a command prints, or nil.
local function command_line(cmd)
    local p = io.popen(cmd)
    if not p then return nil end
    local line = p:read("*l")
    p:close()
    return line
end

-- Identity. No script function gives it on this router (get_base_info is
-- empty): the MAC is the LAN bridge's, from UCI, and the model is the
-- product name in the chip kit's version file.
show("mac", command_line("uci -q get network.@device[0].macaddr") or "unknown")
local model = "unknown"
local f = io.open("/etc/hi_version")
if f then
    for line in f:lines() do
        local name = line:match("^product name%s*:%s*(%S+)")
        if name then model = name end
    end
    f:close()
end
show("model", model)

-- Statistics. get_sys_info samples the CPU over one second.
local sys = h.get_sys_info()
for _, key in ipairs {"cpu_usage", "memory_usage", "memory_free", "uptime"} do show(key, sys[key]) end
show("wan_port", h.lua_get_wan_port())
-- Rates in KiB/s against the previous call's sample (0 on the first call).
local up, down = h.get_wan_speed()
show("wan_kib_s", up .. " up, " .. down .. " down")
local up24, down24, up5, down5 = h.get_wlan_speed()
show("wlan_kib_s", string.format("2.4 GHz %d/%d, 5 GHz %d/%d", up24, down24, up5, down5))

-- Settings the status page shows beside them. Every value is a string.
local fw = h.get_firewall_info()
show("firewall_level", fw.level)
local iptv = h.get_iptv_info()
show("iptv", iptv.enable == "1" and ("on, VLAN " .. iptv.vlan_id .. ", LAN port " .. iptv.lan_port) or "off")
show("ai_qos", h.get_qos_info().ai_qos)
