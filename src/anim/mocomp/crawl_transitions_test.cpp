// The crawl transitions: the target each works out at initialize from the
// surface data in the variables (destination, forward, up, the snap of the
// facing), then the windows carrying the body there over the rig's
// stand-in animation.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "anim/mocomp/mocomp_interfaces_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "anim/mocomp/movement/move_and_face/move_and_face_variants.h"

namespace mocomp_test {
namespace {

using als::move_and_face;
using std::nullopt;
using opt_vector = std::optional<vector3d>;

const vector3d origin(0.0f, 0.0f, 0.0f);
const vector3d x_axis(1.0f, 0.0f, 0.0f);
const vector3d y_axis(0.0f, 1.0f, 0.0f);
const vector3d z_axis(0.0f, 0.0f, 1.0f);
// The share of each axis in a unit vector halfway between two axes.
constexpr float root_half = 0.70710678f;

// Takes a copy, so comparing a compensator's desired_forward or desired_up as a direction leaves
// the field itself unchanged.
vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// What the crawl logic leaves in the variables, and the owner it finds.
struct surface_data {
  // An empty optional leaves the variable unheld, which is a different case from holding a zero
  // vector: the fallbacks under test depend on it.
  opt_vector attach_point, attach_normal, desired_forward;
  std::optional<float> transition_type;
  vector3d facing = x_axis, up = y_axis;  // the owner's, at the origin
  opt_vector crawl_point;                 // the owner has a player interface keeping it
  std::vector<std::pair<const char*, float>> floats;
  std::vector<std::pair<const char*, int32_t>> ints;
};

// begin only adds variables and parameters and takes none away, so a test that runs several rows
// must call forget before each one, or a row would also see what the row before it had set.
class crawl_transitions_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    // Longer than the last signal and frame time used here (1.0 s), so no test runs into the end
    // of the animation.
    anim.duration = 2.0f;
    // Starts with no standing bits, so any seen after begin were raised by the compensator.
    interfaces.give_standing(owner, 0);
  }
  // Sets the surface data and the parameters, then builds the class.
  move_and_face* begin(const char* name, const surface_data& s) {
    destroy();  // the last one's deactivate clears the desired vectors
    for (const auto& [param, value] : s.floats) params().set_float(h(param), value);
    for (const auto& [param, value] : s.ints) params().set_int(h(param), value);
    if (s.attach_point) set_vector(als_var::ATTACH_POINT, *s.attach_point);
    if (s.attach_normal) set_vector(als_var::ATTACH_NORMAL, *s.attach_normal);
    if (s.desired_forward) set_vector(als_var::DESIRED_FORWARD_VECTOR, *s.desired_forward);
    if (s.transition_type) set_number(als_var::CRAWL_TRANSITION_TYPE, *s.transition_type);
    if (s.crawl_point) {
      interfaces.of(owner).player = true;
      interfaces.of(owner).has_crawl_point = true;
      interfaces.of(owner).crawl_point = *s.crawl_point;
    }
    // The pose has to be set before make, because initialize works out the target from the owner's
    // position and axes. It also undoes the turn or movement a previous row left on the owner.
    place(origin, s.facing, s.up);
    use_class(h(name));
    play();
    set_time(0.0f);
    return make<move_and_face>();
  }
  // Takes an absolute animation time, not a step, and sets it before the frame runs so that the
  // compensator sees the new time. Callers pass rising times.
  void frame_at(float seconds) {
    set_time(seconds);
    frame();
  }
  uint32_t standing_flags() { return interfaces.of(owner).standing_flags; }
  // Back to a state without parameters, no variable held, a standing owner
  // without a player interface: the start of the next row.
  void forget() {
    params().release();
    for (als::variable_block& b : base.blocks)
      std::memset(b.vector_hash_set, 0, sizeof b.vector_hash_set + sizeof b.number_set);
    fake_interfaces::record& r = interfaces.of(owner);
    r.player = r.has_crawl_point = false;
    r.standing_flags = 0;
    anim.records.clear();
  }

  fake_interfaces interfaces;
};

