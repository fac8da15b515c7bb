/*
 * Runs a fighter's idle behaviour frame by frame, in and out of combat. Both frame_advance methods
 * run the biped idle first and let its exit code win; the combat one then keeps the pie
 * membership, moves, and handles the attack request and timer, in that order. The brain,
 * cpu_combat_inode, holds the state they share: its state word, pie membership, script numbers and
 * parameters. Where the brain is absent, activation and deactivation carry on without it, while
 * the combat frame reports it and returns the idle's own code.
 */
#include "ai/states/combat_idle_states.h"


#include "ai/behaviours/behaviour_modules.h"
#include "ai/behaviours/fear_inode.h"
#include "ai/combat/targets/combat_pie.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/state_graph.h"
#include "ai/states/state_module_report.h"
#include "ai/weapons/ai_fire_weapon.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/locks/recursive_lock.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"

namespace {

using namespace combat_idle_params;


uint32_t h(const char* text) { return string_hash(text).value; }

// Looked up by hashed name on every call, so a changed parameter counts from the next read.
float brain_float(const cpu_combat_inode* cpu, const char* name, float fallback) {
  return cpu->params().get_float(h(name), fallback, nullptr);
}
int32_t brain_int(const cpu_combat_inode* cpu, const char* name, int32_t fallback) {
  return cpu->params().get_int(h(name), fallback, nullptr);
}

// The origin when there is no core or actor.
vector3d actor_position(const ai_core* core) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (core != nullptr && core->get_actor() != nullptr) core->get_actor()->get_abs_position(p);
  return p;
}

// A spot in the slice, inside the tether.
vector3d new_spot(const ai_core* core, const pie_membership& pie) {
  // The clamp has the last word, so a short tether can put the spot outside the slice. `clamped`
  // starts as the unclamped spot, so it holds a usable value before the call.
  vector3d q = pie.get_new_pie_pos();
  vector3d clamped = q;
  core->clamp_to_tether(q, clamped, nullptr);
  return clamped;
}

// The node's int parameter when it exists.
bool node_int_above_zero(const state_graph_node* node, const char* name) {
  if (node == nullptr) return false;
  bool found = false;
  const int32_t v = node->params.get_int(h(name), 0, &found);
  return found && v > 0;
}

}  // namespace

// ---- combat idle ----

void generic_combat_idle_state::post_unmash() {
  biped_idle_state::post_unmash();
  move_timer.reset();
}

void generic_combat_idle_state::activate(state_machine* m, const state_graph_node* n,
                                         const state_graph_node* previous, uint32_t arg) {
  biped_idle_state::activate(m, n, previous, arg);
  if (cpu_combat_inode* cpu = ai_cpu_combat_of(get_ai_core())) {
    recursive_lock_guard own(&cpu->module_lock);
    // Set under the brain's lock because this changes a word that holds other bits too; an
    // unguarded read and write could lose a change made on another thread.
    cpu->state_word |= cpu_combat_state_bits::combat_idle_running | cpu_combat_state_bits::pie_movement;
  }
  move_timer.reset();
}

void generic_combat_idle_state::deactivate(const state_graph_node* next) {
  ai_core* core = get_ai_core();
  if (cpu_combat_inode* cpu = ai_cpu_combat_of(core)) {
    recursive_lock_guard own(&cpu->module_lock);
    // The pie-movement bit stays set; activation sets both, but only this one ends with the state.
    cpu->state_word &= ~cpu_combat_state_bits::combat_idle_running;
  }
  // A weapon module stops firing on both hands.
  if (ai_weapon_inode* weapons = ai_weapon_inode_of(core)) stop_firing(weapons, 2);
  biped_idle_state::deactivate(next);
}

void generic_combat_idle_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  // Added only if not yet listed, so modules the base idle already asked for don't appear twice.
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, combat_target_inode::mash_class_hash);
  string_hash_list_add_unique(list, cpu_combat_inode::mash_class_hash);
}

int32_t generic_combat_idle_state::get_manual_attack_selection() {
  return node != nullptr ? node->params.get_int(h("manual_attack_selection"), 0, nullptr) : 0;
}

bool generic_combat_idle_state::is_ready_for_attack(float, combat_target_inode* ct, cpu_combat_inode* cpu) {
  if (ct == nullptr || cpu == nullptr || !ct->has_target()) return false;
  // A pending request overrides the timer. Without one, any time left blocks the attack, while
  // exactly 0 lets it through. frame_advance asks only when a request is pending, so the timer
  // matters to other callers.
  if (!cpu->has_attack_request() && cpu->script_number(cpu_script_number::attack_timer) > 0.0f) return false;
  const als_inode* als = ai_core_als_of(get_ai_core());
  const int32_t ready = als != nullptr ? als->get_int_param(h("ready_for_attack"), 0, 1, nullptr) : 1;
  return ready > 0;
}

