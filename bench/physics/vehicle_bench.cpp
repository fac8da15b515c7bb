// Twenty cars on their wheels against Bullet's btRaycastVehicle with the same
// cars in the same run: the kit's car (fixtures/roads/vehicle_kit.h: hull chassis,
// four wheels, the same mass and inertia) twenty times, 20 apart on a flat
// ground box, driving circles (the steering at half, the drive on below 6
// units per second and off above, the same rule in both engines). Ours:
// the engine's world with the scene builder's collision pass, each wheel's
// probe cast against the ground before every frame and the wheel rows in
// the island solve. Bullet: btDiscreteDynamicsWorld with one
// btRaycastVehicle per car, the spring and damper scaled per unit of mass as
// it takes them, the same engine force the kit's drive gives at rest. One
// frame is 1/60 s, one sub-step in both. Each iteration is one frame, timed
// after the cars have settled and started; without Bullet the reference
// reports a skip.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_ratio.h"
#include "fixtures/physics_data/phys_scene_builder.h"
#include "fixtures/roads/vehicle_kit.h"

#ifdef BENCH_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr float frame = 1.0f / 60.0f;
constexpr int warm_frames = 120;
constexpr float spacing = 20.0f;
constexpr float steering = 0.5f;
// The drivers keep to this speed: the drive is on below it, off above.
constexpr float cruise_speed = 6.0f;

float horizontal_speed(const vector4& u) { return std::sqrt(u.x * u.x + u.z * u.z); }

vector3d car_position(const vehicle_kit& kit, int i) {
  return vector3d((i % 5 - 2) * spacing, kit.rest_height(9.8f), (i / 5 - 2) * spacing);
}

struct ruvade_cars {
  vehicle_kit kit;
  phys_scene scene;
  std::vector<int> chassis;
  std::unique_ptr<phys_scene_engine> engine;
  std::vector<phys_vehicle> cars;

  explicit ruvade_cars(int n) : cars(size_t(n)) {
    scene.add_ground(vector3d(80, 0.5f, 80), 0.0f);
    for (int i = 0; i < n; ++i) {
      phys_scene_body body;
      body.shape = phys_scene_shape::hull;
      body.points = kit.hull_points();
      body.mass = kit.mass;
      body.pose = phys_scene_pose(car_position(kit, i));
      chassis.push_back(scene.add(body));
    }
    scene.wheels = 4 * n;
    engine = std::make_unique<phys_scene_engine>(scene);
    for (int i = 0; i < n; ++i) {
      rigid_body* b = engine->body(chassis[size_t(i)]);
      b->flags |= rigid_body_never_rests;
      vehicle_kit_build(kit, b, cars[size_t(i)]);
      cars[size_t(i)].steering_input[0] = steering;
    }
  }
  void step() {
    for (size_t i = 0; i < cars.size(); ++i) {
      phys_vehicle& v = cars[i];
      v.inputs = horizontal_speed(engine->body(chassis[i])->velocity) < cruise_speed ? phys_vehicle_input_forward : 0;
      v.update_steering(frame);
      v.apply_inputs();
      vehicle_kit_probe_plane(v, engine->body(chassis[i])->pose, 0.0f);
    }
    engine->step(frame);
  }
  double speed() const {
    double sum = 0;
    for (int c : chassis) sum += horizontal_speed(engine->body(c)->velocity);
    return sum / double(chassis.size());
  }
  double upright() const {
    int n = 0;
    for (int c : chassis) n += engine->body(c)->pose.m[1][1] > 0.9f ? 1 : 0;
    return double(n) / double(chassis.size());
  }
};

#ifdef BENCH_HAVE_BULLET
struct bullet_cars {
  vehicle_kit kit;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btBoxShape ground_shape{btVector3(80, 0.5f, 80)};
  std::unique_ptr<btRigidBody> ground;
  btConvexHullShape hull;
  btDefaultVehicleRaycaster raycaster{&world};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> cars;
  float engine_force = 0.0f;

