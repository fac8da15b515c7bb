#pragma once
// The optional records a damage interface carries, each packed with the
// interface behind its own presence byte (or made at run time where said).

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "resources/resource_key.h"

struct mash_info;

// Three words, current first; every write keeps minimum <= current <= maximum.
struct damage_ranged_int {
  int32_t current;
  int32_t minimum;
  int32_t maximum;

  void set(int32_t value) { current = value < minimum ? minimum : (value > maximum ? maximum : value); }
  void set_minimum(int32_t value);
  // A maximum below the minimum swaps the two; current is clamped.
  void set_maximum(int32_t value);
  // Minimum, then maximum, then current, each clamped.
  void reset(int32_t value, int32_t low, int32_t high) {
    set_minimum(low);
    set_maximum(high);
    set(value);
  }
  // (current - minimum) / (maximum - minimum), 0 for an empty range.
  float fraction() const;
};
static_assert(sizeof(damage_ranged_int) == 12);

// A shared resource the record names, and the entity it spawned. Only
// packed.
struct alignas(8) damage_asset_info {
  // One packed sub-object of the record: a name and a word.
  struct part {
    uint32_t name;
    uint32_t word;
  };

  resource_key first_key;
  resource_key second_key;
  part parts[3];
  mString name;
  // Run time.
  void* resource;     // the shared entry found by the second key
  uint32_t spawned;   // handle of the entity it spawned
  uint32_t words[2];

  void unmash(mash_info& info, void* owner, uint32_t section);
  // The run-time part back to nothing.
  void reset_run_time();
  // Drops the resource reference and destroys the spawned entity when its
  // handle still resolves (the handle cleared), then frees the name.
  void release();
};
static_assert(sizeof(damage_asset_info) == 72);
static_assert(alignof(damage_asset_info) == 8);
static_assert(offsetof(damage_asset_info, name) == 40);
static_assert(offsetof(damage_asset_info, resource) == 52);

struct stun_info {
  int32_t stun_hit_points;     // at or below this the actor is stunned
  int32_t restore_hit_points;  // given back when the stun ends
  float stun_time;             // seconds
  float stun_timer;            // seconds left
};
static_assert(sizeof(stun_info) == 16);

struct web_subdue_info {
  uint32_t reserved;
  float web_maximum;
  float web_points;     // reduced by web damage, regrowing; subdued at <= 0
  float regrowth;       // percent of the maximum per second
  float subdue_decay;   // seconds off the subdue timer per point of raw damage
  float subdue_time;    // seconds
  float subdue_timer;
  uint32_t effects[4];  // "light_webbed", "medium_webbed", "heavy_webbed", "fully_webbed"
};
static_assert(sizeof(web_subdue_info) == 44);

// What dies into what. Only packed.
struct destroy_info {
  // The replacement: its name, a flag byte and the launch settings the
  // debris item copies.
  struct replacement_record {
    uint32_t name;
    uint8_t flag;
    uint8_t pad_[3];
    float launch[9];
  };
  // The second name: non-empty queues the interface in the destroy list.
  struct second_record {
    uint32_t name;
    uint32_t words[3];
  };

  vector3d direction;  // set at death
  vector3d impulse;
  replacement_record replacement;
  float threshold;     // vehicles compare their own damage value with it
  second_record second;
  uint32_t spawned;    // handle of the spawned entity
  uint32_t attacker;   // handle, set at death
};
static_assert(sizeof(destroy_info) == 96);
static_assert(offsetof(destroy_info, replacement) == 24);
static_assert(offsetof(destroy_info, threshold) == 68);
static_assert(offsetof(destroy_info, second) == 72);
static_assert(offsetof(destroy_info, spawned) == 88);

struct damage_zone {
  uint16_t member_a;
  uint16_t member_b;
  float size;
  float multiplier;
};
static_assert(sizeof(damage_zone) == 12);

inline constexpr uint32_t damage_zone_count = 10;

// Per-actor settings of the hero's web casts at this actor; made on the first
// write (then owned by the interface) or packed with it. From the counter
// scale on, the record is the actor's counter chances
// (damage_interface::get_webcast_counter_chance): a negative value is one
// not given.
struct webcast_settings {
  uint32_t name;
  float default_level;
  float level;           // -1: unset
  uint8_t sync_enabled;
  uint8_t pad_[3];
  uint32_t default_style;
  int32_t style;         // -1: unset
  float counter_scale;
  float counter_chance_1;  // the default chance
  float counter_chance_2;  // the override chance
  float counter_base_chance;  // 0 by default (a word of 0 in stored data)
  // The chances when airborne (neither standing flag), standing flag bit 1,
  // stunned, standing flag bit 3, in the state "Wounded" and in "Combat".
  float further[6];

  void set_defaults();
};
static_assert(sizeof(webcast_settings) == 64);
static_assert(offsetof(webcast_settings, sync_enabled) == 12);
static_assert(offsetof(webcast_settings, default_style) == 16);
static_assert(offsetof(webcast_settings, counter_base_chance) == 36);
static_assert(offsetof(webcast_settings, further) == 40);
