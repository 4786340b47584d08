-- Switches the Internet connection to PPPoE, waits until the WAN service
-- runs it, and switches back to DHCP.
-- Run: lua wan_pppoe.lua [user] [password] [vlan]
local h = require "hostcall"

local user = arg and arg[1] or "subscriber@isp.example"
local password = arg and arg[2] or "pa:ss@word"
local vlan = tonumber(arg and arg[3]) or 0

-- The WAN service's connections as text (JSON), or "".
local function connections()
    local p = io.popen("ubus call syswan all")
    if not p then return "" end
    local text = p:read("*a") or ""
    p:close()
    return text
end

-- Waits up to `seconds` for want(connections()) to hold.
local function wait_for(want, seconds)
    for _ = 1, seconds * 2 do
        if want(connections()) then return true end
        h.usleep(500000)
    end
    return false
end

-- set_wan_cfg returns nothing: it hands the settings to the cloud agent,
-- which applies them about 3 s later. The WAN service shows the result.
h.set_wan_cfg("pppoe", user, password, nil, vlan)
local function has_user(text) return text:find('"pppUser": "' .. user .. '"', 1, true) ~= nil end
if not wait_for(has_user, 15) then
    print("PPPoE not applied: is the cloud agent running? See /tmp/lua_c_log")
    os.exit(1)
end
print("pppoe\tapplied")

h.set_wan_cfg("dhcp", 0)
if not wait_for(function(text) return not has_user(text) and text:find('"ipMode": 0', 1, true) end, 15) then
    print("DHCP not applied")
    os.exit(1)
end
print("dhcp\tapplied")
