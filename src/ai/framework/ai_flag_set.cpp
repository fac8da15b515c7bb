#include "ai/framework/ai_flag_set.h"

#include <cstring>

#include "ai/modules/ai_root_inode.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/base/process_flags.h"
#include "core/debug/debug.h"
#include "resources/params/param_list.h"

namespace {

constexpr int32_t bit_count = ai_flag_set::word_count * 32;

bool in_range(int32_t index, const char* use) {
  if (index >= 0 && index < bit_count) return true;
  debug_printf("ai_flag_set::%s: flag index %d is outside the set\n", use, index);
  return false;
}

void put(uint32_t* words, int32_t index, bool on) {
  const uint32_t bit = 1u << (index & 31);
  if (on)
    words[index >> 5] |= bit;
  else
    words[index >> 5] &= ~bit;
}

void apply(uint32_t* words, const param_list& list) {
  const ai_flag_dictionary* dictionary = ai_flag_dictionary::instance();
  recursive_lock_enter(&list.lock);
  if (list.entries != nullptr && list.entries->data != nullptr) {
    for (uint32_t i = 0; i < list.entries->count; ++i) {
      const param_base* p = list.entries->data[i];
      if (p == nullptr || p->kind != PARAM_INT) continue;
      const int32_t index = dictionary->find(p->name, false);
      // Names the dictionary lacks are other parameters; an index the set
      // cannot hold is skipped rather than written past the words.
      if (index < 0) continue;
      if (!in_range(index, "build")) continue;
      put(words, index, p->get_int() != 0);
    }
  }
  recursive_lock_release(&list.lock);
}

}  // namespace

void ai_flag_set::build(const param_list* actor_defaults, const param_list* module_params) {
  std::memset(words, 0, sizeof(words));
  // Pack building makes no AI: every flag stays clear (and the set is
  // filled again on the next use).
  if (pack_mode) return;
  put(words, 0, false);
  put(words, 1, false);
  for (int32_t i = 2; i <= 4; ++i) put(words, i, true);
  for (int32_t i = 5; i <= 10; ++i) put(words, i, false);
  if (actor_defaults != nullptr) apply(words, *actor_defaults);
  if (module_params != nullptr) apply(words, *module_params);
  built = 1;
}

void ai_flag_set::fill() {
  // Pack building never asks for the defaults: the set stays clear anyway.
  if (owner == nullptr || pack_mode) {
    build(nullptr, nullptr);
    return;
  }
  build(owner->get_actor_defaults(), &owner->active_params());
}

bool ai_flag_set::get(int32_t index) {
  if (!in_range(index, "get")) return false;
  recursive_lock_enter(&lock);
  if (!built) fill();
  const bool on = (words[index >> 5] >> (index & 31)) & 1u;
  recursive_lock_release(&lock);
  return on;
}

void ai_flag_set::set(int32_t index, bool on) {
  if (!in_range(index, "set")) return;
  recursive_lock_enter(&lock);
  if (!built) fill();
  put(words, index, on);
  recursive_lock_release(&lock);
}
