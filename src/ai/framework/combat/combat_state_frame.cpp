// The combat state's frame: the opening of the combat category, the exit
// filter, the ground and splat exits, the hero's early exits, the move start
// bookkeeping, the request written to the combat layer, the move's work and
// the end-of-frame steps.

#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/combat/moves/move_script.h"
#include "ai/combat/targets/pie_sector.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/definition/als_definition.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "resources/params/param_list.h"
#include "script/vm/instances/script_ref_table.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision_geometry.h"

using namespace combat_detail;

namespace {

// Exit codes a move that cannot be interrupted still lets through.
bool passes_uninterruptible(uint32_t code) {
  return code == EXIT_WITH_DEATH || code == EXIT_WITH_BIPED_PHYSICS || code == EXIT_WITH_DODGE ||
         code == EXIT_WITH_BLOCK || code == EXIT_WITH_SWIM;
}

vector3d up_axis(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 1.0f, 0.0f);
  return vector3d(e->world_po->m[1][0], e->world_po->m[1][1], e->world_po->m[1][2]);
}

// Whether the machine's current state sits in the category.
bool machine_in_category(const als::state_machine* m, string_hash category) {
  if (m == nullptr) return false;
  string_hash current;
  return m->get_category_name(&current)->value == category.value;
}

// Whether the layer's current state sits in the category.
bool layer_in_category(const als_inode* als, int32_t layer, string_hash category) {
  return machine_in_category(als->get_layer_machine(layer), category);
}

// Sends the layer to the category's state, forced, and lets the request
// take effect at once. Only while the layer is elsewhere: a forced request
// re-enters the state and would hold back the transitions to the move it is
// waiting for. A logic without the category's state keeps its layer as it
// is: the request would leave it in no state at all.
void request_category(als_inode* als, const als::state_machine* machine, int32_t layer, string_hash category) {
  if (machine == nullptr || machine->find_state(category.value) == nullptr) return;
  if (layer_in_category(als, layer, category)) return;
  als->request_state(category, layer, 0, false, true, 0);
  als_force_update(als->get_system(), 0.0001f, true);
}

}  // namespace

// Where the frame read its move record: the layer machine's state and the
// two parameter lists a record is looked up in (the state's own, then its
// category's), each with its change count. While all of them stand, reading
// again gives the same record, so the frame's second read after the move's
// work is a comparison instead of two list searches.
struct combat_move_source {
  als::state_machine* machine = nullptr;
  const als::state* state = nullptr;
  const param_list* own = nullptr;
  const param_list* shared = nullptr;
  uint32_t own_changes = 0;
  uint32_t shared_changes = 0;
  // False when the lists could not be told (no state, or a category that
  // is not the machine's current one): a second read then searches again.
  bool known = false;
  const combo_move_data* move = nullptr;

  // The record of the layer's current state, as current_move_data reads it.
  void read(als_inode* als, int32_t layer) {
    machine = als->get_layer_machine(layer);
    known = false;
    if (machine != nullptr && machine->current_state != nullptr && machine->current_category != nullptr &&
        machine->current_category->name == machine->current_state->category) {
      own = machine->current_state->parameters;
      shared = machine->current_category->parameters;
      // The counts before the search: a write during it shows as a change.
      own_changes = own != nullptr ? own->change_count() : 0;
      shared_changes = shared != nullptr ? shared->change_count() : 0;
      state = machine->current_state;
      known = true;
    }
    move = combo_move_data_of(als->get_combo_move_data(layer));
  }

  bool stands(const als::state_machine* now) const {
    if (!known || now != machine || now->current_state != state || state->parameters != own ||
        now->current_category == nullptr || now->current_category->parameters != shared ||
        now->current_category->name != state->category)
      return false;
    return (own == nullptr || own->change_count() == own_changes) &&
           (shared == nullptr || shared->change_count() == shared_changes);
  }
};

thread_local combat_frame_record combat_frame_record_now;

