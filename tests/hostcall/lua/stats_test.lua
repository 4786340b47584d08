-- The status pages' statistics from a script, over laid-over /proc files,
-- interface counters in /sys and the rate caches in /tmp.
local check = require "check"
local h = require "hostcall"

check.eq(h.get_sys_info(), {
  cpu_usage = "1.000000", -- the counters did not move in the second between samples
  memory_usage = "50.000000",
  memory_free = "18432",
  uptime = "12345",
}, "get_sys_info")

check.eq(check.pack(h.lua_get_wan_port()), { n = 1, "3" }, "network.@device[5].ifname eth2 is WAN port 3")

-- A cache record: time (i64), tx and rx bytes (u64), two u32 rates, little-endian.
local function le(n, width)
  local b = {}
  for i = 1, width do
    b[i] = string.char(n % 256)
    n = math.floor(n / 256)
  end
  return table.concat(b)
end
local function record(time, tx, rx, r1, r2)
  return le(time, 8) .. le(tx, 8) .. le(rx, 8) .. le(r1, 4) .. le(r2, 4)
end
local function read(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local s = f:read("*a")
  f:close()
  return s
end
local function mode(path)
  local p = io.popen("stat -c %a " .. path)
  local m = p:read("*l")
  p:close()
  return m
end

-- First call after boot: no cache, both rates 0, a record written.
check.eq(check.pack(h.get_wan_speed()), { n = 2, 0, 0 }, "first WAN call")
local wan = read("/tmp/wan_rate_cache")
check.eq(wan and #wan, 32, "the WAN cache holds one record")
check.eq(wan and wan:sub(9, 24), le(5196800, 8) .. le(9313280, 8), "the counters of eth2")
check.eq(mode("/tmp/wan_rate_cache"), "700", "cache mode")

-- A sample 100 s old: (counter difference / 1024) / seconds. The counters are
-- chosen so that a second ticking over during the test gives the same rates.
check.write("/tmp/wan_rate_cache", record(os.time() - 100, 0, 0, 7, 7))
check.eq(check.pack(h.get_wan_speed()), { n = 2, 50, 90 }, "WAN transmit and receive rates")

-- Wireless: 2.4 GHz sums the radio and the backhaul interface; 5 GHz is
-- switched off, reads 0 and 0 and has its cache zeroed.
os.execute("uci set wireless.radio1.disabled=1")
check.write("/tmp/wlan_rate_cache_24g", record(os.time() - 100, 0, 0, 0, 0))
check.write("/tmp/wlan_rate_cache_5g", record(os.time() - 100, 0, 0, 3, 4))
check.eq(check.pack(h.get_wlan_speed()), { n = 4, 75, 25, 0, 0 }, "2.4 GHz receive, transmit; 5 GHz off")
local c24 = read("/tmp/wlan_rate_cache_24g")
check.eq(c24 and c24:sub(25), le(75, 4) .. le(25, 4), "wireless records keep the receive rate first")
check.eq(read("/tmp/wlan_rate_cache_5g"), string.rep("\0", 32), "a disabled band's cache is zeroed")

-- A link planted in a cache's place is not followed.
os.remove("/tmp/wan_rate_cache")
check.write("/tmp/victim", "keep\n")
os.execute("ln -s /tmp/victim /tmp/wan_rate_cache")
check.eq(check.pack(h.get_wan_speed()), { n = 2, 0, 0 }, "WAN call with a planted link")
check.eq(read("/tmp/victim"), "keep\n", "the link's target is untouched")

check.done()