// The first three vectors are what the compensator aims at and the next two the pose the owner
// really has. They differ wherever no instant facing is asked for, because the turn is then left
// to later frames.
struct crawl_row {
  const char* what;
  surface_data surface;
  vector3d destination, forward, up;  // the target; forward and up compared as directions
  vector3d owner_forward, owner_up;   // the owner after initialize
  uint32_t standing_flags;
};

// Apart from the steep cases, the destination is a base point plus 0.4 along the normal by
// default, plus vert_wall_offset along the owner's up. From (0, 5, 0) with normal z that gives (0,
// 5, 0.4), and an offset of 0.5 raises it to (0, 5.5, 0.4). The base point is the attach point,
// else the crawl point of the player interface, else the owner's own position.
TEST_F(crawl_transitions_test, CrawlTransitionFixesItsTargetAtInitialize) {
  // 1.1 along a direction halfway between -y and +z moves each of the two axes by 0.778, so the
  // steep row expects (0, 1.222, 2.778) from the attach point (0, 2, 2).
  const float steep_shift = 1.1f * root_half;
  const std::vector<crawl_row> rows = {
      {"the attach point set off along the attach normal",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis},
       vector3d(0, 5, 0.4f), x_axis, y_axis, x_axis, y_axis, 0},
      {"and raised along the owner's up",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .floats = {{"vert_wall_offset", 0.5f}}},
       vector3d(0, 5.5f, 0.4f), x_axis, y_axis, x_axis, y_axis, 0},
      {"a wall offset of its own",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .floats = {{"wall_offset", 1.0f}}},
       vector3d(0, 5, 1), x_axis, y_axis, x_axis, y_axis, 0},
      {"type one without a desired forward faces along the attach normal",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .transition_type = 1.0f},
       vector3d(0, 5, 0.4f), z_axis, y_axis, x_axis, y_axis, 0},
      {"the desired forward wins over type one",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .desired_forward = vector3d(-1, 0, 0),
        .transition_type = 1.0f},
       vector3d(0, 5, 0.4f), vector3d(-1, 0, 0), y_axis, x_axis, y_axis, 0},
      {"any other type keeps the owner's forward",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .transition_type = 2.0f},
       vector3d(0, 5, 0.4f), x_axis, y_axis, x_axis, y_axis, 0},
      {"the normal becomes the up when asked",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .ints = {{"wall_normal_is_up", 1}}},
       vector3d(0, 5, 0.4f), x_axis, z_axis, x_axis, y_axis, 0},
      {"the instant facing turns the owner at once",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .desired_forward = y_axis,
        .ints = {{"wall_normal_is_up", 1}, {"use_instant_facing", 1}}},
       vector3d(0, 5, 0.4f), y_axis, z_axis, y_axis, z_axis, 0},
      {"but not to a forward along the up",
       {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis, .transition_type = 1.0f,
        .ints = {{"wall_normal_is_up", 1}, {"use_instant_facing", 1}}},
       vector3d(0, 5, 0.4f), z_axis, z_axis, x_axis, y_axis, 0},
      {"no attach point: the player interface's crawl point",
       {.attach_normal = z_axis, .crawl_point = vector3d(2, 3, 4)},
       vector3d(2, 3, 4.4f), x_axis, y_axis, x_axis, y_axis, 0},
      {"no attach point and no player interface: where the owner stands, standing bits raised",
       {.attach_normal = z_axis},
       vector3d(0, 0, 0.4f), x_axis, y_axis, x_axis, y_axis, 0x9},
      {"no attach normal: off the owner's own up",
       {.attach_point = vector3d(0, 5, 0)},
       vector3d(0, 5.4f, 0), x_axis, y_axis, x_axis, y_axis, 0},
      // Climbing straight up onto a top: from the attach point, 1.1 along the
      // forward of the frame facing back down the climb, up toward the point.
      {"steep: facing up onto a surface whose normal is the new up",
       {.attach_point = vector3d(0, 2, 2), .attach_normal = y_axis, .facing = y_axis, .up = vector3d(0, 0, -1),
        .ints = {{"wall_normal_is_up", 1}}},
       vector3d(0, 2 - steep_shift, 2 + steep_shift), y_axis, y_axis, y_axis, vector3d(0, 0, -1), 0},
      {"not steep while the up stays the owner's",
       {.attach_point = vector3d(0, 2, 2), .attach_normal = y_axis, .facing = y_axis, .up = vector3d(0, 0, -1)},
       vector3d(0, 2.4f, 2), y_axis, vector3d(0, 0, -1), y_axis, vector3d(0, 0, -1), 0},
      {"steep without an attach point: 1.1 along the frame the desired forward sets up",
       {.attach_normal = y_axis, .desired_forward = z_axis, .facing = y_axis, .up = vector3d(0, 0, -1),
        .ints = {{"wall_normal_is_up", 1}}},
       vector3d(0, -1.1f, 0), z_axis, y_axis, y_axis, vector3d(0, 0, -1), 0x9},
  };
  for (const crawl_row& r : rows) {
    SCOPED_TRACE(r.what);
    forget();
    move_and_face* m = begin("als::crawl_transition", r.surface);
    // Fatal, since the checks below read through m.
    ASSERT_NE(m, nullptr);
    expect_near(m->destination, r.destination);
    expect_near(unit(m->desired_forward), r.forward);
    expect_near(unit(m->desired_up), r.up);
    // Both flags hold in all rows, including those without an attach point or a desired forward: a
    // fallback counts as a full target.
    EXPECT_TRUE(m->has_destination);
    EXPECT_TRUE(m->has_desired_forward);
    expect_near(forward(), r.owner_forward);
    expect_near(up(), r.owner_up);
    // Even the instant facing only turns the owner. Moving it to the destination is left to the
    // frames that follow.
    expect_near(position(), origin);
    EXPECT_EQ(standing_flags(), r.standing_flags);
  }
}

