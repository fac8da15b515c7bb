// The hand and pole classes on the biped rig: the prop hand carried to the
// target and pinned there, the straight constant approach, the pole grip and
// the facing across the pole.
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "anim/als/computed/als_computed_sources.h"

#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "entity/events/event_callback.h"
#include "entity/interface_tables/entity_interface_table.h"

namespace mocomp_test {
namespace {

using als::attach_hand_to_point;
using als::combat_pole_swing_attach;
using als::constant_move_hand_to_point;

// The rig with the biped conglomerate as the owner, and a player interface
// on it unless a test takes it away.
class hand_test : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    // The rig's plain actor is replaced by the biped: its handle is released before the actor is
    // deleted, and system.owner must then follow, or it would point at freed memory.
    handle.release();
    delete owner;
    owner = body.load();
    ASSERT_NE(owner, nullptr);
    handle.create(owner, nullptr, 0);
    system.owner = owner;
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    // The fixture owns this table and frees it in drop_player_interface.
    owner->interfaces = new entity_interface_table();
    interface_table_insert(owner->interfaces, new entity_test::test_interface(interface_type_player));
    reached.add(owner->handle, event_id::ANIM_DEST_REACHED, event_count_callback, 0);
    anim.duration = 1.0f;
    anim.loops = true;
  }
  void TearDown() override {
    // The motion compensator goes first, while its owner is still alive, and the event callback is
    // removed while the owner's handle still names it.
    destroy();
    reached.remove(owner->handle, event_id::ANIM_DEST_REACHED);
    // A test may have lent a holder that was its own local variable, so the pointer is cleared
    // before the owner is torn down.
    owner->ai_holder = nullptr;
    drop_player_interface();
    handle.release();
    body.release();
    // The rig frees a plain actor of its own.
    owner = new actor(string_hash("mocomp_owner"), 0);
    handle.create(owner, nullptr, 0);
    rig::TearDown();
  }
  void drop_player_interface() {
    delete owner->interfaces;
    // Clearing the pointer makes a second call harmless: some tests drop the interface themselves
    // and TearDown calls this again.
    owner->interfaces = nullptr;
  }
  template <class X>
  X* make_class() {
    use_class(X::mash_class_hash);
    return make<X>();
  }
  // The time is an absolute animation time, not a step, so callers pass 0.1, 0.2, 0.3 and so on.
  void frame_at(float seconds) {
    set_time(seconds);
    frame();
  }
  vector3d hand(const char* bone = "BIP01 PROP R HAND") const {
    // Starts at the origin so that a missing bone fails the expectation without returning an
    // uninitialised value.
    vector3d p(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(body.world_position(bone, p)) << bone;
    return p;
  }
  // The displacement the owner was told of since the last reset.
  vector3d reported() const { return po_position(owner->get_motion_record()->delta); }

  biped_rig_test::biped body;
  event_callback_ref reached;
};

TEST_F(hand_test, TheRightPropHandIsCarriedToTheDestinationByDefaultTheLeftOnRequest) {
  const vector3d target(2.0f, 1.0f, 3.0f);
  struct row {
    int32_t anchor_hand;  // -1: not given
    const char* bone;
  };
  play();
  no_root_motion();
  // The row without a parameter must come first, because anchor_hand stays set once a row has
  // written it.
  for (const row& r : {row{-1, "BIP01 PROP R HAND"}, row{0, "BIP01 PROP L HAND"}}) {
    SCOPED_TRACE(r.bone);
    if (r.anchor_hand >= 0) params().set_int(h("anchor_hand"), r.anchor_hand);
    place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    set_time(0.0f);
    destroy();  // the last instance clears the desired variables as it goes
    set_vector(als_var::DESIRED_DESTINATION, target);
    attach_hand_to_point* m = make_class<attach_hand_to_point>();
    EXPECT_TRUE(m->has_destination);
    // The owner's goal is the target less the hand's offset from the owner, measured here in the
    // same pose the class saw at initialize.
    expect_near(m->destination, v3_add(v3_sub(position(), hand(r.bone)), target));
    EXPECT_FLOAT_EQ(m->max_move_speed, 500.0f);
    // Ten steps of 0.1 cover the whole one-second animation; no signals are added, so nothing
    // narrows the windows.
    for (int i = 1; i <= 10; ++i) frame_at(0.1f * static_cast<float>(i));
    expect_near(hand(r.bone), target, 1e-3f);
  }
}

TEST_F(hand_test, EachUpdateReportsItsOwnDisplacementNotTheWayFromTheAnchor) {
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 5.0f));
  make_class<attach_hand_to_point>();
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    const vector3d before = position();
    // Clears the record so that it holds this frame's displacement alone. A report measured from
    // the anchor would match on the first pass and be too long from the second on.
    owner->reset_motion();
    frame_at(0.1f * static_cast<float>(i));
    const vector3d moved = v3_sub(position(), before);
    EXPECT_GT(moved.z, 0.0f);
    expect_near(reported(), moved);
  }
}

