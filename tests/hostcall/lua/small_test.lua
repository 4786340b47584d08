-- usleep, time, uptime, access and decrypt_pwd from a script.
local check = require "check"
local h = require "hostcall"

check.eq(check.pack(h.usleep(0)).n, 0, "usleep(0) returns nothing")
check.eq(check.pack(h.usleep(-5)).n, 0, "a negative sleep is no sleep")
check.eq(check.pack(h.usleep("abc")).n, 0, "text reads as 0")
check.eq(check.pack(h.usleep(1000)).n, 0, "usleep(1000)")

local t = h.time()
check.eq(type(t), "number", "time is a number")
check.truthy(math.abs(t - os.time()) < 5, "time is the wall clock in seconds: " .. tostring(t))
check.eq(check.pack(h.time(1, 2)).n, 1, "time ignores arguments")

local up = check.pack(h.uptime())
check.eq(up.n, 1, "uptime returns one value")
check.truthy(type(up[1]) == "number" and up[1] >= 0, "uptime in seconds: " .. tostring(up[1]))

check.eq(check.pack(h.access()).n, 0, "access() returns nothing")
check.eq(check.pack(h.access("")).n, 0, "access('') returns nothing")
check.eq(check.pack(h.access(nil)).n, 0, "access(nil) returns nothing")
check.eq(h.access("/tmp"), 0, "an existing directory")
check.eq(h.access("/tmp/no/such/file"), -1, "a missing path")
check.eq(h.access("/missing", "/tmp"), 0, "the last argument is the path")

-- decrypt_pwd undoes the build's letter shift: check that letters move and
-- everything else stays, without knowing the shift.
local clear = h.decrypt_pwd("abc XYZ 123-!")
check.eq(#clear, 13, "same length")
check.eq(clear:sub(4, 4) .. clear:sub(8, 13), "  123-!", "only letters move")
check.truthy(clear:match("^%l%l%l %u%u%u") ~= nil, "letters keep their case: " .. clear)
check.eq(check.pack(h.decrypt_pwd()).n, 0, "no text, no value")

check.done()