// MOVE_END is the only signal, so both channels are open from time 0 and have 1.0 s to finish. The
// type one row without a desired forward is used, so the body must also make a quarter turn from x
// to z.
TEST_F(crawl_transitions_test, CrawlTransitionCarriesTheBodyThereByMoveEndAndIgnoresLaterVariables) {
  add_signal("MOVE_END", 1.0f);
  // Without root motion, all movement seen comes from the compensator.
  no_root_motion();
  move_and_face* m = begin("als::crawl_transition", {.attach_point = vector3d(0, 5, 0), .attach_normal = z_axis,
                                                     .transition_type = 1.0f});
  // The signal was added before begin, and the times left are already right here, before any frame
  // has run.
  EXPECT_EQ(m->face_start_delay, 0.0f) << "open at once";
  EXPECT_NEAR(m->move_time_left, 1.0f, 1e-4f);
  EXPECT_NEAR(m->face_time_left, 1.0f, 1e-4f);
  for (int i = 1; i <= 5; ++i) frame_at(0.1f * static_cast<float>(i));
  // Five of ten equal steps cover half the way to (0, 5, 0.4).
  expect_near(position(), vector3d(0, 2.5f, 0.2f), 1e-3f);
  // A new target in the variables does not move a running transition.
  set_vector(als_var::DESIRED_DESTINATION, vector3d(9, 9, 9));
  // These values lie far from the running target, so a compensator that read them again would miss
  // the checks below clearly.
  set_vector(als_var::ATTACH_POINT, vector3d(-9, -9, -9));
  set_vector(als_var::DESIRED_FORWARD_VECTOR, x_axis);
  set_vector(als_var::DESIRED_UP_VECTOR, x_axis);
  for (int i = 6; i <= 10; ++i) frame_at(0.1f * static_cast<float>(i));
  // The whole way is covered on the frame that reaches MOVE_END, with nothing left over.
  expect_near(position(), vector3d(0, 5, 0.4f), 1e-3f);
  expect_near(forward(), z_axis, 1e-3f);  // turned to the attach normal
  expect_near(up(), y_axis, 1e-3f);
}

struct dvx_row {
  const char* what;
  surface_data surface;
  vector3d destination, up;
  // In these rows 2 leaves a channel to the animation and 1 carries it to the target. The
  // parameters change only the mode inside the window; before and after it stays 2.
  int32_t move_during, move_after, face_during, face_after;
  vector3d owner_forward, owner_up;
};

