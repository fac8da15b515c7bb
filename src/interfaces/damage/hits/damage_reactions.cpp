// How a victim reacts to a hit beside the damage itself: the partial-body
// flinch, the push of a hit prop, the counter chance of the hero's web-cast
// attack and the last attacker. The dodge and block offers are in
// damage_defence.cpp.
#include <algorithm>

#include "core/math/vector3d.h"
#include "core/math/vector4.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/measures/entity_position.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/hits/damage_receive.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/standing_interface.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/params/param_values.h"

namespace {

// An entity's world axis (0 x, 1 y); the identity's without a matrix.
vector3d axis_of(const entity_base* e, int row) {
  if (e->world_po == nullptr) return row == 0 ? vector3d(1.0f, 0.0f, 0.0f) : vector3d(0.0f, 1.0f, 0.0f);
  const float* m = e->world_po->m[row];
  return vector3d(m[0], m[1], m[2]);
}

// One draw of a reaction entry's base and variance, kept to [-1, 1].
float drawn(const float entry[4]) {
  const float v = float_variance{entry[0], entry[1]}.random_value();
  return std::clamp(v, -1.0f, 1.0f);
}

// The push of a reaction level: how far along the level direction S and
// how far along the attacker's up axis U, as multiples of the two draws.
struct push_row {
  float along_s;  // times r1
  float along_u;  // times r2
};
bool push_of_level(int32_t level, push_row* out) {
  switch (level) {
    case 0: *out = {1.0f, 0.3f}; return true;
    case 1: case 2: case 7: *out = {5.0f, 0.3f}; return true;
    case 3: case 5: case 16: case 18: *out = {1.0f, 3.0f}; return true;
    case 4: case 15: case 17: *out = {10.0f, 3.0f}; return true;
    case 6: case 19: *out = {10.0f, 0.3f}; return true;
    case 14: *out = {0.0f, -3.0f}; return true;
    default: return false;
  }
}

// The layer-0 states whose own counter chance the record may give.
constexpr uint32_t state_combat = mash_name_hash("Combat");
constexpr uint32_t state_wounded = mash_name_hash("Wounded");

rigid_body* main_body_of(entity_base* e) {
  phys_entity_record* record = phys_entity_map_find(e);
  return record != nullptr && record->first != nullptr ? record->first->body : nullptr;
}

}  // namespace

void damage_interface::play_partial_body_hit(const vector3d* direction) {
  if (owner == nullptr || direction == nullptr) return;
  interfaces_game().partial_body_hit(owner, *direction);
}

void damage_interface::push_hit_prop(entity_base* attacker, const vector3d& position, const vector3d& direction,
                                     const quat3_record& reaction) {
  if (owner == nullptr || attacker == nullptr) return;
  const float r1 = drawn(reaction.entries[0]);
  const float r2 = drawn(reaction.entries[1]);
  const vector3d up = axis_of(attacker, 1);
  const vector3d level = vector3d_unit(plane_project(direction, up));
  push_row row;
  vector3d force = level;
  if (push_of_level(static_cast<int32_t>(reaction.word), &row))
    force = vector3d_add(vector3d_scale(level, row.along_s * r1), vector3d_scale(up, row.along_u * r2));
  if (const damage_interface* by = damage_interface_of(attacker)) force = vector3d_scale(force, by->push_scale_dealt);
  force = vector3d_scale(force, push_scale_taken);

  // The force acts 5 units from the centre toward the hit, so a hit off
  // the middle also turns the prop.
  const vector3d centre = entity_abs_position(owner);
  const vector3d at = vector3d_add(centre, vector3d_scale(vector3d_unit(vector3d_sub(position, centre)), 5.0f));
  rigid_body* body = main_body_of(owner);
  if (body == nullptr) return;
  body->apply_force_at_pos(vector4(force.x, force.y, force.z, 0.0f), vector4(at.x, at.y, at.z, 1.0f), 0.75f);
  // A pushed prop stays awake long enough to move.
  body->rest_timer = 9.0f;
}

float damage_interface::get_webcast_counter_chance() const {
  const webcast_settings* r = webcast;
  float scale = r != nullptr ? r->counter_scale : -1.0f;
  float chance = r != nullptr ? r->counter_base_chance : 0.0f;
  bool use_scale = false;
  bool decided = false;
  const auto given = [](float v) { return v >= 0.0f; };

  if (r != nullptr && given(r->counter_chance_2)) {
    chance = r->counter_chance_2;
    decided = true;
  } else if (r != nullptr && stun != nullptr && stun->stun_timer <= 0.0f && given(r->further[2])) {
    chance = r->further[2];
    decided = true;
  } else {
    damage_animation_state state;
    if (owner != nullptr && interfaces_ai().ai_animation_state(owner, &state)) {
      if (state.has_counter_chance) {
        chance = state.counter_chance;
        decided = true;
      }
      if (state.has_counter_scale) {
        scale = state.counter_scale;
        use_scale = true;
      } else if (r != nullptr && given(r->counter_scale)) {
        use_scale = true;
      }
      if (!decided && r != nullptr) {
        if (state.name == state_combat && given(r->further[5])) {
          chance = r->further[5];
          decided = true;
        } else if (state.name == state_wounded && given(r->further[4])) {
          chance = r->further[4];
          decided = true;
        }
      }
    }
  }
  if (!decided && r != nullptr) {
    if (given(r->counter_chance_1)) {
      chance = r->counter_chance_1;
    } else if (const standing_interface* s = owner != nullptr ? find_standing_interface(owner) : nullptr) {
      const bool bit3 = (s->flags & (1u << 3)) != 0, bit1 = (s->flags & (1u << 1)) != 0;
      const float v = bit3 ? r->further[3] : (bit1 ? r->further[1] : r->further[0]);
      if (given(v)) chance = v;
    }
  }
  if (use_scale) chance *= scale;
  return std::clamp(chance, 0.0f, 1.0f);
}

entity_base* damage_interface::get_last_attacker() const {
  return last_damage.attacker != 0 ? entity_base_from_handle(last_damage.attacker) : nullptr;
}
