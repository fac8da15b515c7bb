#include "script/library/script_core_natives.h"

#include <cstring>
#include <vector>

#include "core/debug/debug.h"

namespace {

const std::vector<script_core_native>& all_natives() {
  static const std::vector<script_core_native> all = [] {
    std::vector<script_core_native> made;
    for (auto part : {script_vector_natives(), script_math_natives(), script_text_natives(), script_option_natives(),
                      script_wait_natives(), script_mutex_natives()})
      made.insert(made.end(), part.begin(), part.end());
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
  for (const script_core_native& native : all_natives())
    if (!script_native_install(native.name, native.make))
      debug_printf("script: the registry has no native '%s'; its body stays unused\n", native.name);
}
