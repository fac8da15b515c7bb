// The recovery probes of an AI actor: may it pull up onto a rooftop edge,
// cling to a wall, or recover to a point after being knocked away. The
// animation rules ask for them as computed variables.

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/ai_entity_filters.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/damage/damage_interface.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t wall_recovery_active = mash_name_hash("wall_recovery_active");
constexpr uint32_t super_recover_enabled = mash_name_hash("super_recover_enabled");
constexpr uint32_t super_recover_to_point_enabled = mash_name_hash("super_recover_to_point_enabled");
constexpr uint32_t super_recover_to_point_strict = mash_name_hash("super_recover_to_point_strict");
constexpr uint32_t is_slim_actor = mash_name_hash("is_slim_actor");
constexpr uint32_t to_point_dist_min = mash_name_hash("super_recover_to_point_dist_min");
constexpr uint32_t to_point_dist_max = mash_name_hash("super_recover_to_point_dist_max");
constexpr uint32_t dist_min = mash_name_hash("super_recover_dist_min");
constexpr uint32_t dist_max = mash_name_hash("super_recover_dist_max");
constexpr uint32_t super_recover_target = mash_name_hash("super_recover_target");

const vector3d up{0.0f, 1.0f, 0.0f};

vector3d add(const vector3d& a, const vector3d& b) { return vector3d{a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d{a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3d scale(const vector3d& a, float s) { return vector3d{a.x * s, a.y * s, a.z * s}; }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const vector3d& a) { return std::sqrt(dot(a, a)); }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
vector3d unit(const vector3d& a) {
  const float l = length(a);
  return l > 0.0f ? scale(a, 1.0f / l) : a;
}

const local_collision::static_colgeom_filter_base* line_static() {
  return local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test);
}
const local_collision::static_colgeom_filter_base* sphere_static() {
  return local_collision::shared_static_filter(local_collision::shared_static_filter_sphere_test);
}

struct probe_hit {
  bool hit = false;
  vector3d point{0, 0, 0};
  vector3d normal{0, 0, 0};
  uint32_t entity = 0;
};

probe_hit probe(actor* a, const vector3d& from, const vector3d& to) {
  const ai_filters::probe_filter filter(a);
  line_info line(from, to);
  probe_hit out;
  out.hit = line.check_collision(&filter, line_static());
  if (out.hit) {
    out.point = line.hit_position;
    out.normal = line.hit_normal;
    out.entity = line.hit_entity;
  }
  return out;
}

struct sphere_contact {
  bool contact = false;
  vector3d point{0, 0, 0};
  entity_base* entity = nullptr;
};

template <class Filter>
sphere_contact sphere(actor* a, const vector3d& centre, float radius) {
  const Filter filter(a);
  sphere_contact out;
  vector3d normal;
  out.contact = sphere_collision_check(centre, radius, &filter, sphere_static(), out.point, normal, &out.entity);
  return out;
}

// The obstacle-list test of the path finder: vehicles and entities that are
// not walkable fail it.
bool passes_obstacle_list(entity_base* e) {
  if (e == nullptr) return true;
  if (e->is_vehicle()) return false;
  return collision_filter_hooks().pathfinder_accepts_walkable_entity(e);
}

// The outward probe must hit what the sphere touched: the same entity, or
// static geometry for both; another entity must pass the obstacle list.
bool confirms_contact(const sphere_contact& s, const probe_hit& p) {
  const uint32_t sphere_entity = s.entity != nullptr ? s.entity->handle : 0;
  if (p.entity == sphere_entity) return true;
  if (p.entity != 0) return passes_obstacle_list(entity_base_from_handle(p.entity));
  return false;  // the sphere touched an entity; the probe went past it to static geometry
}

// The damage test of the common start: too hurt, or stunned out.
bool too_hurt(const actor* a) {
  const damage_interface* d = damage_interface_of(a);
  if (d == nullptr) return false;
  if (d->hit_points.current < 2) return true;
  return d->stun != nullptr && d->stun->stun_hit_points <= 0;
}

bool ai_flag(actor* a, uint32_t name) { return ai_get_ai_flag(a, name); }

float basic_float(ai_basic_inode* b, uint32_t name) { return b != nullptr ? b->get_float_param(name) : 0.0f; }

// A path-location driver whose surface check failed lately holds both
// recovery tests on their stored answers until its delay has run out.
bool driver_holds_answers(const ai_core* core) {
  const path_location_inode* driver = as_path_location(core->path_location);
  return driver != nullptr && driver->relocate_countdown > 0.0f;
}

}  // namespace

