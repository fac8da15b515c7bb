#include "natives/native_area_manifest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "natives/missions/game_natives.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/registry/script_native_table.h"

namespace {

bool listed(std::span<const script_core_native> natives, const std::string& name) {
  for (const script_core_native& n : natives)
    if (name == n.name) return true;
  return false;
}

// Once the game has installed its natives, no native of the manifest stands
// as the placeholder, and its body comes from the area the manifest names.
TEST(NativeAreaManifest, EveryListedNativeHasItsAreasBody) {
  install_script_core_natives();
  install_game_natives();
  std::set<std::string> seen;
  for (const native_area_entry& e : native_area_manifest()) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(seen.insert(e.name).second) << "listed twice";
    EXPECT_NE(script_native_installed(e.name), nullptr) << "still the placeholder";
    const std::string area = e.area;
    if (area == "script/library") {
      EXPECT_TRUE(listed(script_core_natives(), e.name));
    } else {
      EXPECT_EQ(area.rfind("natives/", 0), 0u) << "an area of the game's natives";
      EXPECT_TRUE(listed(game_natives(), e.name));
    }
  }
  remove_game_native_hooks();
}

// Scripts may call any native of the library: once the game has installed
// its natives, not one slot of the registry is left as the placeholder that
// ends the calling thread.
TEST(NativeAreaManifest, NoNativeOfTheRegistryStaysThePlaceholder) {
  install_script_core_natives();
  install_game_natives();
  std::string missing;
  int count = 0;
  for (const char* name : script_native_names)
    if (script_native_installed(name) == nullptr) {
      missing += std::string("\n  ") + name;
      ++count;
    }
  EXPECT_EQ(count, 0) << "natives still without a body:" << missing;
  remove_game_native_hooks();
}

TEST(NativeAreaManifest, APlaceholderHasNoBody) {
  EXPECT_EQ(script_native_installed("slf__no_such_native__t"), nullptr);
  EXPECT_EQ(script_native_installed(nullptr), nullptr);
  const char* name = "slf__sqrt__num__t";
  install_script_core_natives();
  EXPECT_NE(script_native_installed(name), nullptr);
  script_native_install(name, nullptr);
  EXPECT_EQ(script_native_installed(name), nullptr);
  install_script_core_natives();
}

}  // namespace