physical_interface* combat_frame_physical(const combat_state* state, entity_base* self) {
  const combat_frame_record& r = combat_frame_record_now;
  if (r.state == state && self != nullptr && r.table != nullptr && self->interfaces == r.table &&
      interface_table_generation(r.table) == r.generation)
    return r.physical;
  return self != nullptr ? find_physical_interface(self) : nullptr;
}

namespace {

// The slot of combat_frame_record::interfaces for the type, -1 for none.
int frame_interface_slot(uint32_t type) {
  switch (type) {
    case interface_type_damage:
      return 0;
    case interface_type_time:
      return 1;
    case interface_type_player:
      return 2;
    default:
      return -1;
  }
}

// Puts the frame's record in place for the rest of the frame and the outer
// one back at its end.
class frame_record_scope {
 public:
  explicit frame_record_scope(const combat_frame_record& now) : outer_(combat_frame_record_now) {
    combat_frame_record_now = now;
  }
  ~frame_record_scope() { combat_frame_record_now = outer_; }
  frame_record_scope(const frame_record_scope&) = delete;
  frame_record_scope& operator=(const frame_record_scope&) = delete;

 private:
  combat_frame_record outer_;
};

}  // namespace

generic_interface* combat_frame_interface(const entity_base* e, uint32_t type) {
  if (e == nullptr) return nullptr;
  combat_frame_record& r = combat_frame_record_now;
  const int slot = frame_interface_slot(type);
  if (slot < 0 || r.table == nullptr || e->interfaces != r.table || interface_table_generation(r.table) != r.generation)
    return entity_get_interface(e, type);
  const uint32_t bit = 1u << slot;
  if ((r.asked & bit) == 0) {
    r.interfaces[slot] = entity_get_interface(e, type);
    r.asked |= bit;
  }
  return r.interfaces[slot];
}

player_interface* combat_frame_player(const entity_base* e) {
  return player_interface_cast(combat_frame_interface(e, interface_type_player));
}

const combo_move_data* combat_frame_record_answer(const combat_state* state, const als::state_machine* now) {
  const combat_frame_record& r = combat_frame_record_now;
  return r.state == state && now != nullptr && r.source->stands(now) ? r.source->move : nullptr;
}

uint32_t combat_state::frame_advance(float dt) {
  // The frame reads and changes its own target list on the strength of its
  // fighter's machine lock (combat_own_targets.h). The AI core's frame holds
  // it already, and entering it again only counts; a caller that runs the
  // state by itself takes it here, so that the frame's own reads need no
  // process-wide combat lock and a hit from another fighter still waits for
  // the frame.
  ai_core* core = get_ai_core();
  recursive_lock* machine_lock = core != nullptr ? core->machine_lock : nullptr;
  if (machine_lock != nullptr) recursive_lock_enter(machine_lock);
  const uint32_t code = advance_holding_machine(dt);
  if (machine_lock != nullptr) recursive_lock_release(machine_lock);
  return code;
}

