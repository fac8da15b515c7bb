#pragma once
// What the combat motion compensators' tests share: the rig with the
// interface stand-ins, and walls for the line check (one-sided planes that a
// segment hits when it crosses from their front to behind them).

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "entity/model/entity_math.h"

namespace mocomp_test {

struct test_wall {
  vector3d normal;  // unit, out of the wall
  float offset;     // normal . p on its face
};

// Installs the walls as the line check for the life of the object.
class wall_world {
 public:
  explicit wall_world(std::vector<test_wall> walls)
      : walls_(std::move(walls)), previous_(current()), installed_(als_game_source, services()) {
    current() = this;
  }
  ~wall_world() { current() = previous_; }
  wall_world(const wall_world&) = delete;
  wall_world& operator=(const wall_world&) = delete;

  int checks = 0;

 private:
  static wall_world*& current() {
    static wall_world* the = nullptr;
    return the;
  }
  static als_game_source_services services() {
    als_game_source_services s = als_game_source();
    s.check_line = check_line;
    return s;
  }
  static bool check_line(const vector3d* start, const vector3d* end, vector3d* hit, vector3d* normal) {
    wall_world* w = current();
    if (!w) return false;
    ++w->checks;
    float best = 2.0f;
    for (const test_wall& wall : w->walls_) {
      const float front = vector3d_dot(wall.normal, *start) - wall.offset;
      const float back = vector3d_dot(wall.normal, *end) - wall.offset;
      if (front < 0.0f || back >= 0.0f) continue;
      const float t = front / (front - back);
      if (t < best) {
        best = t;
        *normal = wall.normal;
      }
    }
    if (best > 1.0f) return false;
    *hit = v3_add(*start, v3_scale(v3_sub(*end, *start), best));
    return true;
  }

  std::vector<test_wall> walls_;
  wall_world* previous_;
  scoped_install<als_game_source_services> installed_;
};

// The rig with the interface stand-ins and a two-second animation.
class combat_rig : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    anim.duration = 2.0f;
    anim.loops = false;
  }
  // The class built as its state names it, with the animation playing from 0.
  template <class X>
  X* start() {
    use_class(X::mash_class_hash);
    play();
    set_time(0.0f);
    return make<X>();
  }
  // One update (no pre_update) at an animation time the compensator is
  // given as it is: the edges of its windows, on the very times its signals
  // were read as.
  template <class X>
  void update_at(X* m, float anim_time, float dt = 1.0f / 30.0f) {
    m->anim_time = anim_time;
    m->update(dt);
  }
  // The animation at `seconds`, then one frame.
  void frame_at(float seconds, float dt = 1.0f / 30.0f) {
    set_time(seconds);
    frame(dt);
  }
  // The step the last frames reported to the owner (zero when none).
  vector3d reported() const {
    const motion_record* r = owner->get_motion_record();
    return r && r->active ? po_position(r->delta) : vector3d(0.0f, 0.0f, 0.0f);
  }
  bool any_reported() const {
    const motion_record* r = owner->get_motion_record();
    return r && r->active;
  }
  // Every stored variable of the base machine unset again.
  void clear_variables() {
    for (als::variable_block& b : base.blocks) {
      std::memset(b.vector_hash_set, 0, sizeof b.vector_hash_set);
      std::memset(b.number_set, 0, sizeof b.number_set);
    }
  }
  bool transform_is_finite() const {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (!std::isfinite(owner->world_po->m[r][c])) return false;
    return true;
  }

  fake_interfaces interfaces;
};

}  // namespace mocomp_test
