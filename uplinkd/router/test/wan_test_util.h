// The WAN service's connection as the writer meets it, and the check that a
// `syswan modify` document keeps what the agent does not manage.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/json_reader.h"

namespace wantest {

// What `ubus call syswan all` prints for an Internet connection holding
// every key the service writes and reports, and a few it might add one day,
// and an IPTV connection.
inline const char kTwoConnections[] =
    "{\n"
    "\t\"1\": {\n"
    "\t\t\"wanId\": 1,\n"
    "\t\t\"wanName\": \"1_INTERNET_R_VID_100\",\n"
    "\t\t\"wanMode\": 1,\n"
    "\t\t\"ipProtocol\": 3,\n"
    "\t\t\"ipMode\": 2,\n"
    "\t\t\"ipv6Mode\": 0,\n"
    "\t\t\"napt\": true,\n"
    "\t\t\"vlanMode\": true,\n"
    "\t\t\"vid\": 100,\n"
    "\t\t\"prio\": 5,\n"
    "\t\t\"mtu\": 1492,\n"
    "\t\t\"service\": 1,\n"
    "\t\t\"disableLanDhcp\": false,\n"
    "\t\t\"bind\": \"111100000000\",\n"
    "\t\t\"autoDns\": false,\n"
    "\t\t\"priDns\": \"8.8.8.8\",\n"
    "\t\t\"secDns\": \"1.1.1.1\",\n"
    "\t\t\"autoDnsV6\": true,\n"
    "\t\t\"priDnsV6\": \"2001:4860:4860::8888\",\n"
    "\t\t\"secDnsV6\": \"\",\n"
    "\t\t\"ip\": \"100.64.1.2\",\n"
    "\t\t\"mask\": \"255.255.255.0\",\n"
    "\t\t\"gateway\": \"100.64.1.1\",\n"
    "\t\t\"ipv6PrefixProxy\": true,\n"
    "\t\t\"ipv6Addr\": \"2001:db8::1\\/56\",\n"
    "\t\t\"ipv6Gateway\": \"fe80::1\",\n"
    "\t\t\"ipv6Prefix\": \"2001:db8:1::\\/48\",\n"
    "\t\t\"pppUser\": \"user@isp\",\n"
    "\t\t\"pppPwd\": \"p\\\"w\\\\d\",\n"
    "\t\t\"pppServName\": \"\",\n"
    "\t\t\"dailMode\": true,\n"
    "\t\t\"ipv6DsLite\": false,\n"
    "\t\t\"ipv6AddrDsLite\": \"2001:db8::aftr\",\n"
    "\t\t\"isIptvWan\": 0,\n"
    "\t\t\"status\": \"connected\",\n"
    "\t\t\"mac\": \"a0:b1:c2:d3:e4:f5\",\n"
    "\t\t\"leaseTime\": -1.5e3,\n"
    "\t\t\"note\": \"it's \\\"odd\\\"}, $(reboot) \\\\ caf\\u00e9\\n\",\n"
    "\t\t\"lastError\": null\n"
    "\t},\n"
    "\t\"2\": {\n"
    "\t\t\"wanId\": 2,\n"
    "\t\t\"wanName\": \"2_IPTV_B_VID_200\",\n"
    "\t\t\"wanMode\": 0,\n"
    "\t\t\"service\": 3,\n"
    "\t\t\"vid\": 200,\n"
    "\t\t\"bind\": \"000010000000\",\n"
    "\t\t\"isIptvWan\": 1\n"
    "\t}\n"
    "}\n";

// The last of the keys the agent manages; the keys it carries over follow.
inline constexpr std::string_view kLastManagedKey = "gateway";

inline std::string value_text(const rt::json::Value &v)
{
    switch (v.kind) {
    case rt::json::Value::Null: return "null";
    case rt::json::Value::Bool: return v.boolean ? "true" : "false";
    case rt::json::Value::String: return '"' + v.text + '"';
    default: return v.text;
    }
}

// `doc`, written over `connection` (that connection's object as the service
// printed it), holds the managed keys first and then each other key of the
// connection, in its order, with its value as the service printed it.
inline void expect_keeps_unmanaged(const std::string &doc, std::string_view connection)
{
    const auto d = rt::json::parse(doc);
    const auto c = rt::json::parse(connection);
    ASSERT_TRUE(d && d->kind == rt::json::Value::Object) << doc;
    ASSERT_TRUE(c && c->kind == rt::json::Value::Object) << connection;
    std::size_t managed = 0;
    while (managed < d->members.size() && d->members[managed].first != kLastManagedKey) ++managed;
    ASSERT_LT(managed, d->members.size()) << doc;
    ++managed;
    std::vector<std::string> want, got;
    for (const auto &[key, value] : c->members) {
        bool is_managed = false;
        for (std::size_t i = 0; i < managed; ++i) is_managed = is_managed || d->members[i].first == key;
        if (!is_managed) want.push_back(key + "=" + value_text(value));
    }
    for (std::size_t i = managed; i < d->members.size(); ++i)
        got.push_back(d->members[i].first + "=" + value_text(d->members[i].second));
    EXPECT_EQ(got, want) << doc;
}

}  // namespace wantest
