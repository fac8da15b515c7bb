#include "layering/layering_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace {
namespace fs = std::filesystem;

// A small tree: a split platform library (base below os), a low library on
// it, a high one on the low one, and the tools' writers that tests use. Each
// case gives the order of tiers; the tools stand in none.
const char* const base_manifest = R"(
scan src
scan platform
scan tools
include_root src
include_root platform
include_root tools
tools_root tools
target lib_plat platform subareas
target lib_low src/low
target lib_high src/high
target lib_fix tools/fixtures
dep lib_low lib_plat
dep lib_high lib_low
dep lib_fix lib_low
test_dep lib_low lib_fix
)";

const char* const three_tiers = "tier lib_plat\ntier lib_low\ntier lib_high\n";
// The low and high libraries side by side, where only their declared
// dependencies order them.
const char* const two_tiers = "tier lib_plat\ntier lib_low lib_high\n";

std::map<std::string, std::string> base_files() {
  return {
      {"platform/base/clock.h", "#pragma once\n"},
      {"platform/os/os.h", "#pragma once\n#include \"base/clock.h\"\n"},
      {"src/low/a.h", "#pragma once\n#include \"os/os.h\"\n"},
      {"src/low/a.cpp", "#include \"low/a.h\"\n"},
      {"src/low/a_test.cpp", "#include \"low/a.h\"\n#include \"fixtures/writer.h\"\n#include <gtest/gtest.h>\n"},
      {"src/low/a_test_support.h", "#pragma once\n#include \"fixtures/writer.h\"\n"},
      {"src/high/b.h", "#pragma once\n"},
      {"src/high/b.cpp", "#include \"low/a.h\"\n#include <vector>\n#include \"b.h\"\n"},
      {"tools/fixtures/writer.h", "#pragma once\n#include \"low/a.h\"\n"},
  };
}

struct tree_case {
  const char* name;
  std::map<std::string, std::string> changed;  // files added or rewritten
  std::string more_manifest;                   // lines added to the manifest
  std::vector<std::string> expected;           // each the start of one finding, "where: message"
  std::string tiers = three_tiers;             // the order's lines
};

std::vector<std::string> run(const tree_case& c) {
  // Builds in other folders may run this test at the same time.
  fs::path root = fs::path(testing::TempDir()) / ("layering_" + std::to_string(getpid()) + "_" + c.name);
  fs::remove_all(root);
  std::map<std::string, std::string> files = base_files();
  for (const auto& [path, text] : c.changed) files[path] = text;
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
  std::istringstream manifest(std::string(base_manifest) + c.tiers + c.more_manifest);
  layering::check_result result = layering::check_tree(root, manifest);
  fs::remove_all(root);
  EXPECT_EQ(result.files + result.readmes, files.size()) << c.name;
  std::vector<std::string> lines;
  for (const layering::finding& f : result.findings) lines.push_back(f.where + ": " + f.message);
  return lines;
}

// A README of the given number of lines.
std::string readme(int lines) {
  std::string text = "# area\n";
  for (int i = 1; i < lines; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// A folder of the given number of sources of its own (headers and sources
// by turns), and of tests beside them that the folder size leaves out.
std::map<std::string, std::string> folder_of(const std::string& folder, int sources, int tests) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < sources; ++i) {
    std::string name = folder + "/f" + std::to_string(i);
    files[name + (i % 2 ? ".cpp" : ".h")] = i % 2 ? "\n" : "#pragma once\n";
  }
  for (int i = 0; i < tests; ++i) files[folder + "/f" + std::to_string(i) + "_test.cpp"] = "\n";
  if (tests > 0) files[folder + "/part_test_support.h"] = "#pragma once\n";
  return files;
}

std::map<std::string, std::string> merged(std::map<std::string, std::string> a,
                                          const std::map<std::string, std::string>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "  " + l + "\n";
  return all;
}

TEST(LayeringCheck, ATreeThatKeepsItsLayersPasses) {
  std::vector<std::string> findings = run({"correct", {}, "", {}});
  EXPECT_TRUE(findings.empty()) << joined(findings);
}

// The higher library answers the lower one's table; the lower one's tests
// install fakes of it, and a comment naming an install is no install.
TEST(LayeringCheck, ATableInstalledFromAboveOrByTestsPasses) {
  std::vector<std::string> findings =
      run({"table_installed_from_above",
           {{"src/low/a.h", "#pragma once\n#include \"os/os.h\"\nextern service_table<low_services> low_hooks;\n"},
            {"src/low/a.cpp", "#include \"low/a.h\"\n// low_hooks.install(...) comes from above\n"},
            {"src/low/a_test.cpp", "#include \"low/a.h\"\n#include \"fixtures/writer.h\"\nvoid t() { low_hooks.install({}); }\n"},
            {"src/high/b.cpp", "#include \"low/a.h\"\n#include \"b.h\"\nvoid r() { low_hooks.install({}); }\n"}},
           "",
           {}});
  EXPECT_TRUE(findings.empty()) << joined(findings);
}

