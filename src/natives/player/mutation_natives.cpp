/*
 * Lets scripts change and read the scale and translation of named bones through the mutation
 * module in an actor's AI. Each native gets the address of its argument bytes, has target_of
 * resolve the entity and the name, and goes on only if an AI was found. Setters then go through
 * setter_module, which can create the module; the other natives use module() and accept that there
 * may be none. The table at the end ties each function to its argument size and script name.
 */
#include "natives/player/mutation_natives.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/mutation/ai_mutation_inode.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/vm/interpreter/script_stack.h"

namespace {

// Arguments lie back to back: the entity handle at 0, the name at n, the rest from 2 * n. Whatever
// follows a vector is therefore shifted by v.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

bool flag(float number) { return script_native_above(number, 0.0001f); }

// The call's conglomerate, its AI and the bone name's hash.
struct mutation_target {
  // Can be set while core is still null, so test valid() and not this pointer.
  conglomerate* g = nullptr;
  ai_core* core = nullptr;
  uint32_t name = 0;

  bool valid() const { return core != nullptr; }
  // Dereferences core, so call it only after valid(). An inode of another class counts as no
  // module, which keeps the cast sound.
  ai_mutation_inode* module() const {
    info_node* m = core->get_inode(ai_inode_mutation);
    return m != nullptr && m->get_class_hash() == ai_mutation_inode::mash_class_hash
               ? static_cast<ai_mutation_inode*>(m)
               : nullptr;
  }
  // The module, made and added to the AI when there is none.
  ai_mutation_inode* module_or_new() const {
    if (ai_mutation_inode* m = module()) return m;
    auto* made = new ai_mutation_inode();
    if (core->add_inode(made) == nullptr) {
      // A refused module was not taken over by the AI, so it is freed here and the caller sees
      // null.
      delete made;
      return nullptr;
    }
    return made;
  }
};

mutation_target target_of(script_stack* stack, const uint8_t* at) {
  mutation_target t;
  const char* name = script_native_str(stack, at, n);
  t.g = as_conglomerate(entity_base_from_handle(script_native_word(at, 0)));
  // Returning early leaves core null, so a bad handle and a missing name both fail valid().
  if (t.g == nullptr || name == nullptr) return t;
  t.core = t.g->get_ai_core();
  t.name = compute_string_hash(name);
  return t;
}

// The four setters need a bone or member of that name, then the module.
ai_mutation_inode* setter_module(const mutation_target& t, int16_t* member) {
  if (!t.valid()) return nullptr;
  *member = t.g->find_member_index(t.name);
  // Checked before the module is made, so a misspelled bone name does not leave an empty module on
  // the actor.
  if (*member < 0) return nullptr;
  return t.module_or_new();
}

void set_scale(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  int16_t member = 0;
  ai_mutation_inode* m = setter_module(t, &member);
  if (m == nullptr) return;
  // Stopping has to come first: without keep it resets the scale, which would undo the one set
  // below.
  if (flag(script_native_num(at, 2 * n + v + n))) m->stop_scale_anim(member, false);
  // The child mode is truncated, so 2.7 gives 2. It comes right after the vector here, but last in
  // set_scale_anim.
  m->set_scale(member, script_native_vector(at, 2 * n), saturating_trunc(script_native_num(at, 2 * n + v)));
}

void set_scale_anim(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  int16_t member = 0;
  ai_mutation_inode* m = setter_module(t, &member);
  if (m == nullptr) return;
  m->set_scale_anim(member, script_native_vector(at, 2 * n), script_native_num(at, 2 * n + v),
                    flag(script_native_num(at, 3 * n + v)), saturating_trunc(script_native_num(at, 4 * n + v)));
}

void stop_scale_anim(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  if (!t.valid()) return;
  // The flag is keep. With base 1, amplitude 0.5 and a one-shot of 2 s stopped after 1 s, keep
  // holds about 1.354 and makes it the base; otherwise the bone returns to 1.
  if (ai_mutation_inode* m = t.module()) m->stop_scale_anim_by_name(t.name, flag(script_native_num(at, 2 * n)));
}

void get_scale(script_stack* s, const uint8_t* at) {
  const mutation_target t = target_of(s, at);
  ai_mutation_inode* m = t.valid() ? t.module() : nullptr;
  // This is the base scale, so a running animation does not show in it. Something is pushed on
  // every path, as the script expects a result.
  script_native_push_vector(s, m != nullptr ? m->get_scale(t.name) : vector3d(1, 1, 1));
}

void set_trans(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  int16_t member = 0;
  ai_mutation_inode* m = setter_module(t, &member);
  if (m == nullptr) return;
  if (flag(script_native_num(at, 4 * n + v))) m->stop_trans_anim(member, false);
  m->set_trans(member, script_native_vector(at, 2 * n), flag(script_native_num(at, 2 * n + v)),
               flag(script_native_num(at, 3 * n + v)));
}

void set_trans_anim(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  int16_t member = 0;
  ai_mutation_inode* m = setter_module(t, &member);
  if (m == nullptr) return;
  // The last number is a flag here, not a mode as in set_scale_anim.
  m->set_trans_anim(member, script_native_vector(at, 2 * n), script_native_num(at, 2 * n + v),
                    flag(script_native_num(at, 3 * n + v)), flag(script_native_num(at, 4 * n + v)));
}

void stop_trans_anim(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  if (!t.valid()) return;
  if (ai_mutation_inode* m = t.module()) m->stop_trans_anim_by_name(t.name, flag(script_native_num(at, 2 * n)));
}

void get_current_trans(script_stack* s, const uint8_t* at) {
  const mutation_target t = target_of(s, at);
  ai_mutation_inode* m = t.valid() ? t.module() : nullptr;
  // Unlike get_scale this includes the animation: a base of 0 with a looping amplitude of 1 over 2
  // s reads 1 after 0.5 s.
  script_native_push_vector(s, m != nullptr ? m->get_current_trans(t.name) : vector3d(0, 0, 0));
}

void set_trans_abs_position(script_stack* stack, const uint8_t* at) {
  const mutation_target t = target_of(stack, at);
  if (!t.valid()) return;
  // The flags are absolute, then keep position. A bone without a record gets one, provided the
  // module already exists.
  if (ai_mutation_inode* m = t.module())
    m->set_trans_abs_position(t.name, flag(script_native_num(at, 2 * n)), flag(script_native_num(at, 3 * n)));
}

void is_trans_affect_children(script_stack* s, const uint8_t* at) {
  const mutation_target t = target_of(s, at);
  ai_mutation_inode* m = t.valid() ? t.module() : nullptr;
  script_stack_push_num(s, m != nullptr && m->is_trans_affect_children(t.name) ? 1.0f : 0.0f);
}

// The byte count must cover the furthest argument its function reads. set_scale reads its last
// number at 3 * n + v, so it needs 4 * n + v bytes.
const script_core_native all[] = {
    script_argument_entry<2 * n + v + 2 * n, set_scale>(
        {6, 444, "slf__entity__ai_set_mutation_scale__str__vector3d__num__num__t"}),
    script_argument_entry<2 * n + v + 3 * n, set_scale_anim>(
        {6, 2, "slf__entity__ai_set_mutation_scale_anim__str__vector3d__num__num__num__t"}),
    script_argument_entry<3 * n, stop_scale_anim>({6, 151, "slf__entity__ai_stop_mutation_scale_anim__str__num__t"}),
    script_argument_entry<2 * n, get_scale>({6, 298, "slf__entity__ai_get_mutation_scale__str__t"}),
    script_argument_entry<2 * n + v + 3 * n, set_trans>(
        {6, 445, "slf__entity__ai_set_mutation_trans__str__vector3d__num__num__num__t"}),
    script_argument_entry<2 * n + v + 3 * n, set_trans_anim>(
        {6, 3, "slf__entity__ai_set_mutation_trans_anim__str__vector3d__num__num__num__t"}),
    script_argument_entry<3 * n, stop_trans_anim>({6, 152, "slf__entity__ai_stop_mutation_trans_anim__str__num__t"}),
    script_argument_entry<2 * n, get_current_trans>({6, 299, "slf__entity__ai_get_mutation_current_trans__str__t"}),
    script_argument_entry<4 * n, set_trans_abs_position>(
        {6, 446, "slf__entity__ai_set_mutation_trans_abs_position__str__num__num__t"}),
    script_argument_entry<2 * n, is_trans_affect_children>(
        {6, 4, "slf__entity__ai_is_mutation_trans_affect_children__str__t"}),
};

}  // namespace

std::span<const script_core_native> mutation_natives() { return all; }