uint32_t combat_state::advance_holding_machine(float dt) {
  // Step A: preamble.
  uint32_t exit = enhanced_state::frame_advance(dt);
  actor* self = get_actor();
  ai_core* core = get_ai_core();
  als_inode* als = als_of_core(core);
  info_node* cpu = cpu_of_core(core);
  const int32_t layer = get_combat_layer();
  bool on_ground = false;
  bool splat = false;
  int32_t request = combat_no_move_request;
  int32_t request_arg = -1;
  string_hash category;
  get_combat_als_category(&category);

  const auto epilogue = [&](uint32_t code) {
    // Step E.
    update_custom_camera(dt, move, als, cpu);
    play_attack_sound_once(dt, move, als, cpu);
    publish_attacker_move_flags(dt, move, als, cpu);
    check_wall_ahead(dt, move, als, cpu);
    update_vertical_look(dt, als);
    anim_events = 0;
    if (auto* d = static_cast<damage_interface*>(combat_frame_interface(self, interface_type_damage)))
      d->flags &= ~damage_flag_reaction_passes;
    // The brain chooses its next move knowing how far the chain has come.
    if (cpu != nullptr)
      if (cpu_combat_inode* brain = ai_cpu_combat_of(core)) brain->set_chain_size(chain_size);
    return code;
  };

  // The steps a fighting frame passes by are marked unlikely, so that the
  // compiler keeps them apart from the path every frame runs: the frame's
  // code then stays compact in the instruction cache across the fighters.
  if (activation_failed != 0) [[unlikely]]
    return epilogue(EXIT_WITH_FAILURE);
  if (als == nullptr) [[unlikely]] {
    // collect_required_inodes asks for the module: without one there are no
    // moves to play.
    return epilogue(chain_size > 0 ? EXIT_WITH_SUCCESS : EXIT_WITH_FAILURE);
  }

  // The layer was just asked for: the record is read on it, as
  // current_move_data would.
  combat_move_source source;
  source.read(als, layer);
  move = source.move;
  als::state_machine* machine = source.machine;
  const bool layer_changed = machine != nullptr && machine->is_state_changed();

  // The opening phase: the layer is sent to the category until a move plays.
  if (chain_size == 0) [[unlikely]] {
    if (move != nullptr && layer_in_category(als, layer, category) && !layer_changed) {
      // The layer was already playing a move when the state started.
      chain_size = 1;
    } else if (move == nullptr) {
      anim_events = 0;
      request_arg = -1;
      request = get_initial_move_request(&request_arg);
      als->set_float_param(als_var::COMBAT_DESIRED_MOVE, static_cast<float>(request), layer);
      als->set_float_param(als_var::COMBAT_SCRIPT_DESIRED_MOVE, static_cast<float>(request_arg), layer);
      als->set_float_param(als_var::COMBAT_STRENGTH_TEST_STATUS, -2.0f, layer);
      als->set_vector_param(als_var::DESIRED_UP_VECTOR, up_axis(self), layer);
      update_als_position(als, nullptr);
      update_als_facing(als, nullptr);
      update_als_up(als, nullptr);
      update_als_target_params(als, nullptr);
      request_category(als, machine, layer, category);
      if (standing_interface* si = self != nullptr ? find_standing_interface(self) : nullptr)
        if ((si->flags & standing_interface::flag_allow_manage) != 0) si->manage_standing(0.01f, si->is_standing(), -1.0f);
      source.read(als, get_combat_layer());
      move = source.move;
    }
  }

  // The exit filter: an uninterruptible move swallows reactions.
  if (exit != NO_EXIT) [[unlikely]] {
    const damage_interface* d = self != nullptr ? damage_interface_of(self) : nullptr;
    const bool uninterruptible = move_flag(move, 1, 28) || move_flag(move, 1, 11);
    const bool reaction_passes = d != nullptr && (d->flags & damage_flag_reaction_passes) != 0;
    if (!uninterruptible || reaction_passes || passes_uninterruptible(exit)) return epilogue(exit);
    exit = NO_EXIT;
  }

  // Step B: ground and splat.
  // The table's generation before the lookup: a change after it shows.
  const uint32_t interfaces_generation = self != nullptr ? interface_table_generation(self->interfaces) : 0;
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  standing_interface* si = self != nullptr ? find_standing_interface(self) : nullptr;
  if (ph != nullptr && ph->has_surface_contact() && ph->held_contact_normal.y > 0.7f &&
      (move == nullptr || move_flag(move, 4, 6))) [[unlikely]] {
    if (apply_landing_damage(-ph->last_velocity.y) && handles_exit_code(EXIT_WITH_GROUND_SPLAT, false)) splat = true;
  }
  // TODO(physics): word 2 bit 10's fixed-step standing update.
  // From here on the frame's own asks for the fighter's interfaces and its
  // move record are answered from what it has read, while that stands.
  const frame_record_scope record(
      {this, &source, self != nullptr ? self->interfaces : nullptr, interfaces_generation, ph});
  on_ground = ground_test_on(si);
  if (!on_ground && started_on_ground != 0 && left_ground != 0) started_on_ground = 0;

  bool finish = splat;
  if (!finish && self_sync_active == 0 && !layer_changed && !move_flag(move, 1, 5) &&
      on_ground != (started_on_ground != 0)) [[unlikely]] {
    // The ground under the fighter changed.
    if (pending_exit != static_cast<int32_t>(NO_EXIT)) return epilogue(static_cast<uint32_t>(pending_exit));
    if (!on_ground) {
      if (handles_exit_code(EXIT_WITH_FALL, false)) return epilogue(EXIT_WITH_FALL);
    } else if (handles_exit_code(EXIT_WITH_LAND, false)) {
      if (ph != nullptr && apply_landing_damage(-ph->last_velocity.y) &&
          handles_exit_code(EXIT_WITH_GROUND_SPLAT, false))
        return epilogue(EXIT_WITH_GROUND_SPLAT);
      return epilogue(EXIT_WITH_LAND);
    } else if (handles_exit_code(EXIT_WITH_STAND, false)) {
      return epilogue(EXIT_WITH_STAND);
    }
    return epilogue(chain_size > 0 ? EXIT_WITH_SUCCESS : EXIT_WITH_FAILURE);
  }

  // Step C: the main path.
  if (!finish && should_end_move(move, als, dt)) finish = true;
  if (!finish && !machine_in_category(machine, category)) [[unlikely]] {
    // A logic without the category's state was never sent there: before
    // its first move the layer has not left anything.
    const bool never_sent = chain_size == 0 && (machine == nullptr || machine->find_state(category.value) == nullptr);
    if (never_sent || !als->layer_leaving_state(category, layer, false, true)) return epilogue(NO_EXIT);
    finish = true;
  }
  if (!finish) [[likely]] {
    if (player_interface* pi = combat_frame_player(self)) {
      bool found = false;
      const float t = als->get_state_float_param(name_hash("BLOCK_EXIT_SWITCH_TIME"), 0, 0.0f, &found, 0);
      if ((!found || t <= 0.0f) && pi->wants_block(dt)) return epilogue(EXIT_WITH_BLOCK);
      // The early-exit window: the state's "EARLY_EXIT_SWITCH_TIME" exists
      // and has run out.
      bool window_found = false;
      const float window =
          als->get_state_float_param(name_hash("EARLY_EXIT_SWITCH_TIME"), 0, 0.0f, &window_found, 0);
      if (window_found && window <= 0.0f) {
        if (handles_exit_code(EXIT_WITH_SWING, false) && combat_hero().hero_wants_swing(self))
          return epilogue(EXIT_WITH_SWING);
        if (combat_hero().hero_wants_jump(self, dt) && handles_exit_code(EXIT_WITH_JUMP_LAUNCH, false))
          return epilogue(EXIT_WITH_JUMP_LAUNCH);
        // TODO(hero): the prop-throw exit (93) once the hero's control-state
        // word it tests is known here.
      }
    }
    return epilogue(run_main_path(dt, als, cpu, machine, layer, category, combat_frame_record_now, si));
  }

  // Step D: the finish path.
  const uint32_t first = first_target();
  clear_strength_test();
  end_self_sync(false);
  end_target_sync(false);
  if (target_exit_speed > 0.0001f) push_target_exit(first);
  if (si != nullptr) {
    if (jump_exit_speed > 0.0001f) apply_jump_exit();
    if (delay_standing > 0.0f) {
      si->set_hold_timer(delay_standing);
      si->clear_standing();
      on_ground = false;
    } else {
      si->manage_standing(0.01f, true, 0.15f);
      on_ground = ground_test();
    }
  }
  uint32_t code = EXIT_WITH_SUCCESS;
  if (chain_size <= 0) {
    code = EXIT_WITH_FAILURE;
  } else if (pending_exit != static_cast<int32_t>(NO_EXIT)) {
    code = static_cast<uint32_t>(pending_exit);
  } else if (splat) {
    // TODO(ai): the rappel module's exit (54) comes before the splat; which
    // of the rappel module's fields are its three activity markers is not
    // known, so no actor counts as rappelling here.
    code = EXIT_WITH_GROUND_SPLAT;
  } else if (si != nullptr && (si->flags & standing_interface::flag_allow_manage) != 0) {
    if (!on_ground) {
      if (handles_exit_code(EXIT_WITH_JUMP, false)) code = EXIT_WITH_JUMP;
      else if (handles_exit_code(EXIT_WITH_FALL, false)) code = EXIT_WITH_FALL;
    } else if (handles_exit_code(EXIT_WITH_LAND, false)) {
      code = EXIT_WITH_LAND;
    } else if (handles_exit_code(EXIT_WITH_STAND, false)) {
      code = EXIT_WITH_STAND;
    }
  }
  return epilogue(code);
}

