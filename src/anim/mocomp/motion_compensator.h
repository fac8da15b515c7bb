// Motion compensators: the per-actor object that turns what the animation
// does (its root motion) and what the game wants (facing, destination,
// partners) into the movement of the actor's entity. A logic system owns at
// most one, built in place in its 256-byte buffer by the class hash its
// current state names, and drives it in this order: initialize and activate
// when it is chosen (activate again while the same class stays in use),
// pre_update on the frame update's thread and update from the als_mocomp
// job every frame, deactivate and the in-place destructor when it goes.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/classes/mash_class_glue.h"

class entity_base;
class actor;

namespace als {

class animation_logic_system;
class state_machine;
class state;

inline constexpr uint32_t motion_compensator_buffer_size = 256;

class motion_compensator : public mash_virtual_base {
  MASH_CLASS_GLUE(motion_compensator, "als::motion_compensator", mash_virtual_base)

 public:
  // The fields stay unset until initialize.
  motion_compensator() {}
  explicit motion_compensator(mash_in_place_t t) : mash_virtual_base(t) {}

  // Binds als, the machine of the layer id (null when none has it) and the
  // logic system's owner. Every subclass runs this first.
  virtual void initialize(animation_logic_system* system, uint32_t layer_id);
  virtual void deactivate() {}
  virtual void activate() {}
  virtual void pre_update(float dt) { (void)dt; }
  virtual void update(float dt) { (void)dt; }
  virtual bool always_true() const { return true; }
  virtual bool is_synchronised() const { return false; }
  // True: a state naming this class again gets a new instance.
  virtual bool needs_fresh_instance() const { return false; }
  // The layer machine's id; 0 without a machine.
  virtual uint32_t get_layer_id() const;
  // This frame's root-motion delta into po (the caller passes the identity)
  // with the state's switches: the translation dropped by
  // "mocomp_ignore_positional_offset", else the knock scales of the layer's
  // variables (the air form before the ground form; y = 0 counts as
  // downward).
  virtual void get_animation_delta(matrix4x4& po);
  // po := po x the entity's local transform, orthonormalised and set as the
  // entity's relative transform.
  virtual void apply_delta_to_entity(entity_base* entity, matrix4x4& po);

  animation_logic_system* als;
  state_machine* layer;
  actor* owner;
};
static_assert(sizeof(motion_compensator) == 16);

// Applies the animation's root motion as it is and reports the movement to
// the owner; an identity delta changes nothing and reports nothing.
class use_anim_only : public motion_compensator {
  MASH_CLASS(use_anim_only, "als::use_anim_only", motion_compensator)

 public:
  use_anim_only() {}
  void update(float dt) override;
};
static_assert(sizeof(use_anim_only) == 16);

// What every compensator reads at each call, with the caller's default:
// the current state's parameter of the machine (the default also without a
// machine), and the machine's variable while its set-flag is raised (false,
// out untouched, otherwise).
int32_t int_param(const state_machine* machine, uint32_t name, int32_t fallback = 0);
float float_param(const state_machine* machine, uint32_t name, float fallback);
bool held_number(const state_machine* machine, uint32_t index, float* out);
bool held_vector(const state_machine* machine, uint32_t index, vector3d* out);

// The step every moving compensator ends with: po x the entity's local
// transform, orthonormalised, set as its relative transform.
void mocomp_apply_delta(entity_base* entity, matrix4x4& po);

// Builds the class whose class hash is `class_hash` in `memory`; null for a
// null memory or a hash that names no built class. The capacity is not
// checked: every class fits motion_compensator_buffer_size (asserted where
// each class joins the table).
motion_compensator* construct_motion_compensator(uint32_t class_hash, void* memory, uint32_t capacity);

// The classes a state may name (50); those whose code has not landed yet
// construct nothing.
inline constexpr uint32_t motion_compensator_class_count = 50;
extern const char* const motion_compensator_class_names[motion_compensator_class_count];
// True when construct_motion_compensator builds the class of that hash.
bool motion_compensator_class_built(uint32_t class_hash);

}  // namespace als
