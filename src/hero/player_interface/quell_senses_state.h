#pragma once
// The hero's sense mode (and its hidden variant) and the hero's reflexes
// kept in the player interface: entering the sense mode starts the
// shockwave effect, tells the player interface, the HUD and the cameras;
// the reflexes meter takes additions subject to its floor and the range 0
// to 1.

#include <cstddef>
#include <cstdint>

#include "core/base/service_table.h"
#include "interfaces/player/player_interface.h"

class entity_base;

// What the sense mode asks of its owning player interface.
// TODO(hero): the player interface class answers it.
class player_interface_senses {
 public:
  virtual ~player_interface_senses() = default;
  // On: the sense-mode value from the current level; off: 0.
  virtual void notify_senses(bool on) = 0;
};

// What the sense mode reaches above the hero's controller.
struct hero_senses_services {
  // The game's hero entity (null without one).
  entity_base* (*hero)();
  // The HUD's presentation of the sense mode starts.
  void (*hud_senses_start)(bool with_shockwave);
};
extern service_table<hero_senses_services> hero_senses;

enum : int32_t {
  senses_lock_free = 0,
  senses_lock_on = 1,
  senses_lock_off = 2,
};

// TODO(hero): leaving the mode, the script locks and the per-frame step.
struct quell_senses_state {
  player_interface_senses* owner;
  float stored_value;
  float current_value;
  int32_t lock_state;
  uint8_t on;
  uint8_t hidden_on;
  float timer;

  void enter(bool with_shockwave);
  void enter_hidden();
};

// The hero's reflexes, the slowed-time mode: its tuning, the meter it
// drains while running and recharges after, and the script lock. It is the
// player interface's 40-byte reflexes block: the level scripts read and
// write by name is its meter. (That 0..1 meter is the block's own; the
// quell meter the suits' behaviours drain is a game_meter_base of type 0.)
// The red quell behaviour starts and ends it with quell_reflexes_begin and
// quell_reflexes_end, and keeps it at its own time scales through lock.
// TODO(hero): the frame step.
struct quell_reflexes {
  player_interface* owner;
  float world_time_dilation;    // the world's time scale while active
  float quellan_time_dilation;  // the hero's, relative to the real time
  float depletion_rate;         // per second while running
  float recharge_rate;          // per second while not
  float max_recharge_percent;   // recharges only below this
  float min_engage_percent;     // needed to start; the meter's floor
  float meter;                  // 0 to 1
  uint32_t lock;                // reflexes_lock_*
  uint8_t active;
  uint8_t ready;
  uint8_t reserved_26[2];

  // meter + amount (in double precision); when that falls below the floor
  // and the owner asks for one, the floor plus 0.0001; then clamped to
  // [0, 1].
  void add(float amount);
};
static_assert(sizeof(quell_reflexes) == sizeof(player_interface::reflexes));
static_assert(offsetof(quell_reflexes, owner) == 0);  // set_owner writes it
static_assert(offsetof(quell_reflexes, min_engage_percent) == 24);
static_assert(offsetof(quell_reflexes, meter) == 28);
static_assert(offsetof(quell_reflexes, lock) == 32);
static_assert(offsetof(quell_reflexes, active) == 36);
static_assert(offsetof(quell_reflexes, ready) == 37);
static_assert(offsetof(player_interface, reflexes) % alignof(quell_reflexes) == 0);

enum : uint32_t {
  reflexes_lock_free = 0,
  reflexes_lock_on = 1,   // ending needs force
  reflexes_lock_off = 2,  // starting does nothing
};

// What the reflexes reach above the hero.
struct hero_reflexes_services {
  // The game clock's time scale (1.0 normal time).
  void (*set_game_time_scale)(float scale);
};
extern service_table<hero_reflexes_services> hero_reflexes;

// Unless active or locked off: the game clock at the record's world scale,
// the hero's time interface at hero / world scale (at least 0.0001) in mode
// 2, "enter_reflexes" on the global sound object, REFLEXES_ENTERED on the
// hero; the record active.
void quell_reflexes_begin(quell_reflexes& record);
// Only when active and, unless forced, not locked on: inactive, the game
// clock and the hero's time interface back at 1.0 (the interface in mode
// 2), "exit_reflexes" on the global sound object, REFLEXES_EXITED on the
// hero.
void quell_reflexes_end(quell_reflexes& record, bool force);

// The reflexes the player interface keeps in its block.
inline quell_reflexes& player_reflexes(player_interface& pi) {
  return *reinterpret_cast<quell_reflexes*>(pi.reflexes);
}
inline const quell_reflexes& player_reflexes(const player_interface& pi) {
  return *reinterpret_cast<const quell_reflexes*>(pi.reflexes);
}

// A challenge keeps the quell sense off while it runs: its display ends when
// it shows and its lock is not on, then its lock is held off (hold_off) or
// freed (release). TODO(hero): the sense's state on the interface; until it
// has one the two only record their calls.
void quellsense_hold_off(player_interface& pi);
void quellsense_release(player_interface& pi);
