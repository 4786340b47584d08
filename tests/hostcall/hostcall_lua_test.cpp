// Runs every tests/hostcall/lua/*_test.lua with the real lua5.1 inside the
// sandboxed router, against the built hostcall.so. Each script is one test
// in a fresh sandbox; tests/hostcall/fixtures/<name>/ (for <name>_test.lua)
// is laid over the default fixtures when it exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/hostcall/lua_prelude.h"
#include "tests/sandbox/sandbox.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = RT_TEST_SOURCE_DIR;
const std::string kScripts = kSource + "/tests/hostcall/lua";
const std::string kFixtures = kSource + "/tests/hostcall/fixtures";

std::vector<std::string> scripts()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(kScripts, ec)) {
        std::string n = e.path().filename().string();
        if (n.size() > 9 && n.ends_with("_test.lua")) names.push_back(n.substr(0, n.size() - 9));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class LuaScript : public ::testing::TestWithParam<std::string> {};

TEST_P(LuaScript, Passes)
{
    RT_SANDBOX_REQUIRE();
    const std::string bin = hc_sandbox::binary_dir(kSource);
    rt::Sandbox sb;
    sb.set_binary_dir(bin);
    std::vector<std::string> fixtures;
    if (fs::is_directory(kFixtures + "/" + GetParam())) fixtures.push_back(kFixtures + "/" + GetParam());
    ASSERT_TRUE(sb.up(fixtures));

    // The module from the build, the test-only module and check.lua; the
    // script runs under pcall so a Lua error fails the test with its text.
    std::string prelude = hc_sandbox::lua_prelude(bin, kSource) + "local ok, err = pcall(dofile, " +
                          hc_sandbox::lua_text(kScripts + "/" + GetParam() + "_test.lua") +
                          ")\n"
                          "if not ok then print('error: ' .. tostring(err)) os.exit(1) end\n";
    std::string out;
    int status = sb.exec({hc_sandbox::lua_interpreter(), "-e", prelude}, &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("ok\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Hostcall, LuaScript, ::testing::ValuesIn(scripts()),
                         [](const auto &info) { return info.param; });

}  // namespace
