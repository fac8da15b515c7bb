// The hero's jump descriptions: how high and how far the hero jumps in one
// situation (its jump kind), loaded in place with the player interface's
// data. Each description carries two value sets; every getter takes a flag
// that selects the second. The charged description grows its height and
// distance linearly with the charge fraction the caller passes; the rorev
// description grows them along a power curve of the hold time over its own
// maximum charge time.
//
// The player interface holds the descriptions in a table sorted by strictly
// ascending kind; a kind without a description answers one shared default
// description (kind 42), so a write to a missing kind changes what every
// missing kind reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "resources/classes/mash_class_glue.h"

class entity_base;
class player_interface;

// Jump kinds 0 to 41; the kind of the shared default description.
inline constexpr int32_t jump_kind_count = 42;
inline constexpr int32_t jump_kind_default = 42;

// The jump kinds by name (jump_kind_name gives their words); 42 in a jump
// request means none.
enum jump_kind : int32_t {
  jump_kind_idle = 0,
  jump_kind_jog = 1,
  jump_kind_run = 2,
  jump_kind_crawl = 3,
  jump_kind_crawl_lateral = 4,
  jump_kind_wallsprint_blend = 5,
  jump_kind_wallsprint_away = 6,
  jump_kind_swing_launch = 7,
  jump_kind_swing = 8,
  jump_kind_wall = 9,
  jump_kind_zip = 10,
  jump_kind_pole_h = 11,
  jump_kind_pole_v = 12,
  jump_kind_double = 13,
  jump_kind_yoyo = 14,
  jump_kind_run_bounce = 15,
  jump_kind_sprint_bounce = 16,
  jump_kind_wall_bounce = 17,
  jump_kind_wall_bounce_vert = 18,
  jump_kind_ground_zip_up = 19,
  jump_kind_ground_zip_move = 20,
  jump_kind_air_zip_up = 21,
  jump_kind_air_zip_move = 22,
  jump_kind_adv_swing_trick_h = 23,
  jump_kind_adv_swing_trick_v = 24,
  jump_kind_adv_swing_trick_zip = 25,
  jump_kind_splat_save = 26,
  jump_kind_swing_vert = 27,
  jump_kind_swing_turnaround = 28,
  jump_kind_dash = 29,
  jump_kind_crawl_zip_to_wall = 30,
  jump_kind_corner_vault = 31,
  jump_kind_run_grind_back = 32,
  jump_kind_run_grind = 33,
  jump_kind_idle_left = 34,
  jump_kind_idle_right = 35,
  jump_kind_idle_back = 36,
  jump_kind_wall_zip = 37,
  jump_kind_wall_release_up = 38,
  jump_kind_wall_release_down = 39,
  jump_kind_wall_to_swing = 40,
  jump_kind_no_jump = 41,
  jump_kind_none = 42,
};
static_assert(jump_kind_no_jump + 1 == jump_kind_count);
// The word of a kind that tunable names use ("IDLE" .. "NO_JUMP"); null for
// a number outside 0 to 41.
const char* jump_kind_name(int32_t kind);

class player_jump_info : public mash_virtual_base {
  MASH_CLASS(player_jump_info, "player_jump_info", mash_virtual_base)

 public:
  struct value_set {
    float height;
    float distance;
    float value_c;
    float value_d;
    float value_e;
  };

  // The default record: kind 42, heights and distances 0, values c/d/e
  // 0, 1, -1 in both sets, enabled.
  player_jump_info();

  virtual bool is_enabled() const { return enabled != 0; }
  virtual bool set_enabled(bool on) {
    enabled = on ? 1 : 0;
    return on;
  }
  virtual float get_height(float charge, bool second) const { return set(second).height; }
  virtual float get_distance(float charge, bool second) const { return set(second).distance; }
  virtual float get_base_height(bool second) const { return set(second).height; }
  virtual float get_charged_height(bool second) const { return set(second).height; }
  virtual float get_base_distance(bool second) const { return set(second).distance; }
  virtual float get_charged_distance(bool second) const { return set(second).distance; }
  // First set only; the charged value is the subclasses'.
  virtual void set_height(float height, float charged_height) { values[0].height = height; }
  virtual void set_distance(float distance, float charged_distance) { values[0].distance = distance; }
  virtual float get_max_charge_time() const { return 0.0f; }
  virtual float get_value_c(bool second) const { return set(second).value_c; }
  virtual float get_value_d(bool second) const { return set(second).value_d; }
  virtual float get_value_e(bool second) const { return set(second).value_e; }
  virtual bool is_charged() const { return false; }
  virtual bool is_rorev() const { return false; }
  // The launch velocity of this jump from the entity along direction (its
  // facing when direction is about zero, (0, 0, 1) when that is too), the
  // first set's height and distance at the charge plus the extras, under the
  // entity's gravity multiplier and drag (1 and 0 without a physical
  // interface). Writes out and returns it.
  virtual vector3d* get_launch_velocity(vector3d* out, entity_base* e, float charge, const vector3d& direction,
                                        const vector3d* gravity_direction, float extra_height,
                                        float extra_distance) const;