namespace ai_filters {
const local_collision::entfilter_base* shared_probe_filter() {
  static const local_collision::entfilter<colliding_non_capsule> instance;
  return &instance;
}
}  // namespace ai_filters

void ai_core::clear_recovery_probe_cache() {
  wall_recovery[2] = 0;
  rooftop_recovery[0] = 0;
}

bool ai_core::can_recover_to_rooftop() {
  actor* a = get_actor();
  if (a == nullptr) return false;
  if (rooftop_recovery[0] || driver_holds_answers(this)) return rooftop_recovery[1] != 0;
  rooftop_recovery[0] = 1;
  rooftop_recovery[1] = 0;
  if (too_hurt(a)) return false;
  vector3d p;
  a->get_abs_position(p);
  const sphere_contact s = sphere<ai_filters::solid_obstacle_filter>(a, p, 2.5f);
  if (!s.contact) return false;
  if (probe(a, p, sub(p, scale(up, 6.0f))).hit) return false;  // ground within 6
  vector3d d = sub(s.point, p);
  const float dl = length(d);
  if (dl > 0.0001f) d = scale(d, (dl + 2.5f) / dl);
  const probe_hit out = probe(a, p, add(p, d));
  if (!out.hit || !confirms_contact(s, out)) return false;
  if (out.normal.y > 0.7f) return false;
  vector3d point = out.point, normal = out.normal;
  if (!check_wall_space(point, normal, true)) return false;
  rooftop_recovery[1] = 1;
  rooftop_point = point;
  rooftop_normal = normal;
  rooftop_recovery[2] = 1;
  // Settle the point on the rooftop itself.
  const probe_hit settle =
      probe(a, sub(add(point, scale(up, 2.0f)), scale(normal, 0.6f)), sub(point, scale(normal, 0.1f)));
  if (settle.hit) rooftop_point = add(settle.point, scale(normal, 0.1f));
  // TODO(ai): the swift surface layer (kind 37) hears a surface notification
  // (1, 0); the layer has no such notification and nothing says what it does.
  return true;
}

bool ai_core::can_recover_to_wall() {
  // Cleared on every call, one answered from the stored result included.
  params.set_int(wall_recovery_active, 0);
  actor* a = get_actor();
  if (a == nullptr) return false;
  if (wall_recovery[2] || driver_holds_answers(this)) return wall_recovery[0] != 0;
  wall_recovery[2] = 1;
  wall_recovery[0] = 0;
  if (too_hurt(a)) return false;
  vector3d p;
  a->get_abs_position(p);
  const sphere_contact s = sphere<ai_filters::walkable_filter>(a, p, 8.0f);
  if (!s.contact) return false;
  if (probe(a, p, sub(p, scale(up, 5.0f))).hit) return false;  // ground within 5
  vector3d d = sub(s.point, p);
  const float dl = length(d);
  if (dl > 0.0001f) d = scale(d, (dl + 5.0f) / dl);
  const probe_hit out = probe(a, p, add(p, d));
  if (!out.hit || !confirms_contact(s, out)) return false;
  if (out.normal.y > 0.7f) return false;
  // The point must stand on the actor's navigation surface; an actor the
  // missions track is taken where it hit, any other is moved onto the
  // surface as the check answers.
  vector3d point = out.point;
  if (path_location_inode* driver = as_path_location(path_location)) {
    const bool tracked = a->is_hero();
    vector3d on_surface = out.point;
    if (!path_location_point_on_navmesh(driver, out.point, out.normal, tracked ? nullptr : &on_surface, 1)) return false;
    if (!tracked) point = on_surface;
  }
  params.set_int(wall_recovery_active, 1);
  wall_recovery[0] = 1;
  wall_recovery[1] = 0;
  wall_point = point;
  wall_normal = out.normal;
  return true;
}

