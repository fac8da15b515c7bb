/*
 * Keeps the swing record's defaults and translates between the units its tunables are named in and
 * the form the fields are stored in. A by-name call hashes into a static table, gets back a row,
 * and goes on by that row's position to the same code a position call uses. The row gives a byte
 * offset and a unit, and those two decide how the field is read or written. Apart from that, the
 * per-frame sampling copies angles and speed from the player interface into the same record.
 */
#include "hero/player/swing_param_block.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar/angles.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/name_hash_index.h"
#include "interfaces/player/player_interface.h"

namespace {

// A written switch counts as on above this.
constexpr float switch_threshold = 0.0001f;

// Not swinging: the pose the animation expects of a hero hanging straight
// under no web.
constexpr float idle_swing_angle = 270.0f;

float to_degrees(float radians) { return static_cast<float>(radians * degrees_per_float_pi_radian_double); }
float cos_of_degrees(float degrees) { return fast_cos(degrees * radians_per_degree); }
// A cosine does not carry the sign of its angle, so an angle written as -30 reads back as 30. Only
// 0 to 180 degrees survives the round trip.
float acos_degrees(float cosine) { return to_degrees(fast_acos(cosine)); }

// How a name reaches its field: as stored, as an angle kept in radians, as
// an angle kept as its cosine, as a length kept squared, or as a switch.
enum class unit : uint8_t { plain, radians, cosine, squared, incline, cone, flag };

struct swing_name {
  const char* text;
  // Bytes from the start of the block. A flag row must point at a one-byte field and every other
  // row at a float, because the accessors copy raw bytes and check no type.
  uint32_t offset;
  unit how;
};

// In the order the names are tried.
constexpr swing_name swing_names[] = {
    {"PLR_MIN_DYNAMIC_SWEET_LENGTH", offsetof(swing_param_block, min_dynamic_sweet_length), unit::plain},
    {"PLR_MAX_DYNAMIC_SWEET_LENGTH", offsetof(swing_param_block, max_dynamic_sweet_length), unit::plain},
    {"PLR_MAX_HIGH_SPEED_SWEET_LENGTH", offsetof(swing_param_block, max_high_speed_sweet_length), unit::plain},
    {"PLR_MAX_NO_ANCHOR_SWEET_LENGTH", offsetof(swing_param_block, max_no_anchor_sweet_length), unit::plain},
    {"PLR_SWING_MIN_ANGLE_FOR_VELOCITY_PRESERVATION", offsetof(swing_param_block, velocity_preservation_cos),
     unit::cosine},
    {"PLR_MIN_DYNAMIC_SWEET_ANGLE", offsetof(swing_param_block, min_dynamic_sweet_angle), unit::radians},
    {"PLR_MAX_DYNAMIC_SWEET_ANGLE", offsetof(swing_param_block, max_dynamic_sweet_angle), unit::radians},
    {"PLR_SWEET_SPOT_OVERDRIVE_VELOCITY", offsetof(swing_param_block, sweet_spot_overdrive_velocity), unit::plain},
    {"PLR_SWEET_SPOT_INCLINE_ANGLE", offsetof(swing_param_block, sweet_incline_cos), unit::incline},
    {"PLR_SWEET_SPOT_DISTANCE", offsetof(swing_param_block, sweet_spot_distance), unit::plain},
    {"PLR_SWEET_CONE_ANGLE", offsetof(swing_param_block, sweet_cone_cos), unit::cone},
    {"PLR_MAX_SWING_WEB_LENGTH", offsetof(swing_param_block, max_web_length_sq), unit::squared},
    {"PLR_MIN_SWING_WEB_LENGTH", offsetof(swing_param_block, min_web_length_sq), unit::squared},
    {"PLR_SWING_COLLISION_BREAK_LENGTH", offsetof(swing_param_block, collision_break_length), unit::plain},
    {"PLR_SWING_COLLISION_STICK_LENGTH", offsetof(swing_param_block, collision_stick_length), unit::plain},
    {"PLR_SWING_COLLISION_MIN_TIME", offsetof(swing_param_block, collision_min_time), unit::plain},
    {"PLR_MIN_SWING_BOOST_ANGLE", offsetof(swing_param_block, min_boost_angle), unit::radians},
    {"PLR_MAX_SWING_BOOST_ANGLE", offsetof(swing_param_block, max_boost_angle), unit::radians},
    {"PLR_SWING_BOOST_FORCE", offsetof(swing_param_block, boost_force), unit::plain},
    {"PLR_SWING_BOOST_COOLDOWN_TIME", offsetof(swing_param_block, boost_cooldown_time), unit::plain},
    {"PLR_SWING_JUMP_BOOST_BASE", offsetof(swing_param_block, jump_boost_base), unit::plain},
    {"PLR_SWING_JUMP_BOOST_RATE", offsetof(swing_param_block, jump_boost_rate), unit::plain},
    {"PLR_SWING_AVOID_GROUND", offsetof(swing_param_block, avoid_ground), unit::flag},
};
constexpr uint32_t swing_name_count = sizeof(swing_names) / sizeof(swing_names[0]);
// A new row needs the header's count raised with it, since owners walk the positions by that
// count.
static_assert(swing_name_count == swing_param_block::swing_param_count);

// The names' hashes, filed once on first use: every get_num and set_num of
// the hero that its own names do not answer asks here, so a name is found,
// or known not to be one of these, in a probe or two.
struct swing_name_hashes {
  name_hash_index<64> index;
  swing_name_hashes() {
    // The value filed is the row's position, so the table can be reordered without touching the
    // lookup. Only hashes are compared later, never the text, so the names must hash to different
    // values.
    for (uint32_t i = 0; i < swing_name_count; ++i)
      index.add(compute_string_hash(swing_names[i].text), static_cast<int32_t>(i));
  }
};

const swing_name* find_name(string_hash name) {
  // Built on the first call; the language guarantees a single construction even when several
  // threads arrive together.
  static const swing_name_hashes hashes;
  const int32_t i = hashes.index.find(name.value);
  return i < 0 ? nullptr : &swing_names[i];
}

}  // namespace