  explicit bullet_cars(int n) {
    world.setGravity(btVector3(0, -9.8f, 0));
    ground_shape.setMargin(0);
    btTransform at;
    at.setIdentity();
    at.setOrigin(btVector3(0, -0.5f, 0));
    btRigidBody::btRigidBodyConstructionInfo ground_info(0, nullptr, &ground_shape);
    ground_info.m_startWorldTransform = at;
    ground = std::make_unique<btRigidBody>(ground_info);
    world.addRigidBody(ground.get());
    for (const vector3d& p : kit.hull_points()) hull.addPoint(btVector3(p.x, p.y, p.z), false);
    hull.recalcLocalAabb();
    hull.setMargin(0);

    // The kit's spring and damper per unit of chassis mass; the wheel's
    // attachment one travel above its hub with that rest length, so the
    // spring's compression is the kit's (radius minus the hub's height).
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = kit.wheel.suspension_stiffness / kit.mass;
    tuning.m_suspensionCompression = kit.wheel.suspension_damping / kit.mass;
    tuning.m_suspensionDamping = kit.wheel.suspension_damping / kit.mass;
    tuning.m_maxSuspensionTravelCm = kit.wheel.suspension_travel * 100.0f;
    tuning.m_frictionSlip = kit.wheel.longitudinal_friction;
    tuning.m_maxSuspensionForce = 1e5f;
    const float travel = kit.wheel.suspension_travel;
    // The kit's drive at rest: (rim speed - 0) D / r^2 on each driven wheel.
    const float r = kit.wheel.radius;
    engine_force = kit.drive_angular_speed * r * kit.drive_strength / (r * r);
    const vector3d i = kit.inertia();
    for (int c = 0; c < n; ++c) {
      const vector3d p = car_position(kit, c);
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(p.x, p.y, p.z));
      btRigidBody::btRigidBodyConstructionInfo info(kit.mass, nullptr, &hull, btVector3(i.x, i.y, i.z));
      info.m_startWorldTransform = t;
      auto body = std::make_unique<btRigidBody>(info);
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body.get());
      auto car = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
      car->setCoordinateSystem(0, 1, 2);
      for (const vehicle_kit_wheel& w : kit.wheels) {
        const bool front = (w.bits & rbc_wheel_steerable) != 0;
        btWheelInfo& info_w = car->addWheel(btVector3(w.hub.x, w.hub.y + travel, w.hub.z), btVector3(0, -1, 0),
                                            btVector3(-1, 0, 0), travel, r, tuning, front);
        info_w.m_rollInfluence = 1.0f;
      }
      for (int k = 0; k < 4; ++k) {
        const bool front = (kit.wheels[k].bits & rbc_wheel_steerable) != 0;
        if (front) car->setSteeringValue(steering * kit.max_steering_angle, k);
      }
      world.addVehicle(car.get());
      bodies.push_back(std::move(body));
      cars.push_back(std::move(car));
    }
  }
  ~bullet_cars() {
    for (auto& c : cars) world.removeVehicle(c.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(ground.get());
  }
  void step() {
    for (size_t c = 0; c < cars.size(); ++c) {
      const btVector3 u = bodies[c]->getLinearVelocity();
      const float force = std::sqrt(u.x() * u.x() + u.z() * u.z()) < cruise_speed ? engine_force : 0.0f;
      for (int k = 0; k < 4; ++k)
        if (kit.wheels[k].bits & rbc_wheel_driven) cars[c]->applyEngineForce(force, k);
    }
    world.stepSimulation(frame, 1, frame);
  }
  double speed() const {
    double sum = 0;
    for (const auto& b : bodies) {
      const btVector3 u = b->getLinearVelocity();
      sum += std::sqrt(u.x() * u.x() + u.z() * u.z());
    }
    return sum / double(bodies.size());
  }
  double upright() const {
    int n = 0;
    for (const auto& b : bodies) n += b->getWorldTransform().getBasis().getColumn(1).y() > 0.9f ? 1 : 0;
    return double(n) / double(bodies.size());
  }
};
#endif

template <typename Cars>
void driving(benchmark::State& state) {
  const int n = int(state.range(0));
  Cars cars(n);
  for (int f = 0; f < warm_frames; ++f) cars.step();
  int64_t frames = 0;
  for (auto _ : state) {
    cars.step();
    ++frames;
  }
  state.SetItemsProcessed(frames);
  state.counters["cars"] = n;
  state.counters["speed"] = cars.speed();
  state.counters["upright"] = cars.upright();
  state.counters["per_car"] =
      benchmark::Counter(double(frames) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void bullet_driving(benchmark::State& state) {
#ifdef BENCH_HAVE_BULLET
  driving<bullet_cars>(state);
#else
  state.SkipWithError("built without Bullet");
#endif
}

BENCHMARK(driving<ruvade_cars>)->Name("vehicles/ruvade/driving")->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(bullet_driving)->Name("vehicles/bullet/driving")->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"bullet"}); }
