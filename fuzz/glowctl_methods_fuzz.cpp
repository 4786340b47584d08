// Any local process may send request lines to glowctl's two objects: the real
// methods run behind the request reader, on a scratch tree and the in-memory
// configuration store. Input: request lines, one per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "glowctl/brightness.h"
#include "glowctl/led_registry.h"
#include "glowctl/log.h"
#include "glowctl/night_mode.h"
#include "glowctl/sys.h"
#include "glowctl/test/fake_zkuci.h"
#include "glowctl/ubus_service.h"
#include "platform/bus/request.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"

namespace {

struct World {
    rt::ScratchDir root{"glowctl_fuzz"};
    rt::FakeCommands commands;  // "uci commit glowctl", the restart
    World()
    {
        glow_set_root(root.c_str());
        glow_set_log_sink([](int, const char *) {});
        night_set_clock([](int *m) {
            *m = 23 * 60 + 30;
            return true;
        });
        root.write("tmp/.keep", "");
        root.write("var/run/.keep", "");
        if (brightness_init() != 0) __builtin_trap();
    }
};

void check_reply(const std::string &reply)
{
    if (reply.rfind("{\"status\":", 0) != 0 || reply.back() != '}') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static World world;
    // Every input starts from the same state.
    fake_zkuci::reset();
    fake_zkuci::g_values["glowctl.night_mode.enabled"] = "1";
    night_mode_reset();
    night_mode_load();
    brightness_reset();
    world.commands.clear();

    std::string_view in(reinterpret_cast<const char *>(data), size);
    while (!in.empty()) {
        const std::size_t nl = in.find('\n');
        const std::string line(in.substr(0, nl));
        in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
        check_reply(platform::bus::dispatch(glow_object_glowctl, line));
        check_reply(platform::bus::dispatch(glow_object_night_mode, line));
    }
    return 0;
}
