/*
 * Script natives that query and change an entity's AI core, its aiming module, the script attached
 * to an actor and the table of team relations. A native gets the stack and a pointer to its
 * arguments, reads them at byte offsets, then pushes an answer or changes state. Shared helpers
 * turn a handle into a core and a text into a hash that is looked up as a team or module kind.
 * Templates produce the variants that differ only in relation, flag bit or table change, and the
 * array at the end binds them to script names.
 */
#include "natives/ai/ai_team_natives.h"

#include <cstdint>

#include "ai/aiming/aim_util_inode.h"
#include "ai/behaviours/target_search/turret_target_search.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/names/ai_team_names.h"
#include "ai/names/module_kinds.h"
#include "ai/teams/ai_team_relations.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/vm/script_library.h"

namespace {

// Offsets are counted in slots: 0 is the first argument, n the second, 2 * n the third. A vector
// takes script_vector3d_bytes, so an argument behind one is shifted by that amount too.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t aim_util_kind = 1;
constexpr uint32_t hero_team = 0;

// The handle is resolved anew on each call and no core is kept between calls. Null means there is
// no AI to work on, and callers must allow for it.
ai_core* core_at(const uint8_t* at, uint32_t offset) {
  return ai_core_of(entity_base_from_handle(script_native_word(at, offset)));
}
// A null text becomes "", so the hash function is handed a real string and a missing name goes
// through the same lookup as a wrong one.
const char* text_at(script_stack* stack, const uint8_t* at, uint32_t offset) {
  const char* t = script_native_str(stack, at, offset);
  return t != nullptr ? t : "";
}

void has_ai_core(script_stack* s, const uint8_t* at) { script_native_push_bool(s, core_at(at, 0) != nullptr); }
void has_inode(script_stack* s, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  const uint32_t kind = module_kind_from_name(string_hash(compute_string_hash(text_at(s, at, n))));
  // The order of the tests matters: the kind must be below module_kind_count before get_inode
  // receives it, and the core must exist before it is called.
  script_native_push_bool(s, core != nullptr && kind < module_kind_count && core->get_inode(kind) != nullptr);
}
void get_idle_type(script_stack* s, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  // The stored word is read as signed, so 0xFFFFFFFF gives -1.0 and not about 4.29 billion. No AI
  // reads 0.0, which a script can't tell from idle type 0.
  script_stack_push_num(s, core != nullptr ? static_cast<float>(static_cast<int32_t>(core->idle_type)) : 0.0f);
}
void set_idle_type(script_stack*, const uint8_t* at) {
  // The number is cut to an integer, so 3.9 is stored as 3. Without AI the call does nothing.
  if (ai_core* core = core_at(at, 0))
    core->idle_type = static_cast<uint32_t>(script_number_to_int(script_native_num(at, n)));
}

// Team 20 (no AI) is nobody's enemy or friend, so an entity without AI on
// either side answers 0.0.
template <bool (*relation)(uint32_t, uint32_t)>
void toward_entity(script_stack* s, const uint8_t* at) {
  // The asker's team is the first operand and the other's the second; swapping them would answer
  // whether the other side hates or likes the asker. Only the other core is tested here, because a
  // missing asker is covered by the team that ai_core_get_team gives for it.
  const ai_core* other = core_at(at, n);
  script_native_push_bool(s, other != nullptr && relation(ai_core_get_team(core_at(at, 0)), ai_core_get_team(other)));
}
template <bool (*relation)(uint32_t, uint32_t)>
void toward_team(script_stack* s, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  // The team number goes to the relation without a range check here, unlike in teams below, which
  // writes to the table. An unknown name is expected to answer 0.0.
  const uint32_t team = ai_team_from_name(string_hash(compute_string_hash(text_at(s, at, n))));
  script_native_push_bool(s, core != nullptr && relation(ai_core_get_team(core), team));
}
void hates_hero(script_stack* s, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  // This asks one direction only: whether the entity's team hates team 0, not whether team 0 hates
  // it back.
  script_native_push_bool(s, core != nullptr && ai_team_hates(ai_core_get_team(core), hero_team));
}

// One bit of the aiming module's flag word: set above 0.0, else cleared.
template <uint32_t bit>
void aim_bit(script_stack*, const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  info_node* module = core != nullptr ? core->get_inode(aim_util_kind) : nullptr;
  // get_inode returns the general node type and static_cast checks nothing, so the class hash has
  // to be tested first. If the core, the module or the class is missing, no flag changes.
  if (module == nullptr || !module->is_a(aim_util_inode::mash_class_hash)) return;
  auto* aim = static_cast<aim_util_inode*>(module);
  // For bit 17 a value of 1.0 ors in 0x20000, while 0.0, a negative number or NaN clears that bit.
  // The other bits of the word are kept either way.
  if (script_native_num(at, n) > 0.0f)
    aim->flags |= 1u << bit;
  else
    aim->flags &= ~(1u << bit);
}

// The same lookup and class test as in aim_bit, giving null when any step fails, so a caller needs
// a single check.
aim_util_inode* aim_module(const uint8_t* at) {
  const ai_core* core = core_at(at, 0);
  info_node* module = core != nullptr ? core->get_inode(aim_util_kind) : nullptr;
  return module != nullptr && module->is_a(aim_util_inode::mash_class_hash) ? static_cast<aim_util_inode*>(module)
                                                                              : nullptr;
}
// The eyes, head and upper body look at the point from the next frame on.
void update_target_to_look_at(script_stack*, const uint8_t* at) {
  // Only target_a is written. The vector starts in the second slot, right after the entity handle.
  if (aim_util_inode* aim = aim_module(at)) aim->target_a = script_native_vector(at, n);
}

// ---- the actor's own script ("__enx") ----

const actor_extension* script_holder(const uint8_t* at) {
  // The actor test must precede the cast, since only an actor has an extension to read. The
  // extension may itself be null, which callers treat like a missing actor.
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e)->extension : nullptr;
}
// The instance goes to the script as the pointer its slot holds.
void get_enx_script_instance(script_stack* s, const uint8_t* at) {
  const actor_extension* x = script_holder(at);
  script_stack_push_word(s, x != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(x->entity_script)) : 0u);
}
void get_enx_script_object_name(script_stack* s, const uint8_t* at) {
  const actor_extension* x = script_holder(at);
  // The name is given out only while an instance is attached: script_object may already be filled
  // in, yet the answer stays 0 until entity_script is set.
  script_stack_push_word(s, x != nullptr && x->entity_script != nullptr ? x->script_object : 0u);
}
void get_enx_script_exec_name(script_stack* s, const uint8_t* at) {
  const actor_extension* x = script_holder(at);
  // The instance and the key are tested separately, as an attached instance does not imply a key.
  // The result is the name hash held in the key, not a text.
  script_stack_push_word(
      s, x != nullptr && x->entity_script != nullptr && x->script_key != nullptr ? x->script_key->name : 0u);
}
void is_enx_script_related(script_stack* s, const uint8_t* at) {
  const actor_extension* x = script_holder(at);
  // The second argument is read as a raw word because it is a name hash; reading it as a number
  // would change its meaning.
  const bool related = x != nullptr && x->entity_script != nullptr && x->entity_script->is_related(script_native_word(at, n));
  script_stack_push_num(s, related ? 1.0f : 0.0f);
}

