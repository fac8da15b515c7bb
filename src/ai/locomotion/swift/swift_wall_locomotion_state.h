#pragma once
// Running on walls: the swift locomotion state's movement, plus a heading
// blend of the wall animations. The angle between where the actor looks and
// where it wants to go is mapped onto META_LINEAR_BLEND_AMOUNT of the base
// animation layer; the current animation state says which angles map to 0
// and 1 ("min_meta_blend_angle", "max_meta_blend_angle", defaults -180 and
// 180), whether the blend follows the heading in that state at all
// ("update_meta_blend_value", default 0) and how fast ("turn_rate", default
// 720 degrees of heading a second). Whenever the actor's animation state
// changes, the blend jumps to the current heading.
//
// With the defaults the blend is 0.5 while the actor looks where it goes,
// 0.75 with the goal 90 degrees to its right and 1 with it straight behind.
//
#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "ai/locomotion/swift/swift_locomotion_state.h"
#include "core/math/vector3d.h"
#include "entity/events/event_callback.h"

// The blend of one heading angle (degrees, in (-180, 180]) against the
// animation state's range [lo, hi]. Immediate: where the angle maps.
// Otherwise: `previous` when the state does not follow the heading, else the
// mapped value reached by at most turn_rate / |hi - lo| * dt from
// `previous`, within [0, 1]. A range narrower than 1e-4 degrees maps every
// angle to 0.5 and never moves a following blend.
float swift_wall_blend_value(float angle, float lo, float hi, float previous, bool follows, float turn_rate,
                             float dt, bool immediate);

struct swift_wall_heading_blend {
  float blend;           // the last value written, between 0 and 1
  uint32_t callback_id;  // the "ALS_STATE_CHANGE" callback on the actor; 0: none

  // The blend of `facing` seen from the actor's forward and right axes,
  // written to META_LINEAR_BLEND_AMOUNT of the state's base animation layer
  // and kept.
  void update(enhanced_state& state, const vector3d& facing, const vector3d& forward, const vector3d& right,
              float dt, bool immediate);
  // The same for the swift layer's desired movement direction and the
  // actor's own axes (nothing without the layer or the actor).
  void follow(enhanced_state& state, float dt, bool immediate = false);
  // The blend set at once; the state-change callback registered with the
  // state as its data. State has its swift_wall_heading_blend as `heading`.
  template <class State>
  void begin(State& state) {
    follow(state, 0.0f, true);
    listen(state, &on_als_state_change<State>, &state);
  }
  // The callback removed when one is registered; a second call does nothing.
  void end(enhanced_state& state);

 private:
  void listen(enhanced_state& state, event_callback_function fn, void* data);
  template <class State>
  static void on_als_state_change(event* e, uint32_t, uint32_t data) {
    auto* s = reinterpret_cast<State*>(static_cast<uintptr_t>(data));
    if (e != nullptr && s != nullptr) s->heading.follow(*s, 0.0f, true);
  }
};
static_assert(sizeof(swift_wall_heading_blend) == 8);

// The swift locomotion state for walls: it moves as its base does and keeps
// the heading blend while it runs. The blend starts at once on activation
// and ends with deactivation; a state destroyed while still active takes
// its callback off the actor too, so no later state change reaches it.
class swift_wall_locomotion_state : public swift_locomotion_state {
  MASH_CLASS(swift_wall_locomotion_state, "swift_wall_locomotion_state", swift_locomotion_state)

 public:
  swift_wall_locomotion_state() : heading{0.0f, 0} {}
  ~swift_wall_locomotion_state() override { heading.end(*this); }

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  void move(const vector3d& direction, float speed, const vector3d& target, const vector3d& turn_reference,
            float distance, float horizontal, float vertical, float dt) override;

  swift_wall_heading_blend heading;
};
static_assert(sizeof(swift_wall_locomotion_state) == 72);

void bind_swift_wall_locomotion_state_class();
