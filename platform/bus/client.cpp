// The bus client: one connection kept open where libubus is built in, the
// `ubus` command otherwise and whenever no ubusd answers the connection.
#include "platform/bus/client.h"

#include "platform/runner.h"
#include "platform/ubus_call.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

#if PLATFORM_BUS_LIBUBUS
#include "platform/bus/connection.h"
#endif

namespace platform::bus {

namespace {

thread_local Via t_via = Via::nothing;

int command_call(const char *object, const char *method, const char *arg, std::string *out, const CallOptions &opt)
{
    UbusCallOptions uo;
    uo.max_output = opt.max_output;
    uo.timeout_ms = opt.timeout_ms;
    return ubus_call(object, method, arg, out, uo);
}

int command_list(const char *path, std::string *out, const CallOptions &opt)
{
    RunOptions ro;
    ro.capture = out != nullptr;
    ro.max_output = opt.max_output;
    ro.timeout_ms = opt.timeout_ms;
    RunResult res;
    const int st = run({"ubus", "-S", "list", path}, ro, &res);
    if (out) *out = std::move(res.output);
    return st;
}

#if PLATFORM_BUS_LIBUBUS

std::mutex g_lock;  // the connection serves one question at a time
bus_conn *g_conn = nullptr;
std::string g_root;

// A broken connection must not end the process: libubus writes without
// MSG_NOSIGNAL. SIGPIPE stays blocked on this thread while a question is on
// the wire, and one that it raised is taken back before it is unblocked.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{0, 0};
            sigtimedwait(&pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld &) = delete;
    SigpipeHeld &operator=(const SigpipeHeld &) = delete;

private:
    sigset_t old_;
    bool was_pending_ = false;
};

struct Sink {
    std::string *out;
    std::size_t max;
};

void append(void *priv, const char *text, std::size_t len)
{
    Sink &s = *static_cast<Sink *>(priv);
    if (!s.out || s.out->size() >= s.max) return;
    s.out->append(text, len < s.max - s.out->size() ? len : s.max - s.out->size());
}

// The connection, opened or checked; null when no ubusd answers.
bus_conn *connection()
{
    if (g_conn) return bus_conn_ready(g_conn) == 0 ? g_conn : nullptr;
    g_conn = bus_conn_open(g_root.c_str());
    return g_conn;
}

// Puts a question on the connection, once more on a fresh one when ubusd
// had closed it unseen; false when no ubusd takes it.
template <typename Ask>
bool ask(Ask question, int &status)
{
    std::lock_guard<std::mutex> g(g_lock);
    SigpipeHeld held;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bus_conn *c = connection();
        if (!c) return false;
        status = question(c);
        if (status >= 0) return true;
    }
    return false;
}

#endif

}  // namespace

int call(const char *object, const char *method, const char *arg, std::string *out, const CallOptions &opt)
{
    if (out) out->clear();
    if (!object || !method) {
        t_via = Via::nothing;
        return -1;
    }
#if PLATFORM_BUS_LIBUBUS
    int status = -1;
    Sink sink{out, opt.max_output};
    // The command's own limit applies when the caller sets none.
    const int timeout = opt.timeout_ms > 0 ? opt.timeout_ms : 30000;
    if (ask(
            [&](bus_conn *c) {
                if (out) out->clear();
                return bus_conn_call(c, object, method, arg, timeout, append, &sink);
            },
            status)) {
        t_via = Via::connection;
        return status;
    }
#endif
    t_via = Via::command;
    return command_call(object, method, arg, out, opt);
}

int list(const char *path, std::string *out, const CallOptions &opt)
{
    if (out) out->clear();
    if (!path) {
        t_via = Via::nothing;
        return -1;
    }
#if PLATFORM_BUS_LIBUBUS
    int status = -1;
    Sink sink{out, opt.max_output};
    if (ask(
            [&](bus_conn *c) {
                if (out) out->clear();
                return bus_conn_list(c, path, append, &sink);
            },
            status)) {
        t_via = Via::connection;
        return status;
    }
#endif
    t_via = Via::command;
    return command_list(path, out, opt);
}

Via last_via() { return t_via; }

void set_root(const char *root)
{
#if PLATFORM_BUS_LIBUBUS
    std::lock_guard<std::mutex> g(g_lock);
    bus_conn_free(g_conn);
    g_conn = nullptr;
    g_root = root ? root : "";
#else
    (void)root;
#endif
}

}  // namespace platform::bus