TEST(LayeringCheck, EachWrongTreeFailsNamingTheFileAndLine) {
  const tree_case cases[] = {
      // A table the low library declares, installed by itself or from
      // below: the answer is its own to call directly.
      {"table_installed_by_its_own_library",
       {{"src/low/a.h", "#pragma once\n#include \"os/os.h\"\nextern service_table<low_services> low_hooks;\n"},
        {"src/low/a.cpp", "#include \"low/a.h\"\nvoid register_low() {\n  low_hooks.install({answer});\n}\n"}},
       "",
       {"src/low/a.cpp:3: installs the service table low_hooks of lib_low from lib_low, which is not above it"}},
      {"table_installed_from_below",
       {{"src/low/a.h", "#pragma once\n#include \"os/os.h\"\nextern service_table<low_services> low_hooks;\n"},
        {"platform/os/os.cpp", "#include \"os/os.h\"\nvoid f() { low_hooks . install ({}); }\n"}},
       "",
       {"platform/os/os.cpp:2: installs the service table low_hooks of lib_low from lib_plat, which is not above it"}},
      {"upward_include",
       {{"src/low/a.cpp", "#include \"low/a.h\"\n#include \"high/b.h\"\n"}},
       "",
       {"src/low/a.cpp:2: includes src/high/b.h of lib_high, a higher layer than lib_low"}},
      // Declaring the dependency does not make it legal: the link is refused
      // too, and the include closes a cycle.
      {"upward_include_and_link",
       {{"src/low/a.cpp", "#include \"low/a.h\"\n#include \"high/b.h\"\n"}},
       "dep lib_low lib_high\n",
       {"src/low/a.cpp:2: includes src/high/b.h of lib_high, a higher layer than lib_low",
        "src/low: lib_low depends on lib_high, a higher layer", "src/high/b.cpp:1: lib_high includes lib_low, in a cycle",
        "src/low/a.cpp:2: lib_low includes lib_high, in a cycle"}},
      {"undeclared_include_within_a_tier",
       {{"src/low/a.cpp", "#include \"low/a.h\"\n#include \"high/b.h\"\n"}},
       "",
       {"src/low/a.cpp:2: includes src/high/b.h of lib_high, which lib_low does not depend on"},
       two_tiers},
      {"order_that_misses_or_repeats_a_target",
       {},
       "",
       {"manifest: the order names lib_gone, which is no target", "manifest: lib_low stands in more than one tier",
        "src/high: lib_high stands in no tier of the layering order"},
       "tier lib_plat lib_gone\ntier lib_low\ntier lib_low\n"},
      {"production_includes_tools",
       {{"src/high/b.cpp", "#include \"low/a.h\"\n#include <vector>\n#include \"fixtures/writer.h\"\n"}},
       "",
       {"src/high/b.cpp:3: a production file includes tools/fixtures/writer.h"}},
      {"test_without_the_test_dependency",
       {{"src/high/b_test.cpp", "#include \"high/b.h\"\n#include \"fixtures/writer.h\"\n"}},
       "",
       {"src/high/b_test.cpp:2: includes tools/fixtures/writer.h of lib_fix, which lib_high's tests do not"}},
      {"production_includes_a_test_file",
       {{"src/low/a.cpp", "#include \"low/a.h\"\n#include \"low/a_test_support.h\"\n"}},
       "",
       {"src/low/a.cpp:2: a production file includes the test file src/low/a_test_support.h"}},
      {"cycle_between_libraries",
       {{"src/low/a.cpp", "#include \"low/a.h\"\n#include \"high/b.h\"\n"}},
       "dep lib_low lib_high\n",
       {"src/high/b.cpp:1: lib_high includes lib_low, in a cycle",
        "src/low/a.cpp:2: lib_low includes lib_high, in a cycle"},
       two_tiers},
      {"cycle_between_subareas",
       {{"platform/base/clock.h", "#pragma once\n\n#include \"os/os.h\"\n"}},
       "",
       {"platform/base/clock.h:3: platform/base includes platform/os, in a cycle",
        "platform/os/os.h:2: platform/os includes platform/base, in a cycle"}},
      {"declared_cycle_without_includes",
       {},
       "dep lib_plat lib_high\n",
       {"platform: lib_plat depends on lib_high, but none of its production files includes",
        "platform: lib_plat is declared to depend on lib_high, in a cycle",
        "src/high/b.cpp:1: lib_high includes lib_low, in a cycle", "src/low/a.h:2: lib_low includes lib_plat, in a cycle"},
       "tier lib_plat lib_low lib_high\n"},
      {"unused_dependency", {}, "dep lib_high lib_plat\n", {"src/high: lib_high depends on lib_plat, but none"}},
      {"file_of_no_target", {{"src/stray/c.cpp", "\n"}}, "", {"src/stray/c.cpp: belongs to no target of the build"}},
      {"include_found_nowhere",
       {{"src/high/b.h", "#pragma once\n  #  include \"high/missing.h\"\n"}},
       "",
       {"src/high/b.h:2: cannot find \"high/missing.h\" in the tree"}},
      {"library_readme_over_its_limit",
       {{"src/low/README.md", readme(13)}},
       "",
       {"src/low/README.md: 13 lines, over the 12 a README may hold; longer text belongs in docs/"}},
      {"readmes_elsewhere_over_their_limit",
       {{"src/low/part/README.md", readme(41)}, {"platform/os/README.md", readme(41)},
        {"tools/fixtures/README.md", readme(50)}, {"src/README.md", readme(41)}},
       "",
       {"src/low/part/README.md: 41 lines, over the 40 a README may hold",
        "platform/os/README.md: 41 lines, over the 40", "tools/fixtures/README.md: 50 lines, over the 40",
        "src/README.md: 41 lines, over the 40"}},
      // Tests are not counted; past 40 sources of its own a folder is split.
      {"folder_over_its_sources",
       merged(folder_of("src/high/part", 41, 3), folder_of("tools/fixtures/many", 42, 0)),
       "",
       {"src/high/part: 41 sources directly in it, over the 40 a folder may hold; split it",
        "tools/fixtures/many: 42 sources directly in it, over the 40"}},
      {"manifest_names_an_unknown_target",
       {},
       "dep lib_high lib_gone\ndep lib_stray lib_low\n",
       {"manifest: lib_high names lib_gone", "manifest: lib_stray has dependencies but is no target"}},
  };
  for (const tree_case& c : cases) {
    std::vector<std::string> findings = run(c);
    ASSERT_EQ(findings.size(), c.expected.size()) << c.name << "\n" << joined(findings);
    std::sort(findings.begin(), findings.end());
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].rfind(expected[i], 0), 0u) << c.name << "\n" << joined(findings);
    }
  }
}

