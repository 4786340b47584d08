// The bus objects over the host backend: request lines typed as blobmsg
// types them, replies with nested tables and arrays, and objects of two
// processes on one bus.
#include "platform/bus/host.h"
#include "platform/bus/object.h"
#include "platform/bus/request.h"
#include "tests/support/bus_line.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::bus::dispatch;

// Echoes what the policy let through, so the typing rules show in the reply.
int echo(const bus_arg *a, bus_reply *r)
{
    if (!a) return 9;
    if (a[0].present) bus_reply_int(r, "a", a[0].i);
    if (a[1].present) bus_reply_string(r, "b", a[1].s);
    if (!a[0].present && !a[1].present) bus_reply_string(r, "none", "");
    return 0;
}
const bus_arg_policy kPolicy[] = {{"a", BUS_ARG_INT32}, {"b", BUS_ARG_STRING}};
const bus_method kMethods[] = {{"m", kPolicy, 2, echo}};
const bus_object kEcho = {"echo", kMethods, 1};

TEST(UbusRequest, ArgumentsAreTypedAsBlobmsgTypesThem)
{
    struct Case {
        const char *line, *reply;
    } cases[] = {
        {R"({"method":"m","args":{"a":5,"b":"x"}})", R"({"status":0,"reply":{"a":5,"b":"x"}})"},
        {R"({ "args" : { "a" : -2147483648 } , "method" : "m" })", R"({"status":0,"reply":{"a":-2147483648}})"},
        {R"({"method":"m","args":{"a":"5","b":5}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"a":5.0}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"a":1e3}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"a":2147483648}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"a":99999999999999999999}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"a":-0}})", R"({"status":0,"reply":{"a":0}})"},
        {R"({"method":"m","args":{"a":true,"b":null}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"a":[1],"b":{"c":"d"}}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"b":"7:05\u0000x"}})", R"({"status":0,"reply":{"none":""}})"},
        {R"({"method":"m","args":{"b":"q\"b\\s\/\u00e9\ud83d\ude00"}})",
         "{\"status\":0,\"reply\":{\"b\":\"q\\\"b\\\\s/\xc3\xa9\xf0\x9f\x98\x80\"}}"},
        {R"({"method":"m","args":{"a":1,"a":"x"}})", R"({"status":0,"reply":{"a":1}})"},
        {R"({"method":"m","args":{"a":1,"a":2}})", R"({"status":0,"reply":{"a":2}})"},
        {R"({"method":"m"})", R"({"status":9})"},  // no message at all
        {R"({"method":"other","args":{}})", R"({"status":3})"},
        {R"({"method":"m","args":{"a":}})", R"({"status":2})"},
        {R"({"method":"m","args":{}} x)", R"({"status":2})"},
        {R"({"method":"m","args":{"a":01}})", R"({"status":2})"},
        {R"({"method":"m","args":{"a":1.}})", R"({"status":2})"},
        {R"({"method":"m","args":{"a":-}})", R"({"status":2})"},
        {R"({"method":"m","args":{"a":tru}})", R"({"status":2})"},
        {R"({"method":"m","args":{"a":nulls}})", R"({"status":2})"},
        {R"({"args":{}})", R"({"status":2})"},
        {R"({"method":"m","args":{"b":"\ud83d"}})", R"({"status":2})"},
        {"{\"method\":\"m\",\"args\":{\"b\":\"a\nb\"}}", R"({"status":2})"},
        {"", R"({"status":2})"},
    };
    for (const Case &c : cases) EXPECT_EQ(dispatch(kEcho, c.line), c.reply) << c.line;

    std::string deep = R"({"method":"m","args":{"a":)" + std::string(5000, '[') + std::string(5000, ']') + "}}";
    EXPECT_EQ(dispatch(kEcho, deep), R"({"status":2})");
}

// Each method writes one reply shape; the table below holds what goes out.
// Results of the reply calls are kept in g_rc, in order, for the misuse cases.
std::vector<int> g_rc;
int rc(int v)
{
    g_rc.push_back(v);
    return v;
}

