#pragma once
// The hit reaction of an actor that is staggered, knocked back, up or down:
// the state asks for the "Wounded" animation category on layer 0 and feeds
// it every frame with what the hit was (its levels, direction and scales);
// the animation picks the clip. Around it the state does the physics: the
// push of the hit, fall and wall damage when an animation state says so on
// entry, the wall it is knocked into, and the end of the reaction (the
// animation leaves the category, the actor dies, or he is left airborne).
//
// The hit is the damage interface's kept damage (the copy of the last
// damage description the damaged transition keeps). The hero's and the
// civilians' wounded states build on this one.

#include <cstdint>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class actor;
class als_inode;
class combo_move_data;
class damage_interface;
class entity_base;
struct damage_info;
struct quat3_record;

// One scale entry of a hit reaction: base, variance and the attacker speeds
// between which a scaled-by-speed reaction blends from base - variance to
// base + variance. A reaction record keeps three of these (knockback,
// knockup, knockdown).
struct speed_variance {
  float base;
  float variance;
  float low_speed;
  float high_speed;

  // base + variance x (2 r / 32767 - 1), one draw of the run time's rand().
  float random_value() const;
  // The blend at speed s: t = (s - low) / (high - low) clamped to 0..1 when
  // low < high; otherwise 1 above low, else 0.
  float value_for_speed(float s) const;
};
static_assert(sizeof(speed_variance) == 16);
// The reaction record's scale entry i (0 knockback, 1 knockup, 2 knockdown).
speed_variance reaction_scale_entry(const quat3_record& reaction, int32_t i);
// The reaction record's scale-by-speed flag (the low byte of its last word).
bool reaction_scales_by_speed(const quat3_record& reaction);

// The hit the reactions read: the damage interface's kept damage; the
// description's defaults without a damage interface or a kept damage.
const damage_info& reaction_damage_of(const actor* a);
// Whether the actor has a damage interface with a kept damage.
bool has_reaction_damage(const actor* a);
// The attacking move of a description (null when the hit came from none).
const combo_move_data* reaction_attack_move(const damage_info& info);

// The hit's variables on layer 0: HIT_REACT_DIRECTION, the angle (degrees,
// 0 to 360) of the direction d in the frame of the axes x and z, the ground
// (reaction A) and air (reaction B) levels, and the push as
// PHYS_PRIM_FORCE_DIR.
void write_hit_react_variables(als_inode* module, const damage_info& hit, const vector3d& d, const vector3d& x,
                               const vector3d& z);

class wounded_state : public attack_enabled_state {
  MASH_CLASS(wounded_state, "wounded_state", attack_enabled_state)

 public:
  wounded_state();

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // 3: the actor's state category while he is wounded.
  uint32_t get_category() override { return 3; }

  // The per-frame variables: the facing the animation turns to (by the
  // animation state's "WOUNDED_DIR"), the durations, the six scales and the
  // air level.
  virtual void update_als_variables(als_inode* module);
  // "Wounded", or the node's hash parameter "als_category".
  virtual string_hash* get_als_category(string_hash* out);
  virtual uint32_t get_als_layer() { return 0; }
  // Once on activation: the hit's direction against the actor (a level
  // frame when he lies on his side or back), its levels and its push.
  virtual void set_hit_react_variables(als_inode* module);

  // The push of a hit on a live actor, by the ground reaction's level; a
  // ragdoll that starts is pushed and spun and ignores its attacker.
  void apply_ground_reaction_impulse(entity_base* attacker, const vector3d& position, const vector3d& direction,
                                     const quat3_record& ground);
  // A contact with a wall (not a floor, a ceiling or another actor) tells
  // the animation and becomes the knock direction.
  void check_wall_contact(als_inode* module);
  // "final_anim_fall_velocity" of the animation state just entered, scaled
  // as the state allows.
  void read_anim_fall_velocity(als_inode* module);
  // The work of each animation state entered within the reaction: facing
  // the wall, the wall-recovery snap, standing, the carried fall velocity.
  void on_anim_state_entered(als_inode* module, const combo_move_data* move);

  vector3d knock_direction;
  vector3d last_position;
  vector3d velocity;
  vector3d anim_fall_velocity;
  float stun_duration;
  float knockdown_duration;
  float knockback_scale;
  float knockup_scale;
  float knockdown_scale;
  float air_knockback_scale;
  float air_knockup_scale;
  float air_knockdown_scale;
  float air_hit_react_level;

 private:
  // The step's code once it is not 106 (the fall test of a success).
  uint32_t finish(uint32_t code, als_inode* module, const combo_move_data* move);
  uint32_t fall_test(const combo_move_data* move);
  bool is_airborne() const;
  bool locomotion_ignores_gravity() const;
};
