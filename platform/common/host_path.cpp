/*
 * Maps Windows-form paths onto the host's file system and back. The inward direction rewrites
 * separators, drops a drive, splits the text, resolves its dots, then rebuilds the path from the
 * left, asking the disk how each component is really spelled. The outward direction only swaps
 * separators. Nothing is cached between calls, so a result reflects the folders as they were
 * during that call.
 */
#include "common/host_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

// lstat looks at the entry itself, so a symbolic link with a missing target still counts as
// existing and keeps its spelling.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` equal to `name` ignoring case, or "" when none.
std::string find_ignoring_case(const std::string& folder, const std::string& name) {
  // An empty folder is the start of a relative path; opendir("") would fail, so "." stands in for
  // it.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::string();
  std::string found;
  while (dirent* entry = readdir(dir)) {
    // When several entries differ only in case, the first one readdir yields wins, and that order
    // is not defined.
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Empty pieces are dropped, so "/a//b/" and "a/b" both give {a, b}. The caller must note a leading
// slash before splitting.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Resolves "." and ".." by name. A ".." above the root stays at the root;
// leading ".." of a relative path are kept.
std::vector<std::string> resolve(const std::vector<std::string>& parts, bool absolute) {
  std::vector<std::string> out;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A kept ".." must not be cancelled by the next one: "../../x" keeps both, while "a/../../x"
      // pops "a" and then keeps one "..".
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(part);
      }
      continue;
    }
    out.push_back(part);
  }
  return out;
}

}  // namespace

std::string host_path_from_windows(const std::string& windows_path) {
  std::string path = windows_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  bool absolute = false;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);  // "C:\x" -> "/x"; "C:x" stays relative
  }
  if (!path.empty() && path[0] == '/') absolute = true;

  std::vector<std::string> parts = resolve(split(path), absolute);
  std::string result = absolute ? "/" : "";
  bool matching = true;  // stops once a folder is missing: nothing below it exists
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    // A ".." is only left here at the front of a relative path and names no entry to look up.
    if (matching && part != "..") {
      std::string candidate = result + part;
      if (!exists(candidate)) {
        std::string other = find_ignoring_case(result, part);
        if (!other.empty()) {
          part = other;
        } else {
          matching = false;
        }
      }
    }
    result += part;
    // The slash makes `result` serve both as the prefix of the next candidate and as the folder to
    // search, so a corrected name is used for everything below it.
    if (i + 1 < parts.size()) result += '/';
  }
  // An empty path, or a relative one that cancels itself out such as "a\..", becomes the current
  // folder.
  if (result.empty()) result = absolute ? "/" : ".";
  return result;
}

std::string windows_path_from_host(const std::string& host_path) {
  std::string path = host_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string host_path_absolute(const std::string& host_path) {
  // Paths from host_path_from_windows have had their dots resolved already, so an absolute one is
  // returned as it stands.
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  char buffer[4096];
  std::string cwd = getcwd(buffer, sizeof buffer) ? buffer : "/";
  // With "/home/u" as the current folder, "../x" splits into {home, u, .., x} and comes out as
  // "/home/x".
  std::vector<std::string> parts = split(cwd + "/" + host_path);
  std::vector<std::string> resolved = resolve(parts, true);
  std::string result;
  for (const std::string& part : resolved) result += "/" + part;
  return result.empty() ? "/" : result;
}

}  // namespace platform
