/*
 * Feeds an AI fighter's attacks to the shared combat state from a queue of its own. Activation
 * makes the queue and looks up the brain; each frame may then refill the queue from the brain's
 * chain before the shared frame runs. The request methods only read the front entry, and
 * on_move_started takes it out, so an attack stays on offer until its move begins. Code that
 * touches the brain's chain holds module_lock, while the target lists are handed over under
 * combat_lock.
 */
#include "ai/states/cpu_combat_state.h"

#include <cmath>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/combat/moves/combat_anim_vars.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/states/state_module_report.h"
#include "anim/als/als_variable_names.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"

using namespace combat_detail;

namespace {


// Row r of the world matrix serves as the axis, scaled to length one: a row of (0, 0, 2) gives (0,
// 0, 1). A missing entity, a missing matrix or a zero row gives the fallback, so no zero vector is
// normalised.
vector3d unit_axis(const entity_base* e, int r, const vector3d& fallback) {
  if (e == nullptr || e->world_po == nullptr) return fallback;
  const auto& m = e->world_po->m;
  const vector3d v(m[r][0], m[r][1], m[r][2]);
  return vector3d_length_squared(v) > 0.0f ? vector3d_unit(v) : fallback;
}

// An entity without script data, or without a Combat_ID string in it, gets the default-constructed
// hash.
string_hash combat_id_of(entity_base* e) {
  generic_interface* data = entity_get_interface(e, interface_type_script_data);
  const char* text = nullptr;
  if (data == nullptr || !data->get_string(string_hash("Combat_ID"), text, 0) || text == nullptr) return string_hash();
  return string_hash(text);
}

}  // namespace

cpu_combat_state::~cpu_combat_state() {
  // A state deleted while active (its machine torn down) still owns the queue.
  delete attack_queue;
}

void cpu_combat_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                uint32_t arg) {
  combat_state::activate(m, n, previous, arg);
  // Activation may find a queue left from an earlier run; its entries go with it, and deleting
  // null does nothing.
  delete attack_queue;
  attack_queue = new attack_chain_list();
  release_targets();
  // Must come before take_attack_chain, which reads combat_module.
  combat_module = ai_cpu_combat_of(get_ai_core());
  take_attack_chain(true);
}

void cpu_combat_state::deactivate(const state_graph_node* next) {
  combat_state::deactivate(next);
  clear_attack_queue();
  delete attack_queue;
  // Null makes the destructor's delete harmless and lets the queue readers answer as if empty.
  attack_queue = nullptr;
}

void cpu_combat_state::clear_attack_queue() {
  if (attack_queue != nullptr) attack_queue->clear();
}

void cpu_combat_state::take_attack_chain(bool clear) {
  cpu_combat_inode* cpu = combat_module;
  if (cpu == nullptr) {
    report_missing_state_module("cpu_combat_state", "cpu_combat_inode");
    return;
  }
  if (attack_queue == nullptr) return;
  // Held to the end of the method, so dropping the requests, filling, taking and clearing form one
  // step for others using this lock.
  recursive_lock_guard own(&cpu->module_lock);
  cpu->set_script_number(cpu_script_number::attack_request, 0.0f);
  cpu->set_script_number(cpu_script_number::chain_clear_request, 0.0f);
  if (clear) clear_attack_queue();
  if (cpu->attack_chain_empty()) cpu->fill_attack_chain(ai_combat_target_of(get_ai_core()), true, 0, 0, false);
  // Measured after the optional clear, so the warning compares the size just before and just after
  // this append: 60 to 65 reports, 65 to 66 does not.
  const size_t before = attack_queue->size();
  // Each raw pointer becomes a unique_ptr here, which makes the queue responsible for freeing the
  // entry.
  for (attack_chain_entry* entry : cpu->take_chain()) attack_queue->emplace_back(entry);
  // The queue has no limit of its own; a brain that outruns the moves is
  // worth a line, once as the queue passes the mark.
  if (before <= cpu_combat_queue_warning && attack_queue->size() > cpu_combat_queue_warning)
    debug_printf("cpu_combat_state: %u attacks queued (more than %u)\n", static_cast<unsigned>(attack_queue->size()),
                 static_cast<unsigned>(cpu_combat_queue_warning));
  cpu->state_word &= ~(cpu_combat_state_bits::dodge_chain_ready | cpu_combat_state_bits::block_chain_ready);
  cpu->clear_attack_chain();
}

uint32_t cpu_combat_state::frame_advance(float dt) {
  if (cpu_combat_inode* cpu = combat_module) {
    // The clear comes ahead of the refresh: with {3, 4} queued, both requests set and {7} waiting,
    // the queue ends as {7}, not {3, 4, 7}.
    if (cpu->script_number(cpu_script_number::chain_clear_request) > cpu_script_number::request_threshold)
      clear_attack_queue();
    // A defence chain replaces what is queued; a plain attack request appends behind it.
    if (cpu->has_dodge_chain(dt) || cpu->has_block_chain(dt))
      take_attack_chain(true);
    else if (cpu->has_attack_request())
      take_attack_chain(false);
  } else {
    report_missing_state_module("cpu_combat_state", "cpu_combat_inode");
  }
  // Runs after the refresh, so a move chosen during this frame comes from the updated queue.
  const uint32_t code = combat_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  ai_core* core = get_ai_core();
  if (core == nullptr) return code;
  if (ai_get_basic_inode(core) == nullptr) {
    report_missing_state_module("cpu_combat_state", "ai_basic_inode");
    return code;
  }
  if (!ai_get_ai_flag(get_actor(), string_hash("allow_movement_during_attack").value)) core->stop_locomotion();
  return code;
}

