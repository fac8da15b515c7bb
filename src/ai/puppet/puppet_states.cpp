/*
 * Lets a script drive an actor through its puppet module: standing still, turning to a point,
 * moving, and playing or looping an animation. A frame first has to pass the puppet's gate, then
 * runs the base state, and while that goes on it writes the pose to animation layer 0 or applies
 * the script's movement. Script requests are read and cleared under puppet_lock. The movement and
 * animation states also change things outside themselves on entry, such as wander flags, sync
 * masters and category requests, and count on deactivate to undo them.
 */
#include "ai/puppet/puppet_states.h"

#include <cmath>

#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/puppet/puppet_rappel_states.h"
#include "ai/puppet/std_puppet_inode.h"
#include "ai/data/state_graph.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_names.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

// These keys are looked up in different places: the interact pair in the puppet's parameters, the
// retry count, angle and timeout in the graph node's, the mocomp and camera settings in the
// animation layer's. The upper-case names are events, and GAME_CAMERA_ON is also read as a float
// of the animation state.
constexpr uint32_t interact_master = mash_name_hash("interact_master");
constexpr uint32_t interact_slave = mash_name_hash("interact_slave");
constexpr uint32_t max_retry_count = mash_name_hash("max_retry_count");
constexpr uint32_t max_delta_angle = mash_name_hash("max_delta_angle");
constexpr uint32_t timeout_with_failure = mash_name_hash("timeout_with_failure");
constexpr uint32_t allow_puppet_mocomp_movement = mash_name_hash("allow_puppet_mocomp_movement");
constexpr uint32_t camera_blend_in_time = mash_name_hash("camera_blend_in_time");
constexpr uint32_t camera_blend_out_time = mash_name_hash("camera_blend_out_time");
constexpr uint32_t camera_collide_with_world = mash_name_hash("camera_collide_with_world");
constexpr uint32_t game_camera_on = mash_name_hash("GAME_CAMERA_ON");
constexpr uint32_t game_camera_off = mash_name_hash("GAME_CAMERA_OFF");
constexpr uint32_t ai_puppet_success = mash_name_hash("AI_PUPPET_SUCCESS");
constexpr uint32_t ai_puppet_failure = mash_name_hash("AI_PUPPET_FAILURE");

// Serves both as the blend time when the animation gives none and as the upper limit for the
// GAME_CAMERA_ON float in per_frame_hook, so changing it moves both.
constexpr float default_camera_blend = 0.25f;
// pi / 180 cut to six figures: four float steps above radians_per_degree.
// The angles here are worked with this value, so it stays as it is.
constexpr float degrees_to_radians = 0.0174533f;
// Directions shorter than this are refused before a division by their length.
constexpr float shortest_direction = 0.0001f;

// A null node counts as no animation, so a chain of animations ends there.
bool is_puppet_animation_node(const state_graph_node* n) {
  return n != nullptr && (n->class_hash == puppet_play_anim_state::mash_class_hash ||
                          n->class_hash == puppet_loop_anim_state::mash_class_hash);
}

// The actor's axes and position on layer 0 (facing, up, place), and the
// puppet's turn speed when one is set.
void write_pose(als_inode* als, const vector3d& facing, const actor* a, const std_puppet_inode* puppet) {
  // Callers have checked the layer, the actor and its world_po; only the puppet may be null here.
  als->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, facing, 0);
  als->set_vector_param(als_var::DESIRED_UP_VECTOR, po_axis(*a->world_po, 1), 0);
  // The destination is the place where the actor already stands, which is what keeps it there.
  als->set_vector_param(als_var::DESIRED_DESTINATION, po_position(*a->world_po), 0);
  const float turn = puppet != nullptr ? puppet->get_turn_speed_deg() : -1.0f;
  // Without a positive turn speed the layer keeps the TURN_RATE it had.
  if (turn > 0.0f) als->set_float_param(als_var::TURN_RATE, turn, 0);
}

void pin_in_place(als_inode* als, const actor* a, const std_puppet_inode* puppet) {
  if (als == nullptr || a == nullptr || a->world_po == nullptr) return;
  // Axis 2 is the actor's present facing, so the pose asks for no turn.
  write_pose(als, po_axis(*a->world_po, 2), a, puppet);
}

