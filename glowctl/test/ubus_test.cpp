#include "glowctl/test/fake_tree.h"
#include "glowctl/ubus_service.h"
#include "platform/bus/request.h"
#include "tests/support/bus_line.h"

#include <thread>

using namespace glowtest;

namespace {

class UbusMethods : public FakeTree {
protected:
    void SetUp() override
    {
        FakeTree::SetUp();
        ASSERT_EQ(brightness_init(), 0);
        fake_zkuci::g_values["glowctl.night_mode.enabled"] = "1";
        night_mode_load();
        night_set_clock([](int *m) {
            *m = 23 * 60 + 30;
            return true;
        });
    }
};

TEST_F(UbusMethods, RepliesAndStatusCodes)
{
    struct Case {
        const bus_object *object;
        const char *line, *reply;
    } cases[] = {
        {&glow_object_glowctl, R"({"method":"get_dim","args":{}})",
         R"({"status":0,"reply":{"on_ns":707403,"off_ns":9292597,"running_leds":0,"level":30,"mode":"pwm"}})"},
        {&glow_object_glowctl, R"({"method":"set_dim","args":{"level":55}})", R"({"status":2})"},
        {&glow_object_glowctl, R"({"method":"set_dim","args":{"level":"50"}})", R"({"status":2})"},
        {&glow_object_glowctl, R"({"method":"set_dim","args":{"on_ns":1,"off_ns":1}})", R"({"status":2})"},
        {&glow_object_glowctl, R"({"method":"set_dim","args":{"on_ns":707403,"off_ns":9292597}})", R"({"status":0})"},
        {&glow_object_glowctl, R"({"method":"get_dim","args":{}})",
         R"({"status":0,"reply":{"on_ns":707403,"off_ns":9292597,"running_leds":0,"level":"custom","mode":"pwm"}})"},
        {&glow_object_glowctl, R"({"method":"set_dim","args":{"level":0,"on_ns":1000}})", R"({"status":0})"},
        {&glow_object_glowctl, R"({"method":"get_dim","args":{}})",
         R"({"status":0,"reply":{"on_ns":707403,"off_ns":9292597,"running_leds":0,"level":0,"mode":"force_off"}})"},
        {&glow_object_night_mode, R"({"method":"get_night_mode","args":{}})",
         R"({"status":0,"reply":{"enabled":1,"schedule":1,"start":"22:00","end":"07:00","active":0,"should_run":1,"minutes_local":1410}})"},
        {&glow_object_night_mode, R"({"method":"set_night_mode","args":{"start":"7:05; reboot","end":"8:00"}})",
         R"({"status":9})"},
        {&glow_object_night_mode, R"({"method":"set_night_mode","args":{"start":705,"end":"8:00"}})",
         R"({"status":2})"},
        {&glow_object_night_mode, R"({"method":"set_night_mode","args":{"start":"21:00","end":"7:5"}})",
         R"({"status":0})"},
        {&glow_object_night_mode, R"({"method":"get_night_mode","args":{}})",
         R"({"status":0,"reply":{"enabled":1,"schedule":1,"start":"21:00","end":"07:05","active":1,"should_run":1,"minutes_local":1410}})"},
        {&glow_object_night_mode, R"({"method":"set_dim","args":{}})", R"({"status":3})"},
    };
    for (const Case &c : cases) EXPECT_EQ(platform::bus::dispatch(*c.object, c.line), c.reply) << c.line;
    EXPECT_EQ(fake_zkuci::g_values["glowctl.night_mode.end"], "7:5") << "stored as sent";
}

TEST_F(UbusMethods, HostBusServesBothObjectsOnTheirSockets)
{
    std::thread([] { glow_ubus_service(); }).detach();  // serves for the rest of the process
    EXPECT_EQ(rt::bus_call(path("/var/run/ubus-host/glowctl.sock"), R"({"method":"set_dim","args":{"level":55}})"),
              "{\"status\":2}\n");
    EXPECT_EQ(rt::bus_call(path("/var/run/ubus-host/night_mode.sock"), R"({"method":"set_night_mode","args":{}})"),
              "{\"status\":2}\n");
    EXPECT_EQ(count_log("night_mode: ubus service started"), 1);
    EXPECT_EQ(count_log("led_brightness: ubus object registered"), 1);
}

}  // namespace
