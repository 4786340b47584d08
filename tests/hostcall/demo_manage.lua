-- A management script of the router, as the web pages run them: the
-- Internet connection and the firewall. hostcall hands each change to the
-- cloud agent, which applies it through hostcall's C interface.
local h = require "hostcall"

-- Static addressing on VLAN 35, one DNS server ("0.0.0.0": none).
h.set_wan_cfg("static", "192.0.2.10", "255.255.255.0", "192.0.2.1", "9.9.9.9", "0.0.0.0", 35)

-- Back to PPPoE on VLAN 100; the subscriber's password is full of shell and
-- JSON syntax.
h.set_wan_cfg("pppoe", "fibre-4711@operator.example", [[pa"ss'$(touch /tmp/pwned)`reboot`\w0rd]], nil, 100)

-- The high firewall level, DoS protection, dropping invalid packets, no ICMP
-- redirects, the RFC 1918 filter, DNS rebind protection, strict
-- reverse-path filtering.
h.set_firewall_cfg("hight", "1", nil, "1", "0", "1", "1", "2")