// Height is dropped so that a point above or below the actor does not tilt its facing.
vector3d flat(const vector3d& v) { return vector3d(v.x, 0.0f, v.z); }
float length_of(const vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void manage_wander(ai_core* core, uint32_t set, uint32_t clear) {
  // An actor without a wander module is left alone. Bits are set before they are cleared, so one
  // named in both ends up cleared.
  if (ai_wander_inode* w = find_wander_module(core)) {
    if (set != 0) w->set_bits(set);
    if (clear != 0) w->clear_bits(clear);
  }
}

void set_layer_category_requests(ai_core* core, bool allowed) {
  if (loco_inode* layer = ai_core_loco_layer(core)) layer->set_allow_als_category_request(allowed);
}

// A slave's controller follows the master's unless it follows someone.
void lead(actor* master, uint32_t handle) {
  actor* s = actor_from_handle(handle);
  // The slave list may name the master itself, which must not be made to follow its own
  // controller.
  if (s == nullptr || s == master || s->anim_controller == nullptr) return;
  if (s->anim_controller->get_sync_master() == nullptr) s->anim_controller->set_sync_master(master->anim_controller, 0);
}

// A slave let go of its master and, when it manages its standing, put on
// its feet.
void release_slave(uint32_t handle, bool single) {
  actor* s = actor_from_handle(handle);
  if (s == nullptr) return;
  if (s->anim_controller != nullptr && s->anim_controller->get_sync_master() != nullptr)
    s->anim_controller->set_sync_master(nullptr, 0);
  standing_interface* si = find_standing_interface(s);
  // Actors that do not allow their standing to be managed stay as the animation left them.
  if (si == nullptr || (si->flags & standing_interface::flag_allow_manage) == 0) return;
  if (single)
    standing_update_fixed_step(si, true, 0.5f);
  else
    si->manage_standing(0.01f, true, 0.5f);
}

float als_float(const als_inode* als, uint32_t name, float fallback) {
  return als != nullptr ? als->get_float_param_or_default(name, 0, fallback, nullptr) : fallback;
}

}  // namespace

// ---- the frame gate ----

puppet_frame_gate::puppet_frame_gate(std_puppet_inode* puppet, bool freezes) : held_(nullptr), open_(true) {
  if (puppet == nullptr) return;
  // Tries the lock and does not wait: when someone else has access, this frame is skipped and the
  // state tries again on the next.
  if (!puppet->try_lock_access()) {
    open_ = false;
    return;
  }
  // Access is held even when a frozen puppet keeps the gate closed. The destructor therefore goes
  // by held_ and not by open_. Without a puppet the gate is open and holds nothing.
  held_ = puppet;
  open_ = !freezes || !puppet->is_frozen();
}

puppet_frame_gate::~puppet_frame_gate() {
  if (held_ != nullptr) held_->unlock_access();
}

// ---- idle ----

std_puppet_inode* puppet_idle_state::puppet() const { return puppet_module_of(get_ai_core()); }

void puppet_idle_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                 uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  if (std_puppet_inode* p = puppet()) {
    recursive_lock_guard hold(&p->puppet_lock);
    p->clear_interaction();
  }
  // A movement begun by an earlier state would otherwise carry on under the idle.
  if (ai_core* core = get_ai_core()) core->stop_locomotion();
}

uint32_t puppet_idle_state::frame_advance(float dt) {
  // The gate has to be a named local: it keeps access until the return, so locked_frame runs
  // wholly under it.
  const puppet_frame_gate gate(puppet());
  return gate.open() ? locked_frame(dt) : NO_EXIT;
}

// Expects the gate to be held by frame_advance. The facing state replaces this and pin_pose, and
// calls back here for the base frame and the pose.
uint32_t puppet_idle_state::locked_frame(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code == NO_EXIT) pin_pose(ai_core_als_of(get_ai_core()));
  return code;
}