uint32_t generic_combat_idle_state::start_attack(cpu_combat_inode* cpu, combat_target_inode*, info_node*) {
  // frame_advance leaves the state on any answer but NO_EXIT, so an override returns the code that
  // leads to its attack state.
  return cpu != nullptr ? cpu->clear_attack_requests() : uint32_t{NO_EXIT};
}

bool generic_combat_idle_state::update_combat_movement(float dt) {
  ai_core* core = get_ai_core();
  cpu_combat_inode* cpu = ai_cpu_combat_of(core);
  if (core == nullptr || cpu == nullptr) return false;
  // A script that handles the movement also takes over the facing: nothing below runs, and the
  // move timer stands still.
  if (cpu->run_update_movement(dt)) return true;
  const vector3d me = actor_position(core);
  vector3d centre = me;
  {
    // The membership is the brain's: read under its lock (the pie takes its
    // own inside).
    recursive_lock_guard own(&cpu->module_lock);
    const pie_membership& pie = cpu->pie_member;
    vector3d p;
    core->get_move_destination(p);
    // This tests where the fighter is heading, not where it stands, so one already on its way to a
    // good spot isn't redirected each frame. A destination outside the slice is replaced at once,
    // without waiting for the move timer.
    if (!pie.is_in_pie() || !pie.pos_inside_pie_slice(&p, false)) {
      const vector3d q = new_spot(core, pie);
      // Full 3D distance, strictly greater: a squared distance of 37 is run at speed 1.0 with
      // radius 2.0, while exactly 36 is walked at 0.5 with radius 1.0.
      if (vector3d_length_squared(vector3d_sub(q, me)) > far_move_distance_sq)
        core->navigate_to(q, 1.0f, 2.0f, 0, false, false, false);
      else
        core->navigate_to(q, 0.5f, 1.0f, 0, true, false, false);
    } else if (core->locomotion_result != NO_EXIT) {
      // The wait runs down only while locomotion_result is something other than NO_EXIT. Clamping
      // at 0 makes the equality test below dependable: 0.05 left and a dt of 0.1 gives -0.05, then
      // 0, and a new spot is drawn.
      move_timer.remaining -= dt;
      if (move_timer.remaining < 0.0f) move_timer.remaining = 0.0f;
      if (move_timer.remaining == 0.0f) {
        const vector3d q = new_spot(core, pie);
        // Height is left out here, so a spot straight above or below never counts as a step.
        const float dx = q.x - me.x;
        const float dz = q.z - me.z;
        if (dx * dx + dz * dz > idle_step_distance_sq) core->navigate_to(q, 0.5f, 1.0f, 0, true, false, false);
        // With the defaults this is 1 + 1 * (0..2 - 1), so between 0 and 2 seconds. It is drawn
        // even when the step was too short to take; otherwise a new spot would be tried every
        // frame.
        move_timer.remaining = brain_float(cpu, "move_idle_time", move_idle_time) +
                               brain_float(cpu, "move_idle_time_var", move_idle_time_var) * (random_float(2.0f) - 1.0f);
      }
    }
    // Outside a pie, the point to face remains the fighter's own position.
    if (pie.is_in_pie()) centre = pie.get_pie_center();
  }
  return core->face_point(centre, 0.0f);
}