// ---- the turret's target ----

// (turret, a, b, c, d, point, team): a distance band a-b, a height band of
// b either way, cone c and elevation d, over the kind flags of characters.
// The point is not read by the rating with these flags.
constexpr uint32_t turret_search_flags = 0x10011;
void get_best_turret_target(script_stack* s, const uint8_t* at) {
  entity_base* turret = entity_base_from_handle(script_native_word(at, 0));
  const float a = script_native_num(at, n), b = script_native_num(at, 2 * n);
  // The team name lies behind the vector, at five slots plus the vector's size. The point is never
  // read, but its bytes still have to be counted.
  const uint32_t team = ai_team_from_name(string_hash(compute_string_hash(text_at(s, at, 5 * n + script_vector3d_bytes))));
  // The second number serves twice, as the far distance and as the height limit: a = 0 and b = 20
  // pass 0, 20, -20, 20.
  const ai_core* best = find_best_turret_target(turret, a, b, -b, b, script_native_num(at, 3 * n),
                                                script_native_num(at, 4 * n), turret_search_flags, team);
  // The search yields a core, but scripts work with handles, so the core's actor is fetched. No
  // match and a core without an actor both answer 0.
  const entity_base* target = best != nullptr ? best->get_actor() : nullptr;
  script_stack_push_word(s, target != nullptr ? target->handle : 0u);
}

// ---- the relation table, by team names ----

