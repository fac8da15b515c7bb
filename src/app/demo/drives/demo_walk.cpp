#include "app/demo/drives/demo_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hwospc/input/pad_script.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/static_world/region_lists.h"
#include "world/streaming/regions/region.h"
#include "xinput/xinput.h"

namespace {

// Frames a stalled hero holds jump down: long enough for the controller to
// read a press, short of a held jump's charge.
constexpr uint32_t stall_jump_frames = 4;
// The way a stalled hero must make on the point to count as moving on.
constexpr float stall_progress = 0.25f;
constexpr float full_stick = 32767.0f;

struct walk {
  std::vector<vector3d> points;
  demo_walk_mode mode = demo_walk_mode::steer;
  float speed = 0.0f;
  size_t leg = 0;       // placing: walking from points[leg] to points[leg + 1]; steering: heading for points[leg]
  float along = 0.0f;   // placing: units walked on this leg
  const region* under = nullptr;  // the district under the hero at the last step
  float wait = 0.0f;    // world time still to pass after the hero's placing
  void (*refresh)() = nullptr;
  // The steered stick (-1..1 on each axis, y forward) and whether it is
  // under way; a jump's frames still to hold.
  bool steering = false;
  float stick_x = 0.0f, stick_y = 0.0f;
  uint32_t jump_frames = 0;
  // The stall watch: the nearest he has come to the point, and for how long
  // he has not come nearer.
  float nearest = 0.0f;
  float stalled = 0.0f;
  // The ground tally's last frame: where he was and where he last stood.
  bool have_last = false;
  vector3d last;
  bool have_ground = false;
  float ground_y = 0.0f;
  demo_walk_tally tally = {};
} the_walk;

// Tells which district the hero stands in each time that changes.
void print_region_under(world* w) {
  if (w->regions == nullptr) return;
  vector3d at;
  w->hero->get_abs_position(at);
  const auto* map = static_cast<const region_grid*>(w->regions->static_region_list);
  const auto* r = static_cast<const region*>(find_preferred_region_at_point(map, at));
  if (r == the_walk.under) return;
  the_walk.under = r;
  printf("hero region: %s\n", r != nullptr ? r->name.c_str() : "(none)");
  fflush(stdout);
}

void place_step(world* w, float dt) {
  walk& k = the_walk;
  if (k.leg + 1 >= k.points.size()) {
    w->hero->set_rel_position(k.points.back());
    return;
  }
  k.along += k.speed * dt;
  for (;;) {
    const vector3d& a = k.points[k.leg];
    const vector3d& b = k.points[k.leg + 1];
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (k.along < length || k.leg + 2 >= k.points.size()) {
      float t = length > 0.0f ? std::fmin(k.along / length, 1.0f) : 1.0f;
      w->hero->set_rel_position(vector3d(a.x + dx * t, a.y + dy * t, a.z + dz * t));
      return;
    }
    k.along -= length;
    ++k.leg;
  }
}

// The hero's feet are his own in these states: he stands, runs or fights
// on the ground.
bool on_ground_state(int32_t id) { return id == hero_state_standing || id == hero_state_combat; }

// The distance on the ground and the height above it, from the hero's own
// movement each walk frame.
void tally_ground(const vector3d& at, int32_t state_id) {
  walk& k = the_walk;
  const bool grounded = on_ground_state(state_id);
  if (k.have_last && grounded) {
    const float dx = at.x - k.last.x, dz = at.z - k.last.z;
    k.tally.ground_distance += std::sqrt(dx * dx + dz * dz);
  }
  if (grounded) {
    k.have_ground = true;
    k.ground_y = at.y;
  }
  if (k.have_ground) k.tally.highest_above = std::max(k.tally.highest_above, at.y - k.ground_y);
  k.last = at;
  k.have_last = true;
}

// The stick that sends the hero along `to` (ground plane) under the camera
// `view`, as the hero's axis control turns a stick into a ground direction:
// its world direction for a stick pushed right and one pushed forward are
// the plane's axes, so the stick's parts are the target direction's parts
// along them.
void stick_toward(const vector3d& to, const matrix4x4& view, float& x, float& y) {
  matrix4x4 owner;
  owner.set_identity();
  const float right_stick[2] = {1.0f, 0.0f};
  const float forward_stick[2] = {0.0f, -1.0f};
  vector3d right, forward;
  stick_world_direction(&right, view, owner, right_stick);
  stick_world_direction(&forward, view, owner, forward_stick);
  x = to.x * right.x + to.z * right.z;
  y = to.x * forward.x + to.z * forward.z;
  // Pushed all the way, as a player running to a place would.
  const float most = std::max(std::fabs(x), std::fabs(y));
  if (most > 0.0f) {
    x /= most;
    y /= most;
  }
}

void steer_step(world* w, float dt) {
  walk& k = the_walk;
  const player_interface* pi = player_interface_of(w->hero);
  vector3d at;
  w->hero->get_abs_position(at);
  ++k.tally.frames;
  tally_ground(at, pi != nullptr ? pi->get_state_id() : hero_state_none);
  const bool was_steering = k.steering;
  const float old_x = k.stick_x, old_y = k.stick_y;
  const uint32_t old_jump = k.jump_frames;
  if (k.jump_frames > 0) --k.jump_frames;
  // The points he stands at are passed; the last one ends the walk.
  float dx = 0.0f, dz = 0.0f, distance = 0.0f;
  while (k.leg < k.points.size()) {
    dx = k.points[k.leg].x - at.x;
    dz = k.points[k.leg].z - at.z;
    distance = std::sqrt(dx * dx + dz * dz);
    if (distance > demo_walk_arrive_distance) break;
    ++k.leg;
    ++k.tally.reached;
    k.nearest = 0.0f;
    k.stalled = 0.0f;
    if (k.leg == k.points.size()) k.tally.last_frame = k.tally.frames;
  }
  const matrix4x4* view = hero_world().camera_transform();
  if (k.leg >= k.points.size() || view == nullptr || pi == nullptr || !pi->is_active()) {
    k.steering = false;
    k.stick_x = k.stick_y = 0.0f;
  } else {
    k.steering = true;
    stick_toward(vector3d(dx / distance, 0.0f, dz / distance), *view, k.stick_x, k.stick_y);
    if (k.nearest == 0.0f || distance < k.nearest - stall_progress) {
      k.nearest = distance;
      k.stalled = 0.0f;
    } else if ((k.stalled += dt) >= demo_walk_stall_seconds && k.jump_frames == 0) {
      k.jump_frames = stall_jump_frames;
      k.stalled = 0.0f;
      ++k.tally.jumps;
    }
  }
  const bool changed = was_steering != k.steering || old_x != k.stick_x || old_y != k.stick_y ||
                       (old_jump > 0) != (k.jump_frames > 0);
  if (changed && k.refresh != nullptr) k.refresh();
}

}  // namespace

