#include "ai/pathfinding/target_point.h"

#include <cmath>

#include "core/math/geometry/geometry.h"
#include "core/math/geometry/segment_geometry.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_math.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"

namespace {

const vector3d zero(0.0f, 0.0f, 0.0f);

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add_scaled(const vector3d& a, const vector3d& d, float s) {
  return vector3d(a.x + d.x * s, a.y + d.y * s, a.z + d.z * s);
}
float distance2(const vector3d& a, const vector3d& b) {
  const vector3d d = sub(a, b);
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The sphere refinement never reaches farther than this from the reference.
const float max_sphere_radius = 100.0f / std::sqrt(12.0f);

actor* as_actor(const entity_base* e) {
  return e != nullptr && e->is_actor() ? static_cast<actor*>(const_cast<entity_base*>(e)) : nullptr;
}

vector3d position_of(const entity_base* e) {
  vector3d p;
  e->get_abs_position(p);
  return p;
}

// A conglomerate without geometry of its own answers for its members.
const mash_ptr_vector<entity_base>* members_of(const entity_base* e) {
  if (!e->is_conglomerate()) return nullptr;
  const auto* c = static_cast<const conglomerate*>(e);
  return c->members.count != 0 && c->members.data != nullptr ? &c->members : nullptr;
}

struct world_capsule {
  vector3d a, b;
  float radius;
};
// The geometry answers through the actor physics services, as every reader
// of an actor's geometry does.
uint32_t geometry_kind(actor* a) {
  return a->get_colgeom() != nullptr && a->world_po != nullptr ? actor_physics().kind(a->get_colgeom()) : 0u;
}
world_capsule capsule_in_world(actor* a) {
  world_capsule c;
  actor_physics().capsule(a->get_colgeom(), c.a, c.b, c.radius);
  const matrix4x4& po = *a->world_po;
  c.a = po_transform_point(po, c.a);
  c.b = po_transform_point(po, c.b);
  return c;
}

// The point of the capsule's surface nearest to p. A point on the axis is
// pushed out across the axis by the radius.
// TODO(physics): the collision library's own capsule surface query.
vector3d capsule_closest_surface_point(const world_capsule& c, const vector3d& p) {
  vector3d q;
  point_segment_distance(p, c.a, c.b, q);
  vector3d out = sub(p, q);
  float len = out.length();
  if (len <= 1e-6f) {
    const vector3d axis = sub(c.b, c.a);
    // Any direction across the axis: across world up, or across x when the
    // axis is vertical (or the capsule a sphere).
    out = vector3d(axis.z, 0.0f, -axis.x);
    len = out.length();
    if (len <= 1e-6f) {
      out = vector3d(0.0f, -axis.z, axis.y);
      len = out.length();
    }
    if (len <= 1e-6f) {
      out = vector3d(1.0f, 0.0f, 0.0f);
      len = 1.0f;
    }
  }
  return add_scaled(q, out, c.radius / len);
}

// Mesh and hull targets: three probe segments for a first estimate, then a
// sphere around the reference point to refine it.
vector3d probe_geometry(actor* t, const vector3d& c, const vector3d& p) {
  vector3d r = c;
  matrix4x4 m = *t->world_po;
  const vector3d d = sub(c, p);
  const float dl = d.length();
  const vector3d h(d.x, 0.0f, d.z);
  const float hl = h.length();
  const vector3d u = dl > 0.0001f ? vector3d(d.x / dl, d.y / dl, d.z / dl) : d;
  bool found = false;
  vector3d hit, normal;
  auto consider = [&](const vector3d& from, const vector3d& to, bool first) {
    if (!colgeom_segment_test(from, to, t, m, hit, normal)) return;
    if (first || distance2(hit, p) < distance2(r, p)) {
      r = hit;
      found = true;
    }
  };
  consider(add_scaled(p, u, -10.0f), add_scaled(c, u, 10.0f), true);
  // Not normalised: the probe's length grows with the square of the
  // horizontal distance.
  consider(add_scaled(p, h, -10.0f), add_scaled(p, h, hl + 10.0f), false);
  consider(vector3d(p.x, p.y - 10.0f, p.z), vector3d(p.x, p.y + std::fabs(d.y) + 10.0f, p.z), false);

  float radius = found ? std::sqrt(distance2(r, p)) : dl + 10.0f;
  if (radius > max_sphere_radius) radius = max_sphere_radius;
  if (colgeom_sphere_test(p, radius, t, hit, normal, &m)) {
    if (!found || distance2(hit, p) < distance2(r, p)) r = hit;
  }
  return r;
}

bool has_capsule(actor* a) { return geometry_kind(a) == colgeom_kind_capsule; }

// The nearest point for a target with geometry: exact on a capsule, probed
// on a mesh or hull; a geometry of a kind nobody answers keeps the centre.
vector3d refine(actor* t, const vector3d& c, const vector3d& p) {
  switch (geometry_kind(t)) {
    case colgeom_kind_capsule:
      return capsule_closest_surface_point(capsule_in_world(t), p);
    case colgeom_kind_mesh:
    case colgeom_kind_convex_hull:
      return probe_geometry(t, c, p);
    default:
      return c;
  }
}

}  // namespace

vector3d& compute_target_point(vector3d& out, const entity_base* target, const entity_base* attacker) {
  if (target == nullptr || attacker == nullptr) {
    out = zero;
    return out;
  }
  actor* a = as_actor(attacker);
  if (a != nullptr && has_capsule(a)) {
    const world_capsule c = capsule_in_world(a);
    return compute_target_point_by_segment(out, target, c.a, c.b);
  }
  return compute_target_point_by_bounds(out, target, position_of(attacker));
}

vector3d& compute_member_target_point(vector3d& out, const entity_base* target, const vector3d&,
                                      const vector3d& member_position) {
  out = target != nullptr ? member_position : zero;
  return out;
}

namespace {

// Both queries' frame: the zero vector without a target, the position of a
// non-actor, the nearest member of a conglomerate without geometry of its
// own (distances measured from judge(its position); its own position is the
// first candidate, so a member wins only by being strictly nearer), else the
// geometry's answer.
template <class Judge, class Member, class Geometry>
vector3d& nearest_on_target(vector3d& out, const entity_base* target, Judge judge, Member member, Geometry geometry) {
  if (target == nullptr) {
    out = zero;
    return out;
  }
  vector3d r = position_of(target);
  actor* t = as_actor(target);
  if (t != nullptr && (t->get_colgeom() == nullptr || t->world_po == nullptr)) {
    if (const mash_ptr_vector<entity_base>* members = members_of(target)) {
      const vector3d from = judge(r);
      for (uint32_t i = 0; i < members->count; ++i) {
        if (members->data[i] == nullptr) continue;
        vector3d m;
        member(m, members->data[i]);
        if (distance2(m, from) < distance2(r, from)) r = m;
      }
    }
  } else if (t != nullptr) {
    vector3d c;
    t->get_collision_centre(c);
    r = geometry(t, c);
  }
  out = r;
  return out;
}

}  // namespace

vector3d& compute_target_point_by_bounds(vector3d& out, const entity_base* target, const vector3d& from) {
  return nearest_on_target(
      out, target, [&](const vector3d&) { return from; },
      [&](vector3d& m, const entity_base* e) { compute_target_point_by_bounds(m, e, from); },
      [&](actor* t, const vector3d& c) { return refine(t, c, from); });
}

vector3d& compute_target_point_by_segment(vector3d& out, const entity_base* target, const vector3d& a,
                                          const vector3d& b) {
  return nearest_on_target(
      out, target,
      [&](const vector3d& position) {
        vector3d q0;
        closest_point_on_segment(position, a, b, &q0);
        return q0;
      },
      [&](vector3d& m, const entity_base* e) { compute_target_point_by_segment(m, e, a, b); },
      [&](actor* t, const vector3d& c) {
        if (!has_capsule(t)) {
          vector3d q;
          closest_point_on_segment(c, a, b, &q);
          return refine(t, c, q);
        }
        // The capsule's ends and middle measured to the segment; a later one
        // wins only when strictly nearer.
        const world_capsule cap = capsule_in_world(t);
        const vector3d mid((cap.a.x + cap.b.x) * 0.5f, (cap.a.y + cap.b.y) * 0.5f, (cap.a.z + cap.b.z) * 0.5f);
        vector3d q;
        float best = point_segment_distance(cap.a, a, b, q);
        for (const vector3d& e : {cap.b, mid}) {
          vector3d qe;
          const float d = point_segment_distance(e, a, b, qe);
          if (d < best) {
            best = d;
            q = qe;
          }
        }
        return capsule_closest_surface_point(cap, q);
      });
}
