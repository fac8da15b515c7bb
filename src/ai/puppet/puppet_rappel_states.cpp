/*
 * Takes a puppet through firing a rope, hanging on it and letting go, all on the one rope held by
 * the actor's rappel module. Firing starts from cleared rope parameters, and leaving the fire or
 * hanging state first decides by the next node whether the rope is kept, then publishes what is
 * left. The hanging state reads the published length and pivot back as requests, so a script that
 * changes nothing leaves the rope as it was. Letting go does its work on entry and ends on its
 * first frame.
 */
#include "ai/puppet/puppet_rappel_states.h"

#include <cmath>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/puppet/puppet_states.h"
#include "ai/puppet/std_puppet_inode.h"
#include "ai/data/state_graph.h"
#include "core/locks/recursive_lock.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t rappel_module_kind = 25;

// The same names carry the script's requests and the published state, so a spelling changed here
// alone would part the two.
constexpr uint32_t rappel_firing = mash_name_hash("rappel_firing");
constexpr uint32_t rappel_engaged = mash_name_hash("rappel_engaged");
constexpr uint32_t rappel_constraint = mash_name_hash("rappel_constraint");
constexpr uint32_t rappel_rope_pivot = mash_name_hash("rappel_rope_pivot");
constexpr uint32_t rappel_rope_length = mash_name_hash("rappel_rope_length");
constexpr uint32_t rappel_speed = mash_name_hash("rappel_speed");

// Released ropes hang this long, then fade over the second time.
constexpr float drop_delay = 3.0f;
constexpr float drop_fade = 1.0f;
// The smallest length change a script's request makes.
constexpr float length_step = 0.01f;

// Null without a core; the callers below take a null module as having no rope.
ai_rappel_inode* rappel_of(const ai_core* core) {
  return core != nullptr ? as_rappel_module(core->get_inode(rappel_module_kind)) : nullptr;
}

// The fire state is not among them, so going from hanging back to firing drops the held rope.
bool is_rope_node(const state_graph_node* n) {
  return n != nullptr && (n->class_hash == puppet_rappel_state::mash_class_hash ||
                          n->class_hash == puppet_release_rappel_state::mash_class_hash);
}

// The rope state cleared, firing or not.
void clear_rope_state(std_puppet_inode* p, int32_t firing) {
  if (p == nullptr) return;
  // One lock spans all the writes, so a reader that takes puppet_lock never sees old and new rope
  // state mixed.
  recursive_lock_guard hold(&p->puppet_lock);
  param_list& q = p->params();
  q.set_int(rappel_firing, firing);
  q.set_int(rappel_engaged, 0);
  q.set_float(rappel_constraint, 0.0f);
  // publish_rope_state leaves the speed alone, so this is where an old request is cancelled.
  q.set_float(rappel_speed, 0.0f);
  q.set_hash(rappel_rope_pivot, 0);
  q.set_float(rappel_rope_length, 0.0f);
}

void publish_rope_state(std_puppet_inode* p, const ai_rappel_inode* module) {
  if (p == nullptr) return;
  recursive_lock_guard hold(&p->puppet_lock);
  param_list& q = p->params();
  const rappel_rope* rope = module != nullptr ? module->held_rope : nullptr;
  q.set_int(rappel_firing, 0);
  q.set_int(rappel_engaged, rope != nullptr && rope->attached != 0 ? 1 : 0);
  // Three answers: 0 without a module, -1 with a module that holds no rope, else the rope's
  // length.
  q.set_float(rappel_constraint, module == nullptr ? 0.0f : rope == nullptr ? -1.0f : rope->get_length());
  q.set_hash(rappel_rope_pivot, rappel_held_rope_pivot(module));
  // The hanging state takes this back as a request. If the 0 from clear_rope_state stayed here,
  // its first frame would set a rope of length 6 to 0.
  q.set_float(rappel_rope_length, rope != nullptr ? rope->max_length : 0.0f);
}

// Unless the next state carries on with the rope, it goes.
void leave_rope(ai_core* core, const state_graph_node* next) {
  ai_rappel_inode* module = rappel_of(core);
  // The drop comes before the publish, so a dropped rope is reported as not engaged. A null next
  // node drops it too.
  if (module != nullptr && !is_rope_node(next)) module->drop_rope(drop_delay, drop_fade);
  publish_rope_state(puppet_module_of(core), module);
}