swing_param_block::swing_param_block() {
  hand_blocked_0 = hand_blocked_1 = 0;
  // Four bytes cover the one-byte switch and the three padding bytes behind it, so the stored
  // image has no stray bytes at its end. The reset writes only the switch itself.
  std::memset(&avoid_ground, 0, 4);
  // Not among the defaults (a loaded block keeps what it was given), but a
  // new block must not start with whatever the heap held.
  tuning_g = 0.0f;
  reset_swing_params(false);
}

// The full form overwrites running state as well as tuning: angles, speeds, web length statistics
// and the level all go back to their starting values, so using it during a swing discards that
// swing's data.
void swing_param_block::reset_swing_params(bool keep) {
  if (!keep) {
    swing_angle = idle_swing_angle;
    swing_side_angle = 0.0f;
    start_horizontal_speed = 0.0f;
    swing_horizontal_speed = 0.0f;
    start_web_angle = 0.0f;
    start_web_length = 0.0f;
    padding_1a[0] = padding_1a[1] = 0;
    min_web_length_sq = 81.18011f;    // 9.01 squared
    max_web_length_sq = 5626.5005f;   // 75.01 squared
    // Goes through the setter because this angle fills two fields, the cosine and the sine.
    set_sweet_incline_angle(40.01f);
    sweet_spot_distance = 30.01f;
    set_sweet_cone_angle(30.01f);
    min_dynamic_sweet_length = 30.01f;
    max_dynamic_sweet_length = 40.01f;
    sweet_spot_overdrive_velocity = 20.0f;
    max_high_speed_sweet_length = 60.01f;
    max_no_anchor_sweet_length = 70.0f;
    no_anchor_blend_time = 0.1f;
    min_dynamic_sweet_angle = 0.5237733f;  // 30.01 degrees
    max_dynamic_sweet_angle = 0.8728392f;  // 50.01 degrees
    reserved_a = 60.0f;
    reserved_b = 0.5235988f;
    collision_break_length = 5.0f;
    collision_stick_length = 30.0f;
    collision_min_time = 0.0f;
    ground_clearance = 4.01f;
    velocity_preservation_cos = 0.9659258f;  // 15 degrees
    tuning_c = tuning_d = tuning_e = tuning_f = 0.0f;
    tuning_h = 1.0f;
    tuning_i = 0.0f;
    boost_cooldown_time = 2.0f;
    min_boost_angle = 0.5235988f;  // 30 degrees
    max_boost_angle = half_pi;  // 90 degrees
    boost_force = 15.0f;
    boost_impulse_base = 12.0f;
    boost_impulse_rate = 0.5f;
    tuning_j = 0.0f;
    tuning_k = 10.0f;
    // The rate is negative, so drag falls as the level rises: 0.026 - 0.002 = 0.024 at level 1,
    // and 0.026 - 0.020 = 0.006 at level 10.
    drag_base = 0.026f;
    drag_rate = -0.002f;
    drag_min_speed_base = 7.0f;
    drag_min_speed_rate = 0.5f;
    jump_boost_base = 1.0f;
    jump_boost_rate = 0.04f;
    initial_swing_level = 1.0f;
    swing_level_limit = 10.0f;
    // Must follow the assignment of initial_swing_level, which it reads. At this level of 1 the
    // boost impulse is 12 + 1 * 0.5 = 12.5 and the jump boost 1.04.
    swing_level = initial_swing_level;
    drag_horizontal_scale = 1.0f;
    drag_up_scale = 0.8f;
    drag_down_scale = 1.1f;
    mean_web_length = 0.0f;
    web_length_deviation = 0.0f;
    web_length_count = 0;
    current_web_length = 0.0f;
    avoid_ground = 0;
  }
  clear_hand_blocks();
}

