/*
 * Finds the cut positions in one step and copies the three pieces in another, so the cuts can be
 * had without building strings.
 */
#include "core/strings/file_path_parts.h"

#include <cstring>

file_path_cuts file_path_find_cuts(const char* path) {
  if (path == nullptr) path = "";
  file_path_cuts cuts;
  cuts.length = std::strlen(path);
  const char* slash = std::strrchr(path, '\\');
  cuts.name_start = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
  // Only the name is searched: a full stop in a folder never starts an
  // extension.
  const char* dot = std::strrchr(path + cuts.name_start, '.');
  // The position test comes first so that dot[-1] stays inside the name. In "a..b" the last full
  // stop is at 2 and follows another, so the extension starts at length 4 and is empty.
  const bool after_dot = dot != nullptr && static_cast<size_t>(dot - path) > cuts.name_start && dot[-1] == '.';
  cuts.extension_start = dot != nullptr && !after_dot ? static_cast<size_t>(dot - path) : cuts.length;
  return cuts;
}

void file_path_parts::split(const char* path) {
  // Replaced here too, because the copies below add offsets to path itself.
  if (path == nullptr) path = "";
  const file_path_cuts cuts = file_path_find_cuts(path);
  folder.assign(path, static_cast<int>(cuts.name_start));
  name.assign(path + cuts.name_start, static_cast<int>(cuts.extension_start - cuts.name_start));
  extension.assign(path + cuts.extension_start, static_cast<int>(cuts.length - cuts.extension_start));
}