  const value_set& set(bool second) const { return values[second ? 1 : 0]; }

  int32_t kind;          // 4: the table's sort key
  value_set values[2];   // 8, 28
  uint8_t enabled;       // 48
  uint8_t pad_049[3];
};

class player_charged_jump_info : public player_jump_info {
  MASH_CLASS(player_charged_jump_info, "player_charged_jump_info", player_jump_info)

 public:
  struct charged_set {
    float height;
    float distance;
  };

  player_charged_jump_info() : charged{} {}

  // Linear in the charge, which is not clamped: above 1 it extrapolates.
  float get_height(float charge, bool second) const override;
  float get_distance(float charge, bool second) const override;
  float get_charged_height(bool second) const override { return charged[second ? 1 : 0].height; }
  float get_charged_distance(bool second) const override { return charged[second ? 1 : 0].distance; }
  void set_height(float height, float charged_height) override {
    values[0].height = height;
    charged[0].height = charged_height;
  }
  void set_distance(float distance, float charged_distance) override {
    values[0].distance = distance;
    charged[0].distance = charged_distance;
  }
  bool is_charged() const override { return true; }

  charged_set charged[2];  // 52, 60
};

class player_rorev_jump_info : public player_jump_info {
  MASH_CLASS(player_rorev_jump_info, "player_rorev_jump_info", player_jump_info)

 public:
  player_rorev_jump_info() : charged{}, max_charge_time(0.0f) {}

  // get_height and get_distance stay the plain description's.
  float get_charged_height(bool second) const override { return charged[second ? 1 : 0].height; }
  float get_charged_distance(bool second) const override { return charged[second ? 1 : 0].distance; }
  void set_height(float height, float charged_height) override {
    values[0].height = height;
    charged[0].height = charged_height;
  }
  void set_distance(float distance, float charged_distance) override {
    values[0].distance = distance;
    charged[0].distance = charged_distance;
  }
  float get_max_charge_time() const override { return max_charge_time; }
  bool is_rorev() const override { return true; }

  // The first set's height and distance after a hold of t seconds: the
  // growth is f^(0.5 + 0.25 f) with f = t / max charge time. A maximum of
  // 0 or less counts as full charge (f = 1); a negative hold as none.
  float get_height_at(float t) const;
  float get_distance_at(float t) const;
  float charge_growth(float t) const;

  player_charged_jump_info::charged_set charged[2];  // 52, 60
  float max_charge_time;                             // 68
};

static_assert(sizeof(player_jump_info) == 52);
static_assert(sizeof(player_charged_jump_info) == 68);
static_assert(sizeof(player_rorev_jump_info) == 72);
static_assert(offsetof(player_jump_info, kind) == 4);
static_assert(offsetof(player_jump_info, values) == 8);
static_assert(offsetof(player_jump_info, values) + sizeof(player_jump_info::value_set) == 28);
static_assert(offsetof(player_jump_info, enabled) == 48);
static_assert(offsetof(player_charged_jump_info, charged) == 52);
static_assert(offsetof(player_rorev_jump_info, charged) == 52);
static_assert(offsetof(player_rorev_jump_info, max_charge_time) == 68);

// Bisection over a table sorted by ascending kind (compared as signed
// numbers): true with *index at the key's entry, else false with *index (when
// given) at the insertion position.
bool jump_info_table_search(const player_jump_info& key, player_jump_info* const* table, uint32_t count,
                            uint32_t* index);

// The player interface's table lookups: whether the table holds the kind,
// and its description or the shared default one (never null).
bool player_interface_has_jump_info(const player_interface& pi, uint32_t kind);
player_jump_info* player_interface_get_jump_info(const player_interface& pi, uint32_t kind);
// The shared default description, made on first need, kept to the end.
player_jump_info* player_jump_info_default();

void bind_player_jump_info_mash_classes();
