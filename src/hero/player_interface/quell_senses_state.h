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

enum : uint32_t {
  senses_lock_free = 0,
  senses_lock_on = 1,   // the script keeps it running
  senses_lock_off = 2,  // starting does nothing
};

// The quell sense, the highlight mode kept in the player interface's senses
// block: a held button starts it after 0.3 s and its hidden stage after
// 1.0 s; it ends by itself after a minute, when locked off, or when its step
// is blocked. Letting go of the button does not end it.
struct quell_senses_state {
  player_interface* owner;
  float time_left;    // duration at the start; nothing else reads it here
  float duration;
  float hold_time;    // how long the sense button has been held
  uint32_t lock;      // senses_lock_*
  uint8_t active;
  uint8_t hidden_active;
  uint8_t reserved_16[2];
  float strength;     // the display's: 0 to 200 over the first 2 s
  float active_time;  // seconds since the start

  void start(bool with_sound);
  void start_hidden();
  void end(bool with_sound);
  // The per-frame step with the game clock's frame time.
  void update(float dt);
  // The stop cut scenes and missions use: an active sense ends (with its
  // sound) unless it is locked on and force is false.
  void stop(bool force);
  // The release of the player interface: an active sense ends without sound
  // and whatever the lock.
  void stop_for_release();
};
static_assert(sizeof(quell_senses_state) <= sizeof(player_interface::senses));
static_assert(offsetof(quell_senses_state, lock) == 16);
static_assert(offsetof(quell_senses_state, active) == 20);
static_assert(offsetof(quell_senses_state, strength) == 24);
static_assert(offsetof(quell_senses_state, active_time) == 28);
static_assert(offsetof(player_interface, senses) % alignof(quell_senses_state) == 0);

// True when a script holds the sense on or off.
bool quell_sense_is_locked(const quell_senses_state& sense);

// The hero's reflexes, the slowed-time mode: its tuning, the meter it
// drains while running and recharges after, and the script lock. It is the
// player interface's 40-byte reflexes block: the level scripts read and
// write by name is its meter. (That 0..1 meter is the block's own; the
// quell meter the suits' behaviours drain is a game_meter_base of type 0.)
// The red quell behaviour starts and ends it with quell_reflexes_begin and
// quell_reflexes_end, and keeps it at its own time scales through lock.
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
  // The per-frame step with the game clock's frame time: the button, the
  // locks, the meter's drain and recharge and the time statistic.
  void update(float dt);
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

// What the reflexes reach above the hero (the game clock's time scale) is
// hero_world (hero/interface/hero_world.h).

// Unless active or locked off: the game clock at the record's world scale
// (a scale that is not above 0 is taken as 0.01: 0 would pause the game),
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

// The sense the player interface keeps in its block.
inline quell_senses_state& player_senses(player_interface& pi) {
  return *reinterpret_cast<quell_senses_state*>(pi.senses);
}
inline const quell_senses_state& player_senses(const player_interface& pi) {
  return *reinterpret_cast<const quell_senses_state*>(pi.senses);
}

// The player interface's release: an active sense ends without sound, the
// reflexes end forced. (Its construction zeroes both blocks, so the modes
// start inactive and every reflexes parameter and the meter at 0 until the
// scripts and the tunable set them.)
void quell_abilities_release(player_interface& pi);

// The player interface's reset after loading: an image's running modes
// are another run's, so the reflexes are neither active nor ready and the
// sense and its hidden stage are off. Tuning, meter and locks stay.
void quell_abilities_reset(player_interface& pi);

// A challenge keeps the quell sense off while it runs: an active sense
// ends with sound unless locked on, then its lock is held off (hold_off) or
// freed (release).
void quellsense_hold_off(player_interface& pi);
void quellsense_release(player_interface& pi);

// The total time spent in reflexes, "gv_total_time_spent_in_quell_reflexes":
// kept as the variable's file and offset once found, so the lookup by name
// runs only until the variable exists. The session's end forgets it: the
// next session's variable files may place it elsewhere.
void quell_reflexes_statistic_end();