void puppet_idle_state::pin_pose(als_inode* als) {
  const ai_core* core = get_ai_core();
  // While the locomotion result is still NO_EXIT the pose is left alone, since pinning would
  // replace the destination with the actor's own position.
  if (core == nullptr || core->locomotion_result == NO_EXIT) return;
  pin_in_place(als, get_actor(), puppet());
}

void puppet_idle_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, std_puppet_inode::mash_class_hash);
}

string_hash* puppet_idle_state::get_als_category(string_hash* out) const {
  if (std_puppet_inode* p = puppet()) {
    recursive_lock_guard hold(&p->puppet_lock);
    // A name from the script wins; 0 falls through to the idle's own category.
    if (const uint32_t name = p->take_als_category(); name != 0) {
      *out = string_hash(name);
      return out;
    }
  }
  return biped_idle_state::get_als_category(out);
}

// ---- facing ----

void puppet_facing_state::pin_pose(als_inode* als) {
  const actor* a = get_actor();
  std_puppet_inode* p = puppet();
  if (als == nullptr || a == nullptr || a->world_po == nullptr || p == nullptr) return;
  // Unlike the idle's pin, this one does not wait for locomotion. For an actor at the origin and a
  // point at (3, 9, 4), the flat direction is (3, 0, 4), its length 5 and the facing (0.6, 0,
  // 0.8).
  const vector3d d = flat(v3_sub(p->get_facing_point(), po_position(*a->world_po)));
  const float len = length_of(d);
  // A point at the actor's place or straight above it gives no direction, so the last pose stands.
  if (len < shortest_direction) return;
  write_pose(als, vector3d(d.x / len, d.y / len, d.z / len), a, p);
}

uint32_t puppet_facing_state::locked_frame(float dt) {
  const uint32_t code = puppet_idle_state::locked_frame(dt);
  if (code != NO_EXIT) return code;
  const float timeout = node != nullptr ? node->params.get_float(timeout_with_failure, 5.0f, nullptr) : 5.0f;
  // Time is tested before the angle, so a turn completed on the very frame the time runs out still
  // fails.
  if (get_time_in_state() >= timeout) return EXIT_WITH_FAILURE;
  const actor* a = get_actor();
  const std_puppet_inode* p = puppet();
  if (a == nullptr || a->world_po == nullptr || p == nullptr) return EXIT_WITH_FAILURE;
  const vector3d f = flat(po_axis(*a->world_po, 2));
  const vector3d t = flat(v3_sub(p->get_facing_point(), po_position(*a->world_po)));
  const float lf = length_of(f), lt = length_of(t);
  // No angle can be measured without two directions, and waiting would just use up the timeout.
  if (lf < shortest_direction || lt < shortest_direction) return EXIT_WITH_FAILURE;
  const float cosine = (f.x * t.x + f.z * t.z) / (lf * lt);
  const float limit = node != nullptr ? node->params.get_float(max_delta_angle, 10.0f, nullptr) : 10.0f;
  // Comparing cosines treats left and right turns alike. The default 10 degrees gives a limit of
  // about 0.985: facing +z, a target at (1, 0, 10) has cosine 0.995 and succeeds, one at (1, 0, 4)
  // has 0.970 and the turn goes on.
  return cosine >= std::cos(limit * degrees_to_radians) ? EXIT_WITH_SUCCESS : NO_EXIT;
}

// ---- movement ----

void puppet_movement_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                     uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  retries_left = n != nullptr ? n->params.get_int(max_retry_count, 2, nullptr) : 2;
  if (std_puppet_inode* p = puppet_module_of(get_ai_core())) {
    // Held over both calls, so that a script taking the same lock cannot change its requests
    // between them.
    recursive_lock_guard hold(&p->puppet_lock);
    p->apply_movement();
    p->clear_interaction();
  }
  // MANAGED lasts as long as the state, while REACQUIRE is not cleared by deactivate and outlives
  // it.
  manage_wander(get_ai_core(), wander_flag::REACQUIRE | wander_flag::MANAGED, 0);
}

void puppet_movement_state::deactivate(const state_graph_node* next) {
  if (ai_core* core = get_ai_core()) core->stop_locomotion();
  manage_wander(get_ai_core(), 0, wander_flag::MANAGED | wander_flag::REACTION_PENDING);
  enhanced_state::deactivate(next);
}

