#pragma once
// What the AI's weapon module and firing code ask of a weapon entity's
// interfaces (the weapon 6, thrown weapon 7 and gun 8 interfaces of the
// world's weapons), through hooks the app installs over them. Without them
// no entity has a weapon interface.

#include <cstdint>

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

struct ai_weapon_interface_services {
  // ---- the weapon interface (type 6)
  bool (*has_weapon)(entity_base* w);
  uint32_t (*holder)(entity_base* w);  // entity handle, 0 for none
  void (*set_holder)(entity_base* w, uint32_t handle);
  uint32_t (*flags)(entity_base* w, weapon_word word);
  void (*copy_description)(entity_base* w, const uint32_t* words);
  // At the holder's holster point / in its hand, shown when visible; or
  // released from the holder.
  void (*set_holstered)(entity_base* w, bool visible);
  void (*set_in_hand)(entity_base* w, bool visible);
  void (*detach)(entity_base* w);
  // ---- the gun (type 8)
  bool (*has_gun)(entity_base* w);
  // The gun's time until its next shot (ready at 0 or below).
  float (*gun_cool_down)(entity_base* w);
  void (*muzzle_point)(entity_base* w, vector3d* out);
  void (*set_aim)(entity_base* w, uint32_t target, const vector3d& point);
  // Rounds and clip size.
  int32_t (*rounds)(entity_base* w);
  int32_t (*clip_size)(entity_base* w);
  void (*set_rounds)(entity_base* w, int32_t rounds);
  void (*fire)(entity_base* w);
  void (*start_aim_beam)(entity_base* w);
  void (*stop_aim_beam)(entity_base* w);
  // ---- the thrown weapon (type 7)
  bool (*has_thrown)(entity_base* w);
  // The local fire direction (in the holder's frame) and launch speed.
  void (*fire_direction)(entity_base* w, vector3d* out);
  // normalise: stored normalised (set_local_fire_direction), else as given.
  void (*set_fire_direction)(entity_base* w, const vector3d& d, bool normalise);
  float (*launch_speed)(entity_base* w);
  void (*set_launch_speed)(entity_base* w, float speed);
  void (*launch)(entity_base* w, uint32_t target, const vector3d& target_position);
  // ---- the world's weapon entities: one made from its template (with an
  // id and creation flags; null when it cannot) and one destroyed, over the
  // game world's entity list.
  entity_base* (*create_weapon)(uint32_t template_hash, const uint32_t* id, uint32_t creation_flags);
  void (*destroy_weapon)(entity_base* weapon);
};
extern service_table<ai_weapon_interface_services> ai_weapon_interfaces;

// Shorthands over the hooks (null entity: no interface).
inline const ai_weapon_interface_services& weapons_hooks() { return ai_weapon_interfaces(); }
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
