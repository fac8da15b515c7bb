// The layering check: reads every include of the scanned folders and the
// targets the build declares (a manifest CMake writes), and reports each
// include that crosses into a library its includer does not depend on, each
// production include of the tools, each include or link up the order of
// tiers, each unused dependency and each cycle between libraries. It
// also holds the READMEs of the scanned folders short: a library's README
// (src/<area>/README.md) to 12 lines, any other to 40; longer text belongs
// in docs/. And it holds each folder to 40 sources of its own (tests aside):
// a bigger one is split into folders by what its files do.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace layering {

// One finding, "path:line: what is wrong" (or "path: ..." where no line
// holds it, as for a dependency nothing uses).
struct finding {
  std::string where;
  std::string message;
};

struct check_result {
  std::vector<finding> findings;
  size_t files = 0;     // source files read
  size_t includes = 0;  // includes of files in the tree
  size_t readmes = 0;   // README.md files measured
};

// The most lines a README may hold: one directly in a library's folder (a
// top folder of src/) says what lives there and what it may call; any other
// under the scanned folders gives a little more. Longer text goes to docs/.
inline constexpr size_t library_readme_lines = 12;
inline constexpr size_t readme_lines = 40;

// The most non-test sources (.cpp and .h) a folder may hold directly: past
// it, a reader no longer sees what the folder does from its file names.
inline constexpr size_t folder_sources = 40;

// Manifest lines (whitespace-separated, '#' starts a comment):
//   scan <folder>            read every source file under it
//   include_root <folder>    where a quoted include is looked for after the
//                            includer's own folder, in order, as the compiler does
//   tools_root <folder>      only tests, and code under it, may include it
//   target <name> <folder> [subareas]
//                            a library or program and the folder it owns; with
//                            "subareas" each folder directly under it is an
//                            area of its own for the cycle rule
//   dep <name> <dependency>  a direct link dependency of the production code
//   test_dep <name> <dependency>
//                            a further dependency of the target's tests
//   tier <name>...           one rung of the order, the lines bottom up: no
//                            production file includes, and no target links, a
//                            target of a higher tier. Every target outside the
//                            tools' roots stands in one tier; within a tier
//                            the declared dependencies decide
// Folders are relative to the root.
check_result check_tree(const std::filesystem::path& root, std::istream& manifest);

}  // namespace layering
