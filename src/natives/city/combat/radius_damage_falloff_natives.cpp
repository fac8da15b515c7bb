#include "natives/city/combat/radius_damage_falloff_natives.h"

#include <array>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_interface_calls.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The victims the advanced form looks for: alive, shown, still a target,
// with the visual centre tested, and the 0x80 test of the query.
constexpr uint32_t advanced_query = 211;
constexpr int32_t script_hit_kind = 8;
constexpr int32_t mode_reacting = 3;
constexpr int32_t script_hit_category = 10;
constexpr float direction_floor = 0.0001f;

// (centre, radius, damage, then up to twelve optional numbers; the count
// slot on top counts the centre as one): the three fixed arguments and the
// twelve that may follow.
constexpr std::array<uint8_t, 15> advanced_slots = {3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

struct advanced_arguments {
  vector3d centre{0, 0, 0};
  float radius = 0.0f, damage = 0.0f;
  bool include_hero = true;
  quat3_record primary, secondary;
  float minimum = 1.0f;
};

// The optional numbers after the three fixed ones, each with its default
// when the count does not reach it; the secondary record's defaults are the
// primary's id and scales.
advanced_arguments read_advanced(const uint8_t* at, int32_t count) {
  advanced_arguments a;
  auto num = [&](int32_t k, float otherwise) {  // k: 1-based position among all arguments
    return count >= k ? script_native_num(at, v + static_cast<uint32_t>(k - 2) * n) : otherwise;
  };
  if (count >= 1) a.centre = script_native_vector(at, 0);
  a.radius = num(2, 0.0f);
  a.damage = num(3, 0.0f);
  a.include_hero = script_native_above(num(4, 1.0f), 0.0001f);
  const int32_t primary_id = script_number_to_int(num(5, 0.0f));
  a.primary = quat3_record(static_cast<uint32_t>(primary_id), num(9, 0.0f));
  for (int32_t i = 0; i < 3; ++i) a.primary.entries[i][0] = num(6 + i, 1.0f);
  a.secondary = quat3_record(static_cast<uint32_t>(count >= 10 ? script_number_to_int(num(10, 0.0f)) : primary_id),
                             num(14, 0.0f));
  for (int32_t i = 0; i < 3; ++i) a.secondary.entries[i][0] = num(11 + i, a.primary.entries[i][0]);
  a.minimum = num(15, 1.0f);
  return a;
}

// The damage at the gap d (0 <= d < R) between the sphere's edge and the
// centre: from the full damage at the centre down to the minimum at the
// radius, rounded half up; 0 when it is not above 0. A whole part beyond
// the 32-bit range is held to it.
int32_t fall_off_damage(float gap, float radius, float damage, float minimum) {
  const float amount = (1.0f - gap / radius) * (damage - minimum) + minimum + 0.5f;
  if (!(amount >= 1.0f)) return 0;
  if (amount >= 2147483647.0f) return 2147483647;
  return static_cast<int32_t>(amount);
}

void hurt_victim(damage_interface& d, const advanced_arguments& a) {
  entity_base* owner = d.get_owner();
  if (owner == nullptr || !owner->is_entity()) return;
  if (!a.include_hero && owner->is_hero()) return;
  auto* e = static_cast<entity*>(owner);
  vector3d centre;
  e->get_visual_centre(centre);
  const vector3d u = vector3d_sub(centre, a.centre);
  float gap = u.length() - e->get_visual_radius();
  if (!(a.radius > gap)) return;
  if (gap < 0.0f) gap = 0.0f;
  const vector3d direction = gap > direction_floor ? vector3d_scale(u, 1.0f / gap) : vector3d{0.0f, 0.0f, 1.0f};
  const int32_t amount = fall_off_damage(gap, a.radius, a.damage, a.minimum);
  if (amount <= 0) return;
  const string_hash no_name;
  d.apply_damage(nullptr, nullptr, amount, script_hit_kind, mode_reacting, &a.primary, &a.secondary, a.centre,
                 direction, 0, no_name, vector3d{0.0f, 0.0f, 0.0f}, script_hit_category, 0, nullptr, 0);
}

class slf__apply_radius_damage_adv__vector3d__num__num__t final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  bool body(script_stack* stack) override {
    int32_t count = 0;
    const uint8_t* at = script_native_pop_optional(stack, 0, advanced_slots, &count);
    if (at == nullptr) return true;
    const advanced_arguments a = read_advanced(at, count);
    // A sphere without room hurts nothing (and the fall-off would divide by
    // its radius).
    if (!(a.radius > 0.0f)) return true;
    damage_lock_scope lock;
    if (damage_radius_query(a.centre, a.radius, advanced_query) == 0) return true;
    // The list is copied: a victim's callbacks may run further queries.
    const std::vector<damage_interface*> victims = damage_victim_list();
    for (damage_interface* d : victims) hurt_victim(*d, a);
    return true;
  }
};

// ---- the limits ----

damage_interface* damage_of(const uint8_t* at) {
  entity_base* e = entity_base_from_handle(script_native_word(at, 0));
  if (e == nullptr || !e->is_entity() || !interface_table_has_damage(e)) return nullptr;
  return static_cast<damage_interface*>(entity_get_interface(e, interface_type_damage));
}

// A maximum below the minimum swaps the two; the current value is clamped.
template <damage_ranged_int damage_interface::*points>
void set_max_points(script_stack*, const uint8_t* at) {
  if (damage_interface* d = damage_of(at)) (d->*points).set_maximum(script_number_to_int(script_native_num(at, n)));
}

const script_core_native all[] = {
    script_native_entry<slf__apply_radius_damage_adv__vector3d__num__num__t>(
        {0, 455, "slf__apply_radius_damage_adv__vector3d__num__num__t"}),
    script_argument_entry<2 * n, set_max_points<&damage_interface::hit_points>>(
        {6, 109, "slf__entity__set_max_hit_points__num__t"}),
    script_argument_entry<2 * n, set_max_points<&damage_interface::armour>>(
        {6, 256, "slf__entity__set_max_armor_points__num__t"}),
};

}  // namespace

std::span<const script_core_native> radius_damage_falloff_natives() { return all; }
