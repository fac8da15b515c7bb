/*
 * Joins the topic tables into one list, built on first use, for listing and for look-up by full
 * name, while installation hands the registry each table separately.
 */
#include "script/library/script_core_natives.h"

#include <cstring>
#include <vector>


namespace {

// The tables by topic, each handed to the registry as it stands.
using native_table = std::span<const script_core_native> (*)();
// Both the joined list and the installation walk this array, so a topic left out is neither found
// nor installed.
constexpr native_table tables[] = {script_vector_natives, script_math_natives,   script_text_natives,
                                   script_option_natives, script_wait_natives, script_mutex_natives};

const std::vector<script_core_native>& all_natives() {
  // Built once and never changed afterwards, so the spans and entry pointers handed out stay
  // valid.
  static const std::vector<script_core_native> all = [] {
    std::vector<script_core_native> made;
    for (native_table table : tables) {
      std::span<const script_core_native> part = table();
      made.insert(made.end(), part.begin(), part.end());
    }
    return made;
  }();
  return all;
}

}  // namespace

std::span<const script_core_native> script_core_natives() { return all_natives(); }

const script_core_native* script_core_native_find(const char* name) {
  if (name == nullptr) return nullptr;
  for (const script_core_native& native : all_natives())
    if (std::strcmp(native.name, name) == 0) return &native;
  return nullptr;
}

void install_script_core_natives() {
  for (native_table table : tables) script_native_install_table(table());
}
