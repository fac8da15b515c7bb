// A file path cut into its folder, its name and its extension.
#pragma once

#include <cstddef>

#include "core/strings/mstring.h"

// Where a path is cut: the folder runs to name_start (up to and including
// the last backslash), the name from there to extension_start, and the
// extension (its full stop included) from there to length. A name without
// a full stop, or whose last full stop directly follows another one, has
// no extension: extension_start is then length.
struct file_path_cuts {
  size_t name_start;
  size_t extension_start;
  size_t length;
};
file_path_cuts file_path_find_cuts(const char* path);

struct file_path_parts {
  mString folder;
  mString name;
  mString extension;

  file_path_parts() = default;
  // The parts of `path` at once. The members go in reverse order (the
  // extension first), as any record of strings does.
  explicit file_path_parts(const mString& path) { split(path); }

  // A null path is taken as empty.
  void split(const char* path);
  void split(const mString& path) { split(path.c_str()); }
};