TEST_F(hand_test, DestReachedGoesOutOncePerInstanceAlsoWhenTheWindowsReopen) {
  add_signal("MOVE_BEGIN", 0.1f);
  add_signal("MOVE_END", 0.5f);
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 1.0f));
  attach_hand_to_point* m = make_class<attach_hand_to_point>();
  uint32_t at_first_close = 0;
  // The animation loops every second, so 25 frames reach 2.5 seconds and pass MOVE_END in more
  // than one cycle.
  for (int i = 1; i <= 25; ++i) {
    frame_at(0.1f * static_cast<float>(i));
    // Frame 6 is at 0.6 seconds, just past MOVE_END at 0.5, so the one event must already have
    // gone out.
    if (i == 6) at_first_close = reached.count;
  }
  EXPECT_EQ(at_first_close, 1u);
  EXPECT_EQ(reached.count, 1u) << "the second cycle's windows reopened and closed again";
  EXPECT_TRUE(m->hand_reached);
}

TEST_F(hand_test, DestinationLockPinsTheHandToAMovingTargetOnceReached) {
  params().set_int(h("destination_lock"), 1);
  add_signal("MOVE_END", 0.3f);
  add_signal("ROTATE_END", 0.3f);
  play();
  no_root_motion();
  vector3d target(0.0f, 1.0f, 2.0f);
  set_vector(als_var::DESIRED_DESTINATION, target);
  make_class<attach_hand_to_point>();
  // Four frames reach 0.4 seconds, past both window ends at 0.3, so the hand has arrived before
  // the target starts to move.
  for (int i = 1; i <= 4; ++i) frame_at(0.1f * static_cast<float>(i));
  ASSERT_EQ(reached.count, 1u);
  step(0.0f, 0.0f, 0.5f);  // the animation would carry it away
  for (int i = 5; i <= 8; ++i) {
    // The target slides 0.25 sideways each frame while the root motion pushes 0.5 forward. The
    // hand stays on it only if the destination is read again after the step.
    target = v3_add(target, vector3d(0.25f, 0.0f, 0.0f));
    set_vector(als_var::DESIRED_DESTINATION, target);
    frame_at(0.1f * static_cast<float>(i));
    expect_near(hand(), target, 1e-3f);
  }
}

TEST_F(hand_test, WithoutDestinationLockTheAnimationTakesOverAfterArrival) {
  add_signal("MOVE_END", 0.3f);
  add_signal("ROTATE_END", 0.3f);
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 1.0f, 2.0f));
  make_class<attach_hand_to_point>();
  for (int i = 1; i <= 4; ++i) frame_at(0.1f * static_cast<float>(i));
  const vector3d arrived = position();
  step(0.0f, 0.0f, 0.5f);
  frame_at(0.5f);
  // The whole root step of 0.5 shows up in the position, so nothing pulls the owner back to the
  // old destination.
  EXPECT_NEAR(position().z - arrived.z, 0.5f, 1e-3f);
}

TEST_F(hand_test, AFirstHitOnATargetOverheadTurnsTheOwnerToItsHorizontalDirection) {
  play();
  no_root_motion();
  make_class<attach_hand_to_point>();
  set_number(als_var::COMBAT_FIRST_TARGET_HIT_THIS_FRAME, 1.0f);
  // The y of 0.95 is above the 0.9 limit, and the flattened rest points along +x.
  set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d(0.3f, 0.95f, 0.0f));
  frame_at(0.1f);
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f), 1e-3f);
  expect_near(up(), vector3d(0.0f, 1.0f, 0.0f), 1e-3f);
  // The hit flag is still set, so it is the y of 0.5 alone that keeps the owner from turning
  // again.
  set_vector(als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, vector3d(0.0f, 0.5f, -0.86f));
  frame_at(0.2f);
  // A target not overhead leaves the facing.
  expect_near(forward(), vector3d(1.0f, 0.0f, 0.0f), 1e-3f);
}

TEST_F(hand_test, WithoutAPlayerInterfaceTheOwnerKeepsItsPosition) {
  drop_player_interface();
  play();
  step(0.0f, 0.0f, 0.2f);
  set_vector(als_var::DESIRED_DESTINATION, vector3d(3.0f, 0.0f, 3.0f));
  attach_hand_to_point* m = make_class<attach_hand_to_point>();
  // The read puts destination at the owner's own position and returns before it sets the flag.
  EXPECT_FALSE(m->has_destination);
  frame_at(0.1f);
  EXPECT_NEAR(position().z, 0.2f, 1e-4f) << "the animation moves it";
  EXPECT_NEAR(position().x, 0.0f, 1e-4f);
}

