#pragma once
// A rigid-body scene (fixtures/physics_data/phys_scene_builder.h) in Bullet's
// btDiscreteDynamicsWorld (single-precision build), with the known
// differences neutralised: every convex margin Bullet lets us set is 0
// (spheres and capsules keep their radius as the margin, as ours do), the
// static bodies' friction and restitution are 1.0 (Bullet multiplies the two
// bodies' coefficients), each body's gravity is scaled by its own gravity
// scale, and no body is ever put to sleep. The inertia is the scene's, so
// both engines move the same bodies. For the reference tests and the
// benchmark only; the engine never links Bullet.

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "fixtures/physics_data/phys_scene_builder.h"

static_assert(sizeof(btScalar) == 4, "the reference is Bullet's single-precision build");

class bullet_phys_scene {
 public:
  // fixed_step: Bullet's internal step, the sub-step length of our engine.
  bullet_phys_scene(const phys_scene& scene, float fixed_step)
      : fixed_step_(fixed_step),
        dispatcher_(&configuration_),
        world_(&dispatcher_, &broadphase_, &solver_, &configuration_) {
    world_.setGravity(btVector3(0, -9.8f, 0));
    for (const phys_scene_body& d : scene.bodies) {
      std::unique_ptr<btCollisionShape> shape;
      switch (d.shape) {
        case phys_scene_shape::box:
          shape = std::make_unique<btBoxShape>(btVector3(d.half.x, d.half.y, d.half.z));
          shape->setMargin(0);
          break;
        case phys_scene_shape::sphere:
          shape = std::make_unique<btSphereShape>(d.radius);
          break;
        case phys_scene_shape::capsule:
          shape = std::make_unique<btCapsuleShape>(d.radius, 2 * d.half_height);
          break;
        case phys_scene_shape::hull: {
          auto hull = std::make_unique<btConvexHullShape>();
          for (const vector3d& p : d.points) hull->addPoint(btVector3(p.x, p.y, p.z), false);
          hull->recalcLocalAabb();
          hull->setMargin(0);
          shape = std::move(hull);
          break;
        }
      }
      const vector3d i = d.inertia();
      const float mass = d.is_static() ? 0.0f : d.mass;
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(),
                                                    d.is_static() ? btVector3(0, 0, 0) : btVector3(i.x, i.y, i.z));
      info.m_startWorldTransform = transform_of(d.pose);
      info.m_friction = d.friction;
      info.m_restitution = d.restitution;
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      world_.addRigidBody(body.get());
      if (!d.is_static()) {
        body->setGravity(btVector3(0, -9.8f * d.gravity_scale, 0));
        body->setLinearVelocity(btVector3(d.velocity.x, d.velocity.y, d.velocity.z));
        body->setAngularVelocity(btVector3(d.angular_velocity.x, d.angular_velocity.y, d.angular_velocity.z));
      }
      shapes_.push_back(std::move(shape));
      bodies_.push_back(std::move(body));
    }
    for (const phys_scene_point_joint& j : scene.joints) {
      const btVector3 pivot(j.pivot.x, j.pivot.y, j.pivot.z);
      btRigidBody* a = j.a >= 0 ? bodies_[j.a].get() : nullptr;
      btRigidBody* b = j.b >= 0 ? bodies_[j.b].get() : nullptr;
      if (a == nullptr) std::swap(a, b);
      std::unique_ptr<btPoint2PointConstraint> c;
      const btVector3 in_a = a->getCenterOfMassTransform().inverse() * pivot;
      if (b == nullptr)
        c = std::make_unique<btPoint2PointConstraint>(*a, in_a);
      else
        c = std::make_unique<btPoint2PointConstraint>(*a, *b, in_a, b->getCenterOfMassTransform().inverse() * pivot);
      world_.addConstraint(c.get());
      joints_.push_back(std::move(c));
    }
  }

  ~bullet_phys_scene() {
    for (auto& c : joints_) world_.removeConstraint(c.get());
    for (auto& b : bodies_) world_.removeRigidBody(b.get());
  }

  // One frame: as many fixed steps as the frame holds.
  void step(float dt) { world_.stepSimulation(dt, 1000, fixed_step_); }

  btRigidBody* body(int i) const { return bodies_[i].get(); }
  vector3d position(int i) const {
    const btVector3& p = bodies_[i]->getCenterOfMassPosition();
    return vector3d(p.x(), p.y(), p.z());
  }
  vector3d velocity(int i) const {
    const btVector3& v = bodies_[i]->getLinearVelocity();
    return vector3d(v.x(), v.y(), v.z());
  }
  btDiscreteDynamicsWorld& world() { return world_; }

  static btTransform transform_of(const matrix4x4& m) {
    // Our rows are the axes; Bullet's basis has them as columns.
    const btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                            m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
  }

 private:
  float fixed_step_;
  btDefaultCollisionConfiguration configuration_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::vector<std::unique_ptr<btCollisionShape>> shapes_;
  std::vector<std::unique_ptr<btRigidBody>> bodies_;
  std::vector<std::unique_ptr<btPoint2PointConstraint>> joints_;
};
