// The ragdoll's compensator: the one impulse it gives a running ragdoll from
// the state's parameters or the PHYS_PRIM_ variables, the pose captures on
// CAPTURE_FRAME and on its timer, the restore of the body after each update,
// the release when it is replaced, and the physics lock around its steps.
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "anim/mocomp/movement/biped_physics/biped_physics_test_support.h"
#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "entity/conglomerate/conglomerate.h"

namespace mocomp_test {
namespace {

using als::biped_physics_mocomp;
using biped_physics_test::call;
using biped_physics_test::call_kind;

// A capture_time of 0.25 is 7.5 of these frames, so the timed tests show that an interval rounds
// up to whole frames.
constexpr float frame_dt = 1.0f / 30.0f;

// The rig's owner with a physical interface on which biped physics runs,
// placed at (1, 2, 3) facing +x, so its local axes differ from the world's:
// x (0, 0, -1), y up, z (1, 0, 0).
class ragdoll_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    use_class(biped_physics_mocomp::mash_class_hash);
    stand_at_start();
    run_biped();
  }
  // Facing +x turns the default local direction (0, 0, -1) into world (-1, 0, 0), which is why
  // most expected forces below point along negative x.
  void stand_at_start() { place(vector3d(1.0f, 2.0f, 3.0f), vector3d(1.0f, 0.0f, 0.0f)); }
  void run_biped() {
    // The interface has to exist before a ragdoll handle can be put on it. stop_biped clears the
    // handle alone, which leaves an owner with a physical interface but no running ragdoll.
    interfaces.give_physical(owner, vector3d(0.0f, 0.0f, 0.0f));
    interfaces.of(owner).biped = body.handle();
  }
  void stop_biped() { interfaces.of(owner).biped = nullptr; }
  // initialize has run by the time this returns, so a test can look for the impulse straight away.
  // Parameters and variables must therefore be set before the call.
  biped_physics_mocomp* start() { return make<biped_physics_mocomp>(); }

  // A state of its own for each row: no parameters, no variables held.
  void forget_state() {
    // The old instance goes first, because its deactivate may log a release; clearing the log at
    // the end keeps that call out of the next row.
    destroy();
    params().release();
    for (als::variable_block& b : base.blocks) {
      // One memset covers both sets of held flags, which relies on number_set lying directly
      // behind vector_hash_set in the block.
      std::memset(b.vector_hash_set, 0, sizeof b.vector_hash_set + sizeof b.number_set);
      b.written = 0;
    }
    physics.calls.clear();
  }
  // Filters by exclusion, so every kind of push is kept, in call order, and an unexpected second
  // one shows up in the count.
  std::vector<call> impulses() const {
    std::vector<call> out;
    for (const call& c : physics.calls)
      if (c.kind != call_kind::capture && c.kind != call_kind::release) out.push_back(c);
    return out;
  }
  // The one impulse initialize should have given.
  struct expected_impulse {
    call_kind kind;
    uint32_t body;
    vector3d force;
    vector3d point;  // with a point
    float torque;    // with a point
  };
  // A plain impulse is compared by kind, body and force only; the point and torque in such a row
  // are fillers that the early return skips.
  void expect_one_impulse(const expected_impulse& e) const {
    const std::vector<call> got = impulses();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, e.kind);
    EXPECT_EQ(got[0].body, e.body);
    expect_near(got[0].force, e.force);
    if (e.kind == call_kind::impulse) return;
    expect_near(got[0].point, e.point);
    EXPECT_FLOAT_EQ(got[0].torque_multiplier, e.torque);
  }
  std::vector<call> captures() const {
    std::vector<call> out;
    for (const call& c : physics.calls)
      if (c.kind == call_kind::capture) out.push_back(c);
    return out;
  }

  // The test framework builds a new fixture for every test, so the call log, velocities and
  // interfaces start afresh each time; within one test, forget_state does that for the log.
  fake_interfaces interfaces;
  biped_physics_test::recording_physics physics;
  biped_physics_test::ragdoll body;
};