// Both parts are written together so that they always describe the same angle; 40.01 degrees gives
// about 0.766 and 0.643. This is why the tunable has its own unit instead of the plain cosine one.
void swing_param_block::set_sweet_incline_angle(float degrees) {
  const float radians = degrees * radians_per_degree;
  sweet_incline_cos = fast_cos(radians);
  sweet_incline_sin = fast_sin(radians);
}

// A wider cone gives a smaller cosine: 30.01 degrees is stored as about 0.866, 60 as 0.5.
void swing_param_block::set_sweet_cone_angle(float degrees) { sweet_cone_cos = cos_of_degrees(degrees); }

const char* swing_param_block::swing_param_name(uint32_t position) {
  return position < swing_name_count ? swing_names[position].text : nullptr;
}

bool swing_param_block::get_swing_param(string_hash name, float& out, uint32_t) const {
  const swing_name* n = find_name(name);
  // The row's distance from the table's start is its position.
  return n != nullptr && get_swing_param_at(static_cast<uint32_t>(n - swing_names), out);
}

bool swing_param_block::set_swing_param(string_hash name, float value, uint32_t) {
  const swing_name* n = find_name(name);
  return n != nullptr && set_swing_param_at(static_cast<uint32_t>(n - swing_names), value);
}

bool swing_param_block::get_swing_param_at(uint32_t position, float& out) const {
  if (position >= swing_name_count) return false;
  const swing_name* n = &swing_names[position];
  const uint8_t* at = reinterpret_cast<const uint8_t*>(this) + n->offset;
  // Handled before the float copy because the field is a single byte; four bytes would take in the
  // padding too.
  if (n->how == unit::flag) {
    out = *at != 0 ? 1.0f : 0.0f;
    return true;
  }
  float stored;
  // Copying the bytes avoids reading the record through a cast float pointer.
  std::memcpy(&stored, at, sizeof(stored));
  switch (n->how) {
    case unit::radians: out = to_degrees(stored); break;
    case unit::cosine:
    case unit::incline:
    // For the incline the cosine alone is enough to recover the angle; the sine is not consulted.
    case unit::cone: out = acos_degrees(stored); break;
    case unit::squared: out = std::sqrt(stored); break;
    default: out = stored; break;
  }
  return true;
}

bool swing_param_block::set_swing_param_at(uint32_t position, float value) {
  if (position >= swing_name_count) return false;
  const swing_name* n = &swing_names[position];
  uint8_t* at = reinterpret_cast<uint8_t*>(this) + n->offset;
  // Plain values pass through the switch unchanged and are stored as given.
  float stored = value;
  switch (n->how) {
    // Strictly above the threshold: 1 switches on, while 0, 0.0001 and negative values switch off.
    case unit::flag: *at = value > switch_threshold ? 1 : 0; return true;
    // The incline and cone setters store their own fields, so these cases return before the copy
    // below.
    case unit::incline: set_sweet_incline_angle(value); return true;
    case unit::cone: set_sweet_cone_angle(value); return true;
    case unit::radians: stored = value * radians_per_degree; break;
    case unit::cosine: stored = cos_of_degrees(value); break;
    // 75 is stored as 5625 and read back through the square root as 75. The sign is lost, so -5
    // reads back as 5.
    case unit::squared: stored = value * value; break;
    default: break;
  }
  std::memcpy(at, &stored, sizeof(stored));
  return true;
}

void swing_param_block::capture_swing_angles(entity_base* actor) {
  const player_interface* player = player_interface_of(actor);
  if (player == nullptr) return;
  // The pairing is easy to misread: swing_angle takes the side bearing and swing_side_angle the
  // facing one.
  swing_angle = to_degrees(player->get_target_bearing_side());
  swing_side_angle = to_degrees(player->get_target_bearing_facing());
  // Despite its name this is rewritten on every sample taken in the swing state, not only when a
  // swing begins.
  start_web_angle = to_degrees(player->get_target_heading_to_velocity());
}

void swing_param_block::sample_pose(entity_base* actor, float) {
  const player_interface* player = player_interface_of(actor);
  // Without an interface the last sampled pose stays; it does not fall back to the idle angles.
  if (player == nullptr) return;
  if (player->get_state_id() == hero_state_swing) {
    swing_horizontal_speed = player->get_swing_state_value();
    capture_swing_angles(actor);
    return;
  }
  swing_angle = idle_swing_angle;
  swing_side_angle = 0.0f;
  start_web_angle = 0.0f;
}
