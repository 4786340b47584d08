// The command runners: what runs (an argument vector, never a shell), how
// the pipelines' filters cut lines, and the limits of the line slots.
#include <string>
#include <vector>

#include "hostcall/core/command.h"
#include "hostcall/test/hc_test.h"
#include "tests/support/fake_commands.h"

namespace {

using Lines = std::vector<std::string>;

// Each case applies one filter to one line. A grep text that is absent drops the line, and sep
// with field picks one field, as cut or awk would. With cut set, a line without the separator is
// kept whole, as "hostname only" shows, while the awk form gives empty text. "\"hostname\"" split
// at quotes has only three fields, so field 4 is empty.
TEST(Command, FiltersReproduceThePipelines)
{
    const struct {
        hc::LineFilter f;
        const char *line;
        bool kept;
        const char *out;
    } cases[] = {
        // ... | grep hostname | cut -d '"' -f 4
        {{.grep = "hostname", .sep = "\"", .field = 4, .cut = true}, "\t\"hostname\": \"AA:BB\",", true, "AA:BB"},
        {{.grep = "hostname", .sep = "\"", .field = 4, .cut = true}, "\t\"ip_address\": \"1.2.3.4\"", false, ""},
        {{.grep = "hostname", .sep = "\"", .field = 4, .cut = true}, "hostname only", true, "hostname only"},
        {{.grep = "hostname", .sep = "\"", .field = 4, .cut = true}, "\"hostname\"", true, ""},
        // ... | grep maxId | awk -F': ' '{print $2}'
        {{.grep = "maxId", .sep = ": ", .field = 2}, "\t\"maxId\": 3", true, "3"},
        {{.grep = "maxId", .sep = ": ", .field = 2}, "maxId", true, ""},
        // ... | awk -F'=' '{print $2}'
        {{.sep = "=", .field = 2}, "version=V1.0.2=b", true, "V1.0.2"},
        {{.sep = "=", .field = 2}, "no separator", true, ""},
        {{.sep = "=", .field = 1}, "no separator", true, "no separator"},
        {{}, "as is", true, "as is"},
    };
    for (const auto &c : cases) {
        std::string_view out;
        EXPECT_EQ(hc::filter_line(c.f, c.line, out), c.kept) << c.line;
        if (c.kept) {
            EXPECT_EQ(out, c.out) << c.line;
        }
    }

    // A match callback replaces the grep: it gets the line and ctx, here a pointer to 10.
    // "\"vid\": 10," therefore matches and "\"vid\": 100," does not, because the comma is part of
    // the searched text.
    int id = 10;
    hc::LineFilter vid{.match =
                           [](std::string_view l, const void *ctx) {
                               return l.find("\"vid\": " + std::to_string(*static_cast<const int *>(ctx)) + ",") !=
                                      std::string_view::npos;
                           },
                       .ctx = &id};
    std::string_view out;
    EXPECT_TRUE(hc::filter_line(vid, "\t\"vid\": 10,", out));
    EXPECT_FALSE(hc::filter_line(vid, "\t\"vid\": 100,", out));
}

TEST(Command, ExecuteCommandFillsSlots)
{
    hc_test::Root root;
    rt::FakeCommands cmds;
    std::string many;
    for (int i = 0; i < 300; ++i) many += "line " + std::to_string(i) + "\n";
    cmds.on({"ubus", "call", "tmgr", "all"}, {0, many});
    static char slots[256][18];
    // Without a max_lines argument the count stops at 256 of the 300 printed lines, one line per
    // 18-byte slot.
    EXPECT_EQ(hc::execute_command({"ubus", "call", "tmgr", "all"}, slots[0], sizeof slots[0]), 256);
    EXPECT_STREQ(slots[0], "line 0");
    EXPECT_STREQ(slots[255], "line 255");

    // Cut at the slot, long lines continue 127 characters at a time, and
    // the count stops at max_lines.
    std::string long_line(300, 'a');
    // The 300 characters split as 127 + 127 + 46: the b starts the second piece and the c starts
    // the third.
    long_line[127] = 'b';
    long_line[254] = 'c';
    cmds.on({"hostapd_cli"}, {0, "0123456789012345678901234\n" + long_line + "\nlast"});
    char wide[8][200];
    // There are five lines either way: the 25-character line, three pieces of the long one, and
    // "last". With 18-byte slots the first line is cut to 17 characters.
    EXPECT_EQ(hc::execute_command({"hostapd_cli"}, slots[0], sizeof slots[0]), 5);
    EXPECT_STREQ(slots[0], "01234567890123456") << "cut to slot_size - 1";
    EXPECT_EQ(hc::execute_command({"hostapd_cli"}, wide[0], sizeof wide[0]), 5);
    EXPECT_EQ(std::string(wide[1]), std::string(127, 'a'));
    EXPECT_EQ(wide[2][0], 'b');
    EXPECT_EQ(wide[3][0], 'c');
    EXPECT_EQ(std::string(wide[3]).size(), 46u);
    EXPECT_STREQ(wide[4], "last") << "a last line without its newline still counts";
    EXPECT_EQ(hc::execute_command({"hostapd_cli"}, wide[0], sizeof wide[0], {}, 2), 2);

    // Each call is recorded as its argv joined with blanks, once per run.
    EXPECT_EQ(cmds.lines(), (Lines{"ubus call tmgr all", "hostapd_cli", "hostapd_cli", "hostapd_cli"}));
}

TEST(Command, ValuesFromOutsideStayOneArgument)
{
    rt::FakeCommands cmds;
    // Quotes, a semicolon and $( ) would split the text or run it under a shell; the recorded argv
    // shows the text arrives as one unchanged argument.
    const char *hostile = "x'; reboot; echo '\"$(id)\"";
    char out[64];
    EXPECT_EQ(hc::read_command_line({"iwpriv", "default_radio0", "set_ie", hostile}, out, sizeof out), 0);
    ASSERT_EQ(cmds.calls().size(), 1u);
    EXPECT_EQ(cmds.calls()[0].argv, (Lines{"iwpriv", "default_radio0", "set_ie", hostile}));
}

TEST(Command, FirstLineAndNumbers)
{
    hc_test::Root root;
    rt::FakeCommands cmds;
    cmds.on({"ubus", "call", "syswan", "maxId"}, {0, "{\n\t\"maxId\": 3\n}\n"});
    // Prefilled with junk so that the empty-output case shows the buffer is overwritten with empty
    // text.
    char id[16] = "junk";
    EXPECT_EQ(hc::read_command_line({"ubus", "call", "syswan", "maxId"}, id, sizeof id,
                                    {.grep = "maxId", .sep = ": ", .field = 2}),
              0);
    EXPECT_STREQ(id, "3");
    // A rule naming only the program also answers the longer argv used below.
    cmds.on({"zkproduct"}, {0, ""});
    EXPECT_EQ(hc::read_command_line({"zkproduct", "config", "hwver"}, id, sizeof id), 0);
    EXPECT_STREQ(id, "") << "no output is the empty text";

    const struct {
        const char *output;
        int value;
    } ints[] = {
        {"4\n", 4},   {"  12 ports\n", 12},          {"-3\n", -3}, {"abc\n", 0}, {"", 0},
        {"\n7\n", 0}, {"99999999999\n", 2147483647},
    };
    for (const auto &c : ints) {
        cmds.on({"hi_cfm"}, {0, c.output});
        EXPECT_EQ(hc::read_command_int({"hi_cfm", "get", "board.ge_num"}), c.value) << c.output;
    }
}

TEST(Command, FailureToRunIsAValueAndLogged)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    // The constructor's result becomes the default, so every command fails to run.
    rt::FakeCommands cmds({-1, ""});
    char slots[4][16];
    EXPECT_EQ(hc::execute_command({"ubus", "call", "tmgr", "all"}, slots[0], sizeof slots[0]), -1);
    // read_command_int reports the failure as 0 and returns instead of ending the process.
    EXPECT_EQ(hc::read_command_int({"hi_cfm", "get", "board.fe_num"}), 0) << "no exit from the library";
    char line[8];
    EXPECT_EQ(hc::read_command_line({"zkproduct", "factory"}, line, sizeof line), -1);
    EXPECT_EQ(hc::run_command({"reboot"}), -1);
    std::string log = root.read("/tmp/lua_c_log");
    // Each log entry is the function name in brackets, then a second bracketed field the test does
    // not check, then the message ending in \r\n.
    EXPECT_NE(log.find("[execute_command]["), std::string::npos) << log;
    EXPECT_NE(log.find("] Execute popen failed for: ubus call tmgr all\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[read_command_int]["), std::string::npos) << log;
    EXPECT_NE(log.find("] Failed to run command: hi_cfm get board.fe_num\r\n"), std::string::npos) << log;
}

