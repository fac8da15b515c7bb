/*
 * Each native here resolves its first argument to a fight group's module, and only then turns its
 * second, a name, into a flag index to write or read on that module. The index comes from one
 * dictionary shared by all groups, so a name means the same flag in each of them.
 */
#include "natives/city/combat/fight_group_flag_natives.h"

#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/fight_director.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The is_fight_group test must come before the cast, which checks nothing itself. The result is
// also null for a group that has no module yet, so callers test only this one pointer.
ai_fd_inode* group_module(const uint8_t* at) {
  keld_base* object = entity_from_handle(script_native_word(at, 0));
  return object != nullptr && object->is_fight_group() ? static_cast<fight_group*>(object)->module : nullptr;
}

// The flag's index by its name, added to the dictionary when new.
int32_t flag_of(script_stack* stack, const uint8_t* at) {
  // A null string is looked up as the empty name. Reading or clearing an unknown name also adds it
  // to the dictionary.
  const char* name = script_native_str(stack, at, n);
  return ai_flag_dictionary::instance()->find(compute_string_hash(name != nullptr ? name : ""), true);
}

template <bool on>
void set_flag(script_stack* stack, const uint8_t* at) {
  // The module is tested first, so a bad handle adds no name to the dictionary.
  if (ai_fd_inode* m = group_module(at)) m->set_flag(flag_of(stack, at), on);
}

void get_flag(script_stack* s, const uint8_t* at) {
  ai_fd_inode* m = group_module(at);
  // One answer is pushed on every path, which keeps the script's stack balanced.
  script_native_push_bool(s, m != nullptr && m->get_flag(flag_of(s, at)));
}

const script_core_native all[] = {
    script_argument_entry<2 * n, set_flag<true>>({31, 15, "slf__fight_group__dvx_set_flag__str__t"}),
    script_argument_entry<2 * n, set_flag<false>>({31, 2, "slf__fight_group__dvx_clear_flag__str__t"}),
    script_argument_entry<2 * n, get_flag>({31, 7, "slf__fight_group__dvx_get_flag__str__t"}),
};

}  // namespace

std::span<const script_core_native> fight_group_flag_natives() { return all; }