// By default the target is where the body stands, the origin, and the attach point counts only
// with use_fakeroot_position 0. From (1, 2, 3), an offset of 0.2 along the new up z gives (1, 2,
// 3.2), while with use_desired_normal 0 the up stays y and the result is (1, 2.2, 3). Facing is
// compensated only when both the snap and the animation's orientation are switched off, and a
// forward parallel to the up, such as (0, 0, 2) with up z, is not snapped to.
TEST_F(crawl_transitions_test, DvxTransitionSwitchesEachChannelByTheStatesParameters) {
  const vector3d attach(1, 2, 3);
  const std::vector<dvx_row> rows = {
      {"defaults: the facing snaps, the animation does the rest",
       {.attach_point = attach, .attach_normal = z_axis, .desired_forward = y_axis},
       origin, z_axis, 2, 2, 2, 2, y_axis, z_axis},
      {"to the attach point raised along the new up",
       {.attach_point = attach, .attach_normal = z_axis, .desired_forward = y_axis,
        .floats = {{"dest_point_up_offset", 0.2f}}, .ints = {{"use_fakeroot_position", 0}, {"use_anim_translation", 0}}},
       vector3d(1, 2, 3.2f), z_axis, 1, 2, 2, 2, y_axis, z_axis},
      {"without the desired normal the up stays the owner's",
       {.attach_point = attach, .attach_normal = z_axis, .desired_forward = z_axis,
        .floats = {{"dest_point_up_offset", 0.2f}},
        .ints = {{"use_fakeroot_position", 0}, {"use_anim_translation", 0}, {"use_desired_normal", 0}}},
       vector3d(1, 2.2f, 3), y_axis, 1, 2, 2, 2, z_axis, y_axis},
      {"no snap and compensated facing",
       {.attach_point = attach, .attach_normal = z_axis, .desired_forward = y_axis,
        .ints = {{"use_instant_facing", 0}, {"use_anim_orientation", 0}}},
       origin, z_axis, 2, 2, 1, 2, x_axis, y_axis},
      {"the snap alone keeps the facing with the animation",
       {.attach_point = attach, .attach_normal = z_axis, .desired_forward = y_axis,
        .ints = {{"use_anim_orientation", 0}}},
       origin, z_axis, 2, 2, 2, 2, y_axis, z_axis},
      {"no snap to a forward along the up",
       {.attach_point = attach, .attach_normal = z_axis, .desired_forward = vector3d(0, 0, 2)},
       origin, z_axis, 2, 2, 2, 2, x_axis, y_axis},
  };
  for (const dvx_row& r : rows) {
    SCOPED_TRACE(r.what);
    forget();
    move_and_face* m = begin("als::dvx_crawl_transition", r.surface);
    ASSERT_NE(m, nullptr);
    expect_near(m->destination, r.destination);
    expect_near(unit(m->desired_up), r.up);
    EXPECT_EQ(m->move_mode_before, 2);
    EXPECT_EQ(m->move_mode_during, r.move_during);
    EXPECT_EQ(m->move_mode_after, r.move_after);
    EXPECT_EQ(m->face_mode_before, 2);
    EXPECT_EQ(m->face_mode_during, r.face_during);
    EXPECT_EQ(m->face_mode_after, r.face_after);
    EXPECT_TRUE(m->has_destination);
    EXPECT_TRUE(m->has_desired_forward);
    // Starting from forward x and up y, a changed pose here can only come from the snap at
    // initialize, as no frame has run.
    expect_near(forward(), r.owner_forward);
    expect_near(up(), r.owner_up);
    expect_near(position(), origin);
  }
}

