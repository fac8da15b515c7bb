/*
 * Turns a jump's height and distance, blended by charge where the class supports it, into a launch
 * velocity, and finds the jump description for a given kind. Lookups build a temporary key and run
 * a binary search over the player interface's table, so the table must be sorted by kind. A kind
 * that is not in the table gets one shared default description instead of null.
 */
#include "hero/player_interface/player_jump_info.h"

#include <cmath>

#include "entity/model/entity_base.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

// Indexed directly by kind, so the order here must follow the kind numbers; a name out of place
// mislabels its kind without any error.
constexpr const char* kind_names[jump_kind_count] = {
    "IDLE",           "JOG",
    "RUN",            "CRAWL",
    "CRAWL_LATERAL",  "WALLSPRINT_BLEND",
    "WALLSPRINT_AWAY", "SWING_LAUNCH",
    "SWING",          "WALL",
    "ZIP",            "POLE_H",
    "POLE_V",         "DOUBLE",
    "YOYO",           "RUN_BOUNCE",
    "SPRINT_BOUNCE",  "WALL_BOUNCE",
    "WALL_BOUNCE_VERT", "GROUND_ZIP_UP",
    "GROUND_ZIP_MOVE", "AIR_ZIP_UP",
    "AIR_ZIP_MOVE",   "ADV_SWING_TRICK_H",
    "ADV_SWING_TRICK_V", "ADV_SWING_TRICK_ZIP",
    "SPLAT_SAVE",     "SWING_VERT",
    "SWING_TURNAROUND", "DASH",
    "CRAWL_ZIP_TO_WALL", "CORNER_VAULT",
    "RUN_GRIND_BACK", "RUN_GRIND",
    "IDLE_LEFT",      "IDLE_RIGHT",
    "IDLE_BACK",      "WALL_ZIP",
    "WALL_RELEASE_UP", "WALL_RELEASE_DOWN",
    "WALL_TO_SWING",  "NO_JUMP",
};

// Does not clamp t: from 2 to 6, t = 0.5 gives 4 but t = 1.5 gives 8.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

player_jump_info* const* table_of(const player_interface& pi) {
  // The table holds only jump descriptions: its load refuses any other class.
  return reinterpret_cast<player_jump_info* const*>(pi.jump_infos.data);
}

}  // namespace

const char* jump_kind_name(int32_t kind) {
  return kind >= 0 && kind < jump_kind_count ? kind_names[kind] : nullptr;
}

player_jump_info::player_jump_info() : kind(jump_kind_default), enabled(1), pad_049{} {
  for (value_set& v : values) v = value_set{0.0f, 0.0f, 0.0f, 1.0f, -1.0f};
}

vector3d* player_jump_info::get_launch_velocity(vector3d* out, entity_base* e, float charge,
                                                const vector3d& direction, const vector3d* gravity_direction,
                                                float extra_height, float extra_distance) const {
  vector3d d = direction;
  float len2 = vector3d_length_squared(d);
  // Compared with the squared length, so any direction shorter than 0.1 counts as none and the
  // entity's own matrix row 2 is used.
  if (len2 < 0.01f) {
    if (e != nullptr && e->world_po != nullptr) {
      const matrix4x4& m = *e->world_po;
      d = vector3d{m.m[2][0], m.m[2][1], m.m[2][2]};
    } else {
      d = vector3d{0.0f, 0.0f, 0.0f};
    }
    len2 = vector3d_length_squared(d);
    // Catches both an entity without a matrix and a row too short to normalize; the division below
    // needs a length well away from zero.
    if (len2 < 0.01f) {
      d = vector3d{0.0f, 0.0f, 1.0f};
      len2 = 1.0f;
    }
  }
  const float inv = static_cast<float>(1.0 / std::sqrt(static_cast<double>(len2)));
  d = vector3d{d.x * inv, d.y * inv, d.z * inv};
  float drag = 0.0f;
  float gravity = 1.0f;
  if (const physical_interface* phys = find_physical_interface(e)) {
    drag = phys->drag_coefficient;
    gravity = phys->get_gravity();
  }
  // The extras are added after the charge has been applied, so they are not scaled by it.
  const float distance = get_distance(charge, false) + extra_distance;
  const float height = get_height(charge, false) + extra_height;
  const vector3d down{0.0f, -1.0f, 0.0f};
  calc_jump_arc(*out, d, height, distance, gravity, gravity_direction != nullptr ? *gravity_direction : down, drag,
                0.0f);
  return out;
}

float player_charged_jump_info::get_height(float charge, bool second) const {
  return lerp(set(second).height, charged[second ? 1 : 0].height, charge);
}

float player_charged_jump_info::get_distance(float charge, bool second) const {
  return lerp(set(second).distance, charged[second ? 1 : 0].distance, charge);
}

// Maps hold time to a blend factor with a curve that rises fast at first: half the maximum time
// gives 0.5 to the power 0.625, about 0.65. Nothing caps it, so twice the maximum time gives 2 and
// the blends below overshoot the charged values.
float player_rorev_jump_info::charge_growth(float t) const {
  // A maximum of zero would divide by zero and a negative fraction has no
  // real power: full charge and no charge stand in for them.
  const float f = max_charge_time > 0.0f ? t / max_charge_time : 1.0f;
  // Written as a negation so that a NaN fraction also ends here as no charge.
  if (!(f > 0.0f)) return 0.0f;
  const float exponent = 0.5f + (0.75f - 0.5f) * f;
  return std::pow(f, exponent);
}

float player_rorev_jump_info::get_height_at(float t) const {
  return lerp(values[0].height, charged[0].height, charge_growth(t));
}

float player_rorev_jump_info::get_distance_at(float t) const {
  return lerp(values[0].distance, charged[0].distance, charge_growth(t));
}

// On a miss, index receives the place where the key would keep the order: for kinds 2, 5, 9 and
// key 6 it is 2. An empty table gives 0 and is never read.
bool jump_info_table_search(const player_jump_info& key, player_jump_info* const* table, uint32_t count,
                            uint32_t* index) {
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const int32_t k = table[mid]->kind;
    if (key.kind == k) {
      if (index != nullptr) *index = mid;
      return true;
    }
    if (key.kind > k)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (index != nullptr) *index = lo;
  return false;
}

// Callers share this one object and must not delete it; a change made through the pointer shows up
// for every missing kind.
player_jump_info* player_jump_info_default() {
  // Lives to the end of the program: every missing kind answers it.
  static player_jump_info* shared = new player_jump_info();
  return shared;
}

bool player_interface_has_jump_info(const player_interface& pi, uint32_t kind) {
  player_jump_info key;
  key.kind = static_cast<int32_t>(kind);
  return jump_info_table_search(key, table_of(pi), pi.jump_infos.count, nullptr);
}

// The result alone does not tell a table entry from the default; player_interface_has_jump_info
// does.
player_jump_info* player_interface_get_jump_info(const player_interface& pi, uint32_t kind) {
  player_jump_info key;
  key.kind = static_cast<int32_t>(kind);
  uint32_t index = 0;
  if (jump_info_table_search(key, table_of(pi), pi.jump_infos.count, &index)) return table_of(pi)[index];
  return player_jump_info_default();
}

void bind_player_jump_info_mash_classes() {
  mash_bind_class<player_jump_info>();
  mash_bind_class<player_charged_jump_info>();
  mash_bind_class<player_rorev_jump_info>();
}
