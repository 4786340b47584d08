// zkuci_* over packages held in memory must answer exactly as over package
// files: the fuzzers that use the memory store stand for the real one.
#include "platform/uci_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/zkuci.h"
#include "tests/support/scratch_dir.h"

namespace {

const char kWireless[] =
    "config wifi-device 'radio0'\n"
    "\toption channel '6'\n"
    "\tlist ht_capab 'SHORT-GI 20'\n"
    "\tlist ht_capab 'TX-STBC'\n"
    "\n"
    "config wifi-iface\n"
    "\toption ssid 'first'\n"
    "\n"
    "config wifi-iface\n"
    "\toption ssid 'second'\n";

// One call of zkuci_* and what it returned, as text.
using Step = std::string (*)();

std::string get(const char *pkg, const char *sec, const char *opt)
{
    char buf[64] = "untouched";
    const int rc = zkuci_get(pkg, sec, opt, buf, sizeof buf);
    return std::to_string(rc) + ":" + buf;
}

const Step kSteps[] = {
    [] { return get("wireless", "radio0", "channel"); },
    [] { return get("wireless", "radio0", "ht_capab"); },  // a list
    [] { return get("wireless", "@wifi-iface[1]", "ssid"); },
    [] { return get("wireless", "@wifi-iface[-2]", "ssid"); },
    [] { return get("wireless", "@wifi-iface[2]", "ssid"); },
    [] { return get("wireless", "radio0", "missing"); },
    [] { return get("absent", "s", "o"); },
    [] { return get("broken", "s", "o"); },
    [] { return std::to_string(zkuci_get_int32("wireless", "radio0", "channel")); },
    [] { return std::to_string(zkuci_set("wireless", "@wifi-iface[0]", "ssid", "it's")); },
    [] { return get("wireless", "@wifi-iface[0]", "ssid"); },
    [] { return std::to_string(zkuci_set("wireless", "nosuch", "ssid", "x")); },
    [] { return std::to_string(zkuci_set("broken", "s", "o", "x")); },
    [] { return std::to_string(zkuci_set("absent", "s", "o", "x")); },
    [] { return std::to_string(zkuci_add_section("absent", "t", "s")); },
    [] { return std::to_string(zkuci_set_int32(-5, "absent", "s", "o")); },
    [] { return get("absent", "s", "o"); },
    [] { return std::to_string(zkuci_set("wireless", "radio0", "channel", "")); },  // deletes
    [] { return std::to_string(zkuci_delete("wireless", "radio0", "missing")); },
    [] { return std::to_string(zkuci_del_section("wireless", "@wifi-iface[1]")); },
    [] {
        char a[16] = "-", b[16] = "-";
        const int rc =
            zkuci_get_more_options(1, "wireless", "@wifi-iface[0]", 6, "ssid", a, sizeof a, "key", b, sizeof b);
        return std::to_string(rc) + ":" + a + ":" + b;
    },
};

std::vector<std::string> run_steps()
{
    std::vector<std::string> out;
    for (Step s : kSteps) out.push_back(s());
    return out;
}

TEST(UciMemoryStore, ZkuciAnswersAsOverFiles)
{
    rt::ScratchDir dir("uci_memory");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(dir.write("wireless", kWireless));
    ASSERT_TRUE(dir.write("broken", "config s 'unterminated\n"));
    zkuci_set_config_dir(dir.c_str());
    const std::vector<std::string> on_files = run_steps();
    zkuci_set_config_dir(nullptr);

    std::vector<std::string> in_memory;
    std::string wireless, absent;
    {
        platform::uci::MemoryStore mem;
        ASSERT_EQ(mem.put("wireless", kWireless), platform::uci::Err::ok);
        platform::uci::ErrDetail where;
        EXPECT_EQ(mem.put("broken", "config s 'unterminated\n", &where), platform::uci::Err::parse);
        EXPECT_FALSE(where.reason.empty());
        in_memory = run_steps();
        wireless = mem.text("wireless");
        absent = mem.text("absent");
    }
    ASSERT_EQ(in_memory.size(), on_files.size());
    for (size_t i = 0; i < on_files.size(); ++i) EXPECT_EQ(in_memory[i], on_files[i]) << "step " << i;
    EXPECT_EQ(wireless, dir.read("wireless"));
    EXPECT_EQ(absent, dir.read("absent"));
    EXPECT_EQ(dir.read("broken"), "config s 'unterminated\n") << "a malformed package is never rewritten";
}

TEST(UciMemoryStore, GoneWhenDestroyed)
{
    rt::ScratchDir dir("uci_memory");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(dir.write("p", "config t 's'\n\toption o 'file'\n"));
    zkuci_set_config_dir(dir.c_str());
    {
        platform::uci::MemoryStore mem;
        ASSERT_EQ(mem.put("p", "config t 's'\n\toption o 'memory'\n"), platform::uci::Err::ok);
        EXPECT_EQ(get("p", "s", "o"), "0:memory");
        EXPECT_EQ(zkuci_set("p", "s", "o", "changed"), 0);
    }
    EXPECT_EQ(get("p", "s", "o"), "0:file");
    zkuci_set_config_dir(nullptr);
}

}  // namespace