void demo_walk_set(const std::vector<vector3d>& points, demo_walk_mode mode, float speed) {
  void (*refresh)() = the_walk.refresh;
  the_walk = {};
  the_walk.refresh = refresh;
  the_walk.points = points;
  the_walk.mode = mode;
  the_walk.speed = speed;
  the_walk.tally.points = static_cast<uint32_t>(points.size());
}

void demo_walk_set_wait(float seconds) { the_walk.wait = seconds > 0.0f ? seconds : 0.0f; }

void demo_walk_set_pad_refresh(void (*refresh)()) { the_walk.refresh = refresh; }

pad_script_frame demo_walk_steered(const pad_script_frame& f) {
  const walk& k = the_walk;
  if (!k.steering) return f;
  pad_script_frame out = f;
  out.left_x = static_cast<int16_t>(std::lround(k.stick_x * full_stick));
  out.left_y = static_cast<int16_t>(std::lround(k.stick_y * full_stick));
  if (k.jump_frames > 0) out.buttons = static_cast<uint16_t>(out.buttons | XINPUT_GAMEPAD_A);
  return out;
}

void demo_walk_step(world* w, float dt) {
  if (w == nullptr || w->hero == nullptr || g_game == nullptr || !g_game->hero_placed || the_walk.points.empty())
    return;
  walk& k = the_walk;
  if (k.wait > 0.0f) {
    k.wait -= dt;
    return;
  }
  if (k.mode == demo_walk_mode::place)
    place_step(w, dt);
  else
    steer_step(w, dt);
  print_region_under(w);
}

void demo_walk_line(char* out, size_t size) {
  const demo_walk_tally& t = the_walk.tally;
  if (size == 0) return;
  out[0] = '\0';
  if (the_walk.points.empty()) return;
  if (the_walk.mode == demo_walk_mode::place) {
    std::snprintf(out, size, "hero walk: placed along %u points", t.points);
    return;
  }
  char last[48] = "";
  if (t.last_frame != 0) std::snprintf(last, sizeof last, " (the last on walk frame %u)", t.last_frame);
  std::snprintf(out, size,
                "hero walk: %u of %u points reached on foot%s, %.1f m walked on the ground, highest %.2f m above it, "
                "%u stall jump%s",
                t.reached, t.points, last, t.ground_distance, t.highest_above, t.jumps, t.jumps == 1 ? "" : "s");
}

const demo_walk_tally& demo_walk_tally_get() { return the_walk.tally; }
