/*
 * Each form pops its arguments as one block, reads the sphere from the front of it and hands
 * everything to world_radius_damage in one call. The forms differ only in the two hero filters and
 * the team they pass. No state is kept between calls.
 */
#include "natives/city/combat/radius_damage_natives.h"

#include "ai/names/ai_team_names.h"
#include "core/strings/string_hash.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"
#include "world/objects/radius_damage.h"

namespace {

// All offsets below are built from these two sizes: the centre lies at 0, the radius at v, the
// damage at v + n, and what follows starts at v + 2 * n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

// The arguments every form begins with: the centre, the radius, the damage.
struct sphere_arguments {
  vector3d centre;
  float radius;
  float damage;
};
sphere_arguments read_sphere(const uint8_t* at) {
  return {script_native_vector(at, 0), script_native_num(at, v), script_native_num(at, v + n)};
}

// Not 0 (a NaN counts as not 0) asks for the hero alone.
bool hero_only(const uint8_t* at) { return script_native_num(at, v + 2 * n) != 0.0f; }

// The team to spare, as a hash of the name looked up among the AI teams. A name that is no team
// spares nobody.
uint32_t team_of(const char* name) { return ai_team_from_name(string_hash(name)); }

class slf__apply_radius_damage__vector3d__num__num__num__t final : public script_library_function {
 public:
  explicit slf__apply_radius_damage__vector3d__num__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // The size must match the arguments in the native's name: the centre plus radius, damage and
    // hero switch. Without a block the call ends quietly and hurts nothing.
    const uint8_t* at = script_native_pop_arguments(stack, v + 3 * n);
    if (at == nullptr) return true;
    const sphere_arguments s = read_sphere(at);
    // The two booleans stand side by side, first "the hero alone", then "not the hero"; swapping
    // them would still compile and reverse the filter.
    world_radius_damage(s.centre, s.radius, s.damage, hero_only(at), false, ai_team_none);
    return true;
  }
};

class slf__apply_radius_damage_ignore_hero__vector3d__num__num__t final : public script_library_function {
 public:
  explicit slf__apply_radius_damage_ignore_hero__vector3d__num__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, v + 2 * n);
    if (at == nullptr) return true;
    // There is no hero switch in this form, so hero_only must not be used: v + 2 * n lies past the
    // popped block.
    const sphere_arguments s = read_sphere(at);
    world_radius_damage(s.centre, s.radius, s.damage, false, true, ai_team_none);
    return true;
  }
};

class slf__apply_radius_damage__vector3d__num__num__num__str__t final : public script_library_function {
 public:
  explicit slf__apply_radius_damage__vector3d__num__num__num__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, v + 4 * n);
    if (at == nullptr) return true;
    const sphere_arguments s = read_sphere(at);
    // Both filters apply together: with the switch at 1 and a team named, only the hero is hurt.
    world_radius_damage(s.centre, s.radius, s.damage, hero_only(at), false,
                        team_of(script_native_str(stack, at, v + 3 * n)));
    return true;
  }
};

class slf__apply_radius_damage_ignore_hero__vector3d__num__num__str__t final : public script_library_function {
 public:
  explicit slf__apply_radius_damage_ignore_hero__vector3d__num__num__str__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, v + 3 * n);
    if (at == nullptr) return true;
    const sphere_arguments s = read_sphere(at);
    // The string takes the slot that holds the hero switch in the other forms, so it is read at v
    // + 2 * n and not at v + 3 * n.
    world_radius_damage(s.centre, s.radius, s.damage, false, true, team_of(script_native_str(stack, at, v + 2 * n)));
    return true;
  }
};

// Natives are told apart by the full name, argument types included, since two pairs of them differ
// only in the trailing string.
const script_core_native all[] = {
    script_native_entry<slf__apply_radius_damage__vector3d__num__num__num__t>(
        {0, 664, "slf__apply_radius_damage__vector3d__num__num__num__t"}),
    script_native_entry<slf__apply_radius_damage_ignore_hero__vector3d__num__num__t>(
        {0, 884, "slf__apply_radius_damage_ignore_hero__vector3d__num__num__t"}),
    script_native_entry<slf__apply_radius_damage__vector3d__num__num__num__str__t>(
        {0, 204, "slf__apply_radius_damage__vector3d__num__num__num__str__t"}),
    script_native_entry<slf__apply_radius_damage_ignore_hero__vector3d__num__num__str__t>(
        {0, 439, "slf__apply_radius_damage_ignore_hero__vector3d__num__num__str__t"}),
};

}  // namespace

std::span<const script_core_native> radius_damage_natives() { return all; }
