/*
 * Runs a table of paths through split and compares all three parts, then repeats each path that is
 * not null through the constructor. The rows cover full stops in folders, doubled, leading and
 * trailing ones, and paths with parts missing. A last test reuses one object.
 */
#include "core/strings/file_path_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FilePathParts, SplitsFolderNameAndExtension) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"packs\\city.pak", "packs\\", "city", ".pak"},
      {"data\\maps\\city.pak", "data\\maps\\", "city", ".pak"},
      {"city.pak.bak", "", "city.pak", ".bak"},
      {"maps\\name..", "maps\\", "name..", ""},
      {"readme", "", "readme", ""},
      {"a..b", "", "a..b", ""},
      {"data.old\\file", "data.old\\", "file", ""},
      {"a\\b\\c.d.e", "a\\b\\", "c.d", ".e"},
      {"dir\\.hidden", "dir\\", "", ".hidden"},
      {".pak", "", "", ".pak"},
      {"name.", "", "name", "."},
      {"dir\\", "dir\\", "", ""},
      {"x/y.z", "", "x/y", ".z"},  // only a backslash ends a folder
      {"", "", "", ""},
      {nullptr, "", "", ""},
  };
  for (const auto& c : cases) {
    // Labels a failure with its path; the null row has no text to print.
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    file_path_parts parts;
    parts.split(c.path);
    EXPECT_STREQ(parts.folder.c_str(), c.folder);
    EXPECT_STREQ(parts.name.c_str(), c.name);
    EXPECT_STREQ(parts.extension.c_str(), c.extension);
    // The constructor takes an mString, so the null row is left to split.
    if (c.path != nullptr) {
      const file_path_parts built{mString(c.path)};
      EXPECT_STREQ(built.folder.c_str(), c.folder);
      EXPECT_STREQ(built.name.c_str(), c.name);
      EXPECT_STREQ(built.extension.c_str(), c.extension);
    }
  }
}

TEST(FilePathParts, ASecondSplitReplacesEveryPart) {
  file_path_parts parts;
  parts.split(mString("packs\\city.pak"));
  // The first split filled all three parts, so the old folder and extension must be emptied, not
  // just left unwritten.
  parts.split("readme");
  EXPECT_STREQ(parts.folder.c_str(), "");
  EXPECT_STREQ(parts.name.c_str(), "readme");
  EXPECT_STREQ(parts.extension.c_str(), "");
}

}  // namespace