// Both names must name one of the 20 teams, else nothing changes.
template <void (*change)(uint32_t, uint32_t)>
void teams(script_stack* stack, const uint8_t* at) {
  const uint32_t a = ai_team_from_name(string_hash(compute_string_hash(text_at(stack, at, 0))));
  const uint32_t b = ai_team_from_name(string_hash(compute_string_hash(text_at(stack, at, n))));
  // Both names are resolved before anything is written, so one good and one bad name leave the
  // table untouched. The test also keeps out-of-range numbers from being used as table positions.
  if (a < ai_team_none && b < ai_team_none) change(a, b);
}
// Hate is removed in both directions before the likes are set, so the pair ends up friendly both
// ways: love(3, 5) changes 3 toward 5 and 5 toward 3.
void love(uint32_t a, uint32_t b) {
  ai_team_clear_hates(a, b);
  ai_team_clear_hates(b, a);
  ai_team_set_likes(a, b);
  ai_team_set_likes(b, a);
}
void hate(uint32_t a, uint32_t b) {
  ai_team_clear_likes(a, b);
  ai_team_clear_likes(b, a);
  ai_team_set_hates(a, b);
  ai_team_set_hates(b, a);
}
// These four change only a's entry toward b. What b holds toward a stays as it was, unlike with
// love and hate.
void add_hate(uint32_t a, uint32_t b) { ai_team_set_hates(a, b); }
void remove_hate(uint32_t a, uint32_t b) { ai_team_clear_hates(a, b); }
void add_like(uint32_t a, uint32_t b) { ai_team_set_likes(a, b); }
void remove_like(uint32_t a, uint32_t b) { ai_team_clear_likes(a, b); }

// bytes is the size of the whole argument list and must cover every slot that run reads, including
// those it skips.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// The sizes follow the argument types spelled in the names: the turret search has a handle, four
// numbers and a text, which make six slots, plus one vector. When a native gains an argument, its
// size, its offsets and its name have to change together.
const script_core_native all[] = {
    entry<n, has_ai_core>({6, 359, "slf__entity__has_ai_core__t"}),
    entry<2 * n, has_inode>({6, 49, "slf__entity__has_inode__str__t"}),
    entry<n, get_idle_type>({6, 344, "slf__entity__get_ai_idle_type__t"}),
    entry<2 * n, set_idle_type>({6, 490, "slf__entity__set_ai_idle_type__num__t"}),
    entry<2 * n, toward_entity<ai_team_hates>>({6, 57, "slf__entity__is_enemy__entity__t"}),
    entry<2 * n, toward_entity<ai_team_likes>>({6, 353, "slf__entity__is_friend__entity__t"}),
    entry<2 * n, toward_team<ai_team_hates>>({6, 206, "slf__entity__is_enemy_of_team__str__t"}),
    entry<2 * n, toward_team<ai_team_likes>>({6, 499, "slf__entity__is_friend_of_team__str__t"}),
    entry<n, hates_hero>({6, 213, "slf__entity__hates_quellan__t"}),
    entry<2 * n, aim_bit<17>>({6, 236, "slf__entity__aim_head__num__t"}),
    entry<2 * n, aim_bit<18>>({6, 383, "slf__entity__aim_head_direct__num__t"}),
    entry<2 * n, aim_bit<19>>({6, 529, "slf__entity__aim_head_and_eyes__num__t"}),
    entry<2 * n, aim_bit<20>>({6, 88, "slf__entity__aim_head_eyes_and_upper_body__num__t"}),
    entry<2 * n, aim_bit<21>>({6, 237, "slf__entity__aim_head_and_upper_body__num__t"}),
    entry<2 * n, aim_bit<22>>({6, 384, "slf__entity__aim_head_and_upper_body_direct__num__t"}),
    entry<2 * n, aim_bit<23>>({6, 530, "slf__entity__aim_left_arm__num__t"}),
    entry<2 * n, aim_bit<24>>({6, 89, "slf__entity__aim_right_arm__num__t"}),
    entry<n + script_vector3d_bytes, update_target_to_look_at>(
        {6, 238, "slf__entity__update_target_to_look_at__vector3d__t"}),
    entry<n, get_enx_script_instance>({6, 42, "slf__entity__get_enx_script_instance__t"}),
    entry<n, get_enx_script_object_name>({6, 191, "slf__entity__get_enx_script_object_name__t"}),
    entry<n, get_enx_script_exec_name>({6, 338, "slf__entity__get_enx_script_exec_name__t"}),
    entry<2 * n, is_enx_script_related>({6, 484, "slf__entity__is_enx_script_related__uint__t"}),
    entry<6 * n + script_vector3d_bytes, get_best_turret_target>(
        {6, 439, "slf__entity__get_best_turret_target__num__num__num__num__vector3d__str__t"}),
    entry<2 * n, teams<love>>({0, 684, "slf__set_teams_love__str__str__t"}),
    entry<2 * n, teams<hate>>({0, 904, "slf__set_teams_hate__str__str__t"}),
    entry<2 * n, teams<add_hate>>({0, 224, "slf__add_to_hate_list__str__str__t"}),
    entry<2 * n, teams<remove_hate>>({0, 459, "slf__remove_from_hate_list__str__str__t"}),
    entry<2 * n, teams<add_like>>({0, 685, "slf__add_to_friend_list__str__str__t"}),
    entry<2 * n, teams<remove_like>>({0, 905, "slf__remove_from_friend_list__str__str__t"}),
};

}  // namespace

std::span<const script_core_native> ai_team_natives() { return all; }