// The attach point lies far off at (4, 4, 4), so a pull toward it would show at once, and the
// frames run from before MOVE_BEGIN into the open window to show that neither stretch adds one.
TEST_F(crawl_transitions_test, DvxDefaultsSnapOnceThenFollowTheRootMotion) {
  add_signal("MOVE_BEGIN", 0.2f);
  add_signal("MOVE_END", 1.0f);
  begin("als::dvx_crawl_transition", {.attach_point = vector3d(4, 4, 4), .attach_normal = z_axis,
                                      .desired_forward = y_axis});
  // Checked before the first frame: the snap belongs to initialize. If it came later, the first
  // steps of root motion would run along x and spoil the position below.
  expect_near(forward(), y_axis);
  expect_near(up(), z_axis);
  // Each frame moves the body 0.1 along its own forward, so six frames make 0.6, and with the
  // forward snapped to y they end at (0, 0.6, 0).
  step(0.0f, 0.0f, 0.1f);  // forward, in the owner's frame
  for (int i = 1; i <= 6; ++i) frame_at(0.1f * static_cast<float>(i));
  // The root motion only, along the snapped forward.
  expect_near(position(), vector3d(0, 0.6f, 0), 1e-3f);
  expect_near(forward(), y_axis, 1e-3f);
  expect_near(up(), z_axis, 1e-3f);
}

TEST_F(crawl_transitions_test, DvxCarriesTheBodyToTheRaisedAttachPointWithinTheMoveWindow) {
  // A marker for a frame inside the window, where only bounds are checked. It is negative so that
  // it can't be mistaken for a real share, which is 0 or 1 here.
  constexpr float partway = -1.0f;
  struct checkpoint {
    float at;     // the animation time of the frame
    float share;  // of the way to the target, or partway
  };
  struct row {
    const char* what;
    std::vector<std::pair<const char*, float>> signals;
    std::vector<checkpoint> frames;
  };
  // The frames step just over TRANSLATE_BEGIN: the update that opens a
  // window takes its overshoot off the time left twice, so a big overshoot
  // would land the body that much before TRANSLATE_END.
  const std::vector<row> rows = {
      {"between TRANSLATE_BEGIN and TRANSLATE_END",
       {{"TRANSLATE_BEGIN", 0.2f}, {"TRANSLATE_END", 0.6f}},
       {{0.1f, 0}, {0.19f, 0}, {0.21f, partway}, {0.3f, partway}, {0.5f, partway}, {0.6f, 1}, {0.8f, 1}}},
      // The update that reaches MOVE_BEGIN (within the window's least length).
      {"MOVE_BEGIN alone opens and closes the window: over on the update that reaches it",
       {{"MOVE_BEGIN", 0.4f}},
       {{0.2f, 0}, {0.3f, 0}, {0.40005f, 1}, {0.6f, 1}}},
  };
  // The attach point (0, 1, 2) plus 0.2 along z. The body starts at the origin, so a share of the
  // way is simply this vector scaled.
  const vector3d target(0, 1, 2.2f);  // the attach point raised 0.2 along the attach normal
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    forget();
    // Signals go in after forget and before begin, since the compensator reads its window times
    // when it is built.
    for (const auto& [name, at] : r.signals) add_signal(name, at);
    // Before the window the channel follows the animation, so without root motion the body has to
    // stay at the origin, which is the share of 0 expected there.
    no_root_motion();
    begin("als::dvx_crawl_transition",
          {.attach_point = vector3d(0, 1, 2), .attach_normal = z_axis, .desired_forward = y_axis,
           .floats = {{"dest_point_up_offset", 0.2f}},
           .ints = {{"use_fakeroot_position", 0}, {"use_anim_translation", 0}}});
    for (const checkpoint& c : r.frames) {
      SCOPED_TRACE(c.at);
      frame_at(c.at);
      const vector3d p = position();
      EXPECT_NEAR(p.x, 0.0f, 1e-4f);
      // Points between the origin and (0, 1, 2.2) have z equal to 2.2 times y; halfway is (0, 0.5,
      // 1.1). This holds at both ends too, so it is checked on all frames.
      EXPECT_NEAR(p.y * 2.2f, p.z, 1e-3f) << "on the line to the target";
      if (c.share == partway) {
        // The bounds keep a small margin from the start (0) and the target (2.2), so a body that
        // has not left yet or has already arrived fails.
        EXPECT_GT(p.z, 0.01f);
        EXPECT_LT(p.z, 2.15f);
      } else {
        // Frames after the window expect a share of 1 as well, so the body must also stay at the
        // target once the animation has the channel again.
        expect_near(p, v3_scale(target, c.share), 1e-3f);
      }
    }
  }
}

}  // namespace
}  // namespace mocomp_test