// The library's own README may hold 12 lines; one deeper in it, or under the
// stand-ins or the tools, 40.
TEST(LayeringCheck, ReadmesAtTheirLimitsPass) {
  std::vector<std::string> findings =
      run({"readmes_at_their_limits",
           {{"src/low/README.md", readme(12)},
            {"src/high/README.md", readme(1)},
            {"src/low/part/README.md", readme(40)},
            {"platform/README.md", readme(40)},
            {"tools/fixtures/README.md", readme(40)}},
           "",
           {}});
  EXPECT_TRUE(findings.empty()) << joined(findings);
}

// 40 sources of its own, with tests beside them and more sources in a folder
// below, which count for that folder alone.
TEST(LayeringCheck, FoldersAtTheirLimitPass) {
  std::vector<std::string> findings =
      run({"folders_at_their_limit",
           merged(merged(folder_of("src/high/part", 40, 6), folder_of("src/high/part/below", 40, 0)),
                  merged(folder_of("platform/os", 39, 1), folder_of("tools/fixtures", 39, 0))),
           "",
           {}});
  EXPECT_TRUE(findings.empty()) << joined(findings);
}

// A library's tests sit above it: through a test dependency they may include
// a library of a higher tier, as the AI's combat tests run the hero's states,
// while its production files may not.
TEST(LayeringCheck, ATestMayIncludeAHigherLayerItsTestsDependOn) {
  std::vector<std::string> findings =
      run({"test_includes_a_higher_layer",
           {{"src/low/a_test.cpp", "#include \"low/a.h\"\n#include \"high/b.h\"\n#include \"fixtures/writer.h\"\n"},
            {"src/low/a_test_support.h", "#pragma once\n#include \"high/b.h\"\n"}},
           "test_dep lib_low lib_high\n",
           {}});
  EXPECT_TRUE(findings.empty()) << joined(findings);
}

}  // namespace