uint32_t combat_state::run_main_path(float dt, als_inode* als, info_node* cpu, als::state_machine* machine,
                                     int32_t layer, string_hash category, const combat_frame_record& found,
                                     const standing_interface* si) {
  const combat_move_source& source = *found.source;
  actor* self = get_actor();
  ai_core* core = get_ai_core();
  int32_t request = combat_no_move_request;
  int32_t request_arg = -1;
  const bool own_up = move_flag(move, 4, 4) || (si != nullptr && (si->flags & standing_interface::flag_adv_standing) != 0);
  als->set_vector_param_on(machine, als_var::DESIRED_UP_VECTOR, own_up ? up_axis(self) : vector3d(0.0f, 1.0f, 0.0f),
                           layer);

  // Only a state that carries a move record is a move: the category's own
  // ready state, which the opening asks for, starts none.
  const bool state_changed = machine != nullptr && machine->is_state_changed() && move != nullptr;
  const bool new_move = state_changed && machine->current_state != machine->previous_state;
  if (state_changed) [[unlikely]] {
    als->set_float_param(als_var::COMBAT_BUTTON_HELD_THROUGH_STATE, 1.0f, 0);
    if (core != nullptr) core->flags &= ~core_flag_attack_connected;
    if (move_flag(move, 6, 15)) hit_dilation_allowed = 0;
    const uint32_t prev_first_target = first_target();
    if (move_flag(move, 3, 17)) started_on_ground = ground_test() ? 1 : 0;
    if (attack_window_open != 0) end_attack_window(move, als, cpu);
    if (holster_weapons_pending != 0) holster_pending_weapons(move);
    clear_strength_test();
    end_self_sync(move_flag(move, 1, 2) && (move_flag(move, 2, 3) || move_flag(move, 2, 4)));
    end_target_sync(move_flag(move, 2, 21));
    if (jump_exit_speed > 0.0001f) apply_jump_exit();
    if (target_exit_speed > 0.0001f) push_target_exit(prev_first_target);
    if (delay_standing > 0.0f) {
      if (standing_interface* standing = self != nullptr ? find_standing_interface(self) : nullptr) {
        standing->set_hold_timer(delay_standing);
        standing->clear_standing();
      }
    }
    if (!als_state_keeps_time_dilation(machine)) {
      combat_detail::reset_time_dilation(time_dilation);
      apply_time_dilation(als);
    }
    if (new_move) {
      if (!move_flag(move, 1, 2)) release_targets();
      if (als->get_int_param(name_hash("maintain_previous_throw_target"), 0, 0, nullptr) == 0)
        throw_target = 0;
      on_move_started();
      ai_world().note_combat_move(self);
    }
    if (targets_empty() || move_flag(move, 3, 23) || move_flag(move, 3, 26)) {
      release_targets();
      std::vector<target_hit_info> candidates;
      // The subclass's own targets, else the move's search, best first.
      gather_move_targets(move, candidates);
      const int32_t limit = move != nullptr ? move->get_max_targets() : 1;
      for (const target_hit_info& c : candidates) {
        if (static_cast<int32_t>(target_count()) >= limit) break;
        add_target(c.handle);
      }
    }
    if (als->get_int_param(name_hash("auto_calc_throw_target_on_start"), 0, 0, nullptr) != 0)
      compute_throw_target(move, als);
    if (new_move) {
      const uint32_t first = first_target();
      moves_with_same_primary_target = first != 0 && first == prev_first_target ? moves_with_same_primary_target + 1 : 1;
    }
    bind_move_script(dt);
    update_move_params(move, new_move);
    in_move = 1;
    combat_lock_barrier();
    // A move that starts the combo afresh zeroes the fighter's counter.
    if (move_flag(move, 1, 19))
      if (combo_interface* combo = self != nullptr ? combo_interface_of(self) : nullptr) combo->set_combo_counter(0);
    // A move that counts as a trick tells the hero's player interface.
    if (move_flag(move, 2, 29))
      if (player_interface* pi = self != nullptr ? player_interface_of(self) : nullptr) pi->set_trick_flag(true);
    // The move's targets hear it coming (their brains may dodge or block),
    // counting this move in the chain when it is a new one; a move that
    // passes through its targets has the fighter ignore the capsules of
    // those that are actors, any other move collides with them again.
    // A move that wakes its targets brings a stunned one out of its stun.
    const bool warns = !move_flag(move, 3, 0) && (new_move || move_flag(move, 2, 9));
    for (uint32_t i = 0; target_list != nullptr && i < array_count(target_list); ++i) {
      entity_base* e = resolve(array_word(target_list, i));
      if (e == nullptr) continue;
      if (warns) cpu_combat_inode::notify_incoming_attack(e, self, move, chain_size + (new_move ? 1 : 0));
      if (move_flag(move, 2, 23))
        if (damage_interface* d = damage_interface_of(e)) d->end_stun(true);
      if (!e->is_actor() || self == nullptr) continue;
      if (!move_flag(move, 1, 7)) {
        self->remove_collision_ignorance(e->handle);
      } else if (const collision_geometry* g = e->get_colgeom();
                 g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule) {
        self->add_collision_ignorance(e->handle);
      }
    }
    if (new_move) {
      vector3d facing = self != nullptr && self->world_po != nullptr
                            ? vector3d(self->world_po->m[2][0], self->world_po->m[2][1], self->world_po->m[2][2])
                            : vector3d(0.0f, 0.0f, 1.0f);
      facing = facing.length() > 0.0f ? vector3d_unit(facing) : facing;
      // The move starts facing the next target: the forward axis turned about
      // the actor's up axis by minus the bearing layer 0 was given.
      const als::state_machine* layer0 = als->get_layer_machine(0);
      if (layer0 != nullptr && layer0->is_variable_set(als_var::COMBAT_NEXT_TARGET_ANGLE)) {
        vector3d up = up_axis(self);
        if (up.length() > 0.0f) {
          up = vector3d_unit(up);
          const float angle = -layer0->number_variable(als_var::COMBAT_NEXT_TARGET_ANGLE) * 0.0174533f;
          facing = rotate_around_axis(facing, up, angle);
          if (facing.length() > 0.0f) facing = vector3d_unit(facing);
        }
      }
      move_start_facing = facing;
      vector3d position(0.0f, 0.0f, 0.0f);
      if (self != nullptr) self->get_abs_position(position);
      move_start_point = vector3d_add(position, vector3d_scale(facing, 1.5f));
      chain_size += 1;
    }
    update_time_slowdown(move);
    update_strength_test(move, als, cpu, dt);
    begin_self_sync(move);
    begin_target_sync(move);
    first_frame = 0;
    // The animated camera bits: a move script with its own camera says
    // whether the game camera is engaged.
    if (callbacks[combat_callback::custom_camera] == -1) {
      anim_events |= move_flag(move, 3, 1) ? combat_anim_event::GAME_CAMERA_ON : combat_anim_event::GAME_CAMERA_OFF;
    } else if (move_script_call engaged{this, combat_callback::custom_camera_engaged}) {
      float on = 0.0f;
      engaged.number(dt).targets().values().run_for_number(&on);
      if (on >= 0.5f) anim_events |= combat_anim_event::GAME_CAMERA_ON;
    } else {
      anim_events |= combat_anim_event::GAME_CAMERA_ON;
    }
  } else {
    request = choose_move_request(dt, &request_arg);
  }

  apply_time_dilation(als);
  if (move_value_count() != combat_move_value_count && move_values != nullptr)
    script_array_resize(move_values->array, combat_move_value_count);
  set_move_value(combat_move_request_value,
                 request == combat_no_move_request ? -1.0f : move_request_to_script_number(request, request_arg));

  const float strength_status = advance_strength_test(move, cpu, dt);
  // Layer 0's machine: the combat layer's own when the combat layer is 0.
  als::state_machine* base = layer == 0 ? machine : als->get_layer_machine(0);
  als->set_float_param_on(base, als_var::COMBAT_STRENGTH_TEST_STATUS, strength_status, 0);
  if (strength_status == 1.0f) [[unlikely]] {
    if (self != nullptr) self->raise_event(event_id::STRENGTH_TEST_SUCCESS);
    combat_hero().set_strength_test_active(false);
  } else if (strength_status == 0.0f) [[unlikely]] {
    if (self != nullptr) self->raise_event(event_id::STRENGTH_TEST_FAILURE);
    if (combat_hero().strength_test_active()) combat_hero().set_strength_test_active(false);
  }
  if (launched == 0 && move_flag(move, 3, 10) && move_flag(move, 6, 3)) predict_launch(dt, move);
  if ((anim_events & combat_anim_event::ANIM_ACTION) != 0) [[unlikely]] {
    if (draw_weapons_pending != 0)
      draw_pending_weapons(move);
    else if (holster_weapons_pending != 0)
      holster_pending_weapons(move);
    // A move that launches on its action moment leaves the ground here.
    if (launched == 0 && move_flag(move, 3, 10) && move != nullptr && move->get_jump_launch_force() != 0.0f &&
        self != nullptr && find_physical_interface(self) != nullptr) {
      launched = launch_jump(move) ? 1 : 0;
      started_on_ground = 0;
    }
  }

  // Read again: the move's work may have moved the layer on. The layer is
  // asked for again too; on the same machine with the same state and lists
  // the record read at the start stands.
  {
    const int32_t now = get_combat_layer();
    const als::state_machine* on = now == layer ? machine : als->get_layer_machine(now);
    move = on != nullptr && source.stands(on) ? source.move : combo_move_data_of(als->get_combo_move_data(now));
  }
  update_move_values(move, als, dt);
  if (!state_changed) {
    // The script may name the next move itself.
    float scripted = -1.0f;
    move_script_call(this, combat_callback::combat_move)
        .number(move_request_to_script_number(request, request_arg))
        .targets()
        .values()
        .run_for_number(&scripted);
    if (static_cast<int32_t>(scripted) >= 0) {
      request_arg = static_cast<int32_t>(scripted);
      request = combat_scripted_move_request;
    }
  }
  // The combat layer's machine, as the frame looked it up.
  als->set_float_param_on(machine, als_var::COMBAT_DESIRED_MOVE, static_cast<float>(request), layer);
  als->set_float_param_on(machine, als_var::COMBAT_SCRIPT_DESIRED_MOVE, static_cast<float>(request_arg), layer);
  if ((base != nullptr ? base->get_int_param_or_default(name_hash("auto_calc_throw_target"), 0, nullptr) : 0) != 0 &&
      als->get_int_param(name_hash("auto_calc_throw_target_on_start"), 0, 0, nullptr) == 0)
    compute_throw_target(move, als);
  update_als_position(als, move);
  update_als_facing(als, move);
  update_als_up(als, move);
  update_als_target_params(als, move);
  if (request != combat_no_move_request) request_category(als, machine, layer, category);
  // The move's work asks for the record again: while the layer's machine,
  // state and lists stand, the frame's read answers it.
  execute_move(dt, request, als, cpu);
  return NO_EXIT;
}
