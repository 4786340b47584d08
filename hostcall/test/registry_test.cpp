// The registration table: its rows and their order, and that every C
// function it names leaves the module.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostcall/lua/registry.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kDir = RT_TEST_SOURCE_DIR "/hostcall";

using rt::read_file;

TEST(Registry, RowsInOrder)
{
    std::vector<std::string> expected;
    std::istringstream in(read_file(kDir + "/test/registered_functions.txt"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') expected.push_back(line);
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> actual;
    const luaL_Reg *r = hc_script_functions;
    for (; r->name; ++r) {
        EXPECT_NE(r->func, nullptr) << r->name;
        actual.push_back(r->name);
    }
    EXPECT_EQ(r->func, nullptr);
    EXPECT_EQ(actual, expected);
}

TEST(Registry, EveryCFunctionIsExported)
{
    std::string def = read_file(kDir + "/lua/functions.def");
    std::set<std::string> exported;
    std::string map = read_file(kDir + "/exports.map");
    std::regex name(R"(^\s+([A-Za-z_]\w*);)", std::regex::multiline);
    for (auto it = std::sregex_iterator(map.begin(), map.end(), name); it != std::sregex_iterator(); ++it)
        exported.insert((*it)[1]);

    std::regex row(R"(^HC_(?:ROW|NOOP)\((\w+), (\w+)\))", std::regex::multiline);
    int rows = 0;
    for (auto it = std::sregex_iterator(def.begin(), def.end(), row); it != std::sregex_iterator(); ++it, ++rows)
        EXPECT_TRUE(exported.count((*it)[2])) << (*it)[2] << " is registered but not in exports.map";
    EXPECT_GT(rows, 0);
}

}  // namespace