void cpu_combat_state::collect_required_inodes(std::vector<uint32_t>& list) {
  combat_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, cpu_combat_inode::mash_class_hash);
}

// Reads without consuming, so repeated calls give the same answer until on_move_started removes
// the entry.
int32_t cpu_combat_state::get_initial_move_request(int32_t* arg) {
  const attack_chain_entry* front = front_attack();
  if (front == nullptr) return 0;
  if (arg != nullptr) *arg = front->parameter;
  return front->code;
}

int32_t cpu_combat_state::choose_move_request(float, int32_t* arg) {
  const attack_chain_entry* front = front_attack();
  if (front == nullptr) return combat_no_move_request;
  if (arg != nullptr) *arg = front->parameter;
  return front->code;
}

void cpu_combat_state::on_move_started() {
  if (attack_queue == nullptr || attack_queue->empty()) return;
  const combo_move_data* move = current_move_data();
  // Taken out of the queue but kept alive by this local, because the target loop and the brain's
  // call below still read it; it is freed on return.
  std::unique_ptr<attack_chain_entry> entry = std::move(attack_queue->front());
  attack_queue->erase(attack_queue->begin());
  int32_t budget = 1;
  // A budget of 0 adds nothing, so the targets already held stay. Without move data one target is
  // allowed.
  if (move != nullptr) budget = move->flag(combo_move_flags::keeps_targets) ? 0 : move->get_max_targets();
  for (const target_hit_info& t : entry->targets) {
    if (budget < 1) break;
    // A dead target costs no budget: with a budget of 2 and records dead, A, B, C, the state gains
    // A and B.
    if (resolve(t.handle) == nullptr) continue;
    add_target(t.handle);
    --budget;
  }
  if (combat_module != nullptr) {
    recursive_lock_guard hold(combat_lock());
    combat_module->update_target_lists(entry.get(), target_list, previous_target_list);
  }
}

void cpu_combat_state::update_als_target_params(als_inode* als, const combo_move_data* move) {
  // The shared values go out first, so each early return or skipped write below leaves them
  // standing.
  combat_state::update_als_target_params(als, move);
  const attack_chain_entry* front = front_attack();
  if (als == nullptr || front == nullptr) return;
  constexpr int32_t layer = 0;
  // Counts every record, including those whose entity is gone.
  als->set_float_param(als_var::COMBAT_NEXT_NUM_TARGETS, static_cast<float>(front->targets.size()), layer);
  actor* self = get_actor();
  const vector3d x = unit_axis(self, 0, vector3d(1.0f, 0.0f, 0.0f));
  const vector3d z = unit_axis(self, 2, vector3d(0.0f, 0.0f, 1.0f));
  // The first record that still resolves becomes the primary target; t ends null when none does.
  entity_base* t = nullptr;
  entity_handle handle = 0;
  for (const target_hit_info& r : front->targets)
    if ((t = resolve(r.handle)) != nullptr) {
      handle = r.handle;
      break;
    }
  if (t == nullptr) return;
  if (!targets_empty())
    als->set_float_param(als_var::COMBAT_SAME_PRIMARY_TARGET, first_target() == handle ? 1.0f : 0.0f, layer);
  if (const damage_interface* d = damage_interface_of(t))
    als->set_float_param(als_var::COMBAT_NEXT_PRIMARY_TARGET_STUNNED, d->is_stunned() ? 1.0f : 0.0f, layer);
  if (entity_get_interface(t, interface_type_script_data) != nullptr)
    als->set_hash_param(als_var::COMBAT_NEXT_PRIMARY_TARGET_ID, combat_id_of(t), layer);
  ai_core* their_core = t->is_actor() ? ai_core_of(t) : nullptr;
  if (their_core != nullptr) {
    als->set_float_param(
        als_var::COMBAT_NEXT_PRIMARY_TARGET_TYPE,
        static_cast<float>(their_core->params.get_int(string_hash("combat_target_type").value, 0, nullptr)), layer);
    // Seat 0 is a real seat, so being inside decides whether it is written, not the seat number.
    if (const ai_car_inode* car = ai_car_of(their_core); car != nullptr && car->inside != 0)
      als->set_float_param(als_var::COMBAT_NEXT_PRIMARY_TARGET_SEAT, static_cast<float>(car->seat), layer);
  } else {
    // Without an AI core the type is negative: -1 for an entity with the manip_obj interface, -2
    // for anything else.
    als->set_float_param(als_var::COMBAT_NEXT_PRIMARY_TARGET_TYPE,
                         entity_get_interface(t, interface_type_manip_obj) != nullptr ? -1.0f : -2.0f, layer);
  }
  const vector3d delta = vector3d_sub(position_of(t), position_of(self));
  als->set_vector_param(als_var::COMBAT_NEXT_PRIMARY_TARGET_DELTA, delta, layer);
  als->set_vector_param(als_var::COMBAT_NEXT_PRIMARY_TARGET_DELTA_NORM, vector3d_unit(delta), layer);
  const float across = vector3d_dot(delta, x);
  const float ahead = vector3d_dot(delta, z);
  // Measured from the fighter's z axis towards its x axis: an offset of (5, 0, 0) gives 90
  // degrees, and (-5, 0, 0) gives -90, wrapped to 270. With no offset in that plane the angle is
  // fixed at 0, since atan2 of signed zeros can also return pi.
  const float angle = across == 0.0f && ahead == 0.0f ? 0.0f : std::atan2(across, ahead);
  als->set_float_param(als_var::COMBAT_NEXT_TARGET_ANGLE, combat_wrapped_degrees(angle), layer);
}
