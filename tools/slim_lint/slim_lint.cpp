// slim_lint FILE...: parses behaviour texts (".SLIM") and behaviour lists
// (".SLIMLIST") into one symbol table, as the main package load would, and
// prints every finding as "file:line:column: SLIMnnn text". A list is read
// after the "force_include.SLIMLIST" beside it, and each file it names is
// looked for beside the list. Exits 1 on any finding or unreadable file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

std::string folder_of(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The name a list line gives (its last path part, without its extension),
// as the list handler registers it.
std::string name_of(const std::string& path) {
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool ends_with_ignoring_case(const std::string& text, const char* end) {
  const std::string e(end);
  if (text.size() < e.size()) return false;
  for (size_t i = 0; i < e.size(); ++i) {
    char a = text[text.size() - e.size() + i], b = e[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

class linter {
 public:
  int problems = 0;

  void file(const std::string& path) {
    std::string text;
    if (!read_file(path, text)) {
      std::printf("%s: cannot be read\n", path.c_str());
      ++problems;
      return;
    }
    if (ends_with_ignoring_case(path, ".SLIMLIST")) {
      list(path, text);
      return;
    }
    parse(path, name_of(path), text);
  }

 private:
  void parse(const std::string& path, const std::string& name, const std::string& text) {
    if (table_.is_file_registered(name)) return;
    slim_diagnostics found;
    {
      slim_parser parser(table_, text.data(), static_cast<int32_t>(text.size()), name.c_str(), &found);
    }
    for (const slim_diagnostic& d : found.list())
      std::printf("%s:%u:%u: SLIM%03d %s\n", path.c_str(), static_cast<unsigned>(d.line),
                  static_cast<unsigned>(d.column), static_cast<int>(d.code), d.message.c_str());
    if (found.count() > found.list().size())
      std::printf("%s: %u more findings\n", path.c_str(), static_cast<unsigned>(found.count() - found.list().size()));
    problems += static_cast<int>(found.count());
  }

  void list(const std::string& path, const std::string& text) {
    const std::string folder = folder_of(path);
    const std::string force = folder + "force_include.SLIMLIST";
    if (name_of(path) != "force_include" && !forced_) {
      forced_ = true;
      std::string forced_text;
      if (read_file(force, forced_text)) list(force, forced_text);
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      // The list handler's filter: comments and lines without a '.' name nothing.
      if (line.empty() || line[0] == '#' || line.find('.') == std::string::npos) continue;
      const std::string name = name_of(line);
      if (table_.is_file_registered(name)) continue;
      std::string body;
      std::string found_path;
      for (const std::string& candidate : {folder + name + ".SLIM", folder + name + ".slim"})
        if (read_file(candidate, body)) {
          found_path = candidate;
          break;
        }
      if (found_path.empty()) {
        std::printf("%s: lists %s, which is not beside it\n", path.c_str(), line.c_str());
        ++problems;
        continue;
      }
      parse(found_path, name, body);
    }
  }

  symbol_table table_;
  bool forced_ = false;

 public:
  linter() { register_predeclared(table_, slim_function_table(), slim_constant_table()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: slim_lint FILE.SLIM|FILE.SLIMLIST...\n");
    return 2;
  }
  linter lint;
  for (int i = 1; i < argc; ++i) lint.file(argv[i]);
  return lint.problems == 0 ? 0 : 1;
}
