/*
 * Answers district streaming's questions from g_game, counts the loads and unloads it reports
 * back, and can move the hero along a preset path. Installing hands over the callbacks, and
 * district_changed keeps the tally from those reports; the walk is driven separately, by
 * district_streaming_walk_step. The tally, the walk and the print switch are file-level state that
 * neither install nor remove resets.
 */
#include "app/district_streaming_link.h"

#include <cmath>
#include <cstdio>

#include "ai/civilian/sidewalk/sidewalk_link.h"
#include "app/game.h"
#include "app/world.h"
#include "hero/cameras/camera.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "physics/collision/region_lists.h"
#include "world/streaming/district_streaming.h"
#include "world/streaming/region.h"
#include "world/streaming/stream_suspension.h"

namespace {

bool world_exists() { return g_game != nullptr && g_game->world_object != nullptr; }
entity* hero() { return world_exists() ? g_game->world_object->hero : nullptr; }
bool session_ending() { return g_game != nullptr && g_game->session_ending; }
bool hero_placed() { return g_game != nullptr && g_game->hero_placed; }

bool camera_position(vector3d* out) {
  camera* c = g_game != nullptr ? g_game->get_current_camera() : nullptr;
  if (c == nullptr) return false;
  c->get_abs_position(*out);
  return true;
}

bool print_changes = false;
district_streaming_tally tally;

void district_changed(const region* r, bool loaded) {
  sidewalk_candidates_mark_dirty();  // the loaded regions' segments changed
  if (loaded) {
    ++tally.loads;
    if (++tally.loaded_now > tally.most_loaded) tally.most_loaded = tally.loaded_now;
  } else {
    ++tally.unloads;
    // The counter is unsigned, so the test keeps an unload without a counted load from wrapping
    // it.
    if (tally.loaded_now > 0) --tally.loaded_now;
    // The anchor search remembers pieces of collision by address; a
    // district's pieces go with it.
    swing_anchor_forget_blockers();
  }
  if (!print_changes) return;
  printf("district %s: %s\n", loaded ? "loaded" : "unloaded", r->name.c_str());
  fflush(stdout);
}

struct walk {
  std::vector<vector3d> points;
  float speed = 0.0f;
  size_t leg = 0;       // walking from points[leg] to points[leg + 1]
  float along = 0.0f;   // units walked on this leg
  const region* under = nullptr;  // the district under the hero at the last step
} the_walk;

// Tells which district the hero stands in each time that changes.
void print_region_under(world* w) {
  if (!print_changes || w->regions == nullptr) return;
  vector3d at;
  w->hero->get_abs_position(at);
  const auto* map = static_cast<const region_grid*>(w->regions->static_region_list);
  const auto* r = static_cast<const region*>(find_preferred_region_at_point(map, at));
  // Compared by address. The walk starts with under null, so a hero who begins outside every
  // district prints nothing until he enters one.
  if (r == the_walk.under) return;
  the_walk.under = r;
  printf("hero region: %s\n", r != nullptr ? r->name.c_str() : "(none)");
  fflush(stdout);
}

}  // namespace

void install_district_streaming_services() {
  district_streaming_services s = {};
  s.world_exists = world_exists;
  s.hero = hero;
  s.session_ending = session_ending;
  s.hero_placed = hero_placed;
  s.camera_position = camera_position;
  s.district_changed = district_changed;
  // TODO(app): the world's regions-changed byte, once the world keeps one.
  district_streaming.install(s);
  stream_suspension_install();
}

void remove_district_streaming_services() {
  stream_suspension_reset();
  district_streaming.reset();
}

void district_streaming_set_walk(const std::vector<vector3d>& points, float speed) {
  // Clears leg, along and under with the old path; a leg left from a longer path could index past
  // the end of a shorter one.
  the_walk = {};
  the_walk.points = points;
  the_walk.speed = speed;
}

void district_streaming_print_changes(bool on) { print_changes = on; }

const district_streaming_tally& district_streaming_tally_get() { return tally; }

void district_streaming_walk_step(world* w, float dt) {
  if (w == nullptr || w->hero == nullptr || !hero_placed() || the_walk.points.empty()) return;
  walk& k = the_walk;
  // Only a one-point path gets here, since the loop below never moves leg past the last pair; the
  // hero is held on that point.
  if (k.leg + 1 >= k.points.size()) {
    w->hero->set_rel_position(k.points.back());
    print_region_under(w);
    return;
  }
  k.along += k.speed * dt;
  // One step may cross several legs. With legs of 3 and 4 units and a first step of 5, along drops
  // to 2 on the second leg, t is 0.5 and the hero stands at its middle.
  for (;;) {
    const vector3d& a = k.points[k.leg];
    const vector3d& b = k.points[k.leg + 1];
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (k.along < length || k.leg + 2 >= k.points.size()) {
      // Two equal points give length 0, where t is 1 instead of a division by zero. On the last
      // leg along keeps growing, and fmin holds the hero at the end point.
      float t = length > 0.0f ? std::fmin(k.along / length, 1.0f) : 1.0f;
      w->hero->set_rel_position(vector3d(a.x + dx * t, a.y + dy * t, a.z + dz * t));
      print_region_under(w);
      return;
    }
    k.along -= length;
    ++k.leg;
  }
}
