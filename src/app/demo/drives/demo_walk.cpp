#include "app/demo/drives/demo_walk.h"

#include <cmath>
#include <cstdio>

#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "entity/model/entity.h"
#include "physics/collision/static_world/region_lists.h"
#include "world/streaming/regions/region.h"

namespace {

struct walk {
  std::vector<vector3d> points;
  float speed = 0.0f;
  size_t leg = 0;       // walking from points[leg] to points[leg + 1]
  float along = 0.0f;   // units walked on this leg
  const region* under = nullptr;  // the district under the hero at the last step
  float wait = 0.0f;    // world time still to pass after the hero's placing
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

}  // namespace

void demo_walk_set(const std::vector<vector3d>& points, float speed) {
  the_walk = {};
  the_walk.points = points;
  the_walk.speed = speed;
}

void demo_walk_set_wait(float seconds) { the_walk.wait = seconds > 0.0f ? seconds : 0.0f; }

void demo_walk_step(world* w, float dt) {
  if (w == nullptr || w->hero == nullptr || g_game == nullptr || !g_game->hero_placed || the_walk.points.empty())
    return;
  walk& k = the_walk;
  if (k.wait > 0.0f) {
    k.wait -= dt;
    return;
  }
  if (k.leg + 1 >= k.points.size()) {
    w->hero->set_rel_position(k.points.back());
    print_region_under(w);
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
      print_region_under(w);
      return;
    }
    k.along -= length;
    ++k.leg;
  }
}
