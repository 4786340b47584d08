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

// The functions REFERENCE.md documents: the names in a "### " heading's
// backticks (`name(...)`), by section ("## ..."), each name once.
struct Documented {
    std::vector<std::string> all;
    std::set<std::string> empty;  // under "## Empty on this platform"
};
Documented documented()
{
    Documented d;
    std::istringstream in(read_file(kDir + "/REFERENCE.md"));
    const std::regex call(R"(`(\w+)\()");
    bool in_empty = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) in_empty = line == "## Empty on this platform";
        if (line.rfind("### ", 0) != 0) continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), call); it != std::sregex_iterator(); ++it) {
            d.all.push_back((*it)[1]);
            if (in_empty) d.empty.insert((*it)[1]);
        }
    }
    return d;
}

TEST(Registry, ReferenceDocumentsExactlyTheRegisteredFunctions)
{
    const Documented doc = documented();
    std::set<std::string> registered;
    for (const luaL_Reg *r = hc_script_functions; r->name; ++r) registered.insert(r->name);
    ASSERT_FALSE(registered.empty());

    std::set<std::string> seen;
    for (const std::string &n : doc.all) {
        EXPECT_TRUE(seen.insert(n).second) << n << " has two entries in REFERENCE.md";
        EXPECT_TRUE(registered.count(n)) << "REFERENCE.md documents " << n << ", which is not registered";
    }
    for (const std::string &n : registered) EXPECT_TRUE(seen.count(n)) << n << " is registered but not in REFERENCE.md";

    // The functions listed as empty are the rows that do nothing.
    std::set<std::string> noop;
    const std::string def = read_file(kDir + "/lua/functions.def");
    const std::regex row(R"(^HC_NOOP\((\w+), \w+\))", std::regex::multiline);
    for (auto it = std::sregex_iterator(def.begin(), def.end(), row); it != std::sregex_iterator(); ++it)
        noop.insert((*it)[1]);
    EXPECT_FALSE(noop.empty());
    EXPECT_EQ(doc.empty, noop);
}

}  // namespace
