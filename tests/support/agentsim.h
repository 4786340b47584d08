// Runs build/bin/agentsim (the stand-in of the cloud agent) for one test and
// reads back what it logged, so hostcall's agent requests can be checked
// byte for byte without root:
//
//   rt::ScratchDir root{"hc"};
//   hc_set_root(root.c_str());
//   rt::AgentSim sim;
//   ASSERT_TRUE(sim.start(root.file("tmp/mqtt_ext_if.sock"), {"--script", "silent,normal"}));
//   ... code under test sends requests ...
//   ASSERT_TRUE(sim.wait_requests(2));
//   EXPECT_EQ(sim.requests()[1].field("wan_type"), "\"dhcp\"");
//
// The binary is $RT_BINARY_DIR/bin/agentsim (CTest sets RT_BINARY_DIR).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace rt {

// One request as agentsim logged it.
struct AgentRequest {
    unsigned type = 0;
    std::string name;  // "MQTT_EXT_MSG_..." or "unknown"
    unsigned length = 0;
    std::string answer;                                       // the answer mode
    std::vector<std::pair<std::string, std::string>> fields;  // decoded payload, as printed (texts quoted)
    std::vector<std::string> notes;                           // "note: ..." and "apply: ..." lines
    std::string frame;                                        // the request frame in hex
    std::string reply;                                        // the answer in hex, or "none"

    // The value printed for `key`; "" when absent.
    std::string field(std::string_view key) const;
};

class AgentSim {
public:
    AgentSim() = default;
    ~AgentSim();
    AgentSim(const AgentSim &) = delete;
    AgentSim &operator=(const AgentSim &) = delete;

    // Starts agentsim on `socket` with the extra arguments (its log goes to a
    // file beside the socket) and waits until it listens. False when it did
    // not come up within 5 s.
    bool start(const std::string &socket, const std::vector<std::string> &args = {});
    // SIGTERM, then waits; returns agentsim's exit status (-1 when it was not
    // running or did not end normally).
    int stop();

    // The log so far, and the requests in it.
    std::string log() const;
    std::vector<AgentRequest> requests() const;
    // Waits (up to timeout_ms) until n requests are logged.
    bool wait_requests(std::size_t n, int timeout_ms = 5000) const;

    // How to start agentsim: the built binary, behind the target's emulator
    // in a cross build.
    static std::vector<std::string> command();

private:
    pid_t pid_ = -1;
    std::string log_path_;
};

// Parses agentsim's log.
std::vector<AgentRequest> parse_agentsim_log(std::string_view log);

}  // namespace rt
