#include "tests/support/agentsim.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "platform/unix_socket.h"
#include "tests/support/scratch_dir.h"

extern char **environ;

namespace rt {

namespace {

// Polls until `done` holds or timeout_ms passes.
template <typename F>
bool wait_for(F done, int timeout_ms)
{
    for (int waited = 0;; waited += 20) {
        if (done()) return true;
        if (waited >= timeout_ms) return false;
        platform::sleep_ms(20);
    }
}

}  // namespace

std::string AgentRequest::field(std::string_view key) const
{
    for (const auto &[k, v] : fields)
        if (k == key) return v;
    return "";
}

std::vector<AgentRequest> parse_agentsim_log(std::string_view log)
{
    std::vector<AgentRequest> out;
    std::istringstream in{std::string(log)};
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("request ", 0) == 0) {
            AgentRequest r;
            char name[64] = "", answer[32] = "";
            std::sscanf(line.c_str(), "request %*u type=%u name=%63s len=%u answer=%31s", &r.type, name, &r.length,
                        answer);
            r.name = name;
            r.answer = answer;
            out.push_back(r);
            continue;
        }
        if (out.empty() || line.rfind("  ", 0) != 0) continue;
        AgentRequest &r = out.back();
        const std::string body = line.substr(2);
        if (body.rfind("note: ", 0) == 0 || body.rfind("apply: ", 0) == 0) {
            r.notes.push_back(body);
            continue;
        }
        const std::size_t eq = body.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = body.substr(0, eq), value = body.substr(eq + 1);
        if (key == "frame") {
            r.frame = value;
        } else if (key == "reply") {
            r.reply = value;
        } else {
            r.fields.emplace_back(key, value);
        }
    }
    return out;
}

std::vector<std::string> AgentSim::command()
{
    const char *dir = std::getenv("RT_BINARY_DIR");
    std::vector<std::string> cmd;
    if (RT_EMULATOR[0]) cmd.emplace_back(RT_EMULATOR);
    cmd.push_back(std::string(dir ? dir : "build") + "/bin/agentsim");
    return cmd;
}

bool AgentSim::start(const std::string &socket, const std::vector<std::string> &args)
{
    if (pid_ > 0) return false;
    log_path_ = socket + ".log";
    std::vector<std::string> argv = command();
    argv.insert(argv.end(), {"--socket", socket, "--log", log_path_});
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (auto &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::unlink(log_path_.c_str());
    if (posix_spawn(&pid_, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0) {
        pid_ = -1;
        return false;
    }
    return wait_for([&] { return log().find("agentsim: listening on") != std::string::npos; }, 5000);
}

int AgentSim::stop()
{
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

AgentSim::~AgentSim() { stop(); }

std::string AgentSim::log() const { return log_path_.empty() ? "" : read_file(log_path_); }

std::vector<AgentRequest> AgentSim::requests() const { return parse_agentsim_log(log()); }

bool AgentSim::wait_requests(std::size_t n, int timeout_ms) const
{
    // A request counts once its reply line is written: the block is whole.
    return wait_for(
        [&] {
            const auto rs = requests();
            return rs.size() >= n && !rs[n - 1].reply.empty();
        },
        timeout_ms);
}

}  // namespace rt