bool ai_core::can_super_recover() {
  actor* a = get_actor();
  if (a == nullptr || !ai_flag(a, is_slim_actor)) return false;
  const damage_interface* damage = damage_interface_of(a);
  if (damage != nullptr && damage->hit_points.current < 2) return false;
  ai_basic_inode* basic = ai_get_basic_inode(this);
  vector3d p;
  a->get_abs_position(p);
  if (ai_flag(a, super_recover_to_point_enabled) && basic != nullptr) {
    const float lo = basic_float(basic, to_point_dist_min);
    const float hi = basic_float(basic, to_point_dist_max);
    bool missing = false;
    const vector3d t = basic->get_vector3d_param(super_recover_target, &missing);
    const auto inside = [](float v) { return v > -1e30f && v < 1e30f; };
    if (!missing && inside(t.x) && inside(t.y) && inside(t.z)) {
      const vector3d d = sub(t, p);
      const float f = std::min(length(d), hi);
      if (f > lo) {
        const float s = std::min(f + 0.01f, 99.9999f);
        const vector3d target = add(p, scale(unit(d), s));
        if (ai_flag(a, super_recover_to_point_strict)) {
          super_recover_point = target;
          super_recover_kind = 1;
          return true;
        }
        const probe_hit hit = probe(a, p, target);
        if (hit.hit) {
          super_recover_point = hit.point;
          super_recover_kind = 1;
          // TODO(ai): the swift surface layer hears (1, 0), as above.
          return true;
        }
      }
    }
  }
  if (!ai_flag(a, super_recover_enabled)) return false;
  const float lo = basic_float(basic, dist_min);
  const float hi = basic_float(basic, dist_max);
  float best = hi;
  bool found = false;
  const matrix4x4* po = a->world_po;
  const vector3d forward = po != nullptr ? po_axis(*po, 2) : vector3d{0, 0, 1};
  const vector3d right = po != nullptr ? po_axis(*po, 0) : vector3d{1, 0, 0};
  const vector3d centres[4] = {add(p, scale(forward, 33.0f)), sub(p, scale(forward, 33.0f)),
                               add(p, scale(right, 33.0f)), sub(p, scale(right, 33.0f))};
  for (const vector3d& c : centres) {
    const sphere_contact s = sphere<ai_filters::probe_filter>(a, c, 25.0f);
    if (!s.contact) continue;
    const float e = length(sub(s.point, p));
    if (lo < e && e < hi && e < best) {
      super_recover_point = s.point;
      super_recover_kind = 0;
      best = e;
      found = true;
    }
  }
  return found;
}

bool ai_core::check_wall_space(vector3d& point, vector3d& normal, bool strict) {
  actor* a = get_actor();
  // Every probe starts one unit in front of the surface as given.
  const vector3d start = add(point, normal);
  const vector3d t1 = std::fabs(normal.y) >= 0.95f ? unit(cross(normal, vector3d{1, 0, 0})) : unit(cross(up, normal));
  const vector3d t2 = unit(cross(normal, t1));
  const auto side = [&](const vector3d& q, const vector3d& n, const vector3d& t, float sign) {
    return probe(a, start, sub(add(q, scale(t, 2.0f * sign)), scale(n, 0.5f)));
  };
  // Along the surface's rise: nothing above, surface below.
  const probe_hit above = side(point, normal, t2, 1.0f);
  if (above.hit) {
    if (strict) return false;
    const probe_hit below = side(point, normal, t2, -1.0f);
    if (!below.hit) {
      point = above.point;
      normal = above.normal;
    }
  } else {
    const probe_hit below = side(point, normal, t2, -1.0f);
    if (below.hit) {
      point = below.point;
      normal = below.normal;
    } else if (strict) {
      return false;
    }
  }
  // Along the surface to both sides.
  const probe_hit c = side(point, normal, t1, 1.0f);
  if (!c.hit) {
    if (strict) return false;
    const probe_hit d = side(point, normal, t1, -1.0f);
    if (d.hit) {
      point = d.point;
      normal = d.normal;
    }
  } else {
    const probe_hit d = side(point, normal, t1, -1.0f);
    if (!d.hit) {
      if (strict) return false;
      point = c.point;
      normal = c.normal;
    }
  }
  return true;
}

bool ai_recovery_test(ai_core* ai, uint32_t which) {
  if (ai == nullptr) return false;
  switch (which) {
    case 0:
      return ai->can_super_recover();
    case 1:
      return ai->can_recover_to_wall();
    case 2:
      return ai->can_recover_to_rooftop();
    default:
      return false;
  }
}