uint32_t puppet_movement_state::frame_advance(float dt) {
  std_puppet_inode* p = puppet_module_of(get_ai_core());
  const puppet_frame_gate gate(p);
  if (!gate.open()) return NO_EXIT;
  uint32_t code = generic_wait_for_movement_state::frame_advance(dt);
  // Without a puppet there are no requests to apply, so the base code goes out as it is and no
  // retry is spent.
  if (p == nullptr) return code;
  if (code == NO_EXIT) {
    // Applied on each frame that goes on, so a script can redirect a movement under way.
    p->apply_movement();
  } else if (code == EXIT_WITH_FAILURE && retries_left > 0) {
    // Goes anywhere only when the script has set new goto parameters.
    p->apply_movement();
    // With the default of 2, the first and second failures become NO_EXIT and the third is passed
    // on. A movement that recovers does not refill the count.
    --retries_left;
    code = NO_EXIT;
  }
  return code;
}

void puppet_movement_state::collect_required_inodes(std::vector<uint32_t>& list) {
  generic_wait_for_movement_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, std_puppet_inode::mash_class_hash);
}

// ---- playing an animation ----

std_puppet_inode* puppet_play_anim_state::puppet() const { return puppet_module_of(get_ai_core()); }

void puppet_play_anim_state::post_unmash() {
  play_single_anim_state::post_unmash();
  // The counters start empty after loading; activate registers them with the actor's events.
  camera_on_counter = event_callback_ref{};
  camera_off_counter = event_callback_ref{};
}

void puppet_play_anim_state::release_members() {
  slaves.release();
  play_single_anim_state::release_members();
}

void puppet_play_anim_state::unmash(mash_info& info, void* owner_object, uint32_t section) {
  // The base part, the slave count and the slaves are read in the order they lie in the data, so
  // these calls cannot change places.
  play_single_anim_state::unmash(info, owner_object, section);
  slaves.unmash_count(info, owner_object, section);
  slaves.unmash(info, owner_object, section);
}

void puppet_play_anim_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  // Goes straight to biped_idle_state; the animation is requested at the end, once the master and
  // slaves are known.
  biped_idle_state::activate(m, n, previous, arg);
  ai_core* core = get_ai_core();
  actor* self = get_actor();
  std_puppet_inode* p = puppet();
  als_inode* als = ai_core_als_of(core);
  // Makes the next get_als_category ask the puppet again; a name kept from an earlier activation
  // would be played otherwise.
  anim_name = 0;
  if (p != nullptr) {
    recursive_lock_guard hold(&p->puppet_lock);
    // Each scripted animation takes the slave set given for it.
    p->params().get_entity(&slave, interact_slave, 0, nullptr);
    p->params().get_entity(&master, interact_master, 0, nullptr);
    // Slaves of an earlier activation must not remain. If the puppet's list is empty or the
    // reserve fails, this list stays empty and the single slave is used.
    slaves.release();
    if (!p->slaves.empty() && slaves.reserve(p->slaves.size())) {
      for (uint32_t h : p->slaves) slaves.push_back(h);
    }
    // Comes last, after the master and slaves have been copied out.
    p->clear_interaction();
  }
  if (self != nullptr) {
    camera_on_counter.add(self->handle, game_camera_on, event_count_callback, 0);
    // Zeroed after registering, so nothing counted earlier can switch the camera on the first
    // frame.
    camera_on_counter.count = 0;
    camera_off_counter.add(self->handle, game_camera_off, event_count_callback, 0);
    camera_off_counter.count = 0;
  }
  // Between two puppet animations locomotion is left as it is; coming from any other state it is
  // stopped.
  if (core != nullptr && !is_puppet_animation_node(previous)) core->stop_locomotion();
  // Stays off until deactivate, so the locomotion layer cannot request a category over the
  // scripted animation.
  set_layer_category_requests(core, false);
  manage_wander(core, wander_flag::REACQUIRE | wander_flag::MANAGED, 0);
  // The master alone ties the group together; a slave running this same state skips the block. A
  // filled list takes precedence over the single slave.
  if (self != nullptr && master == self->handle && self->anim_controller != nullptr) {
    if (slaves.empty()) {
      lead(self, slave);
    } else {
      for (uint32_t h : slaves) lead(self, h);
    }
  }
  if (als != nullptr) {
    const als::state_machine* base = als->get_layer_machine(0);
    if (base != nullptr && base->accepts_requests()) request_idle_animation(als);
  }
  completion = -1;
}

