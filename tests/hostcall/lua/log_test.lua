-- /tmp/lua_c_log: the file is the switch, its first line the threshold;
-- entries are stamped and cut to 255 bytes.
local check = require "check"
require "hostcall"
local hctest = require "hctest"
hctest.bind(HOSTCALL_SO)

local LOG = "/tmp/lua_c_log"
os.remove(LOG)
hctest.log(0, "nobody listens\n")
check.eq(io.open(LOG), nil, "logging never creates the log")

-- First line -> the levels that pass.
local gate = {
  { "0\n", { 0 } },
  { "3\n", { 0, 1, 2, 3 } },
  { "4\n", { 0, 1, 2, 3, 4 } },
  { "-1\n", { 0, 1, 2, 3, 4 } },
  { "abc\n", { 0 } },
}
for _, case in ipairs(gate) do
  check.write(LOG, case[1])
  for level = 0, 4 do hctest.log(level, "level " .. level .. "\n") end
  local written = {}
  local lines = check.lines(LOG)
  for i = 2, #lines do written[#written + 1] = tonumber(lines[i]:match("level (%d)$")) end
  check.eq(written, case[2], "first line " .. string.format("%q", case[1]))
  check.eq(hctest.level_check(5), 0, "no level above 4")
end

-- Prefix and time stamp: the last five digits of the seconds, the point,
-- the start of the microseconds; at most 8 characters.
check.write(LOG, "4\n")
local prefixes = { "Log", "Error", "Warning", "Debug", "Detail" }
for level = 0, 4 do hctest.log(level, "m\n") end
local lines = check.lines(LOG)
for level = 0, 4 do
  local prefix, stamp = lines[level + 2]:match("^(%a+)%((.-)%): m$")
  check.eq(prefix, prefixes[level + 1], "prefix of level " .. level)
  check.truthy(stamp ~= nil and stamp:match("^%d%d%d%d%d%.%d%d?$") ~= nil, "stamp form: " .. tostring(stamp))
  local d = (tonumber(stamp and stamp:match("^(%d+)%.") or 0) - os.time()) % 100000
  check.truthy(d <= 5 or d >= 99995, "stamp holds the seconds: " .. tostring(stamp))
end

-- A 300-character message is cut to fit the 256-byte entry.
check.write(LOG, "3\n")
hctest.log(3, string.rep("x", 300) .. "\n")
local f = io.open(LOG)
local all = f:read("*a")
f:close()
local entry = all:sub(3)
check.eq(#entry, 255, "entry length")
check.truthy(entry:match("^Debug%(%d+%.%d+%): x+$") ~= nil, "cut entry: " .. entry:sub(1, 30))

os.remove(LOG)
check.done()
