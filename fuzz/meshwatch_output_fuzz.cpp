// meshwatch decides the LAN set-up from what the mesh agent prints and how
// the uci and ubus clients exit. Input: four bytes of statuses and settings,
// then the output of `ubus call em.mesh_status get`.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "apps/meshwatch/meshwatch.h"
#include "tests/support/fake_commands.h"
#include "tests/support/scratch_dir.h"

namespace {

class Host final : public meshwatch_host {
public:
    std::map<std::string, std::string> uci;
    int uci_get(const char *p, const char *s, const char *o, char *buf, std::size_t size) override
    {
        auto it = uci.find(std::string(p) + "." + s + "." + o);
        if (it == uci.end() || size == 0) return 1;
        std::snprintf(buf, size, "%s", it->second.c_str());
        return 0;
    }
    int sleep_precise(unsigned) override { return 0; }
    void sleep_coarse(unsigned) override {}
    bool local_time(std::tm &) override { return false; }
};

int status_of(uint8_t b)
{
    static const int kStatuses[] = {0, 1, 4, -1, 127, 137};
    return kStatuses[b % 6];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < 4) return 0;
    static rt::ScratchDir dir("meshwatch_fuzz");
    static std::FILE *sink = std::fopen("/dev/null", "w");
    const std::string output(reinterpret_cast<const char *>(data + 4), size - 4);

    const int r = mesh_status_from_output(output);
    if (r < -1 || r > 1) __builtin_trap();

    rt::FakeCommands cmds;
    cmds.on({"uci", "get"}, {status_of(data[0]), ""});
    cmds.on({"ubus", "-S", "list"}, {status_of(data[1]), ""});
    cmds.on({"ubus", "call", "em.mesh_status", "get"}, {status_of(data[2]), output});
    Host host;
    static const char *const kModes[] = {"0", "1", "2", "00"};
    host.uci["easymesh.easymesh_default.mesh_mode"] = kModes[data[3] & 3];
    host.uci["easymesh.easymesh_default.mesh_switch"] = (data[3] & 4) ? "1" : "0";
    host.uci["network.lan.ipaddr"] = "192.168.10.1";
    host.uci["network.lan.netmask"] = (data[3] & 8) ? "255.255.255.0" : "255.0.255.0";

    meshwatch_ctx ctx;
    ctx.host = &host;
    ctx.status_path = dir.file("mesh_status");
    ctx.log_path = dir.file("no-log");
    ctx.out = sink;
    meshwatch_init(ctx);
    meshwatch_pass(ctx);
    // The set-up follows the answer: meshed exactly when the agent said connected.
    if (status_of(data[2]) >= 0 && std::string(kModes[data[3] & 3]) != "0" && ctx.setup_flag != (r == 1))
        __builtin_trap();
    meshwatch_pass(ctx);
    return 0;
}