void puppet_play_anim_state::deactivate(const state_graph_node* next) {
  ai_core* core = get_ai_core();
  actor* self = get_actor();
  // Has to run before slaves.release() below, as it needs the same list that activate used. With a
  // list, the master's own sync and standing are handled too; with a single slave they are not.
  if (self != nullptr && master == self->handle) {
    if (slaves.empty()) {
      release_slave(slave, true);
    } else {
      for (uint32_t h : slaves) release_slave(h, false);
      release_slave(self->handle, false);
    }
  }
  set_layer_category_requests(core, true);
  manage_wander(core, 0, wander_flag::MANAGED);
  if (self != nullptr) {
    camera_on_counter.remove(self->handle, game_camera_on);
    camera_off_counter.remove(self->handle, game_camera_off);
  }
  // Where another puppet animation follows, the enabled flag stays set on the puppet, and the next
  // state takes over the camera from there.
  if (std_puppet_inode* p = puppet(); p != nullptr && !is_puppet_animation_node(next)) {
    // A chain of puppet animations keeps its camera.
    recursive_lock_guard hold(&p->puppet_lock);
    if (p->get_animated_camera_enabled()) {
      puppet_switch_animated_camera_off(als_float(ai_core_als_of(core), camera_blend_out_time, default_camera_blend));
      p->set_animated_camera_enabled(false);
    }
  }
  slaves.release();
  biped_idle_state::deactivate(next);
}

void puppet_play_anim_state::collect_required_inodes(std::vector<uint32_t>& list) {
  play_single_anim_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, std_puppet_inode::mash_class_hash);
}

string_hash* puppet_play_anim_state::get_als_category(string_hash* out) const {
  // The first answer is kept in anim_name, so later calls in this activation agree whatever the
  // puppet holds by then. The idle's category is kept in the same way when the puppet has none.
  if (anim_name == 0) {
    if (std_puppet_inode* p = puppet()) {
      recursive_lock_guard hold(&p->puppet_lock);
      anim_name = p->take_als_category();
    }
    if (anim_name == 0) {
      string_hash fallback;
      biped_idle_state::get_als_category(&fallback);
      anim_name = fallback.value;
    }
  }
  *out = string_hash(anim_name);
  return out;
}

string_hash puppet_play_anim_state::get_anim_state_name() const {
  // The state name is the category name, and whichever of the two is asked for first settles both.
  string_hash name;
  get_als_category(&name);
  return name;
}

void puppet_play_anim_state::per_frame_hook() {
  ai_core* core = get_ai_core();
  als_inode* als = ai_core_als_of(core);
  std_puppet_inode* p = puppet();
  // An animation that allows mocomp movement is not pinned, since holding the destination at the
  // actor's place would work against it. A missing parameter counts as not allowed.
  if (core != nullptr && core->locomotion_result != NO_EXIT && als != nullptr &&
      als->get_int_param(allow_puppet_mocomp_movement, 0, 0, nullptr) == 0)
    pin_in_place(als, get_actor(), p);
  if (p == nullptr) return;

  const float blend_out = als_float(als, camera_blend_out_time, default_camera_blend);
  // Several events since the last frame count as one, and a camera already on is not switched
  // again.
  if (camera_on_counter.count != 0) {
    camera_on_counter.count = 0;
    if (!p->get_animated_camera_enabled()) {
      const bool collide = als == nullptr || als->get_int_param(camera_collide_with_world, 0, 1, nullptr) != 0;
      puppet_switch_animated_camera_on(get_actor(), als_float(als, camera_blend_in_time, default_camera_blend),
                                       collide);
      p->set_animated_camera_enabled(true);
    }
  } else if (p->get_animated_camera_enabled()) {
    if (als == nullptr) {
      puppet_switch_animated_camera_off(default_camera_blend);
      p->set_animated_camera_enabled(false);
    } else if (const als::state_machine* base = als->get_layer_machine(0); base != nullptr && base->is_active()) {
      const float on = als->get_state_float_param(game_camera_on, 0, 0.0f, nullptr, 0);
      // With no new event the camera lives on the animation state's own value: 0.1 keeps it, while
      // 0.3 or -1 switches it off.
      if (on < 0.0f || on > default_camera_blend) {
        puppet_switch_animated_camera_off(blend_out);
        p->set_animated_camera_enabled(false);
      }
    }
  }
  // Handled after the on event, so when both arrive in one frame the camera ends up off.
  if (camera_off_counter.count != 0) {
    camera_off_counter.count = 0;
    if (p->get_animated_camera_enabled()) {
      puppet_switch_animated_camera_off(blend_out);
      p->set_animated_camera_enabled(false);
    }
  }
}

