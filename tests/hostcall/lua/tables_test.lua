-- Result tables as scripts get them: lists keyed by position texts.
local check = require "check"
require "hostcall"
local hctest = require "hctest"
hctest.bind(HOSTCALL_SO)

local list = hctest.call("add_family_info_to_lua", 1, 0, 7, "kids")
list = hctest.call("add_family_info_to_lua", 0, 1, 8, "guests", list)
check.eq(list, {
  ["0"] = { family_name = "kids", family_index = "7" },
  ["1"] = { family_name = "guests", family_index = "8" },
}, "a two-entry list")
check.eq(#list, 0, "#t of a list is 0")
check.eq(list[0], nil, "no number keys")
local n = 0
for _ in ipairs(list) do n = n + 1 end
check.eq(n, 0, "ipairs sees no entries")

local diag = { cmd = "self_diagnosis", result_code = "0", result_desc = "" }
check.eq(hctest.call("begin_self_diagnosis_table"), diag, "diagnosis head")
diag.dns_delay = "9999"
check.eq(hctest.call("add_dns_delay_to_lua", 9999), diag, "dns delay 9999")
diag.dns_delay = ""
check.eq(hctest.call("add_dns_delay_to_lua", 10000), diag, "dns delay above 9999")
check.eq(hctest.call("add_nil_table"), {}, "the empty table")

check.done()
