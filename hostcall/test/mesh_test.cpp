// The mesh: topology, leases and client lists as the services print them,
// the membership test, the router list, the role and the small getters.
#include <cstring>
#include <string>

#include "hostcall/core/mesh_scan.h"
#include "hostcall/include/hostcall.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"

namespace {

// em.topology_show get as the ubus client prints it: this router first.
std::string topology(std::initializer_list<const char *> macs)
{
    std::string t = "{\n\t\"topology\": [\n";
    bool first = true;
    for (const char *m : macs) {
        t += first ? "\t\t{\n" : ",\n\t\t{\n";
        t += std::string("\t\t\t\"al_mac_addr\": \"") + m + "\",\n\t\t\t\"role\": \"x\"\n\t\t}";
        first = false;
    }
    return t + "\n\t]\n}\n";
}

TEST(MeshScan, TopologyValues)
{
    const std::string text =
        "{\"al_mac_addr\" :\t\"aa:bb:cc:dd:ee:01\", \"al_mac_addr\": 7, \"x\": \"al_mac_addr\","
        " \"al_mac_addr\":\"AA-BB\", \"al_mac_addr\": \"unterminated";
    std::vector<std::string> seen;
    std::string_view v;
    for (std::size_t p = hc::next_topology_mac(text, 0, v); p != std::string::npos;
         p = hc::next_topology_mac(text, p, v))
        seen.emplace_back(v);
    // A value that is no quoted text reads empty; a key-looking value is no key.
    EXPECT_EQ(seen, (std::vector<std::string>{"aa:bb:cc:dd:ee:01", "", "AA-BB"}));
}

TEST(MeshMember, OnlyWholeMacTextsAreFound)
{
    const struct {
        const char *mac;
        int found;
        bool asks;  // whether the topology is read at all
    } cases[] = {
        {"02:00:00:00:00:01", 1, true},  // the own entry counts
        {"a0:b1:c2:d3:e4:f5", 1, true},
        {"A0:B1:C2:D3:E4:F5", 1, true},
        {"a0b1c2d3e4f5", 1, true},
        {"A0-B1-C2-D3-E4-F5", 1, true},
        {"a0:b1:c2:d3:e4:f6", 0, true},
        // Parts of a MAC used to match every line.
        {"", 0, false},
        {":", 0, false},
        {"a0:b1", 0, false},
        {"a0:b1:c2:d3:e4:f", 0, false},
        {"al_mac_addr", 0, false},
        {nullptr, 0, false},
    };
    for (const auto &c : cases) {
        rt::FakeCommands cmds;
        cmds.on({"ubus", "call", "em.topology_show", "get"},
                {0, topology({"02:00:00:00:00:01", "a0:b1:c2:d3:e4:f5", "A0:B1:C2:D3:E4:F7"})});
        EXPECT_EQ(judge_whether_is_slave_dev(c.mac), c.found) << (c.mac ? c.mac : "(null)");
        EXPECT_EQ(cmds.lines().size(), c.asks ? 1u : 0u) << (c.mac ? c.mac : "(null)");
    }
}

TEST(MeshMember, NoTopologyNoMember)
{
    rt::FakeCommands cmds({-1, ""});
    EXPECT_EQ(judge_whether_is_slave_dev("a0:b1:c2:d3:e4:f5"), 0);
    cmds.set_default({4, ""});  // the object is absent
    EXPECT_EQ(judge_whether_is_slave_dev("a0:b1:c2:d3:e4:f5"), 0);
}

}  // namespace