uint32_t puppet_play_anim_state::answer(uint32_t code) {
  if (code != EXIT_WITH_SUCCESS && code != EXIT_WITH_FAILURE) return code;
  actor* self = get_actor();
  // The event is raised once, on the first call with an end code. An actor that is not led then
  // goes from 0 to 1 and still answers NO_EXIT; the next call makes it 2 and lets the code out. A
  // led slave stays at 0 until its master lets go and needs two more calls from there.
  if (completion < 0) {
    if (self != nullptr) self->raise_event(code == EXIT_WITH_SUCCESS ? ai_puppet_success : ai_puppet_failure);
    completion = 0;
  }
  // A slave waits while its master still leads it.
  const actor* m = actor_from_handle(master);
  const bool led = self != nullptr && self->anim_controller != nullptr && m != nullptr && m != self &&
                   m->anim_controller != nullptr && self->anim_controller->get_sync_master() == m->anim_controller;
  if (!led) ++completion;
  return completion > 1 ? code : NO_EXIT;
}

uint32_t puppet_play_anim_state::frame_advance(float dt) {
  const puppet_frame_gate gate(puppet());
  if (!gate.open()) return NO_EXIT;
  const uint32_t code = play_single_anim_state::frame_advance(dt);
  if (code == NO_EXIT) {
    per_frame_hook();
    // Movement requests are applied while the animation runs, and no longer once it has ended and
    // answer holds the state back.
    if (std_puppet_inode* p = puppet()) p->apply_movement();
    return NO_EXIT;
  }
  return answer(code);
}

uint32_t puppet_loop_anim_state::frame_advance(float dt) {
  const puppet_frame_gate gate(puppet());
  if (!gate.open()) return NO_EXIT;
  // Uses the idle's frame and not play_single_anim_state's. An exit code goes out at once, without
  // the success or failure event and without waiting for a master.
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code == NO_EXIT) {
    per_frame_hook();
    if (std_puppet_inode* p = puppet()) p->apply_movement();
  }
  return code;
}

void bind_puppet_state_classes() {
  bind_state_class<puppet_idle_state>();
  bind_state_class<puppet_facing_state>();
  bind_state_class<puppet_movement_state>();
  bind_state_class<puppet_play_anim_state>();
  bind_state_class<puppet_loop_anim_state>();
  bind_puppet_rappel_state_classes();
}

bool ai_core_in_puppet_facing_state(const ai_core* core) {
  if (core == nullptr || ai_puppet_of(core) == nullptr) return false;
  // Keeps the machine list steady during the walk. The loop has no early return, because the lock
  // must be released below.
  if (core->machine_lock != nullptr) recursive_lock_enter(core->machine_lock);
  bool facing = false;
  for (const ai_machine_entry& entry : core->machines) {
    const enhanced_state* state = entry.machine != nullptr ? entry.machine->get_current_state() : nullptr;
    // Classes derived from the facing state count as well, and one such machine is enough.
    facing = facing || (state != nullptr && state->derives_from(puppet_facing_state::mash_class_hash));
  }
  if (core->machine_lock != nullptr) recursive_lock_release(core->machine_lock);
  return facing;
}