void add_rope_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, std_puppet_inode::mash_class_hash);
}

}  // namespace

uint32_t rappel_held_rope_pivot(const ai_rappel_inode* module) {
  return module != nullptr && module->held_rope != nullptr ? module->held_rope->pivot : 0;
}

void rappel_set_held_rope_pivot(ai_rappel_inode* module, uint32_t name) {
  if (module != nullptr && module->held_rope != nullptr) module->held_rope->set_pivot(name);
}

// ---- firing ----

void puppet_fire_rappel_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                        uint32_t arg) {
  rappel_fire_state::activate(m, n, previous, arg);
  // The flag stays 1 for the whole state; the publish in leave_rope sets it back to 0.
  clear_rope_state(puppet_module_of(get_ai_core()), 1);
}

uint32_t puppet_fire_rappel_state::frame_advance(float dt) {
  // With false a frozen puppet does not stop the rope; just a failed access lock skips the frame.
  const puppet_frame_gate gate(puppet_module_of(get_ai_core()), false);
  if (!gate.open()) return NO_EXIT;
  const uint32_t code = rappel_fire_state::frame_advance(dt);
  if (code == NO_EXIT) return code;
  const ai_rappel_inode* module = rappel_of(get_ai_core());
  // Success without an engaged rope becomes failure, since the hanging state would fail on its
  // first frame anyway.
  return module != nullptr && module->has_engaged_rope() ? code : EXIT_WITH_FAILURE;
}

void puppet_fire_rappel_state::deactivate(const state_graph_node* next) {
  leave_rope(get_ai_core(), next);
  rappel_fire_state::deactivate(next);
}

void puppet_fire_rappel_state::collect_required_inodes(std::vector<uint32_t>& list) {
  rappel_fire_state::collect_required_inodes(list);
  add_rope_inodes(list);
}

// ---- hanging ----

uint32_t puppet_rappel_state::frame_advance(float dt) {
  ai_core* core = get_ai_core();
  std_puppet_inode* p = puppet_module_of(core);
  const puppet_frame_gate gate(p, false);
  if (!gate.open()) return NO_EXIT;
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  ai_rappel_inode* module = rappel_of(core);
  rappel_rope* rope = module != nullptr ? module->held_rope : nullptr;
  if (rope == nullptr || rope->attached == 0) return EXIT_WITH_FAILURE;
  if (p == nullptr) return NO_EXIT;
  module->rappel_speed = p->get_rappel_speed();
  const float length = p->get_rappel_rope_length();
  // The request is compared with the rope, not with the last request, so small steps add up: from
  // 6, a request of 6.005 is ignored and a later 6.012 is taken.
  if (std::fabs(rope->max_length - length) >= length_step) rope->max_length = length;
  const uint32_t pivot = p->get_rappel_rope_pivot();
  // A name the actor lacks leaves the rope's pivot at 0, so it still differs and is tried again on
  // the next frame.
  if (rope->pivot != pivot) rappel_set_held_rope_pivot(module, pivot);
  p->params().set_float(rappel_constraint, rope->get_length());
  return NO_EXIT;
}

void puppet_rappel_state::deactivate(const state_graph_node* next) {
  leave_rope(get_ai_core(), next);
  biped_idle_state::deactivate(next);
}

void puppet_rappel_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  add_rope_inodes(list);
}

// ---- letting go ----

void puppet_release_rappel_state::activate(state_machine* m, const state_graph_node* n,
                                           const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  // leave_rope kept the rope because this state counts as a rope state, so the drop has to happen
  // here.
  if (ai_rappel_inode* module = rappel_of(get_ai_core())) module->drop_rope(drop_delay, drop_fade);
  clear_rope_state(puppet_module_of(get_ai_core()), 0);
}

uint32_t puppet_release_rappel_state::frame_advance(float) { return EXIT_WITH_SUCCESS; }

void bind_puppet_rappel_state_classes() {
  bind_state_class<puppet_fire_rappel_state>();
  bind_state_class<puppet_rappel_state>();
  bind_state_class<puppet_release_rappel_state>();
}
