// hostcall.so exports exactly the names of exports.map, the one list of its
// interface, and needs no libstdc++ on the router.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "platform/runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using Names = std::set<std::string>;

// The names of the `global:` part of a version script. A pattern (wildcard or
// language block) would leave the list open, so it is reported in *error.
Names global_names(std::string text, std::string *error)
{
    // Comments are removed first, so a name inside one, like b in the parser test, is not read; an
    // unclosed comment erases the rest of the text.
    for (std::size_t c; (c = text.find("/*")) != std::string::npos;) {
        const std::size_t end = text.find("*/", c + 2);
        text.erase(c, end == std::string::npos ? std::string::npos : end + 2 - c);
    }
    Names names;
    const std::size_t start = text.find("global:");
    if (start == std::string::npos) {
        *error = "no global: section";
        return names;
    }
    // The list ends at the first local: or closing brace after global:, whichever comes first.
    std::size_t stop = std::min(text.find("local:", start), text.find('}', start));
    // 7 is the length of "global:".
    const std::string_view body = std::string_view(text).substr(start + 7, stop - start - 7);
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t semi = body.find(';', at);
        if (semi == std::string_view::npos) semi = body.size();
        std::string_view word = body.substr(at, semi - at);
        while (!word.empty() && std::string_view(" \t\r\n").find(word.front()) != std::string_view::npos)
            word.remove_prefix(1);
        while (!word.empty() && std::string_view(" \t\r\n").find(word.back()) != std::string_view::npos)
            word.remove_suffix(1);
        // Wildcards, brackets, braces, quotes (as in a language block) or an inner blank mark a
        // pattern; each such word is appended to *error rather than added to the names.
        if (word.find_first_of("*?[{\"") != std::string_view::npos || word.find(' ') != std::string_view::npos)
            *error += "not a plain name: " + std::string(word) + "\n";
        else if (!word.empty()) names.insert(std::string(word));
        at = semi + 1;
    }
    return names;
}

// Defined dynamic symbols of a shared object, by name.
Names exported_names(const char *so, std::string *error)
{
    // nm output is captured together with stderr, up to 1 MiB, so its message can be reported on
    // failure.
    platform::RunOptions opt;
    opt.capture = true;
    opt.keep_stderr = true;
    opt.max_output = 1 << 20;
    platform::RunResult res;
    Names names;
    if (platform::run({RT_NM, "-D", "--defined-only", "--format=posix", so}, opt, &res) != 0) {
        *error = std::string(RT_NM) + " failed on " + so + ": " + res.output;
        return names;
    }
    std::size_t at = 0;
    while (at < res.output.size()) {
        std::size_t nl = res.output.find('\n', at);
        if (nl == std::string::npos) nl = res.output.size();
        const std::string line = res.output.substr(at, nl - at);
        // In posix format each line begins with the symbol name followed by a blank, so the first
        // word is taken.
        if (!line.empty()) names.insert(line.substr(0, line.find(' ')));
        at = nl + 1;
    }
    return names;
}

std::string listed(const Names &names)
{
    std::string s;
    for (const auto &n : names) s += "  " + n + "\n";
    return s;
}

TEST(HostcallExports, MapParserReadsOnlyPlainGlobalNames)
{
    std::string error;
    // b sits inside a comment and d's blanks are trimmed, giving a, c and d.
    EXPECT_EQ(global_names("{ global: a; /* b; */ c;\n d ;\n local: *; };", &error), (Names{"a", "c", "d"}));
    EXPECT_EQ(error, "");
    global_names("{ global: a*; local: *; };", &error);
    EXPECT_NE(error.find("a*"), std::string::npos);
    error.clear();
    // *error is assigned here, not appended to, so the message is exact.
    global_names("{ local: *; };", &error);
    EXPECT_EQ(error, "no global: section");
}

TEST(HostcallExports, ModuleExportsExactlyTheNamesOfTheMap)
{
    std::string error;
    const Names wanted = global_names(rt::read_file(RT_TEST_SOURCE_DIR "/hostcall/exports.map"), &error);
    ASSERT_EQ(error, "") << "hostcall/exports.map";
    // An empty list would let a module that exports nothing pass.
    ASSERT_FALSE(wanted.empty()) << "hostcall/exports.map lists no name";
    const Names have = exported_names(HOSTCALL_SO, &error);
    ASSERT_EQ(error, "");

    Names missing, extra;
    // set_difference needs sorted ranges, which std::set gives: missing holds names only in the
    // map, and extra holds names only in the module.
    std::set_difference(wanted.begin(), wanted.end(), have.begin(), have.end(), std::inserter(missing, missing.end()));
    std::set_difference(have.begin(), have.end(), wanted.begin(), wanted.end(), std::inserter(extra, extra.end()));
    EXPECT_TRUE(missing.empty()) << "in hostcall/exports.map but not exported by " HOSTCALL_SO
                                    " (not defined, or hidden):\n"
                                 << listed(missing);
    EXPECT_TRUE(extra.empty()) << "exported by " HOSTCALL_SO " but not in hostcall/exports.map:\n" << listed(extra);
}

TEST(HostcallExports, ModuleNeedsNoCxxRuntimeLibrary)
{
#ifdef RT_SANITIZED
    GTEST_SKIP() << "the sanitizer build links the C++ runtime dynamically";
#endif
    platform::RunOptions opt;
    opt.capture = true;
    opt.keep_stderr = true;
    platform::RunResult res;
    // Needed libraries appear in the dynamic section as names in brackets, so "[libstdc++" matches
    // any versioned file name.
    ASSERT_EQ(platform::run({RT_READELF, "--dynamic", "--wide", HOSTCALL_SO}, opt, &res), 0) << res.output;
    // Without this check, empty or unexpected output would pass the searches below.
    ASSERT_NE(res.output.find("Dynamic section"), std::string::npos) << "no dynamic section read:\n" << res.output;
    for (const char *lib : {"libstdc++", "libgcc_s"})
        EXPECT_EQ(res.output.find(std::string("[") + lib), std::string::npos) << HOSTCALL_SO " needs " << lib << ":\n"
                                                                              << res.output;
}

}  // namespace
