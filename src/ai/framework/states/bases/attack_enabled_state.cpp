/*
 * Turns attack events of the animation into an attack window and tests for hits while the window
 * is open. The event callback only sets bits in attack_events; frame_advance reads them once a
 * frame and clears them on each way out. start_attack resets what belongs to one attack, the sweep
 * runs while attacking is set, and finish_attack clears up and applies the jump exit velocity. The
 * subscriptions hold the address of attack_events, so activation must be matched by deactivation
 * before the object goes away.
 */
#include "ai/framework/states/bases/attack_enabled_state.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ai/combat/hits/attack_volume.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/machine/als_state_machine.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/events/event_callback_set.h"
#include "entity/handles/entity_handle.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// Registered in this order; attack_event_callbacks keeps the ids alike.
constexpr uint32_t event_hashes[3] = {mash_name_hash("ATTACK_BEGIN"), mash_name_hash("ATTACK_END"),
                                      mash_name_hash("ATTACK")};
// Entry i belongs to entry i of event_hashes, so the two tables must be reordered together.
constexpr uint32_t event_bits[3] = {attack_anim_event::ATTACK_BEGIN, attack_anim_event::ATTACK_END,
                                    attack_anim_event::ATTACK};
constexpr uint32_t jump_exit_speed_param = mash_name_hash("jump_exit_speed");

uint32_t event_hash(uint32_t i) { return event_hashes[i]; }

// The time to the event in the base layer's machine as found for the frame,
// -1 without one (the module's own question, without finding the machine
// again).
float event_time(const als::state_machine* machine, uint32_t name) {
  // -1 cannot be mistaken for an event due now, which is 0; callers test for >= 0.
  if (machine == nullptr) return -1.0f;
  bool seen = false;
  const float t = machine->get_time_to_event(name, &seen, false, nullptr);
  return seen ? t : -1.0f;
}

const vector3d up_vector{0.0f, 1.0f, 0.0f};

}  // namespace

attack_enabled_state::attack_enabled_state()
    : attack_event_callbacks{},
      attack_events(0),
      volume_prev_valid{},
      attacking(0),
      attack_end_pending(0),
      pad_attack_{},
      hit_list(nullptr),
      jump_exit_keeps_velocity(0),
      pad_jump_exit_{},
      jump_exit_speed(0.0f),
      jump_exit_vector{0.0f, 1.0f, 0.0f} {}

attack_enabled_state::~attack_enabled_state() {
  // The state owns the list. Deactivation has normally freed it already, and deleting null does
  // nothing.
  delete hit_list;
  hit_list = nullptr;
}

void attack_enabled_state::post_unmash() {
  enhanced_state::post_unmash();
  // The image's pointer word is not a list of this process.
  hit_list = nullptr;
  look_spring.reset();
}

void attack_enabled_state::unmash(mash_info& info, void* owner, uint32_t section) {
  enhanced_state::unmash(info, owner, section);
}

void attack_enabled_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                    uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  actor* self = get_actor();
  // The callback receives only this address, so the state must not move in memory while
  // subscribed.
  const uint32_t data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&attack_events));
  // The three subscriptions are filed as one set: the registry is locked
  // once for them, in the order of event_hashes.
  if (self != nullptr)
    add_event_callback_set(event_hashes, 3, self->handle, &on_attack_anim_event, data, false, attack_event_callbacks);
  else
    for (uint32_t& id : attack_event_callbacks) id = 0;
  attack_events = 0;
  attacking = 0;
  attack_end_pending = 0;
  jump_exit_keeps_velocity = 0;
  jump_exit_speed = 0.0f;
  jump_exit_vector = up_vector;
  // Value and target are equal and the velocity is 0, so the spring starts at rest.
  look_spring.value = 0.5f;
  look_spring.target = 0.5f;
  look_spring.velocity = 0.0f;
  look_spring.reset_pending = 1;
  // A list left from an earlier activation is reused. The allocation may yield null, which is why
  // each use of the list tests for it.
  if (hit_list != nullptr)
    hit_list->clear();
  else
    hit_list = new (std::nothrow) std::vector<uint32_t>();
}

void attack_enabled_state::deactivate(const state_graph_node* next) {
  // Unsubscribed first, so that no event sets bits while the attack is being wound up.
  if (actor* self = get_actor()) remove_event_callback_set(attack_event_callbacks, event_hashes, 3, self->handle);
  for (uint32_t& id : attack_event_callbacks) id = 0;
  // A state interrupted in the middle of an attack still closes its window and gets its jump exit
  // velocity.
  if (attacking) {
    if (als_inode* layer = ai_core_als_of(get_ai_core())) {
      finish_attack(*layer);
    } else {
      // No layer, no volumes to forget; the launch still happens.
      attack_end_pending = 0;
      // All flags are cleared, since the number of volumes in use comes from the layer's machine
      // and there is no layer here.
      std::memset(volume_prev_valid, 0, sizeof volume_prev_valid);
      if (hit_list != nullptr) hit_list->clear();
      attacking = 0;
      if (std::fabs(jump_exit_speed) > 0.0001f) apply_jump_exit_velocity();
    }
  }
  delete hit_list;
  hit_list = nullptr;
  enhanced_state::deactivate(next);
}