// The owner's z axis is world +x, so local (0, 0, -1) times 10 is (-10, 0, 0). The velocity check
// divides that by the torso's mass, which shows the force is an impulse and not a velocity.
TEST_F(ragdoll_test, AForceScaleOf10PushesTheTorsoBackwardsBy10OverItsMass) {
  params().set_float(h("force_scale"), 10.0f);
  start();
  const std::vector<call> got = impulses();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, call_kind::impulse) << "no \"force_point\": at the body's centre";
  EXPECT_EQ(got[0].biped, body.handle());
  EXPECT_EQ(got[0].body, 0u) << "rb_torso";
  expect_near(got[0].force, vector3d(-10.0f, 0.0f, 0.0f));
  expect_near(body.velocity[0], vector3d(-10.0f / body.mass[0], 0.0f, 0.0f));
  // Starts at 1 to leave out the torso: the push must not spread to the other bodies.
  for (uint32_t b = 1; b < ragdoll_body_count; ++b) expect_near(body.velocity[b], vector3d(0.0f, 0.0f, 0.0f));
}

// The state's parameters alone: the owner's frame turns the local direction
// and point into the world.
TEST_F(ragdoll_test, TheImpulseFollowsTheStatesForceParameters) {
  // About 0.707, the size of each component when a vector with two equal parts is normalised.
  const float r = std::sqrt(0.5f);
  struct row {
    const char* name;
    std::function<void(param_list&)> set;
    // When false, the row expects no impulse at all and its last column is not read.
    bool applied;
    expected_impulse impulse;
  };
  const vector3d none(0.0f, 0.0f, 0.0f);
  const row rows[] = {
      {"lift only",
       [](param_list& p) {
         // A zero scale wipes out the direction, yet the lift alone passes the size check, so the
         // result is (0, 5, 0).
         p.set_float(h("force_scale"), 0.0f);
         p.set_float(h("force_y"), 5.0f);
       },
       true, {call_kind::impulse, 0, vector3d(0.0f, 5.0f, 0.0f), none, 0.0f}},
      {"xz only drops the world's y",
       [](param_list& p) {
         // Local (1, 1, 0) is world (0, 1, -1) for this owner. Dropping y leaves (0, 0, -1), and
         // normalising after that keeps the full 4 on z.
         p.set_float(h("force_scale"), 4.0f);
         p.set_vector3d(h("force_dir"), vector3d(1.0f, 1.0f, 0.0f));
         p.set_int(h("force_scale_xz_only"), 1);
       },
       true, {call_kind::impulse, 0, vector3d(0.0f, 0.0f, -4.0f), none, 0.0f}},
      {"a slanted direction is normalised",
       [](param_list& p) {
         // The same direction without the switch: (0, 1, -1) is scaled to unit length first, so 4
         // splits into about 2.83 up and -2.83 along z.
         p.set_float(h("force_scale"), 4.0f);
         p.set_vector3d(h("force_dir"), vector3d(1.0f, 1.0f, 0.0f));
       },
       true, {call_kind::impulse, 0, vector3d(0.0f, 4.0f * r, -4.0f * r), none, 0.0f}},
      {"scale and lift add",
       [](param_list& p) {
         // The lift joins after normalising, so it neither shortens the push of 2 nor is
         // multiplied by it.
         p.set_float(h("force_scale"), 2.0f);
         p.set_float(h("force_y"), 1.0f);
       },
       true, {call_kind::impulse, 0, vector3d(-2.0f, 1.0f, 0.0f), none, 0.0f}},
      {"a named body",
       [](param_list& p) {
         // The name is searched for in ragdoll_body_names, and its position there, 7, is the body
         // index expected.
         p.set_float(h("force_scale"), 1.0f);
         p.set_hash(h("force_bone"), h("rb_left_calf"));
       },
       true, {call_kind::impulse, 7, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"a name of no body is the torso",
       [](param_list& p) {
         // The search runs to its end without a match and falls back to 0, the same answer as for
         // a state with no name.
         p.set_float(h("force_scale"), 1.0f);
         p.set_hash(h("force_bone"), h("rb_tail"));
       },
       true, {call_kind::impulse, 0, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"a local point",
       [](param_list& p) {
         // The local offset is rotated and then moved by the owner's position: (1, 2, 3) plus one
         // up is (1, 3, 3). No torque multiplier is given, so 1 is expected.
         p.set_float(h("force_scale"), 1.0f);
         p.set_vector3d(h("force_point"), vector3d(0.0f, 1.0f, 0.0f));
       },
       true, {call_kind::impulse_at_point, 0, vector3d(-1.0f, 0.0f, 0.0f), vector3d(1.0f, 3.0f, 3.0f), 1.0f}},
      {"spin only at a point with a torque multiplier",
       [](param_list& p) {
         // A local z of 1 is one unit along world x, so the point is (2, 2, 3). This row sets
         // every point-related parameter at once, to show that all of them reach the same call.
         p.set_float(h("force_scale"), 1.0f);
         p.set_vector3d(h("force_point"), vector3d(0.0f, 0.0f, 1.0f));
         p.set_float(h("force_torque_mul"), 2.5f);
         p.set_int(h("force_spin_only"), 1);
         p.set_hash(h("force_bone"), h("rb_head"));
       },
       true, {call_kind::spin_at_point, 1, vector3d(-1.0f, 0.0f, 0.0f), vector3d(2.0f, 2.0f, 3.0f), 2.5f}},
      {"too small to apply",
       [](param_list& p) {
         // Both sizes must be within 0.0001 for the impulse to be dropped. The lift sits exactly
         // on that limit and is negative, so the row covers the inclusive comparison and the
         // absolute value.
         p.set_float(h("force_scale"), 0.00005f);
         p.set_float(h("force_y"), -0.0001f);
       },
       false, {call_kind::impulse, 0, none, none, 0.0f}},
      {"include_trajectory gives none",
       [](param_list& p) {
         // Scale and lift are large enough to push, so only the switch can explain an empty log.
         p.set_float(h("force_scale"), 10.0f);
         p.set_float(h("force_y"), 3.0f);
         p.set_int(h("include_trajectory"), 1);
       },
       false, {call_kind::impulse, 0, none, none, 0.0f}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.name);
    // Must come before the row's setter, since it releases the parameters the setter is about to
    // fill.
    forget_state();
    w.set(params());
    start();
    if (w.applied)
      expect_one_impulse(w.impulse);
    else
      EXPECT_TRUE(impulses().empty());
  }
}

// The PHYS_PRIM_ variables the layer holds stand in for their parameters,
// unless "use_internal_force_params"; a body index is taken only from 0 to 9.
TEST_F(ragdoll_test, ThePhysPrimVariablesTheLayerHoldsReplaceTheParameters) {
  // The setter also receives the state machine, because variables are set there while parameters
  // belong to the state.
  struct row {
    const char* name;
    std::function<void(param_list&, als::base_state_machine&)> set;
    expected_impulse impulse;
  };
  const float r = std::sqrt(0.5f);
  const vector3d none(0.0f, 0.0f, 0.0f);
  auto scale = [](als::base_state_machine& m, float v) { m.set_float_variable(als_var::PHYS_PRIM_FORCE_SCALE, v); };
  // Returns a setter that holds the scale at 1 next to the bone value, so the bone rows share the
  // force (-1, 0, 0) and differ in the body index alone.
  auto bone = [scale](float v) {
    return [scale, v](param_list& p, als::base_state_machine& m) {
      scale(m, 1.0f);
      m.set_float_variable(als_var::PHYS_PRIM_BONE, v);
    };
  };
  const row rows[] = {
      {"the scale, without force_y",
       [scale](param_list& p, als::base_state_machine& m) {
         // The held 6 replaces the parameter 2, and force_y is not read at all; were it still
         // added, the force would be (-6, 5, 0).
         scale(m, 6.0f);
         p.set_float(h("force_scale"), 2.0f);
         p.set_float(h("force_y"), 5.0f);
       },
       {call_kind::impulse, 0, vector3d(-6.0f, 0.0f, 0.0f), none, 0.0f}},
      {"use_internal_force_params keeps the parameters",
       [scale](param_list& p, als::base_state_machine& m) {
         // Three variables are held and none may show: the force is 2 and not 6, the body 0 and
         // not 3, and there is no point.
         scale(m, 6.0f);
         m.set_float_variable(als_var::PHYS_PRIM_BONE, 3.0f);
         m.set_vector_variable(als_var::PHYS_PRIM_FORCE_POINT, vector3d(5.0f, 5.0f, 5.0f));
         p.set_float(h("force_scale"), 2.0f);
         p.set_int(h("use_internal_force_params"), 1);
       },
       {call_kind::impulse, 0, vector3d(-2.0f, 0.0f, 0.0f), none, 0.0f}},
      {"a world direction with a parameter scale still drops y",
       [](param_list& p, als::base_state_machine& m) {
         // The held direction is taken as world space, so it is not turned by the owner's facing.
         // The scale is a parameter, so the switch still applies: (0, 1, 1) becomes (0, 0, 1),
         // times 2.
         m.set_vector_variable(als_var::PHYS_PRIM_FORCE_DIR, vector3d(0.0f, 1.0f, 1.0f));
         p.set_float(h("force_scale"), 2.0f);
         p.set_int(h("force_scale_xz_only"), 1);
       },
       {call_kind::impulse, 0, vector3d(0.0f, 0.0f, 2.0f), none, 0.0f}},
      {"direction and scale both held ignore xz only",
       [scale](param_list& p, als::base_state_machine& m) {
         // With both values held the switch has no effect, so y stays and 2 splits into about 1.41
         // on y and on z.
         scale(m, 2.0f);
         m.set_vector_variable(als_var::PHYS_PRIM_FORCE_DIR, vector3d(0.0f, 1.0f, 1.0f));
         p.set_int(h("force_scale_xz_only"), 1);
       },
       {call_kind::impulse, 0, vector3d(0.0f, 2.0f * r, 2.0f * r), none, 0.0f}},
      {"bone 3", bone(3.0f), {call_kind::impulse, 3, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"bone 9.9 truncates to 9", bone(9.9f), {call_kind::impulse, 9, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"bone 10 is the torso", bone(10.0f), {call_kind::impulse, 0, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"bone -1 is the torso", bone(-1.0f), {call_kind::impulse, 0, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"bone -0.5 is the torso", bone(-0.5f), {call_kind::impulse, 0, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"a huge bone is the torso", bone(3.0e9f), {call_kind::impulse, 0, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"the held bone beats the named one",
       [scale](param_list& p, als::base_state_machine& m) {
         // rb_head is body 1, so an answer of 4 can only come from the variable.
         scale(m, 1.0f);
         m.set_float_variable(als_var::PHYS_PRIM_BONE, 4.0f);
         p.set_hash(h("force_bone"), h("rb_head"));
       },
       {call_kind::impulse, 4, vector3d(-1.0f, 0.0f, 0.0f), none, 0.0f}},
      {"a world point, torque and spin",
       [scale](param_list& p, als::base_state_machine& m) {
         // The held point is used unchanged. The parameter point would have come out as (1, 3, 3),
         // so the two sources cannot be confused, and 0.02 is just above the spin limit.
         scale(m, 1.0f);
         m.set_vector_variable(als_var::PHYS_PRIM_FORCE_POINT, vector3d(5.0f, 5.0f, 5.0f));
         m.set_float_variable(als_var::PHYS_PRIM_FORCE_TORQUE_MUL, 3.0f);
         m.set_float_variable(als_var::PHYS_PRIM_FORCE_SPIN_ONLY, 0.02f);
         p.set_vector3d(h("force_point"), vector3d(0.0f, 1.0f, 0.0f));
       },
       {call_kind::spin_at_point, 0, vector3d(-1.0f, 0.0f, 0.0f), vector3d(5.0f, 5.0f, 5.0f), 3.0f}},
      {"a held spin of 0.01 or less is no spin, whatever the parameter",
       [scale](param_list& p, als::base_state_machine& m) {
         // 0.01 is not greater than the limit, so this means no spin. A held variable decides by
         // itself; the parameter asking for spin is not consulted.
         scale(m, 1.0f);
         m.set_vector_variable(als_var::PHYS_PRIM_FORCE_POINT, vector3d(5.0f, 5.0f, 5.0f));
         m.set_float_variable(als_var::PHYS_PRIM_FORCE_SPIN_ONLY, 0.01f);
         p.set_int(h("force_spin_only"), 1);
       },
       {call_kind::impulse_at_point, 0, vector3d(-1.0f, 0.0f, 0.0f), vector3d(5.0f, 5.0f, 5.0f), 1.0f}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.name);
    forget_state();
    w.set(params(), base);
    start();
    expect_one_impulse(w.impulse);
  }
}

TEST_F(ragdoll_test, WithoutARunningRagdollThereIsNoImpulseNoCaptureButTheBodyIsStillKept) {
  // Covers both ways of having no ragdoll: an owner without the interface, and one whose interface
  // has no biped running.
  for (bool physical : {false, true}) {
    SCOPED_TRACE(physical ? "biped physics not running" : "no physical interface");
    forget_state();
    params().set_float(h("force_scale"), 10.0f);
    // A capture_time of 0 asks for a capture at each update and an event is raised as well, so an
    // empty log can only be due to the missing ragdoll.
    params().set_float(h("capture_time"), 0.0f);
    interfaces.of(owner).physical = physical;
    stop_biped();
    start();
    raise(event_id::CAPTURE_FRAME);
    mocomp->pre_update(frame_dt);
    place(vector3d(9.0f, 9.0f, 9.0f), vector3d(0.0f, 0.0f, 1.0f));  // the animation moved it
    mocomp->update(frame_dt);
    // The transform saved by pre_update is written back even though no ragdoll is there.
    expect_near(position(), vector3d(1.0f, 2.0f, 3.0f));
    // Destroyed before the log is checked, so that a release issued by deactivate would be noticed
    // too.
    destroy();
    EXPECT_TRUE(physics.calls.empty());
  }
}

// ---- captures ----

TEST_F(ragdoll_test, TimedCapturesComeAtTheFirstUpdateAndThenEveryCaptureTime) {
  struct row {
    float capture_time;  // < -1: not given
    float weight;        // < 0: not given
    int frames;
    std::vector<int> at;  // the frames (from 1) that capture
  };
  // 0.25 seconds needs eight frames of 1/30, hence steps of 8 from frame 1. Zero captures on every
  // frame, and a parameter not given leaves the timer off. The first and last rows also omit the
  // weight, and the first expects its default of 30.
  const row rows[] = {
      {0.25f, -1.0f, 34, {1, 9, 17, 25, 33}},
      {0.0f, 12.0f, 4, {1, 2, 3, 4}},
      {-2.0f, -1.0f, 20, {}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.capture_time);
    forget_state();
    // The parameter is left out, not set to a negative number, so the last row tests the default
    // that initialize supplies.
    if (w.capture_time >= -1.0f) params().set_float(h("capture_time"), w.capture_time);
    if (w.weight >= 0.0f) params().set_float(h("pose_blend_weight"), w.weight);
    start();
    std::vector<int> at;
    for (int f = 1; f <= w.frames; ++f) {
      // Updates log nothing but captures, so a longer log after a frame means that frame captured.
      const size_t before = physics.calls.size();
      frame(frame_dt);
      if (physics.calls.size() > before) at.push_back(f);
    }
    EXPECT_EQ(at, w.at);
    const std::vector<call> got = captures();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].biped, body.handle());
      EXPECT_FLOAT_EQ(got[i].blend_weight, w.weight >= 0.0f ? w.weight : 30.0f);
      // The first with the frame's dt, then the time since the last one.
      const float span = i == 0 ? frame_dt : static_cast<float>(w.at[i] - w.at[i - 1]) * frame_dt;
      // Spans are whole frames and not capture_time: 8 frames give about 0.267, not 0.25. The
      // tolerance allows for rounding in the running sum.
      EXPECT_NEAR(got[i].span, span, 1e-5f) << i;
    }
  }
}

// The timer fires at frame 1 and the events at frame 3. That capture sets the countdown back to
// 0.25, so the next is eight frames later, at 11; without the restart it would be at 9.
TEST_F(ragdoll_test, CaptureFrameEventsCaptureOncePerFrameAndRestartTheTimer) {
  params().set_float(h("capture_time"), 0.25f);
  start();
  std::vector<int> at;
  for (int f = 1; f <= 12; ++f) {
    if (f == 3) {
      // Two events before one update raise the count to 2, but update only asks whether it is
      // above zero and then clears it.
      raise(event_id::CAPTURE_FRAME);
      raise(event_id::CAPTURE_FRAME);
    }
    const size_t before = physics.calls.size();
    frame(frame_dt);
    if (physics.calls.size() > before) at.push_back(f);
    EXPECT_LE(physics.calls.size(), before + 1) << "one capture at most per frame";
  }
  EXPECT_EQ(at, (std::vector<int>{1, 3, 11}));
  // The span runs from the last capture of either sort, here from frame 1 to frame 3.
  EXPECT_NEAR(captures()[1].span, 2.0f * frame_dt, 1e-5f);
}

TEST_F(ragdoll_test, WithoutACaptureTimeOnlyCaptureFrameCapturesAndTheFirstSpanIsTheFramesDt) {
  start();
  // The capture time defaults to -1, so the timer stays off even though the countdown stands at
  // zero.
  frame(frame_dt);
  EXPECT_TRUE(physics.calls.empty());
  raise(event_id::CAPTURE_FRAME);
  raise(event_id::CAPTURE_FRAME);
  // The only capture among these three frames; the next two just add to the time since it.
  frame(frame_dt);
  frame(frame_dt);
  frame(frame_dt);
  raise(event_id::CAPTURE_FRAME);
  frame(frame_dt);
  const std::vector<call> got = captures();
  ASSERT_EQ(got.size(), 2u);
  // Two frames have passed since the start, but without an earlier capture the span is the current
  // frame's dt alone.
  EXPECT_NEAR(got[0].span, frame_dt, 1e-6f);
  // The two frames without a capture plus the capturing frame itself make three.
  EXPECT_NEAR(got[1].span, 3.0f * frame_dt, 1e-5f);
}

// update clears the event count and restarts its clock whether or not a ragdoll was there to take
// the pose.
TEST_F(ragdoll_test, AnEventWhileTheRagdollIsNotRunningIsSpentWithoutACapture) {
  start();
  stop_biped();
  raise(event_id::CAPTURE_FRAME);
  frame(frame_dt);
  run_biped();
  frame(frame_dt);
  EXPECT_TRUE(physics.calls.empty()) << "the event was used up by the frame it came in";
  raise(event_id::CAPTURE_FRAME);
  frame(frame_dt);
  ASSERT_EQ(captures().size(), 1u);
  // The clock went to zero in the frame without a ragdoll. The frame after it and the capturing
  // one each add one dt, which makes 2.
  EXPECT_NEAR(captures()[0].span, 2.0f * frame_dt, 1e-5f) << "the time since the capture that did not reach physics";
}

TEST_F(ragdoll_test, AFrameOfDtZeroMovesNoTimerAndStillKeepsTheBody) {
  params().set_float(h("capture_time"), 0.25f);
  biped_physics_mocomp* m = start();
  frame(frame_dt);
  ASSERT_EQ(captures().size(), 1u);
  // Repeated so that a timer which crept forward on empty frames would show up in the checks after
  // the loop.
  for (int i = 0; i < 3; ++i) {
    m->pre_update(0.0f);
    place(vector3d(4.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    m->update(0.0f);
    expect_near(position(), vector3d(1.0f, 2.0f, 3.0f));
    expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));
  }
  EXPECT_EQ(captures().size(), 1u);
  // Still the full interval set by the capture on the first frame, as subtracting a dt of zero
  // changes nothing.
  EXPECT_FLOAT_EQ(m->capture_countdown.remaining, 0.25f);
  EXPECT_FLOAT_EQ(m->time_since_capture, 0.0f);
  // An event on such a frame still captures, over no time at all.
  raise(event_id::CAPTURE_FRAME);
  // The time since the last capture is zero, so update falls back to dt, which is zero as well.
  // The capture still happens, and its span is exactly 0.
  frame(0.0f);
  ASSERT_EQ(captures().size(), 2u);
  EXPECT_EQ(captures()[1].span, 0.0f);
  EXPECT_FLOAT_EQ(m->capture_countdown.remaining, 0.25f);
}

// ---- the body kept, the lock, the release ----

TEST_F(ragdoll_test, InitializeSavesTheLocalTransformAndEachPreUpdateTheWorldOne) {
  biped_physics_mocomp* m = start();
  EXPECT_EQ(m->saved_bones, nullptr) << "a plain actor has no bones to keep";
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m->saved_transform.m[r][c], owner->local_po->m[r][c]);
  // Physics moved the body between frames: that is what the frame keeps.
  place(vector3d(-2.0f, 0.5f, 7.0f), vector3d(0.0f, 0.0f, -1.0f));
  // Replaces the transform saved by initialize with the one physics has just produced; update
  // restores from this.
  m->pre_update(frame_dt);
  matrix4x4 animated;
  animated.set_identity();
  // Row 3 of the matrix holds the translation, so this is a step of 3 along z.
  animated.m[3][2] = 3.0f;
  m->apply_delta_to_entity(owner, animated);  // the animation's root motion
  m->update(frame_dt);
  // Where physics put the body, with nothing of the step left in it.
  expect_near(position(), vector3d(-2.0f, 0.5f, 7.0f));
  expect_near(forward(), vector3d(0.0f, 0.0f, -1.0f));
}

TEST_F(ragdoll_test, ThePhysicsLockIsHeldThroughInitializeUpdateAndDeactivateButNotPreUpdate) {
  params().set_float(h("force_scale"), 10.0f);
  params().set_float(h("capture_time"), 0.0f);
  biped_physics_mocomp* m = start();
  // Counting entries and not just depth shows that the impulse and the saving of the body share
  // one stretch of locking.
  EXPECT_EQ(physics.lock_entries, 1) << "initialize, once for its whole run";
  EXPECT_EQ(physics.lock_depth, 0);
  m->pre_update(frame_dt);
  EXPECT_EQ(physics.lock_entries, 1);

  place(vector3d(8.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  vector3d at_release(0.0f, 0.0f, 0.0f);
  // Samples the position as the lock is let go. If update restored the transform after unlocking,
  // this would read (8, 0, 0).
  physics.on_last_leave = [&] { at_release = position(); };
  m->update(frame_dt);
  // The hook refers to a local variable, and destroy below leaves the lock once more, which would
  // overwrite the sample.
  physics.on_last_leave = nullptr;
  EXPECT_EQ(physics.lock_entries, 2);
  expect_near(at_release, vector3d(1.0f, 2.0f, 3.0f));  // the restore happens inside the lock

  destroy();
  EXPECT_EQ(physics.lock_entries, 3);
  EXPECT_EQ(physics.lock_exits, 3);
  EXPECT_EQ(physics.lock_depth, 0);
  // One call from each locked step, in the order initialize, update, deactivate.
  ASSERT_EQ(physics.calls.size(), 3u);
  EXPECT_EQ(physics.calls[0].kind, call_kind::impulse);
  EXPECT_EQ(physics.calls[1].kind, call_kind::capture);
  EXPECT_EQ(physics.calls[2].kind, call_kind::release);
  // A depth of exactly 1 means each call was made under the lock and that the lock was not taken
  // twice.
  for (const call& c : physics.calls) EXPECT_EQ(c.lock_depth, 1);
}

// The logic system's own path: built for a ragdoll state, run once directly
// as the biped start does, then replaced by an animated state.
TEST_F(ragdoll_test, ReplacingTheMocompReleasesThePoseTargetAndDetachesTheCounter) {
  params().set_float(h("force_scale"), 10.0f);
  params().set_float(h("capture_time"), 0.0f);
  mocomp_state walking{"walking", als::use_anim_only::mash_class_hash};
  // Run with the ragdoll alive and then stopped at the time of replacement. The parameters stay
  // set, so both passes begin with the same impulse and capture.
  for (bool running_at_the_end : {true, false}) {
    SCOPED_TRACE(running_at_the_end);
    physics.calls.clear();
    run_biped();
    ASSERT_NE(system.create_motion_compensator(&state, 0), nullptr);
    // No frame has run yet, so the capture span is the step itself.
    system.run_motion_compensator_now(als::mocomp_biped_start_step);
    ASSERT_EQ(physics.calls.size(), 2u);
    EXPECT_EQ(physics.calls[0].kind, call_kind::impulse);
    EXPECT_EQ(physics.calls[1].kind, call_kind::capture);
    EXPECT_FLOAT_EQ(physics.calls[1].span, als::mocomp_biped_start_step);

    if (!running_at_the_end) stop_biped();
    // Creating the next compensator deactivates the current one first. A release is issued only if
    // a ragdoll is still running to receive it.
    ASSERT_NE(system.create_motion_compensator(&walking, 0), nullptr);
    EXPECT_EQ(physics.count(call_kind::release), running_at_the_end ? 1u : 0u);
    if (running_at_the_end) {
      EXPECT_EQ(physics.calls.back().biped, body.handle());
      EXPECT_EQ(physics.calls.back().lock_depth, 1);
    }
    // The counter's slot now lies inside the new instance's storage: an
    // event must not reach it.
    const unsigned char* buffer = static_cast<const unsigned char*>(system.motion_compensator_buffer);
    // A byte copy of the storage after the new instance is built. A counter still attached would
    // change its count somewhere in these bytes when the event is raised.
    std::vector<unsigned char> before(buffer, buffer + als::motion_compensator_buffer_size);
    raise(event_id::CAPTURE_FRAME);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), buffer));
    system.destroy_motion_compensator();
  }
}

// The generated biped as the owner: its bone matrices are what the frame
// keeps and what the capture reads.
class ragdoll_bones_test : public ragdoll_test {
 protected:
  void SetUp() override {
    ragdoll_test::SetUp();
    // Remembered so that TearDown can hand the base fixture back the owner it set up.
    plain = owner;
    bones = rig_body.load();
    ASSERT_NE(bones, nullptr);
    // The pose test reads bone 1, so a skeleton with a root alone would not do.
    ASSERT_GT(bones->bone_matrices.count, 2u);
    // The controller stays the plain actor's: this class never reads it.
    owner = system.owner = bones;
    // The base SetUp placed the plain actor and gave it the ragdoll, so both steps are repeated
    // for the new owner.
    stand_at_start();
    run_biped();
  }
  void TearDown() override {
    // The compensator goes first, while its owner still exists, because deactivate reads the
    // owner's handle and looks up its ragdoll. Only then are the plain owner put back and the
    // generated biped released.
    destroy();
    owner = system.owner = plain;
    rig_body.release();
    ragdoll_test::TearDown();
  }
  // Moves every bone up by dy (the pose physics or the animation made).
  void lift_bones(float dy) {
    // Element [3][1] is the y part of a matrix's translation, so orientations stay as they are.
    for (uint32_t i = 0; i < bones->bone_matrices.count; ++i) bones->bone_matrices.data[i].m[3][1] += dy;
  }
  std::vector<matrix4x4> bone_copy() const {
    return std::vector<matrix4x4>(bones->bone_matrices.data, bones->bone_matrices.data + bones->bone_matrices.count);
  }
  static bool same(const std::vector<matrix4x4>& a, const std::vector<matrix4x4>& b) {
    // Bitwise equality is wanted because the bones are saved and restored by copying bytes. The
    // sizes are compared first so that memcmp does not read past the shorter list.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(matrix4x4)) == 0;
  }

  biped_rig_test::biped rig_body;
  conglomerate* bones = nullptr;
  actor* plain = nullptr;
};

TEST_F(ragdoll_bones_test, EachUpdateCapturesTheAnimatedPoseThenPutsBackTheBonesAndTransformOfPreUpdate) {
  params().set_float(h("capture_time"), 0.0f);
  biped_physics_mocomp* m = start();
  ASSERT_NE(m->saved_bones, nullptr);
  EXPECT_EQ(m->saved_bone_count, bones->bone_matrices.count);
  EXPECT_TRUE(same(std::vector<matrix4x4>(m->saved_bones, m->saved_bones + m->saved_bone_count), bone_copy()));

  float captured_y = 0.0f;
  // Reads a bone's height at the moment of capture. Had update restored the bones first, this
  // would be the physics pose, 10 lower.
  physics.on_capture = [&] { captured_y = bones->bone_matrices.data[1].m[3][1]; };
  for (int f = 1; f <= 3; ++f) {
    SCOPED_TRACE(f);
    // Physics moved the body since the last frame.
    lift_bones(0.25f);
    // A different x on each pass, so a transform left over from initialize or an earlier frame
    // would fail the position check.
    place(vector3d(1.0f + static_cast<float>(f), 2.0f, 3.0f), vector3d(1.0f, 0.0f, 0.0f));
    const std::vector<matrix4x4> physical = bone_copy();
    const vector3d physical_position = position();
    m->pre_update(frame_dt);
    // The animation advances: a new pose and a step.
    lift_bones(10.0f);
    // Taken after the second lift, so it differs from the pose pre_update saved.
    const float animated_y = bones->bone_matrices.data[1].m[3][1];
    place(vector3d(0.0f, 0.0f, 50.0f), vector3d(0.0f, 0.0f, 1.0f));
    m->update(frame_dt);
    EXPECT_FLOAT_EQ(captured_y, animated_y) << "the capture reads the pose the animation just made";
    EXPECT_TRUE(same(bone_copy(), physical));
    expect_near(position(), physical_position);
    expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f));
  }
  EXPECT_EQ(captures().size(), 3u);

  // Called directly so that the object can still be examined, and driven again, once its buffer is
  // gone.
  m->deactivate();
  EXPECT_EQ(m->saved_bones, nullptr);
  EXPECT_EQ(physics.count(call_kind::release), 1u);
  // Without the buffer only the transform is kept.
  m->pre_update(frame_dt);
  // The bones are lifted after pre_update. With no buffer, update has nothing to put back, so the
  // lifted pose must remain.
  lift_bones(1.0f);
  const std::vector<matrix4x4> moved = bone_copy();
  m->update(frame_dt);
  EXPECT_TRUE(same(bone_copy(), moved));
}

}  // namespace
}  // namespace mocomp_test