TEST(Command, RunCommandReturnsTheExitStatus)
{
    rt::FakeCommands cmds;
    cmds.on({"/usr/bin/reset-keep-wan", "prepare"}, {3, ""});
    EXPECT_EQ(hc::run_command({"/usr/bin/reset-keep-wan", "prepare"}), 3);
    EXPECT_EQ(hc::run_command({"firstboot", "-y"}, true), 0);
}

TEST(Command, UbusJsonIsBoundedAndTheArgumentOneWord)
{
    hc_test::Root root;
    ASSERT_TRUE(root.write("/tmp/lua_c_log", "1\n"));
    rt::FakeCommands cmds;
    cmds.on({"ubus", "call", "em.topology_show", "get"}, {0, std::string(5000, 'j')});
    cmds.on({"ubus", "call", "syswan", "get"}, {4, "{ \"vid\": 10 }"});
    char buf[4096];
    // 5000 characters go into the 4096-byte buffer: 4095 are kept and the last byte ends the text.
    EXPECT_EQ(hc::ubus_call_get_json("em.topology_show", "get", nullptr, buf), 0);
    EXPECT_EQ(std::string(buf), std::string(4095, 'j'));
    // Exit status 4 still gives 0 and the output, since only a failure to run counts.
    EXPECT_EQ(hc::ubus_call_get_json("syswan", "get", "{\"wanId\": 2}", buf), 0) << "the exit status is not examined";
    EXPECT_STREQ(buf, "{ \"vid\": 10 }");
    ASSERT_EQ(cmds.calls().size(), 2u);
    // The JSON argument, blank included, is one argv element.
    EXPECT_EQ(cmds.calls()[1].argv, (Lines{"ubus", "call", "syswan", "get", "{\"wanId\": 2}"}));

    cmds.set_default({-1, ""});
    cmds.on({"ubus"}, {-1, ""});
    // With every run failing, the 16-byte buffer is set to empty text, -1 is returned, and the
    // command is logged.
    EXPECT_EQ(hc::ubus_call_get_json("luci-rpc", "getDHCPLeases", "{}", buf, 16), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_NE(root.read("/tmp/lua_c_log").find("] popen failed for command: ubus call luci-rpc getDHCPLeases {}\r\n"),
              std::string::npos);
}

}  // namespace