// Bits are added, not assigned, so several events arriving before the next frame are all kept.
// Events with other names change nothing.
void attack_enabled_state::on_attack_anim_event(event* e, uint32_t, uint32_t data) {
  if (e == nullptr || data == 0) return;
  uint32_t* bits = reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(data));
  for (uint32_t i = 0; i < 3; ++i) {
    if (e->name == event_hash(i)) {
      *bits |= event_bits[i];
      return;
    }
  }
}

void attack_enabled_state::start_attack(als_inode& layer) {
  attack_end_pending = 0;
  if (hit_list != nullptr) hit_list->clear();
  attacking = 1;
  // Without move data the jump exit values stay as they are; straight after activation that means
  // speed 0 and no launch.
  if (const combo_move_data* move = combo_move_data_of(layer.get_combo_move_data(0))) {
    jump_exit_keeps_velocity = move->flag(combo_move_flags::keep_velocity_on_jump_exit) ? 1 : 0;
    jump_exit_speed = move->params().get_float(jump_exit_speed_param, 0.0f, nullptr);
    move->get_jump_exit_vector(&jump_exit_vector);
  }
  const uint32_t n = attack_volume_count(layer.get_layer_machine(0));
  // Positions stored during the last attack must not serve as the starting point of this one's
  // first sweep.
  for (uint32_t i = 0; i < n; ++i) volume_prev_valid[i] = 0;
}

void attack_enabled_state::finish_attack(als_inode& layer) {
  attack_end_pending = 0;
  const uint32_t n = attack_volume_count(layer.get_layer_machine(0));
  for (uint32_t i = 0; i < n; ++i) volume_prev_valid[i] = 0;
  if (hit_list != nullptr) hit_list->clear();
  attacking = 0;
  // The magnitude decides, so a speed of -3 launches as well as 3, while 0 does not.
  if (std::fabs(jump_exit_speed) > 0.0001f) apply_jump_exit_velocity();
}

bool attack_enabled_state::is_in_hit_list(uint32_t handle) const {
  if (hit_list == nullptr) return false;
  for (uint32_t h : *hit_list)
    if (h == handle) return true;
  return false;
}

uint32_t attack_enabled_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  // The bits are dropped but an open window stays open; deactivation closes it.
  if (code != NO_EXIT) {
    attack_events = 0;
    return code;
  }
  // Runs before the layer is looked up, so it is called even when there is no animation module.
  update_attack(dt);
  ai_core* core = get_ai_core();
  als_inode* layer = ai_core_als_of(core);
  if (layer == nullptr) {
    attack_events = 0;
    return NO_EXIT;
  }
  update_recovery_vectors(*layer);
  update_look_blend(dt);
  if (core != nullptr) core->clear_recovery_probe_cache();

  const als::state_machine* machine = layer->get_layer_machine(0);
  // Leaving the animation state closes the window even if its end event never came. The test below
  // can then open a new one in the same frame, as for a chained move.
  if (machine != nullptr && machine->is_state_changed() && attacking) finish_attack(*layer);
  // An end noted last frame takes effect here, before a new begin is looked for. If the finish
  // above has already run, it cleared this flag, so the attack is not finished twice.
  if (attack_end_pending) finish_attack(*layer);

  if (!attacking) {
    // A begin or a single attack event opens the window; so does a frame
    // that lies between a begin and its end (the animation started inside
    // the pair, as after a blend into the middle of a move).
    const float end = event_time(machine, event_hashes[1]);
    // With the end 0.2 s ahead and no begin, or a begin 0.9 s ahead, the frame lies inside the
    // pair and the window opens. With the begin at 0.1 s and the end at 0.5 s, both are still to
    // come and it waits.
    const float begin = event_time(machine, event_hashes[0]);
    const bool by_event = (attack_events & (attack_anim_event::ATTACK_BEGIN | attack_anim_event::ATTACK)) != 0;
    if (by_event || (end >= 0.0f && (begin < 0.0f || begin > end))) {
      start_attack(*layer);
      if (const combo_move_data* move = combo_move_data_of(layer->get_combo_move_data(0)))
        apply_jump_attack_motion(move, dt);
    }
  } else if ((attack_events & attack_anim_event::ATTACK_END) != 0) {
    // The frame the end arrives in still sweeps and hits.
    attack_end_pending = 1;
  }

  if (attacking) {
    update_attack_volumes(*layer);
    const combo_move_data* move = combo_move_data_of(layer->get_combo_move_data(0));
    // Handles are gathered first and resolved one by one, so a target that is gone when its turn
    // comes is skipped.
    std::vector<uint32_t> candidates;
    gather_attack_targets(move, *layer, candidates);
    for (uint32_t handle : candidates) {
      entity_base* e = entity_base_from_handle(handle);
      if (e == nullptr) continue;
      vector3d hit_point{0.0f, 0.0f, 0.0f};
      if (may_hit_target(e, *layer, &hit_point)) apply_hit(e, move, *layer, hit_point);
    }
    // Stored after the hits, so that this frame's tests still see the positions of the frame
    // before.
    store_previous_volume_positions(*layer);
  }

  // A single attack event opens the window, sweeps once and closes it, all in this frame. It also
  // closes a window that was already open.
  if ((attack_events & attack_anim_event::ATTACK) != 0) finish_attack(*layer);
  attack_events = 0;
  return NO_EXIT;
}
