-- Assertions for the sandbox's Lua tests. A failed check prints one line
-- and the script goes on; check.done() ends it with status 1 after any
-- failure, so one run reports every broken expectation.
local check = {}
local failures = 0

local function show(v)
  if type(v) ~= "table" then
    return type(v) == "string" and string.format("%q", v) or tostring(v)
  end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do
    parts[#parts + 1] = "[" .. show(k) .. "]=" .. show(v[k])
  end
  return "{" .. table.concat(parts, ", ") .. "}"
end
check.show = show

local function same(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) ~= "table" then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end

local function fail(what, detail)
  failures = failures + 1
  local info = debug.getinfo(3, "Sl")
  print(string.format("FAIL %s:%d: %s: %s", info.short_src, info.currentline, what, detail))
end

-- actual equals expected (tables compared by content, keys and value types).
function check.eq(actual, expected, what)
  if not same(actual, expected) then
    fail(what or "eq", "got " .. show(actual) .. ", want " .. show(expected))
  end
end

function check.truthy(v, what)
  if not v then fail(what or "truthy", "got " .. show(v)) end
end

-- The values a call returned, as a table with n = their count.
function check.pack(...)
  return { n = select("#", ...), ... }
end

-- The lines of a file, or nil when it cannot be opened.
function check.lines(path)
  local f = io.open(path)
  if not f then return nil end
  local t = {}
  for l in f:lines() do t[#t + 1] = l end
  f:close()
  return t
end

function check.write(path, text)
  local f = assert(io.open(path, "w"))
  f:write(text)
  f:close()
end

-- The stand-in calls logged after the first `from` ones, each as its argv
-- joined with single blanks (for arguments without quotes or backslashes).
function check.calls(from)
  local out = {}
  for i, l in ipairs(check.lines("/var/run/.sandbox/calls.log") or {}) do
    if i > (from or 0) then
      local argv = {}
      for item in (l:match('"argv": %[(.-)%], "stdin"') or ""):gmatch('"(.-)"') do argv[#argv + 1] = item end
      out[#out + 1] = table.concat(argv, " ")
    end
  end
  return out
end

function check.done()
  if failures > 0 then
    print(failures .. " check(s) failed")
    os.exit(1)
  end
  print("ok")
end

return check