int m_nested(const bus_arg *, bus_reply *r)
{
    rc(bus_reply_string(r, "state", "up \"quoted\"\n"));
    rc(bus_reply_open_table(r, "ont"));
    rc(bus_reply_int(r, "ttl", 120));
    rc(bus_reply_bool(r, "authenticated", 1));
    rc(bus_reply_open_array(r, "ports"));
    rc(bus_reply_string(r, "ignored", "eth0"));  // array members have no name
    rc(bus_reply_open_table(r, nullptr));
    rc(bus_reply_int64(r, "rx", 5000000000LL));
    rc(bus_reply_bool(r, "up", 0));
    rc(bus_reply_close(r));
    rc(bus_reply_open_array(r, nullptr));
    rc(bus_reply_close(r));
    rc(bus_reply_close(r));
    rc(bus_reply_close(r));
    rc(bus_reply_int(r, "count", -7));
    return 0;
}
int m_left_open(const bus_arg *, bus_reply *r)
{
    rc(bus_reply_open_array(r, "passes"));
    rc(bus_reply_open_table(r, nullptr));
    rc(bus_reply_string(r, "kind", "wan"));
    return 0;  // both closed for it
}
int m_misuse(const bus_arg *, bus_reply *r)
{
    rc(bus_reply_close(r));                 // nothing open
    rc(bus_reply_int(r, nullptr, 1));       // a table member needs a name
    rc(bus_reply_open_table(r, nullptr));   // so does a table in a table
    rc(bus_reply_string(r, "s", nullptr));  // no text
    rc(bus_reply_string(r, "kept", "x"));
    return 0;
}
int m_too_deep(const bus_arg *, bus_reply *r)
{
    rc(bus_reply_open_array(r, "a"));
    for (int i = 1; i < BUS_MAX_DEPTH; ++i) rc(bus_reply_open_array(r, nullptr));
    rc(bus_reply_open_array(r, nullptr));  // one level too many
    return 0;
}
int m_failed(const bus_arg *, bus_reply *r)
{
    rc(bus_reply_int(r, "half", 1));
    return BUS_STATUS_UNKNOWN_ERROR;  // what was written stays home
}
int m_nothing(const bus_arg *, bus_reply *) { return 0; }

const bus_method kShapes[] = {
    {"nested", nullptr, 0, m_nested},     {"left_open", nullptr, 0, m_left_open}, {"misuse", nullptr, 0, m_misuse},
    {"too_deep", nullptr, 0, m_too_deep}, {"failed", nullptr, 0, m_failed},       {"nothing", nullptr, 0, m_nothing},
};
const bus_object kShapesObject = {"shapes", kShapes, 6};

TEST(BusReply, NestedTablesAndArraysAndWhatIsRefused)
{
    std::vector<int> deep_rcs(BUS_MAX_DEPTH, 0);
    deep_rcs.push_back(-1);
    struct Case {
        const char *method;
        std::string reply;
        std::vector<int> rcs;
    } cases[] = {
        {"nested",
         R"({"status":0,"reply":{"state":"up \"quoted\"\n","ont":{"ttl":120,"authenticated":true,)"
         R"("ports":["eth0",{"rx":5000000000,"up":false},[]]},"count":-7}})",
         std::vector<int>(15, 0)},
        {"left_open", R"({"status":0,"reply":{"passes":[{"kind":"wan"}]}})", {0, 0, 0}},
        {"misuse", R"({"status":0,"reply":{"kept":"x"}})", {-1, -1, -1, -1, 0}},
        {"too_deep",
         R"({"status":0,"reply":{"a":)" + std::string(BUS_MAX_DEPTH, '[') + std::string(BUS_MAX_DEPTH, ']') + "}}",
         deep_rcs},
        {"failed", R"({"status":9})", {0}},
        {"nothing", R"({"status":0})", {}},
    };
    for (const Case &c : cases) {
        g_rc.clear();
        EXPECT_EQ(dispatch(kShapesObject, std::string(R"({"method":")") + c.method + R"(","args":{}})"), c.reply)
            << c.method;
        EXPECT_EQ(g_rc, c.rcs) << c.method;
    }
}

class HostBus : public ::testing::Test {
protected:
    void TearDown() override { bus_host_set_timeout_ms(0); }
    // Serves the object for the rest of the process; its socket path.
    std::string serve(const bus_object &object)
    {
        void *bus = bus_connect(dir_.c_str());
        EXPECT_NE(bus, nullptr);
        EXPECT_EQ(bus_add(bus, &object), 0);
        std::thread([bus] { bus_run(bus); }).detach();
        return dir_.file("var/run/ubus-host/" + std::string(object.name) + ".sock");
    }
    rt::ScratchDir dir_{"bus_test"};
};

TEST_F(HostBus, IdleConnectionsDelayNobody)
{
    bus_host_set_timeout_ms(600000);  // the idle ones outlive the test
    const std::string sock = serve(kEcho);
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(rt::bus_connect(sock));
        if (i % 2) {
            ASSERT_TRUE(rt::bus_send(idle.back(), "{\"meth")) << "half a request";
        }
    }
    EXPECT_EQ(rt::bus_call(sock, R"({"method":"m","args":{"a":7}})"), "{\"status\":0,\"reply\":{\"a\":7}}\n");
    EXPECT_EQ(rt::bus_call(sock, R"({"method":"m","args":{"b":"x"}})"), "{\"status\":0,\"reply\":{\"b\":\"x\"}}\n");
    char c;
    for (int fd : idle) {
        EXPECT_EQ(recv(fd, &c, 1, MSG_DONTWAIT), -1) << "still open, still waiting";
        close(fd);
    }
}

