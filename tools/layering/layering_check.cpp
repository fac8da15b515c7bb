/*
 * Checks a source tree against a text manifest of targets, dependencies and tiers, and collects
 * each broken rule as a finding with its place. check_tree parses the manifest first, since
 * ownership, ranks and permitted dependencies are looked up in it, then scans the listed folders
 * into a sorted list of paths relative to the root. Reading the includes of those files reports
 * forbidden ones on the spot and fills graphs of links between targets and between subareas. The
 * checks for unused dependencies and for cycles come last because they need those graphs complete.
 * A finding does not stop the run, so one run can report many.
 */
#include "layering/layering_check.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace layering {
namespace fs = std::filesystem;
namespace {

// An entry can arise from a dep or test_dep line alone. Its folder is then empty, which would read
// as the root of the tree, so code that uses folder tests declared first.
struct target {
  bool declared = false;  // has its own "target" line
  std::string folder;
  bool subareas = false;
  std::set<std::string> deps;
  std::set<std::string> test_deps;
  int rank = -1;  // its tier in the order, bottom up; -1 for none
};

// Folders are stored as clean() leaves them, so that they compare as plain strings with the
// root-relative paths of the scan.
struct manifest {
  std::vector<std::string> scan;
  std::vector<std::string> include_roots;
  std::vector<std::string> tools_roots;
  std::map<std::string, target> targets;
  std::vector<std::vector<std::string>> tiers;  // bottom up
};

// An edge of a dependency graph and where it shows: the first include that
// makes it, or the including target's folder where only the build declares it.
struct edge {
  std::string from;
  std::string to;
  std::string where;
  // Set when no include backs the edge. It changes the wording of a cycle finding and lets an
  // include take the edge's place.
  bool declared_only = false;
};
using graph = std::map<std::string, std::map<std::string, edge>>;

// Compares whole path parts: "src/net/a.h" is under "src/net", but "src/network/a.h" is not,
// because the character after the prefix must be a slash. An empty folder holds everything.
bool under(const std::string& path, const std::string& folder) {
  if (folder.empty()) return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_source(const std::string& path) {
  for (const char* ext : {".h", ".hpp", ".inl", ".cpp", ".cc"}) {
    if (ends_with(path, ext)) return true;
  }
  return false;
}

// Tests sit above their library: they may use its test dependencies and the
// tools, and nothing of the library may include them.
bool is_test(const std::string& path) {
  // Goes by the file name alone, so the folder a file sits in does not make it a test.
  std::string name = fs::path(path).filename().string();
  return ends_with(name, "_test.cpp") || (name.find("test_support") != std::string::npos && ends_with(name, ".h"));
}

// What the folder size counts: the sources a reader meets in a listing.
bool is_counted_source(const std::string& path) {
  // Files ending in .hpp, .inl or .cc are still scanned for includes but do not count here.
  return (ends_with(path, ".cpp") || ends_with(path, ".h")) && !is_test(path);
}

bool is_readme(const std::string& path) { return fs::path(path).filename() == "README.md"; }

// The libraries live each in a top folder of src/; their READMEs are the
// shortest.
size_t readme_limit(const std::string& path) {
  // For "src/core/README.md" the rest is "core/README.md", and what follows its first slash is
  // exactly "README.md", so the library limit holds. "src/README.md" has no further slash and
  // "src/core/net/README.md" has a folder left over, so both get the general limit.
  const std::string libraries = "src/";
  if (path.rfind(libraries, 0) != 0) return readme_lines;
  std::string rest = path.substr(libraries.size());
  auto slash = rest.find('/');
  return slash != std::string::npos && rest.substr(slash + 1) == "README.md" ? library_readme_lines : readme_lines;
}

// A last line without a newline still counts. A file that cannot be opened gives 0.
size_t lines_of(const fs::path& file) {
  std::ifstream in(file);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

// Brings a manifest folder to one spelling: "./src//core/" becomes "src/core", and "." becomes the
// empty string that under() takes as the whole tree. The trailing slash must go, or under() would
// look for a second one after it.
std::string clean(const std::string& folder) {
  std::string f = fs::path(folder).lexically_normal().generic_string();
  while (!f.empty() && f.back() == '/') f.pop_back();
  return f == "." ? std::string() : f;
}

// Takes one statement per line, in any order. Names are checked against each other only after the
// last line, so a dep or tier may come before the target it names. Problems go to findings and the
// rest is still used.
manifest read_manifest(std::istream& in, std::vector<finding>& findings) {
  manifest m;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Cuts a comment before the line is split, so a finding for an unreadable line quotes it
    // without the comment.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto bad = [&] { findings.push_back({"manifest:" + std::to_string(number), "cannot read \"" + line + "\""}); };
    if (w[0] == "scan" && w.size() == 2) {
      m.scan.push_back(clean(w[1]));
    } else if (w[0] == "include_root" && w.size() == 2) {
      m.include_roots.push_back(clean(w[1]));
    } else if (w[0] == "tools_root" && w.size() == 2) {
      m.tools_roots.push_back(clean(w[1]));
    } else if (w[0] == "target" && (w.size() == 3 || (w.size() == 4 && w[3] == "subareas"))) {
      // Uses operator[] to fill an entry that an earlier dep line may already have made, keeping
      // the dependencies gathered so far.
      target& t = m.targets[w[1]];
      t.declared = true;
      t.folder = clean(w[2]);
      t.subareas = w.size() == 4;
    } else if ((w[0] == "dep" || w[0] == "test_dep") && w.size() == 3) {
      target& t = m.targets[w[1]];
      (w[0] == "dep" ? t.deps : t.test_deps).insert(w[2]);
    } else if (w[0] == "tier" && w.size() >= 2) {
      m.tiers.emplace_back(w.begin() + 1, w.end());
    } else {
      bad();
    }
  }
  // The first tier line gets rank 0, the bottom, and each later one stands one higher. A name
  // listed twice keeps its first rank. An undeclared name gets none, so its rank stays -1.
  for (size_t rank = 0; rank < m.tiers.size(); ++rank) {
    for (const std::string& name : m.tiers[rank]) {
      auto it = m.targets.find(name);
      if (it == m.targets.end() || !it->second.declared) {
        findings.push_back({"manifest", "the order names " + name + ", which is no target"});
      } else if (it->second.rank >= 0) {
        findings.push_back({"manifest", name + " stands in more than one tier of the order"});
      } else {
        it->second.rank = static_cast<int>(rank);
      }
    }
  }
  for (const auto& [name, t] : m.targets) {
    if (!t.declared) findings.push_back({"manifest", name + " has dependencies but is no target"});
    for (const std::set<std::string>* list : {&t.deps, &t.test_deps}) {
      for (const std::string& d : *list) {
        auto it = m.targets.find(d);
        if (it == m.targets.end() || !it->second.declared) {
          findings.push_back({"manifest", name + " names " + d + ", which is no target"});
        }
      }
    }
  }
  return m;
}

// The target whose folder holds the file: the deepest one.
const std::string* owner_of(const manifest& m, const std::string& path) {
  // The result points at a key of the manifest's map, so it is valid only as long as the manifest
  // lives. Null means that no declared target holds the path.
  const std::string* best = nullptr;
  size_t best_length = 0;
  for (const auto& [name, t] : m.targets) {
    // The test for a missing best lets a target at the root match, since its folder length of 0 is
    // not greater than the starting 0. Of two targets with the same folder, the first by name
    // wins.
    if (t.declared && under(path, t.folder) && (!best || t.folder.size() > best_length)) {
      best = &name;
      best_length = t.folder.size();
    }
  }
  return best;
}

// The area of a file inside a target split into subareas: the first folder
// below the target's own, or the target itself for files directly in it.
std::string subarea_of(const target& t, const std::string& path) {
  // Expects a path strictly below the target's folder, as owner_of gives it; the extra 1 skips the
  // slash. With folder "src/engine", "src/engine/ui/menu/list.h" belongs to "src/engine/ui", and
  // "src/engine/main.cpp" to "src/engine".
  std::string rest = t.folder.empty() ? path : path.substr(t.folder.size() + 1);
  auto slash = rest.find('/');
  if (slash == std::string::npos) return t.folder;
  return t.folder.empty() ? rest.substr(0, slash) : t.folder + "/" + rest.substr(0, slash);
}

// Finds the file an include names and returns its normalized path relative to the root, the same
// form the scanned files have, so that owner_of and is_test work on it. A quoted name is tried
// beside the including file first, then both kinds go through the include roots in manifest order;
// the first hit wins.
std::optional<std::string> resolve(const fs::path& root, const manifest& m, const std::string& includer,
                                   const std::string& name, bool quoted) {
  auto inside = [&](const fs::path& relative) -> std::optional<std::string> {
    std::string r = relative.lexically_normal().generic_string();
    // A path that climbs out of the root is treated as not found, so files outside the tree take
    // no part in the check.
    if (r.empty() || r.rfind("..", 0) == 0) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(root / r, ec)) return std::nullopt;
    return r;
  };
  if (quoted) {
    if (auto r = inside(fs::path(includer).parent_path() / name)) return r;
  }
  for (const std::string& include_root : m.include_roots) {
    if (auto r = inside(fs::path(include_root) / name)) return r;
  }
  return std::nullopt;
}

// Each cycle of the graph, one per strongly connected set of nodes, as the
// list of nodes it passes in order (Tarjan, then a walk back to the start).
std::vector<std::vector<std::string>> cycles_of(const graph& g) {
  // Nodes that are only pointed at have no entry of their own in the graph, so both ends of each
  // edge are gathered.
  std::set<std::string> nodes;
  for (const auto& [from, tos] : g) {
    nodes.insert(from);
    for (const auto& [to, e] : tos) nodes.insert(to);
  }
  std::map<std::string, int> index, low;
  std::set<std::string> on_stack;
  std::vector<std::string> stack;
  std::vector<std::set<std::string>> components;
  int next = 0;
  // Recursive, so its depth grows with the longest chain of nodes. low[v] is the smallest index
  // known to be reachable from v among nodes still on the stack.
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    if (auto it = g.find(v); it != g.end()) {
      for (const auto& [w, e] : it->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (on_stack.count(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    // v is the first visited node of its component, and the rest of the component lies above it on
    // the stack.
    if (low[v] == index[v]) {
      std::set<std::string> component;
      std::string w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack.erase(w);
        component.insert(w);
      } while (w != v);
      // A lone node is no cycle here. The callers put no edge from a node to itself into the
      // graph.
      if (component.size() > 1) components.push_back(component);
    }
  };
  for (const std::string& v : nodes) {
    if (!index.count(v)) visit(v);
  }
  std::vector<std::vector<std::string>> cycles;
  for (const std::set<std::string>& component : components) {
    // Shortest way from the first node back to itself inside the component.
    const std::string& start = *component.begin();
    std::map<std::string, std::string> came_from;
    std::vector<std::string> frontier{start};
    bool closed = false;
    std::string last;
    // Goes outward level by level, so the first edge found back to start closes a shortest loop.
    // It must close, because each node of the component reaches the others; for the same reason
    // each has an entry for g.at.
    while (!frontier.empty() && !closed) {
      std::vector<std::string> following;
      for (const std::string& v : frontier) {
        for (const auto& [w, e] : g.at(v)) {
          if (!component.count(w)) continue;
          if (w == start) {
            closed = true;
            last = v;
            break;
          }
          if (!came_from.count(w)) {
            came_from[w] = v;
            following.push_back(w);
          }
        }
        if (closed) break;
      }
      frontier = following;
    }
    std::vector<std::string> path{start};
    // Walks back from the last node, inserting behind start each time, which turns the order
    // round. For a to b to c to a, last is c: the path grows from {a} to {a, c} to {a, b, c}.
    for (std::string v = last; v != start; v = came_from[v]) path.insert(path.begin() + 1, v);
    cycles.push_back(path);
  }
  return cycles;
}

// Gives one finding for each edge of a cycle, so that each place where the loop could be cut is
// shown.
void report_cycles(const graph& g, std::vector<finding>& findings) {
  for (const std::vector<std::string>& cycle : cycles_of(g)) {
    std::string loop;
    for (const std::string& node : cycle) loop += node + " -> ";
    loop += cycle.front();
    for (size_t i = 0; i < cycle.size(); ++i) {
      // The modulo joins the last node to the first: with 3 nodes, i = 2 takes the edge from node
      // 2 to node 0.
      const edge& e = g.at(cycle[i]).at(cycle[(i + 1) % cycle.size()]);
      std::string what = e.declared_only ? e.from + " is declared to depend on " + e.to
                                         : e.from + " includes " + e.to;
      findings.push_back({e.where, what + ", in a cycle: " + loop});
    }
  }
}

}  // namespace

check_result check_tree(const fs::path& root, std::istream& manifest_text) {
  check_result result;
  std::vector<finding>& findings = result.findings;
  // Stays constant and alive to the end, since the pointers from owner_of lead into it.
  const manifest m = read_manifest(manifest_text, findings);

  std::set<std::string> folders;
  for (const auto& [name, t] : m.targets) {
    if (t.declared && !folders.insert(t.folder).second) findings.push_back({t.folder, "owned by more than one target"});
  }

  std::vector<std::string> files;
  std::vector<std::string> readmes;
  for (const std::string& scan : m.scan) {
    std::error_code ec;
    if (!fs::is_directory(root / scan, ec)) {
      findings.push_back({scan, "the folder to scan does not exist"});
      continue;
    }
    for (auto it = fs::recursive_directory_iterator(root / scan, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file()) continue;
      std::string r = fs::relative(it->path(), root).generic_string();
      if (is_source(r)) files.push_back(r);
      if (is_readme(r)) readmes.push_back(r);
    }
  }
  // Scan folders may overlap and list a file twice, and unique drops only neighbours, hence the
  // sort. The order also decides which include counts as the first to make an edge.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  result.files = files.size();

  std::sort(readmes.begin(), readmes.end());
  readmes.erase(std::unique(readmes.begin(), readmes.end()), readmes.end());
  result.readmes = readmes.size();
  for (const std::string& readme : readmes) {
    const size_t lines = lines_of(root / readme), limit = readme_limit(readme);
    if (lines > limit) {
      findings.push_back({readme, std::to_string(lines) + " lines, over the " + std::to_string(limit) +
                                      " a README may hold; longer text belongs in docs/"});
    }
  }

  // Subfolders are counted apart, so moving files one folder down lowers the count of their
  // parent.
  std::map<std::string, size_t> sources_in;  // folder -> non-test sources directly in it
  for (const std::string& file : files) {
    if (is_counted_source(file)) ++sources_in[fs::path(file).parent_path().generic_string()];
  }
  for (const auto& [folder, count] : sources_in) {
    if (count > folder_sources) {
      findings.push_back({folder, std::to_string(count) + " sources directly in it, over the " +
                                      std::to_string(folder_sources) +
                                      " a folder may hold; split it into folders by what its files do"});
    }
  }

  auto is_tools = [&](const std::string& path) {
    return std::any_of(m.tools_roots.begin(), m.tools_roots.end(), [&](const std::string& t) { return under(path, t); });
  };

  // Every library and program of the engine and the stand-ins has its tier;
  // the tools' targets serve tests and the data generator and are held by
  // their declared dependencies alone.
  for (const auto& [name, t] : m.targets) {
    if (t.declared && t.rank < 0 && !is_tools(t.folder)) {
      findings.push_back({t.folder, name + " stands in no tier of the layering order"});
    }
  }
  // Gives -1 for a name without a tier, which never compares as higher than a ranked target.
  auto rank_of = [&](const std::string& name) {
    auto it = m.targets.find(name);
    return it != m.targets.end() ? it->second.rank : -1;
  };

  graph libraries;                          // production includes between targets
  std::map<std::string, graph> subareas;    // per target split into subareas
  // Group 1 is the opening quote or bracket, group 2 the name. Lines are matched without a
  // preprocessor, so an include in an inactive #if branch counts too.
  static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  for (const std::string& file : files) {
    const std::string* from = owner_of(m, file);
    if (!from) {
      findings.push_back({file, "belongs to no target of the build"});
      continue;
    }
    const target& t = m.targets.at(*from);
    const bool test = is_test(file);
    std::ifstream in(root / file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      auto first = line.find_first_not_of(" \t");
      // A cheap look first, so that the regex runs on few lines.
      if (first == std::string::npos || line[first] != '#' || line.find("include", first) == std::string::npos) continue;
      std::smatch match;
      if (!std::regex_search(line, match, include_line)) continue;
      const bool quoted = match[1] == "\"";
      const std::string name = match[2];
      const std::string where = file + ":" + std::to_string(number);
      std::optional<std::string> included = resolve(root, m, file, name, quoted);
      if (!included) {
        // An angled name found nowhere in the tree is the system's.
        if (quoted) findings.push_back({where, "cannot find \"" + name + "\" in the tree"});
        continue;
      }
      // Counts only includes found in the tree, whether or not a rule below rejects them. From
      // here on, the first rule that rejects an include usually ends its handling, and it then
      // makes no edge.
      ++result.includes;
      if (!test && is_tools(*included) && !is_tools(file)) {
        findings.push_back({where, "a production file includes " + *included +
                                       "; the tools serve tests, benchmarks and the data generator only"});
        continue;
      }
      if (!test && is_test(*included)) {
        findings.push_back({where, "a production file includes the test file " + *included});
        continue;
      }
      const std::string* to = owner_of(m, *included);
      if (!to) {
        findings.push_back({where, "includes " + *included + ", which belongs to no target of the build"});
        continue;
      }
      if (*to == *from) {
        if (t.subareas && !test) {
          std::string a = subarea_of(t, file), b = subarea_of(t, *included);
          // Keeps the first include from a to b as the place to report. The edges are judged
          // later, only for cycles: subareas have no order among themselves.
          if (a != b) subareas[*from][a].try_emplace(b, edge{a, b, where});
        }
        continue;
      }
      // Tests sit above their library: the order binds production files.
      if (!test && t.rank >= 0 && rank_of(*to) > t.rank) {
        findings.push_back({where, "includes " + *included + " of " + *to + ", a higher layer than " + *from});
        // A declared one still counts for the cycles it closes.
        if (!t.deps.count(*to)) continue;
      }
      // A test may use both lists, a production file only deps.
      if (!t.deps.count(*to) && !(test && t.test_deps.count(*to))) {
        findings.push_back({where, "includes " + *included + " of " + *to + ", which " + *from +
                                       (test ? "'s tests do" : " does") + " not depend on"});
        continue;
      }
      // Only edges from production files are recorded, so a dep that just the tests use still
      // shows up as unused later.
      if (!test) libraries[*from].try_emplace(*to, edge{*from, *to, where});
    }
  }

  // A service table is how a lower library asks a higher one, so the library
  // that answers it stands above the header declaring it: installed from its
  // own library or a lower one, the call should be a direct one. Tests install
  // fakes wherever they sit.
  {
    // Matched against the whole text of a header, so a declaration may run over several lines.
    static const std::regex declared(R"(\b(?:extern|static)\s+service_table<[^;>]*>\s+(\w+)\s*;)");
    static const std::regex installed(R"(\b(\w+)\s*\.\s*install\s*\()");
    // Must be complete before the second loop, since a file that installs a table can sort before
    // the header declaring it. Tables are told apart by bare name; the first header in path order
    // keeps the name.
    std::map<std::string, std::string> declarer;  // table name -> target of its header
    for (const std::string& file : files) {
      const std::string* owner = owner_of(m, file);
      if (!owner || !ends_with(file, ".h") || is_test(file)) continue;
      std::ifstream in(root / file);
      std::stringstream text;
      text << in.rdbuf();
      const std::string body = text.str();
      for (std::sregex_iterator it(body.begin(), body.end(), declared), end; it != end; ++it)
        declarer.try_emplace((*it)[1], *owner);
    }
    for (const std::string& file : files) {
      const std::string* from = owner_of(m, file);
      if (!from || is_test(file) || is_tools(file)) continue;
      std::ifstream in(root / file);
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        // Drops a line comment so that an install mentioned there does not count. Without one,
        // find gives npos and the whole line stays.
        const std::string code = line.substr(0, line.find("//"));
        for (std::sregex_iterator it(code.begin(), code.end(), installed), end; it != end; ++it) {
          auto table = declarer.find((*it)[1]);
          if (table == declarer.end()) continue;
          const std::string& to = table->second;
          // Within one tier, a declared dependency on the declaring target makes the installer
          // stand above it. The declaring target itself does not qualify.
          const bool above = *from != to && (rank_of(*from) > rank_of(to) ||
                                              (rank_of(*from) == rank_of(to) && m.targets.at(*from).deps.count(to)));
          if (!above)
            findings.push_back({file + ":" + std::to_string(number),
                                "installs the service table " + table->first + " of " + to + " from " + *from +
                                    ", which is not above it; call the answer directly"});
        }
      }
    }
  }

  // A dependency that no production file uses goes.
  auto known = [&](const std::string& name) {
    auto it = m.targets.find(name);
    return it != m.targets.end() && it->second.declared;
  };
  for (const auto& [name, t] : m.targets) {
    if (!t.declared) continue;
    for (const std::string& d : t.deps) {
      // read_manifest has already reported an undeclared name, so it gets no second finding.
      if (!known(d)) continue;
      // A target with no entry had no production include recorded, so each of its known
      // dependencies is reported.
      auto it = libraries.find(name);
      if (it == libraries.end() || !it->second.count(d)) {
        findings.push_back({t.folder, name + " depends on " + d + ", but none of its production files includes " +
                                          d + "'s"});
      }
    }
  }

  // A link from a lower tier to a higher one, whatever includes it.
  for (const auto& [name, t] : m.targets) {
    if (!t.declared || t.rank < 0) continue;
    for (const std::string& d : t.deps) {
      // Works from the manifest alone, so it also catches a dependency that no file includes.
      if (rank_of(d) > t.rank) findings.push_back({t.folder, name + " depends on " + d + ", a higher layer"});
    }
  }

  // Cycles between targets: declared dependencies and includes.
  graph links;
  // Keeps one edge per pair of targets and prefers an include, which names a file and line, over a
  // declaration, which names only a folder. An edge to itself is dropped because cycles_of expects
  // none.
  auto add = [&](const edge& e) {
    if (e.from == e.to) return;
    auto [it, fresh] = links[e.from].try_emplace(e.to, e);
    if (!fresh && it->second.declared_only && !e.declared_only) it->second = e;
  };
  for (const auto& [from, tos] : libraries) {
    for (const auto& [to, e] : tos) add(e);
  }
  for (const auto& [name, t] : m.targets) {
    if (!t.declared) continue;
    for (const std::string& d : t.deps) {
      // Declared dependencies join the same graph, so a cycle shows even if one of its links
      // exists only in the manifest.
      if (known(d)) add(edge{name, d, t.folder, true});
    }
  }
  report_cycles(links, findings);
  // Each split target has its own graph, so these cycles stay within one target.
  for (const auto& [name, g] : subareas) report_cycles(g, findings);
  return result;
}

}  // namespace layering
