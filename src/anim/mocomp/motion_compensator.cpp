/*
 * Holds the behaviour compensators share, the plainest class built on it, and the factory that
 * turns a class hash into an object. In a frame the root-motion delta is read through the
 * controller handle, adjusted by the layer's parameters and variables, multiplied onto the
 * entity's local transform and set. initialize has to come first, since it fills the three
 * pointers the rest reads. The factory searches a fixed table of families, then a small array of
 * atomic slots that can be filled and emptied while the program runs.
 */
#include "anim/mocomp/motion_compensator.h"

#include <atomic>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/jobs/pose_handover.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/mocomp_math.h"
#include "entity/actor/actor.h"
#include "core/debug/debug.h"
#include "core/math/matrix4x4_identity.h"
#include "entity/model/entity_math.h"

namespace als {

// A null system leaves all three null, and an id without a machine leaves only the layer null, so
// users of these fields test them first.
void motion_compensator::initialize(animation_logic_system* system, uint32_t layer_id) {
  als = system;
  layer = system ? system->get_layer_state_machine(layer_id) : nullptr;
  owner = system ? system->get_owner() : nullptr;
}

int32_t int_param(const state_machine* machine, uint32_t name, int32_t fallback) {
  return machine ? machine->get_int_param_or_default(name, fallback, nullptr) : fallback;
}

float float_param(const state_machine* machine, uint32_t name, float fallback) {
  return machine ? machine->get_float_param_or_default(name, fallback, nullptr) : fallback;
}

bool held_number(const state_machine* machine, uint32_t index, float* out) {
  // On false, out is left alone, so a caller can put its default there beforehand.
  if (!machine || !machine->is_variable_set(index)) return false;
  *out = machine->number_variable(index);
  return true;
}

bool held_vector(const state_machine* machine, uint32_t index, vector3d* out) {
  if (!machine || !machine->is_variable_set(index)) return false;
  *out = machine->vector_variable(index);
  return true;
}

uint32_t motion_compensator::get_layer_id() const { return layer ? layer->get_layer_id() : 0; }

namespace {


// The scale of the first switch that is on and whose variable the layer
// holds: the air form first, then the ground form. False when neither.
bool knock_scale(const state_machine* machine, uint32_t air_param, uint32_t air_var, uint32_t ground_param,
                 uint32_t ground_var, float* scale) {
  if (!machine) return false;
  // A switch that is on without its variable set does not end the search: with the air variable
  // unset, a ground switch that is on and a ground variable of 0.5 still give 0.5.
  if (int_param(machine, air_param) != 0 && machine->is_variable_set(air_var)) {
    *scale = machine->number_variable(air_var);
    return true;
  }
  if (int_param(machine, ground_param) != 0 && machine->is_variable_set(ground_var)) {
    *scale = machine->number_variable(ground_var);
    return true;
  }
  return false;
}

}  // namespace

void motion_compensator::get_animation_delta(matrix4x4& po) {
  // Only a value above 0 turns this on, whereas the knock switches take any value other than 0.
  const bool ignore_offset = int_param(layer, als_param::mocomp_ignore_positional_offset) > 0;
  als_root_motion_delta(als ? als->get_animation_controller_handle() : nullptr, po);
  if (ignore_offset) {
    // The rotation rows stay, so the owner still turns with the animation. With no translation
    // left there is nothing to scale, hence the early return.
    po.m[3][0] = po.m[3][1] = po.m[3][2] = 0.0f;
    return;
  }
  float scale = 1.0f;
  // This is the delta's own y, taken before the entity's transform is applied, so up means the
  // entity's local up and not the world's.
  const bool up = po.m[3][1] > 0.0f;  // a y of exactly 0 counts as downward
  if (up ? knock_scale(layer, als_param::mocomp_allow_air_knockup_scale, als_var::AIR_KNOCKUP_SCALE,
                       als_param::mocomp_allow_knockup_scale, als_var::KNOCKUP_SCALE, &scale)
         : knock_scale(layer, als_param::mocomp_allow_air_knockdown_scale, als_var::AIR_KNOCKDOWN_SCALE,
                       als_param::mocomp_allow_knockdown_scale, als_var::KNOCKDOWN_SCALE, &scale))
    po.m[3][1] *= scale;
  // scale may still hold the vertical factor here, but it is used only when this call succeeds and
  // has overwritten it. x and z share one factor, which keeps the horizontal direction: (0.3, 0.4)
  // at 0.5 becomes (0.15, 0.2).
  if (knock_scale(layer, als_param::mocomp_allow_air_knockback_scale, als_var::AIR_KNOCKBACK_SCALE,
                  als_param::mocomp_allow_knockback_scale, als_var::KNOCKBACK_SCALE, &scale)) {
    po.m[3][0] *= scale;
    po.m[3][2] *= scale;
  }
}

void mocomp_apply_delta(entity_base* entity, matrix4x4& po) {
  // Without a local transform po is left as the plain delta; otherwise it ends up holding the
  // entity's new relative transform.
  if (!entity || !entity->local_po) return;
  // With the delta on the left, its step is taken along the entity's own axes: 0.5 along z moves
  // it 0.5 the way it faces. po is both operand and result, so the multiply must allow the two to
  // overlap.
  matrix4x4_multiply(po, po, *entity->local_po);
  // The product feeds the next frame's product, so rounding errors would add up and slowly skew or
  // scale the rotation.
  matrix4x4_orthonormalize(po);
  entity->set_rel_po(po);
}

void motion_compensator::apply_delta_to_entity(entity_base* entity, matrix4x4& po) { mocomp_apply_delta(entity, po); }

void use_anim_only::update(float dt) {
  if (!owner || !owner->world_po) return;
  // Copied before the delta is applied, because the entity's transform is changed by then.
  const vector3d start = po_position(*owner->world_po);
  matrix4x4 po;
  po.set_identity();
  get_animation_delta(po);
  // There is no tolerance, so even a tiny step is applied and slow movement is not lost.
  if (matrix4x4_equal(po, matrix4x4_identity)) return;
  apply_delta_to_entity(owner, po);
  const vector3d end = po_position(*owner->world_po);
  // After the multiply po holds a full transform and no longer a step, so the movement is taken
  // from the two world positions. Facing +x, a local step of 0.5 along z is reported as (0.5, 0,
  // 0).
  owner->apply_relative_translation(vector3d(end.x - start.x, end.y - start.y, end.z - start.z), dt);
}

// ---- the factory ----

constexpr const char* const motion_compensator_class_names[motion_compensator_class_count] = {
    "als::use_anim_only",
    // orientation
    "als::simple_orientation", "als::simple_orientation_on_foot", "als::strict_simple_orientation",
    "als::strafe_mocomp", "als::strafe_mocomp_on_foot", "als::relative_strafe_mocomp",
    "als::relative_strafe_mocomp_on_foot", "als::direct_mocomp", "als::velocity_orientation",
    "als::initial_velocity_orientation", "als::initial3D_velocity_orientation", "als::momentum_grapple_unsynched",
    "als::towed_orientation", "als::relative_orientation", "als::relative_orientation_on_foot",
    "als::vertical_orientation", "als::input_orientation", "als::ikcrawl_mocomp", "als::wallsprint_mocomp",
    // move and face
    "als::move_and_face", "als::move_and_face_no_anim_movement", "als::wall_recover_move_and_face",
    "als::combat_move_and_face", "als::combat_move_only", "als::combat_face_only",
    "als::combat_move_and_face_with_attack", "als::combat_face_only_with_attack", "als::action_move_and_face",
    "als::action_move_only", "als::action_face_only", "als::signal_move_and_face", "als::signal_move_only",
    "als::signal_face_only", "als::combat_pole_swing_attach", "als::attach_hand_to_point",
    "als::constant_move_hand_to_point", "als::constant_move_and_face", "als::constant_move_only",
    "als::constant_face_only", "als::crawl_transition", "als::dvx_crawl_transition",
    // other direct subclasses
    "als::momentum_combat_move_and_face", "als::swing_attack_move_and_face", "als::combat_radial_move_and_face",
    "als::biped_physics_mocomp",
    // synchronised
    "als::sync_move_and_face", "als::momentum_sync_move_and_face", "als::sturn_sync_move_and_face",
    // flight (no namespace)
    "flight_mocomp",
};

// The classes of this file and the shells; the other families list theirs
// beside their code.
namespace {
// A class in this group can be built only through its entry here; its name in the list above is
// not enough.
constexpr motion_compensator_class_entry base_classes[] = {
    mocomp_entry<use_anim_only>(),
    mocomp_entry<biped_physics_mocomp>(),
    mocomp_entry<flight_mocomp>(),
};
}  // namespace

const motion_compensator_family base_mocomp_family = mocomp_family_of(base_classes);

// Searched in this order, so the first family with a hash wins. The declared count must match the
// entries: a shorter list would end in null pointers, which find_built does not test for.
const motion_compensator_family* const motion_compensator_families[motion_compensator_family_count] = {
    &base_mocomp_family, &orientation_family, &orientation_variants_family, &move_and_face_family,
    &move_and_face_variants_family, &combat_family, &sync_family, &input_orientation_family, &crawl_family,
};

namespace {

// Static storage starts these as null, and null marks a free slot. Only the pointer is kept, so a
// family must outlive its stay here.
std::atomic<const motion_compensator_family*> added_families[motion_compensator_added_family_limit];

const motion_compensator_class_entry* find_in(const motion_compensator_family* f, uint32_t hash) {
  for (uint32_t i = 0; i < f->count; ++i)
    if (f->classes[i].hash == hash) return &f->classes[i];
  return nullptr;
}

const motion_compensator_class_entry* find_built(uint32_t hash) {
  // The fixed families come first, so an added family cannot take over a hash they already build.
  for (const motion_compensator_family* f : motion_compensator_families)
    if (const motion_compensator_class_entry* c = find_in(f, hash)) return c;
  // The acquire load pairs with the exchange that stored the pointer, so a thread that sees a
  // family also sees the contents written before it was added.
  for (const auto& slot : added_families)
    if (const motion_compensator_family* f = slot.load(std::memory_order_acquire))
      if (const motion_compensator_class_entry* c = find_in(f, hash)) return c;
  return nullptr;
}

}  // namespace

bool motion_compensator_add_family(const motion_compensator_family* family) {
  if (!family) return false;
  // Adding a family twice succeeds without using up a second slot.
  for (const auto& slot : added_families)
    if (slot.load(std::memory_order_acquire) == family) return true;
  for (auto& slot : added_families) {
    // Set anew for each slot, because a failed exchange overwrites it with the pointer it found.
    const motion_compensator_family* empty = nullptr;
    // Testing for null and storing are one atomic step, so two threads adding different families
    // cannot claim the same slot.
    if (slot.compare_exchange_strong(empty, family, std::memory_order_acq_rel)) return true;
  }
  debug_printf("Motion compensator factory: no room for another added family (%u at most)\n",
               motion_compensator_added_family_limit);
  return false;
}

void motion_compensator_remove_family(const motion_compensator_family* family) {
  // Goes through all the slots without stopping at a match; a family that was not added changes
  // nothing.
  for (auto& slot : added_families) {
    const motion_compensator_family* expected = family;
    slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }
}

// Uses the same lookup as the construction, so the two agree on which hashes build.
bool motion_compensator_class_built(uint32_t class_hash) { return find_built(class_hash) != nullptr; }

motion_compensator* construct_motion_compensator(uint32_t class_hash, void* memory, uint32_t capacity) {
  (void)capacity;
  if (!memory) return nullptr;
  const motion_compensator_class_entry* c = find_built(class_hash);
  // The object lives in the caller's memory, so it is ended by calling its destructor and not by
  // delete.
  return c ? c->construct(memory) : nullptr;
}

}  // namespace als