TEST_F(HostBus, AClientIsDroppedAtItsDeadlineAndALastLineNeedsNoNewline)
{
    bus_host_set_timeout_ms(50);
    const std::string sock = serve(kEcho);
    int silent = rt::bus_connect(sock);
    int partial = rt::bus_connect(sock);
    ASSERT_TRUE(rt::bus_send(partial, "{\"method\":"));
    EXPECT_EQ(rt::bus_read_all(silent), "") << "closed without a reply";
    EXPECT_EQ(rt::bus_read_all(partial), "");
    close(silent);
    close(partial);

    int last = rt::bus_connect(sock);
    ASSERT_TRUE(rt::bus_send(last, R"({"method":"m","args":{"a":1}})"));
    shutdown(last, SHUT_WR);
    EXPECT_EQ(rt::bus_read_all(last), "{\"status\":0,\"reply\":{\"a\":1}}\n");
    close(last);
}

// A second daemon's object, as a status daemon offers it: no arguments,
// replies with nested tables and arrays.
int m_status(const bus_arg *, bus_reply *r)
{
    bus_reply_open_table(r, "session");
    bus_reply_string(r, "state", "authenticated");
    bus_reply_bool(r, "dev_key", 0);
    bus_reply_close(r);
    return 0;
}
int m_ports(const bus_arg *, bus_reply *r)
{
    bus_reply_open_array(r, "ports");
    bus_reply_open_table(r, nullptr);
    bus_reply_string(r, "name", "eth3");
    bus_reply_int(r, "rx", 12);
    return 0;
}
const bus_method kDaemonMethods[] = {{"status", nullptr, 0, m_status}, {"ports", nullptr, 0, m_ports}};
const bus_object kDaemon = {"statusd", kDaemonMethods, 2};

TEST_F(HostBus, ObjectsOfTwoProcessesShareTheBus)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        void *bus = bus_connect(dir_.c_str());
        if (bus && bus_add(bus, &kDaemon) == 0) bus_run(bus);
        _exit(1);
    }
    const std::string mine = serve(kEcho);
    const std::string theirs = dir_.file("var/run/ubus-host/statusd.sock");
    EXPECT_EQ(rt::bus_call(theirs, R"({"method":"status"})"),
              "{\"status\":0,\"reply\":{\"session\":{\"state\":\"authenticated\",\"dev_key\":false}}}\n");
    EXPECT_EQ(rt::bus_call(theirs, R"({"method":"ports","args":{}})"),
              "{\"status\":0,\"reply\":{\"ports\":[{\"name\":\"eth3\",\"rx\":12}]}}\n");
    EXPECT_EQ(rt::bus_call(mine, R"({"method":"m","args":{"a":3}})"), "{\"status\":0,\"reply\":{\"a\":3}}\n");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
