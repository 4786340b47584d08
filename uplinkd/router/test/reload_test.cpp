// The record of service reloads owed after a commit, and their replay at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "uplinkd/router/reload.h"
#include "uplinkd/router/test/cfg_store_fixture.h"

namespace {

class Reload : public cfgtest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        router_reload_set_file(record_.c_str());
    }
    void TearDown() override
    {
        router_reload_set_file("");
        StoreTest::TearDown();
    }
    bool recorded() const { return access(record_.c_str(), F_OK) == 0; }
    std::string record() { return file("uplinkd.reload"); }

    const std::string record_ = dir_ + "/uplinkd.reload";
};

TEST_F(Reload, DueUntilTheReloadStartsAndNamesOnly)
{
    const struct {
        router_reload_kind kind;
        const char *name;
        std::vector<std::string> commands;
    } cases[] = {
        {ROUTER_RELOAD_WIFI24, "wifi-2.4g", {"wifi reload"}},
        {ROUTER_RELOAD_WIFI5, "wifi-5g", {"wifi reload"}},
        {ROUTER_RELOAD_TR069, "tr069", {"/etc/init.d/easycwmpd reload"}},
        {ROUTER_RELOAD_STUN, "stun", {"/etc/init.d/stun-client reload"}},
        {ROUTER_RELOAD_MQTT, "mqtt", {"/etc/init.d/mqtt_kpsm reload"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cmds_.clear();
        router_reload_due(c.kind);
        EXPECT_EQ(record(), std::string(c.name) + "\n");
        EXPECT_TRUE(command_lines().empty());
        router_reload(c.kind);
        EXPECT_FALSE(recorded());
        EXPECT_EQ(command_lines(), c.commands);
    }
}

TEST_F(Reload, WifiFallsBackToSbinWifi)
{
    exit_with("wifi", {1});
    router_reload_due(ROUTER_RELOAD_WIFI5);
    router_reload(ROUTER_RELOAD_WIFI5);
    EXPECT_EQ(command_lines(), (std::vector<std::string>{"wifi reload", "/sbin/wifi reload"}));
}

TEST_F(Reload, ReplayRunsWhatIsDueOnceInPassOrder)
{
    const struct {
        const char *record;  // what a crashed run left, absent when null
        std::vector<std::string> commands;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"tr069\n", {"/etc/init.d/easycwmpd reload"}},
        {"mqtt\nwifi-5g\nstun\n", {"wifi reload", "/etc/init.d/stun-client reload", "/etc/init.d/mqtt_kpsm reload"}},
        {"stun\nstun\n", {"/etc/init.d/stun-client reload"}},
        // Anything but a kind name is ignored: the record never picks a command.
        {"reboot\n; reboot\nwifi-2.4g\n/etc/init.d/x\n", {"wifi reload"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record ? c.record : "(no record)");
        cmds_.clear();
        (void)unlink(record_.c_str());
        if (c.record) write("uplinkd.reload", c.record);
        router_reload_set_file(record_.c_str());
        EXPECT_EQ(router_reload_replay(), static_cast<int>(c.commands.size()));
        EXPECT_EQ(command_lines(), c.commands);
        EXPECT_FALSE(recorded());
        cmds_.clear();
        EXPECT_EQ(router_reload_replay(), 0) << "replayed twice";
        EXPECT_TRUE(command_lines().empty());
    }
}

TEST_F(Reload, WritersRecordBeforeTheCommitAndClearBeforeTheReload)
{
    // The record as each command starts, caught by the fake commands.
    std::vector<std::string> seen;
    cmds_.observe([&](const rt::CommandCall &) { seen.push_back(recorded() ? record() : "-"); });
    write("stun", "config stun\n\toption stun_enable '0'\n");
    lldp_stun_config s{};
    ASSERT_EQ(router_stun_config_status_get(&s), 0);
    s.stun_enable = 1;
    ASSERT_EQ(router_stun_config_status_set(&s), 0);
    EXPECT_EQ(command_lines(), (std::vector<std::string>{"uci commit stun", "/etc/init.d/stun-client reload"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"stun\n", "-"}));
}

}  // namespace