uint32_t generic_combat_idle_state::frame_advance(float dt) {
  ai_core* core = get_ai_core();
  combat_target_inode* ct = ai_combat_target_of(core);
  cpu_combat_inode* cpu = ai_cpu_combat_of(core);
  // Runs before the module checks, so the base idle advances even when a module is absent.
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (ct == nullptr || cpu == nullptr) {
    report_missing_state_module("generic_combat_idle_state",
                                ct == nullptr ? "combat_target_inode" : "cpu_combat_inode");
    return code;
  }
  const float retry = brain_float(cpu, "attack_retry_time", attack_retry_time);
  const float retry_var = brain_float(cpu, "attack_retry_time_var", attack_retry_time_var);
  if (code == NO_EXIT && ct->has_target()) {
    entity_base* threat = ct->get_target_entity();
    const entity_handle threat_handle = ct->target.handle;
    // The fear module, when the actor has one, fears what it fights.
    if (std_fear_inode* fear = find_fear_module(core)) fear->set_fear_source(threat);
    // While the brain's locomotion-move bit is set, the fighter gives up its place in the pie.
    if ((cpu->state_word & cpu_combat_state_bits::locomotion_move) != 0) {
      cpu->leave_pie();
    } else {
      const float d0 = brain_float(cpu, "pie_min_dist", pie_min_dist);
      const float d1 = brain_float(cpu, "pie_max_dist", pie_max_dist);
      const float r0 = brain_float(cpu, "pie_min_ring_dist", pie_min_ring_dist);
      const float r1 = brain_float(cpu, "pie_max_ring_dist", pie_max_ring_dist);
      const float buffer = brain_float(cpu, "pie_angle_buffer_percent", pie_angle_buffer_percent);
      // Membership is tied to the threat's handle: the same threat only refreshes the distances,
      // and a new threat means joining its pie.
      if (cpu->is_in_pie_of(threat_handle))
        cpu->refresh_pie_params(d0, d1, r0, r1, buffer);
      else
        cpu->join_pie(threat_handle, d0, d1, r0, r1, buffer);
    }
    info_node* weapon = core->get_inode(ai_inode_weapon);
    on_threat_frame(dt, threat, cpu, ct);
    update_combat_movement(dt);
    if (cpu->has_attack_request()) {
      // The request stays pending and the timer is left as it is, so the same question comes up
      // next frame.
      if (!is_ready_for_attack(dt, ct, cpu)) return NO_EXIT;
      const uint32_t r = start_attack(cpu, ct, weapon);
      if (r != NO_EXIT) return r;
      // Reached when the attack began without leaving the state; the timer is raised again before
      // the next one.
      cpu->reset_attack_timer(retry, retry_var, false);
      return NO_EXIT;
    }
    // A fresh draw every frame: the timer never stays below the lowest
    // value drawn while nothing is asked for.
    cpu->reset_attack_timer(retry, retry_var, false);
    return code;
  }
  // Reached without a target, or when the base idle wants to leave; either way the place in the
  // pie is given up before any exit.
  cpu->leave_pie();
  if (code != NO_EXIT) return code;
  // Tested before dead and lost, so with this parameter set even a dead threat answers
  // EXIT_WITH_THREAT_UNKNOWN.
  if (brain_int(cpu, "run_ai_script_outside_combat", 0) != 0) return EXIT_WITH_THREAT_UNKNOWN;
  if (ct->is_target_dead()) return EXIT_WITH_THREAT_DEAD;
  if (ct->is_target_lost() && brain_int(cpu, "allow_investigate", allow_investigate) != 0)
    return EXIT_WITH_THREAT_LOST;
  return EXIT_WITH_THREAT_UNKNOWN;
}

// ---- non-combat idle ----

bool generic_noncombat_idle_state::patrol_ready(info_node* path_graph) {
  // The class test guards the cast below; null or a module of another class means no patrol.
  if (path_graph == nullptr || !path_graph->is_a(path_graph_inode::mash_class_hash)) return false;
  return static_cast<path_graph_inode*>(path_graph)->has_patrol_graph(get_actor());
}

void generic_noncombat_idle_state::reset_patrol(info_node* path_graph) {
  if (path_graph != nullptr && path_graph->is_a(path_graph_inode::mash_class_hash))
    static_cast<path_graph_inode*>(path_graph)->clear_patrol();
}

void generic_noncombat_idle_state::collect_required_inodes(std::vector<uint32_t>& list) {
  biped_idle_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, combat_target_inode::mash_class_hash);
}

uint32_t generic_noncombat_idle_state::frame_advance(float dt) {
  const uint32_t code = biped_idle_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  ai_core* core = get_ai_core();
  combat_target_inode* ct = ai_combat_target_of(core);
  info_node* path_graph = core != nullptr ? core->get_inode(ai_inode_path_graph) : nullptr;
  cpu_combat_inode* cpu = ai_cpu_combat_of(core);
  if (ct == nullptr)
    report_missing_state_module("generic_noncombat_idle_state", "combat_target_inode");
  // Calm again: the fear module, when the actor has one, forgets its threat.
  if (std_fear_inode* fear = find_fear_module(core)) fear->set_fear_source(nullptr);
  uint32_t result = NO_EXIT;
  if (ct != nullptr && ct->has_target() && handles_exit_code(EXIT_WITH_THREAT, false)) {
    // Patrol progress is dropped only when the threat exit is really taken; a threat the node
    // doesn't route falls through to the patrol test.
    if (path_graph != nullptr && node_int_above_zero(node, "reset_patrol_on_encounter")) reset_patrol(path_graph);
    result = EXIT_WITH_THREAT;
  } else if (path_graph != nullptr && handles_exit_code(EXIT_WITH_PATROL, false)) {
    if (patrol_ready(path_graph)) {
      result = EXIT_WITH_PATROL;
    } else if (node_int_above_zero(node, "reset_patrol_on_finish")) {
      // A finished patrol is reset and asked about again in the same frame, so it can restart
      // without an idle frame between.
      reset_patrol(path_graph);
      result = patrol_ready(path_graph) ? uint32_t{EXIT_WITH_PATROL} : uint32_t{NO_EXIT};
    }
  }
  // Runs even when an exit was chosen above, but not when the base idle returned a code of its
  // own. The script's answer doesn't change the result.
  if (cpu != nullptr && brain_int(cpu, "run_ai_script_outside_combat", 0) != 0) cpu->run_update_movement(dt);
  return result;
}
