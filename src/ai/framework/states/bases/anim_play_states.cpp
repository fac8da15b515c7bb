/*
 * Runs an animation as the whole work of an AI state, either as a matched pair on two actors or
 * alone on one. Activation turns the two sides of a pair into handles, links them and requests
 * both categories; each later frame resolves the handles again, so a partner who has gone shows up
 * as a missing animation system and the state fails. Deactivation works from the same handles and
 * from slave_linked, which records whether there is an AI link to end. Each lock taken here is
 * released before the next one is entered, because the partner may be updating on another thread.
 */
#include "ai/framework/states/bases/anim_play_states.h"

#include <algorithm>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"

namespace {

// Null passes straight through, so the helpers below can be given an unresolved handle without a
// test at the call.
actor* as_actor(entity_base* e) { return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr; }

als::animation_logic_system* als_of(entity_base* e) {
  actor* a = as_actor(e);
  return a != nullptr ? a->get_als() : nullptr;
}

ai_core* core_of(entity_base* e) {
  actor* a = as_actor(e);
  return a != nullptr ? a->get_ai_core() : nullptr;
}

// The category asked of one actor, with one immediate update, under its
// animation system's lock.
void start_one(als::animation_logic_system* system, uint32_t layer, string_hash category) {
  recursive_lock* lock = system->get_lock();
  // The lock spans the request and the update, so nobody else holding it can step the system
  // between the two.
  if (lock != nullptr) recursive_lock_enter(lock);
  if (als::state_machine* m = system->get_layer_state_machine(layer)) m->request(category.value, system, false);
  // The step of 0.0001 s lets the machine act on the request now while the animation hardly
  // advances.
  als::als_force_update(system, 0.0001f, true);
  if (lock != nullptr) recursive_lock_release(lock);
}

// A pending request counts as playing, since the machine may still show the state before it: a
// partner in Stagger with Grab_Slave pending is still in the pair. The machine must not be null.
bool plays_or_awaits(const als::state_machine* m, string_hash category) {
  string_hash name;
  string_hash cat;
  m->get_state_name(&name);
  m->get_category_name(&cat);
  return name.value == category.value || cat.value == category.value || m->is_request_pending_for(category.value);
}

}  // namespace

entity_base* sync_anim_state::partner_of(entity_base* m, entity_base* s) const {
  return m == static_cast<entity_base*>(get_actor()) ? s : m;
}

void sync_anim_state::activate(state_machine* sm, const state_graph_node* n, const state_graph_node* previous,
                               uint32_t arg) {
  attack_enabled_state::activate(sm, n, previous, arg);
  set_up();
  // Reset before the early return below, so that a pair that could not start leaves no link to end
  // and no upper layer to stop.
  slave_linked = 0;
  master_category = string_hash(0u);
  slave_category = string_hash(0u);
  sync_layer = 0;

  entity_base* s = get_slave_entity();
  entity_base* m = get_master_entity();
  // Handles are kept instead of pointers because either entity may go away between frames; 0
  // stands for none.
  master = m != nullptr ? m->handle : 0;
  slave = s != nullptr ? s->handle : 0;
  if (als_of(m) == nullptr || als_of(s) == nullptr) return;

  entity_base* partner = partner_of(m, s);
  if (links_slave()) {
    if (ai_core* other = core_of(partner)) {
      // The partner's own AI job may be running on another thread: his core
      // changes under his lock only.
      recursive_lock_guard hold(other->machine_lock);
      actor* self = get_actor();
      // The partner can refuse, and then deactivation must not end a link that was never made.
      slave_linked = other->attach_to_master(self != nullptr ? self->handle : 0, get_sync_layer()) ? 1 : 0;
    }
  }
  // Both casts succeed here, since an entity with an animation system has already passed as an
  // actor.
  actor* slave_actor = as_actor(s);
  actor* master_actor = as_actor(m);
  if (slave_actor->anim_controller != nullptr)
    slave_actor->anim_controller->set_sync_master(master_actor->anim_controller, get_sync_layer());
  // Comes after the handles are stored, because the call finds both actors through them.
  start_sync_animations(get_master_category(), get_slave_category());
}

// Both systems are checked before either is asked, so one side is never started alone. A later
// call with other categories also changes what frame_advance watches for.
void sync_anim_state::start_sync_animations(string_hash master_cat, string_hash slave_cat) {
  entity_base* m = entity_base_from_handle(master);
  entity_base* s = entity_base_from_handle(slave);
  als::animation_logic_system* master_system = als_of(m);
  als::animation_logic_system* slave_system = als_of(s);
  if (master_system == nullptr || slave_system == nullptr) return;
  const uint32_t layer = get_sync_layer();
  sync_layer = static_cast<int32_t>(layer);
  // One system's lock at a time: the partner's job may hold his.
  master_category = master_cat;
  start_one(master_system, layer, master_cat);
  slave_category = slave_cat;
  start_one(slave_system, layer, slave_cat);
  // TODO(anim): a pair on a layer above the base layer has the slave's
  // controller resynchronised to its master; the controller has no such
  // request yet.
}

