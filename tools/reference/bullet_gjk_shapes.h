#pragma once
// Bullet's double-precision shapes and btGjkPairDetector for the GJK test
// shapes (gjk_test_shapes.h): every margin Bullet lets us set is 0, spheres
// and capsules keep their radius as Bullet's margin, as ours do. For the
// GJK reference test and benchmark only; the engine never links Bullet.

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <memory>

#include "physics/engine/gjk/gjk_test_shapes.h"

namespace gjk_test {

static_assert(sizeof(btScalar) == 8, "the reference is Bullet's double-precision build");

// A Bullet shape for one of ours, with the local transform that places it
// in our shape's frame (capsules run along y in Bullet).
struct bullet_shape {
  std::unique_ptr<btConvexShape> shape;
  btTransform local;
};

inline btVector3 bt(dvec v) { return btVector3(v.x, v.y, v.z); }
inline dvec from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

inline bullet_shape to_bullet(const shape& s) {
  bullet_shape out;
  out.local.setIdentity();
  switch (s.k) {
    case kind::sphere:
      out.shape = std::make_unique<btSphereShape>(s.r1);
      break;
    case kind::box: {
      auto box = std::make_unique<btBoxShape>(bt(s.b));
      box->setMargin(0);
      out.local.setOrigin(bt(s.a));
      out.shape = std::move(box);
      break;
    }
    case kind::capsule: {
      const dvec axis = s.b - s.a;
      out.shape = std::make_unique<btCapsuleShape>(s.r1, length(axis));
      // Turn Bullet's y axis onto A-B about the midpoint.
      const btVector3 y(0, 1, 0), to = bt(unit(axis));
      const btVector3 about = y.cross(to);
      const double angle = std::atan2(about.length(), y.dot(to));
      btQuaternion q = about.length() > 1e-12 ? btQuaternion(about.normalized(), angle) : btQuaternion::getIdentity();
      out.local.setRotation(q);
      out.local.setOrigin(bt((s.a + s.b) * 0.5));
      break;
    }
    case kind::hull:
    case kind::patch: {
      auto hull = std::make_unique<btConvexHullShape>();
      for (const dvec& p : s.points) hull->addPoint(bt(p), false);
      hull->recalcLocalAabb();
      hull->setMargin(0);
      out.shape = std::move(hull);
      break;
    }
    case kind::double_sphere: {
      const btVector3 centres[2] = {bt(s.a), bt(s.b)};
      const btScalar radii[2] = {s.r1, s.r2};
      auto spheres = std::make_unique<btMultiSphereShape>(centres, radii, 2);
      spheres->setMargin(0);
      out.shape = std::move(spheres);
      break;
    }
  }
  return out;
}

inline btTransform to_bt(const matrix4x4& m) {
  // Our rows are the frame's axes; Bullet's basis holds them as columns.
  btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                    m.m[2][2]);
  return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

struct bullet_answer {
  bool found;
  double distance;  // negative: penetration
  dvec normal;      // from B towards A
  dvec point_a, point_b;
};

inline bullet_answer bullet_query(const bullet_shape& a, const matrix4x4& pa, const bullet_shape& b,
                                  const matrix4x4& pb) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector detector(a.shape.get(), b.shape.get(), &simplex, &epa);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = to_bt(pa) * a.local;
  input.m_transformB = to_bt(pb) * b.local;
  btPointCollector collector;
  detector.getClosestPoints(input, collector, nullptr);
  bullet_answer out{collector.m_hasResult, collector.m_distance, from_bt(collector.m_normalOnBInWorld), {}, {}};
  out.point_b = from_bt(collector.m_pointInWorld);
  out.point_a = out.point_b + out.normal * out.distance;
  return out;
}

}  // namespace gjk_test
