-- mqtt_user_mng from a script against the agent's stand-in in apply mode
-- (fixture "binding"): the request goes out on the router's socket, the
-- agent stores it through this module's platform_mib_bind_cfg, and the
-- script waits for /tmp/kpsm_connect_status. The last case waits the real
-- 14 seconds.
local check = require "check"
local h = require "hostcall"

local function read(path)
  local f = io.open(path, "rb")
  if not f then return "" end
  local t = f:read("*a")
  f:close()
  return t
end
local function option(name)
  return read("/etc/config/mqtt_kpsm"):match("option " .. name .. " '([^\n]*)'\n")
end
local function requests()
  local t = {}
  for ty in read("/tmp/agentsim.log"):gmatch("request %d+ type=(%d+)") do t[#t + 1] = tonumber(ty) end
  return t
end
local function cloud_host()
  local cache = read(os.getenv("RT_BINARY_DIR") .. "/CMakeCache.txt")
  return cache:match("HOSTCALL_CLOUD_API_HOSTS:STRING=([^;\n]+)") or "cloud.zelker.com"
end

-- Argument errors never reach the agent.
check.eq(h.mqtt_user_mng({}), "bind failed", "a table as state")
check.eq(h.mqtt_user_mng(), "bind failed", "no state")
check.eq(h.mqtt_user_mng(1, "s", "u", "t", "g"), "bind failed", "the topic missing")
check.eq(requests(), {}, "nothing sent")

-- The agent is connected: success after the first wait, and the agent has
-- stored the binding (the cloud host under its api. name).
local host = cloud_host()
check.write("/tmp/kpsm_connect_status", "1\n")
local user = [[it's "me" $(touch /tmp/pwned)]]
check.eq(h.mqtt_user_mng("1", host, user, 1700000000, "family", "bind/topic"), "success", "bound")
check.eq(requests(), {0}, "one bind request")
check.truthy(read("/tmp/agentsim.log"):find("apply: platform_mib_bind_cfg returned 0", 1, true), read("/tmp/agentsim.log"))
check.eq({option("enable"), option("addr"), option("timestamp"), option("groupname"), option("mqttBindTopic"),
          option("bind_status")}, {"1", "api." .. host, "1700000000", "family", "bind/topic", "online"}, "stored")
local uci = io.popen("uci get mqtt_kpsm.mqtt_kpsm.mqttBindUserId")
check.eq(uci:read("*a"), user .. "\n", "the user id is stored as it came")
uci:close()
check.eq(read("/tmp/pwned"), "", "and never run")

-- No connection: after 14 seconds the binding is withdrawn.
check.write("/tmp/kpsm_connect_status", "0\n")
check.eq(h.mqtt_user_mng(1, "mqtt.example.net", "u2", "t2", "g2", "p2"), "network error", "not connected")
check.eq(requests(), {0, 0, 1}, "bind, then unbind")
check.eq(option("addr"), "mqtt.example.net", "another server is kept as it is")
check.done()
