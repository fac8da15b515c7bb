#pragma once
// What the AI's weapon module and firing code ask of a weapon entity's
// interfaces (the weapon 6, thrown weapon 7 and gun 8 interfaces of the
// world's weapons), through the members of the world's table the app
// installs over them. Without them no entity has a weapon interface.

#include <cstdint>

#include "ai/framework/ai_world_services.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;

// Bits of the weapon interface's flag word.
namespace weapon_flag {
inline constexpr uint32_t in_hand = 1u << 0;
inline constexpr uint32_t has_aim_beam = 1u << 4;
inline constexpr uint32_t aim_beam_on = 1u << 6;
}  // namespace weapon_flag

// Bits of its weapon flags word.
namespace weapon_kind_flag {
inline constexpr uint32_t one_handed = 1u << 9;
inline constexpr uint32_t aims_once_drawn = 1u << 11;
inline constexpr uint32_t never_aims = 1u << 12;
inline constexpr uint32_t no_aim_anim = 1u << 14;
inline constexpr uint32_t rocket_aims = 1u << 15;
}  // namespace weapon_kind_flag

// Bits of its second flag word.
namespace weapon_flag2 {
inline constexpr uint32_t gun_no_aim_point = 1u << 10;
inline constexpr uint32_t rocket_keeps_direction_a = 1u << 17;
inline constexpr uint32_t thrown_world_direction = 1u << 23;
inline constexpr uint32_t rocket_keeps_direction_b = 1u << 31;
}  // namespace weapon_flag2

// A weapon's set-up description: 25 words; first the entity template name,
// third the weapon's name, sixth the AI entry flags.
inline constexpr uint32_t weapon_description_words = 25;

// Which flag word weapon_flags answers.
enum class weapon_word : uint32_t { flags = 0, weapon_flags = 1, flags2 = 2 };


// Shorthands over the hooks (null entity: no interface).
inline const ai_world_services& weapons_hooks() { return ai_world(); }
bool weapon_has_interface(entity_base* w);
entity_base* weapon_holder(entity_base* w);
uint32_t weapon_word_of(entity_base* w, weapon_word word);
bool weapon_in_hand(entity_base* w);
bool weapon_aim_beam_on(entity_base* w);
bool weapon_has_gun(entity_base* w);
// 0 without a gun.
float weapon_gun_cool_down(entity_base* w);
bool weapon_has_thrown(entity_base* w);

// A direction in the holder's frame turned into the world by the rotation
// of the holder's world transform (the fallback's when the holder is gone),
// and back. The weapon's own set-up frame is the holder's.
void weapon_world_fire_direction(entity_base* w, const vector3d& local, vector3d* out, const entity_base* fallback);
void weapon_world_to_local_direction(entity_base* w, const vector3d& world, vector3d* out,
                                     const entity_base* fallback);

// A weapon entity seen through its weapon interface; empty when the entity
// is null or has none.
struct weapon_ref {
  entity_base* e = nullptr;

  static weapon_ref of(entity_base* w) { return weapon_ref{weapon_has_interface(w) ? w : nullptr}; }
  explicit operator bool() const { return e != nullptr; }
  entity_base* get_holder() const { return weapon_holder(e); }
  uint32_t weapon_flags() const { return weapon_word_of(e, weapon_word::weapon_flags); }
  uint32_t flags2() const { return weapon_word_of(e, weapon_word::flags2); }
  bool is_in_hand() const { return weapon_in_hand(e); }
  void set_holder(uint32_t handle) const { weapons_hooks().set_holder(e, handle); }
  void copy_description(const uint32_t* words) const { weapons_hooks().copy_description(e, words); }
  void set_holstered(bool visible) const { weapons_hooks().set_holstered(e, visible); }
  void set_in_hand(bool visible) const { weapons_hooks().set_in_hand(e, visible); }
  void detach() const { weapons_hooks().detach(e); }
};

// The gun of a weapon entity; empty without one.
struct gun_ref {
  entity_base* e = nullptr;

  static gun_ref of(entity_base* w) { return gun_ref{weapon_has_gun(w) ? w : nullptr}; }
  explicit operator bool() const { return e != nullptr; }
  bool is_aim_beam_on() const { return weapon_aim_beam_on(e); }
  void start_aim_beam() const { weapons_hooks().start_aim_beam(e); }
  void stop_aim_beam() const { weapons_hooks().stop_aim_beam(e); }
};