// The own ending is tested before the partner's category, so when both leave in the same frame a
// state that ends with its animation reports success, not failure.
uint32_t sync_anim_state::frame_advance(float dt) {
  const uint32_t code = attack_enabled_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  entity_base* m = entity_base_from_handle(master);
  entity_base* s = entity_base_from_handle(slave);
  entity_base* partner = partner_of(m, s);
  const bool own_is_master = m == static_cast<entity_base*>(get_actor());
  string_hash own_category = own_is_master ? master_category : slave_category;
  const string_hash partner_category = own_is_master ? slave_category : master_category;

  // A pair that never started (or whose partner has gone) has failed: the
  // own layer, never asked for anything, would otherwise read as finished.
  als::animation_logic_system* partner_system = als_of(partner);
  const als::state_machine* pm =
      partner_system != nullptr ? partner_system->get_layer_state_machine(static_cast<uint32_t>(sync_layer)) : nullptr;
  if (pm == nullptr) return EXIT_WITH_FAILURE;

  const als_inode* own = ai_core_als_of(get_ai_core());
  if (is_layer_leaving(own, own_category, sync_layer)) {
    // Otherwise the stored category moves along: after Grab_Master runs into Grab_Master_Hold, the
    // next frame watches Grab_Master_Hold.
    if (exit_on_anim_finished()) return EXIT_WITH_SUCCESS;
    // The animation went on into a follow-up state: that one is followed.
    if (own != nullptr) own->get_state_name(&own_category, 0);
    (own_is_master ? master_category : slave_category) = own_category;
  }
  // The partner's category does not move along with the own one; he must stay in the one last
  // requested or have it pending.
  if (!plays_or_awaits(pm, partner_category)) return EXIT_WITH_FAILURE;
  return NO_EXIT;
}

void sync_anim_state::deactivate(const state_graph_node* next) {
  entity_base* s = entity_base_from_handle(slave);
  entity_base* m = entity_base_from_handle(master);
  entity_base* partner = partner_of(m, s);
  if (s != nullptr) {
    if (slave_linked != 0)
      if (ai_core* other = core_of(partner)) {
        recursive_lock_guard hold(other->machine_lock);
        actor* self = get_actor();
        // The hook is asked for the layer again here, so it must give the same answer as at
        // activation for the link to be found.
        other->end_slave(self != nullptr ? self->handle : 0, get_sync_layer());
      }
    // Done whatever slave_linked says, because activation links the controllers even when
    // links_slave is false.
    if (actor* sa = as_actor(s))
      if (sa->anim_controller != nullptr) sa->anim_controller->set_sync_master(nullptr, 0);
  }
  if (sync_layer != 0)
    for (entity_base* e : {m, s})
      if (als::animation_logic_system* system = als_of(e))
        if (als::state_machine* lm = system->get_layer_state_machine(static_cast<uint32_t>(sync_layer)))
          lm->request_exit();
  slave_linked = 0;
  attack_enabled_state::deactivate(next);
}

void sync_anim_state::collect_required_inodes(std::vector<uint32_t>& list) {
  attack_enabled_state::collect_required_inodes(list);
  // Added only if absent, so a base that already lists the module causes no second entry.
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
}

void sync_anim_state::set_sync_float_param(uint32_t index, float value, bool on_master, bool on_slave) {
  // A side that is not wanted gets handle 0 and drops out in the loop.
  const entity_handle sides[2] = {on_master ? master : 0u, on_slave ? slave : 0u};
  for (entity_handle side : sides)
    if (als::animation_logic_system* system = als_of(entity_base_from_handle(side)))
      if (als::state_machine* m = system->get_layer_state_machine(static_cast<uint32_t>(sync_layer)))
        m->set_float_variable(index, value);
}

void sync_anim_state::set_sync_playback_speed(float value) {
  for (entity_handle side : {master, slave})
    if (als::animation_logic_system* system = als_of(entity_base_from_handle(side)))
      if (als::state_machine* m = system->get_layer_state_machine(static_cast<uint32_t>(sync_layer)))
        m->set_anim_speed(std::max(0.0f, value));
}

// A subclass may name another actor as master; partner_of then makes that master the partner.
entity_base* sync_anim_state::get_master_entity() { return get_actor(); }

string_hash sync_anim_state::get_master_category() {
  static const string_hash name("master_als_category");
  return string_hash(node_hash(node, name.value));
}
string_hash sync_anim_state::get_slave_category() {
  static const string_hash name("slave_als_category");
  return string_hash(node_hash(node, name.value));
}

// Asks about the node's category, not the stored master_category, so it does not follow the
// animation into a later state as frame_advance does.
bool sync_anim_state::sync_layer_leaving() {
  const als_inode* als = ai_core_als_of(get_ai_core());
  if (als == nullptr) return true;
  return is_layer_leaving(als, get_master_category(), static_cast<int32_t>(get_sync_layer()));
}

// The flags are the reverse of those in is_layer_leaving: here an animation with 0 s left has
// finished, while the pair's test goes on waiting until the layer leaves.
bool sync_anim_finished(const als_inode* als, string_hash state, int32_t layer) {
  return als == nullptr || als->layer_leaving_state(state, layer, true, false);
}

bool sync_anim_state::is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) {
  return als == nullptr || als->layer_leaving_state(category, layer, false, true);
}

// ---- the single animation ----

string_hash play_single_anim_state::get_anim_state_name() const {
  string_hash name;
  get_als_category(&name);
  return name;
}

uint32_t play_single_anim_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  // A pending request keeps the state alive: with Idle playing and Wave pending it waits, and with
  // nothing pending it ends.
  const als_inode* als = ai_core_als_of(get_ai_core());
  // Without an animation module there is nothing to wait for.
  if (als == nullptr || als->layer_leaving_state(get_anim_state_name(), get_idle_layer(), true, false))
    return EXIT_WITH_SUCCESS;
  return NO_EXIT;
}