TEST_F(hand_test, ConstantMoveStepsAtDesiredSpeedAndArrivesOnTheUpdateThatPassesThePoint) {
  play();
  no_root_motion();
  set_number(als_var::DESIRED_SPEED, 4.0f);
  const vector3d start_hand = hand();
  // Placing the target one unit ahead of the hand puts the owner's destination exactly one unit
  // ahead of the owner, so the distances below can be read as owner positions.
  set_vector(als_var::DESIRED_DESTINATION, v3_add(start_hand, vector3d(0.0f, 0.0f, 1.0f)));
  constant_move_hand_to_point* m = make_class<constant_move_hand_to_point>();
  EXPECT_TRUE(m->first_update);
  frame_at(0.1f);
  EXPECT_NEAR(position().z, 0.0f, 1e-5f) << "the first update keeps the root motion only";
  EXPECT_FALSE(m->first_update);
  // Speed 4 over 0.1 seconds gives steps of 0.4. The third goes from 0.8 to 1.2, past the point at
  // 1.0, and is not cut short.
  const float expected[] = {0.4f, 0.8f, 1.2f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    owner->reset_motion();
    // The first update already used time 0.1, so the moving frames start at 0.2.
    frame_at(0.1f * static_cast<float>(i + 2));
    EXPECT_NEAR(position().z, expected[i], 1e-4f);
    EXPECT_NEAR(reported().z, 0.4f, 1e-4f);
    EXPECT_EQ(m->arrived != 0, i == 2) << "arrived once the point is passed";
    EXPECT_EQ(reached.count, i == 2 ? 1u : 0u);
  }
  // One more update after arrival must not raise the event again.
  frame_at(0.5f);
  EXPECT_EQ(reached.count, 1u);
}

TEST_F(hand_test, ConstantMoveWithoutDesiredSpeedGoesAtOneUnitPerSecond) {
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, v3_add(hand(), vector3d(0.0f, 0.0f, 1.0f)));
  make_class<constant_move_hand_to_point>();
  frame_at(0.1f);
  frame_at(0.2f);
  // Of the two updates only the second moves the owner: 1 unit per second for 0.1 seconds.
  EXPECT_NEAR(position().z, 0.1f, 1e-4f);
}

TEST_F(hand_test, ConstantMoveAlreadyAtThePointRunsFromTheFirstUpdate) {
  play();
  no_root_motion();
  // The target is the hand's present position, so the owner's destination is where it already
  // stands.
  set_vector(als_var::DESIRED_DESTINATION, hand());
  constant_move_hand_to_point* m = make_class<constant_move_hand_to_point>();
  expect_near(m->destination, position());
  frame_at(0.1f);
  // With no distance to cover, the first-update exception does not apply. The step leaves the
  // owner in place, the remaining length is below 0.0001, and the event goes out in the same
  // update.
  EXPECT_TRUE(m->arrived);
  EXPECT_EQ(reached.count, 1u);
}

// ---- the pole ----

struct pole_answer {
  bool has_pole = true;
  // By default a level pole along x, 1.5 high and one unit ahead of the owner, with its centre at
  // (0, 1.5, 1).
  vector3d a{-1.0f, 1.5f, 1.0f};
  vector3d b{1.0f, 1.5f, 1.0f};
  bool steep = false;
  uint32_t ai_pole = 0;
};
// The fake services' lambdas capture nothing, so they take their answers from this shared object,
// which a test may change between instances.
pole_answer the_pole;

als_owner_services pole_fakes() {
  // Starts from the services already installed, so only the pole lookup is replaced.
  als_owner_services s = als_owner();
  s.player_pole = [](actor*, vector3d* a, vector3d* b, bool* steep) {
    // Refuses without touching the outputs, which lets a test see the defaults the class chose
    // itself.
    if (!the_pole.has_pole) return false;
    *a = the_pole.a;
    *b = the_pole.b;
    *steep = the_pole.steep;
    return true;
  };
  return s;
}

als_ai_source_services ai_pole_fakes() {
  als_ai_source_services s = als_ai_source();
  s.ai_pole_handle = [](actor*) { return the_pole.ai_pole; };
  return s;
}

class pole_test : public hand_test {
 protected:
  void SetUp() override {
    hand_test::SetUp();
    // The object outlives each test, so changes made by an earlier one are undone here.
    the_pole = pole_answer();
  }
  // Being members, the fakes are installed before SetUp runs and stay in place until the fixture
  // is destroyed.
  scoped_install<als_owner_services> poles{als_owner, pole_fakes()};
  scoped_install<als_ai_source_services> ai_poles{als_ai_source, ai_pole_fakes()};
};

TEST_F(pole_test, TheRightHandGoesToThePolesCentreAndTheBodyFacesAcrossIt) {
  play();
  no_root_motion();
  set_vector(als_var::DESIRED_DESTINATION, vector3d(0.0f, 0.0f, 5.0f));
  combat_pole_swing_attach* m = make_class<combat_pole_swing_attach>();
  expect_near(m->pole_centre, vector3d(0.0f, 1.5f, 1.0f));
  // The pole runs along +x, and its cross product with the world's up gives +z. The destination
  // lies on that side too, so the sign is kept.
  expect_near(m->pole_side, vector3d(0.0f, 0.0f, 1.0f));
  EXPECT_FALSE(m->steep_pole);
  EXPECT_FLOAT_EQ(m->max_move_speed, 500.0f);
  for (int i = 1; i <= 10; ++i) frame_at(0.1f * static_cast<float>(i));
  expect_near(hand(), vector3d(0.0f, 1.5f, 1.0f), 1e-3f);
  expect_near(forward(), vector3d(0.0f, 0.0f, 1.0f), 1e-3f);
  expect_near(up(), vector3d(0.0f, 1.0f, 0.0f), 1e-3f);
}

TEST_F(pole_test, TheFacingFlipsWithADestinationBehindAndFollowsItOnASteepPole) {
  struct row {
    const char* what;
    bool steep;
    vector3d destination;
    vector3d facing;
  };
  // Seen from the centre (0, 1.5, 1), the destination behind is (0, -1.5, -6), which flattens to
  // -z and flips the side. The steep row gives (3, 5.5, 0), which flattens to +x and is used
  // directly.
  const row rows[] = {
      {"in front", false, vector3d(0.0f, 0.0f, 5.0f), vector3d(0.0f, 0.0f, 1.0f)},
      {"behind", false, vector3d(0.0f, 0.0f, -5.0f), vector3d(0.0f, 0.0f, -1.0f)},
      {"steep", true, vector3d(3.0f, 7.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f)},
  };
  play();
  no_root_motion();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    the_pole.steep = r.steep;
    combat_pole_swing_attach* m = make_class<combat_pole_swing_attach>();
    // Set once the new instance exists, because the instance it replaces clears the desired
    // variables as it goes.
    set_vector(als_var::DESIRED_DESTINATION, r.destination);
    EXPECT_EQ(m->steep_pole != 0, r.steep);
    // Called directly, with no frame run, so the facing is checked apart from any turning of the
    // owner.
    m->read_desired_forward();
    expect_near(m->desired_forward, r.facing);
    EXPECT_TRUE(m->has_desired_forward);
    m->read_desired_up();
    expect_near(m->desired_up, vector3d(0.0f, 1.0f, 0.0f));
  }
}

TEST_F(pole_test, AnOwnerWithoutAPoleKeepsItsOwnPositionAsTheCentre) {
  the_pole.has_pole = false;
  place(vector3d(4.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  play();
  combat_pole_swing_attach* m = make_class<combat_pole_swing_attach>();
  // The owner stands away from the origin, so a centre left at zero would not pass.
  expect_near(m->pole_centre, vector3d(4.0f, 0.0f, 0.0f));
  expect_near(m->pole_facing, vector3d(0.0f, 0.0f, 1.0f));
}

TEST_F(pole_test, AnAiOwnerGripsThePoleEntityItsPoleNodeNames) {
  // The AI branch is tried only for an owner without a player interface.
  drop_player_interface();
  actor pole(string_hash("pole"), 0);
  matrix4x4 at;
  at.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(2.0f, 3.0f, 4.0f));
  pole.set_rel_po(at);
  ai_holder ai{};
  owner->ai_holder = &ai;
  // The fake answers with the handle of a real entity, so the class has to resolve it and read the
  // world position.
  the_pole.ai_pole = pole.handle;
  play();
  combat_pole_swing_attach* m = make_class<combat_pole_swing_attach>();
  EXPECT_TRUE(m->steep_pole);
  expect_near(m->pole_centre, vector3d(2.0f, 3.0f, 4.0f));
  // A handle of zero resolves to no entity, so the new instance keeps its defaults.
  the_pole.ai_pole = 0;
  m = make_class<combat_pole_swing_attach>();
  EXPECT_FALSE(m->steep_pole) << "no pole node";
  // The instance goes while the local holder and pole still exist, and only then is the owner's
  // pointer to the holder cleared.
  destroy();
  owner->ai_holder = nullptr;
}

}  // namespace
}  // namespace mocomp_test
