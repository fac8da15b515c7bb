// The computed vector and hash variables over a fake actor: the axes, the
// order of the velocity's sources, the pelvis facing, the collision normal,
// the machine's and the coordinator's states, weapons, carried types and
// the car's skeleton name.
#include <gtest/gtest.h>

#include <new>

#include "anim/als/computed/als_computed_test_support.h"
#include "anim/als/als_variable_names.h"
#include "entity/kinds/vehicle.h"

namespace {

using namespace als_computed_test;

class computed_vectors : public computed_fixture {};

// Failures are non-fatal and carry the label, so one wrong component still lets the other
// components and the later vectors be checked.
void expect_vector(const vector3d& v, float x, float y, float z, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_FLOAT_EQ(v.z, z) << what;
}

// The turn moves right and forward off the world axes, so an answer taken from a fixed axis or
// from the wrong row would fail. Row 0 of the matrix is expected back as the right vector and row
// 2 as the forward, while row 1 stays (0, 1, 0) for the up.
TEST_F(computed_vectors, TheAxesComeFromTheOwnersTransformAndThePelvisFacingDefaultsToTheForward) {
  // Turned a quarter about y: x axis (0, 0, -1), z axis (1, 0, 0).
  matrix4x4 turned;
  // The identity supplies row 1 and the remaining elements. The four writes below then replace its
  // x/z part, including the two ones on the diagonal that would otherwise skew the axes.
  turned.set_identity();
  turned.m[0][0] = 0.0f;
  turned.m[0][2] = -1.0f;
  turned.m[2][0] = 1.0f;
  turned.m[2][2] = 0.0f;
  owner->set_rel_po(turned);
  expect_vector(vector(als_var::CURRENT_UP_VECTOR), 0, 1, 0, "up");
  expect_vector(vector(als_var::CURRENT_RIGHT_VECTOR), 0, 0, -1, "right");
  expect_vector(vector(als_var::CURRENT_FORWARD_VECTOR), 1, 0, 0, "forward");
  expect_vector(vector(als_var::PELVIS_FACING), 1, 0, 0, "no pelvis member: the forward");
  expect_vector(vector(als_var::LAST_COLLISION_NORMAL), 0, 0, 0, "no physical interface");
  // Without an owner every vector is zero; an id outside reads zero.
  als::animation_logic_system bare;
  // Starts non-zero so that the zeros expected below must have been written by the call and cannot
  // be left over.
  vector3d v(1, 1, 1);
  als::compute_vector_variable(&bare, nullptr, als_var::CURRENT_UP_VECTOR, &v);
  expect_vector(v, 0, 0, 0, "no owner");
  // This read goes through the fixture's system, which has an owner, so the zero here is due to
  // the id alone.
  expect_vector(vector(254), 0, 0, 0, "not a vector id");
}

// The sources are told apart by x alone: 1, 2 or 3 names the one that answered. In the two rows
// that expect 3 with a physical interface present, the record is available too and would give 2,
// so the record is passed over once that interface exists.
TEST_F(computed_vectors, TheVelocityComesFromTheFirstSourceThatApplies) {
  world().physical_velocity = vector3d(1, 0, 0);
  world().record_velocity = vector3d(2, 0, 0);
  world().player_values.velocity = vector3d(3, 0, 0);
  const struct {
    bool physical;
    uint32_t word;
    bool prop;
    // Does double duty: non-zero adds the standing interface, and the same value becomes its
    // flags. 0x1 leaves the physical velocity in force, while 0x3 hands over to the player's.
    uint8_t standing;  // 0: no standing interface
    bool record;
    bool player;
    float x;  // 1 physical, 2 record, 3 player, 0 the entity's own (still)
    const char* what;
  } rows[] = {
      {true, 0x80000, false, 0, true, true, 1, "biped physics"},
      {true, 0, true, 0, true, true, 1, "a prop-physics body"},
      {true, 0x1, false, 0, true, true, 1, "moving by itself, not standing"},
      {true, 0x1, false, 0x1, true, true, 1, "standing loosely"},
      {true, 0x1, false, 0x3, true, true, 3, "standing firmly: the player's"},
      {true, 0x3, false, 0, true, true, 3, "bit 0x2 set: the player's"},
      {false, 0, false, 0, true, true, 2, "no physical interface: the physics record"},
      {false, 0, false, 0, false, true, 3, "no record: the player's"},
      {false, 0, false, 0, false, false, 0, "nothing: the entity's own"},
  };
  // The rows share one owner and one fake world, so interfaces, mask and world switches are set
  // afresh for each. Anything left from the row before could supply a velocity that the row means
  // to be absent.
  for (const auto& r : rows) {
    owner->interfaces->clear();
    owner->interfaces->mask = 0;
    if (r.physical) add_interface(interface_type_physical);
    if (r.standing) add_interface(interface_type_standing);
    if (r.player) add_interface(interface_type_player);
    world().physical_word = r.word;
    world().prop_physics = r.prop;
    world().standing = r.standing != 0;
    world().standing_flags = r.standing;
    world().record = r.record;
    world().player = r.player;
    // Computed values are cached, so the previous row's velocity has to be dropped before the new
    // sources can show.
    als_variable_cache_clear(system.get_cache());
    EXPECT_FLOAT_EQ(vector(als_var::CURRENT_VELOCITY_VECTOR).x, r.x) << r.what;
  }
}

// Either of the bits 0x20 and 0x40 makes the normal readable, here (0, 0, -1). The word 0x10 is
// the counter-case: the interface is there and the word is not zero, yet the answer stays the zero
// vector.
TEST_F(computed_vectors, TheCollisionNormalNeedsACollisionState) {
  add_interface(interface_type_physical);
  for (uint32_t word : {0x20u, 0x40u, 0x10u}) {
    world().physical_word = word;
    als_variable_cache_clear(system.get_cache());
    expect_vector(vector(als_var::LAST_COLLISION_NORMAL), 0, 0, word == 0x10u ? 0.0f : -1.0f, "normal");
  }
}

// Follows one cache through a change of state. The machine's values hold until
// forget_machine_values drops them, so code that evaluates several machines with one cache must
// call it between them. The entity's own id reads the same before and after.
TEST_F(computed_vectors, StateHashesDescribeTheEvaluatingMachineOnlyWhileItIsActive) {
  named_state idle(string_hash("idle").value, string_hash("ground").value);
  named_state walk(string_hash("walk").value, string_hash("moving").value);
  EXPECT_EQ(hash(als_var::ENTITY_ID), string_hash("walker").value);
  machine.current_state = &idle;
  EXPECT_EQ(hash(als_var::ALS_STATE), 0u) << "inactive";
  machine.active = 1;
  // The state was already read while the machine was inactive, so that answer has to be dropped
  // before the active machine can be seen.
  als::forget_machine_values(system.get_cache());
  EXPECT_EQ(hash(als_var::ALS_STATE), string_hash("idle").value);
  EXPECT_EQ(hash(als_var::ALS_PREV_STATE), 0u) << "right after the first entry";
  EXPECT_EQ(hash(als_var::ALS_CATEGORY), string_hash("ground").value);
  EXPECT_EQ(hash(als_var::ALS_PREV_CATEGORY), 0u);
  // Moves the machine from idle to walk without touching the cache. The next read therefore still
  // gives idle, and walk appears only after the machine's values are forgotten.
  machine.previous_state = &idle;
  machine.current_state = &walk;
  EXPECT_EQ(hash(als_var::ALS_STATE), string_hash("idle").value) << "cached for the frame";
  als::forget_machine_values(system.get_cache());
  EXPECT_EQ(hash(als_var::ALS_STATE), string_hash("walk").value) << "forgotten for the next machine";
  EXPECT_EQ(hash(als_var::ALS_PREV_STATE), string_hash("idle").value);
  EXPECT_EQ(hash(als_var::ALS_CATEGORY), string_hash("moving").value);
  EXPECT_EQ(hash(als_var::ALS_PREV_CATEGORY), string_hash("ground").value);
  EXPECT_EQ(hash(als_var::ENTITY_ID), string_hash("walker").value);

  // The coordinator's machine of the layer its own hook word names.
  als::animation_logic_system coordinator;
  als::base_state_machine coordinator_machine{&coordinator};
  coordinator.base = &coordinator_machine;
  coordinator_machine.current_state = &walk;
  // The 7 is the word of the system's own hook and does not choose the coordinator's machine: the
  // reads below still reach the coordinator's base machine. Changing the coordinator's word to 2
  // is what turns the answer into 0.
  system.set_hook(&coordinator, 7);
  EXPECT_EQ(hash(als_var::COORDINATOR_ALS_STATE), string_hash("walk").value);
  EXPECT_EQ(hash(als_var::COORDINATOR_ALS_PREV_STATE), 0u) << "no previous state";
  EXPECT_EQ(hash(als_var::COORDINATOR_ALS_CATEGORY), string_hash("moving").value);
  als::animation_logic_system above;
  coordinator.set_hook(&above, 2);
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::COORDINATOR_ALS_STATE), 0u) << "no machine of the coordinator's own hook word";
  // Both hooks point at locals of this test, while the system belongs to the fixture and outlives
  // them, so they are undone before the locals go.
  coordinator.set_hook(nullptr, 0);
  system.set_hook(nullptr, 0);
}

// Both hands hold the same gun, so only the hand's state can explain a difference between them.
// States 1 and 2 give the weapon's name; 0 and 3, the neighbours on either side, give 0.
TEST_F(computed_vectors, WeaponsCountOnlyInTheirReadyStates) {
  give_ai();
  world().inodes[ai.core] = {ai_inode_weapon};
  actor gun{string_hash("pistol"), 0};
  world().hand_weapon[0] = gun.handle;
  world().hand_weapon[1] = gun.handle;
  for (uint32_t state : {0u, 1u, 2u, 3u}) {
    world().hand_state[0] = state;
    als_variable_cache_clear(system.get_cache());
    EXPECT_EQ(hash(als_var::R_HAND_WEAPON), state == 1 || state == 2 ? string_hash("pistol").value : 0u) << state;
    EXPECT_EQ(hash(als_var::L_HAND_WEAPON), 0u) << "the left hand's state is 0";
  }
  // The loop left the state at 3, which gives 0 by itself. Back at 1, the 0 expected below can
  // only come from the handle that no longer resolves.
  world().hand_state[0] = 1;
  world().hand_weapon[0] = 0x12345;  // gone
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::R_HAND_WEAPON), 0u);
}

// With both records present, 22 shows that the coordinator's comes first. Its type counts only
// while it is carrying; the system's own record gives 11 with no such condition, and is the answer
// again once the coordinator's carrying field is 0.
TEST_F(computed_vectors, TheCarriedTypeIsTheCoordinatorsWhenItsAiCarries) {
  EXPECT_EQ(hash(als_var::AI_CARRY_TYPE), 0u) << "no AI";
  give_ai();
  world().inodes[ai.core] = {ai_inode_carry, ai_inode_als};
  world().carry[ai.core] = als_ai_carry{0, 0, 0, {}, 11};
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CARRY_TYPE), 11u);

  actor carrier{string_hash("carrier"), 0};
  ai_holder carrier_ai{};
  // The address of a local gives the carrier a core of its own, so its carry record lies beside
  // the fixture's and does not replace it.
  uint64_t storage = 0;
  carrier_ai.core = fake_core(&storage);
  carrier.ai_holder = &carrier_ai;
  als::animation_logic_system coordinator;
  coordinator.owner = &carrier;
  system.set_hook(&coordinator, 0);
  world().carry[carrier_ai.core] = als_ai_carry{0, 1, 0, {}, 22};
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CARRY_TYPE), 22u);
  world().carry[carrier_ai.core].carrying = 0;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CARRY_TYPE), 11u) << "the coordinator carries nothing";
  system.set_hook(nullptr, 0);
  // The holder is declared after the carrier and so is destroyed first; the pointer is cleared so
  // that the carrier's destruction does not meet a dead holder.
  carrier.ai_holder = nullptr;
}

// One plain actor is reached by two routes. The AI's car gives its skeleton name whatever the
// entity's type, but the player's route gives 0 for the same actor, because there the type is
// checked.
TEST_F(computed_vectors, TheCarSkeletonNameOfACarThatIsNotAVehicleOrOfThePlayersVehicle) {
  mString skeleton("sedan_skel");
  actor car{string_hash("car"), 0};
  car.skeleton_name = &skeleton;
  give_ai();
  world().inodes[ai.core] = {ai_inode_car};
  world().car_handle = car.handle;
  EXPECT_EQ(hash(als_var::AI_CAR_SKELETON_NAME), string_hash("sedan_skel").value);
  // The basic module's parameter wins, 0 when it has none.
  world().inodes[ai.core] = {ai_inode_car, ai_inode_basic};
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CAR_SKELETON_NAME), 0u);
  // Without an AI, the player's vehicle must be a vehicle.
  owner->ai_holder = nullptr;
  add_interface(interface_type_player);
  world().player = true;
  world().player_values.vehicle_in_handle = car.handle;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CAR_SKELETON_NAME), 0u) << "not a vehicle";
  // The name is a local string that the car merely borrows, so it is detached before the car is
  // destroyed.
  car.skeleton_name = nullptr;
}

TEST_F(computed_vectors, AVehicleNamesItsVariantsSkeletonOrNothing) {
  // A vehicle as a pack image would hold it: built in place, never torn down.
  alignas(8) static unsigned char bytes[sizeof(vehicle)];
  // Zeroed before the in-place construction, which is meant for objects whose fields are already
  // in memory, so that fields this test does not set start from zero.
  std::memset(bytes, 0, sizeof bytes);
  vehicle* car = new (bytes) vehicle(mash_in_place);
  // Both lookups below start from a handle, so the hand-built object needs one that resolves to
  // it.
  car->handle = entity_handle_alloc(car);
  mString skeleton("sedan_skel");
  car->skeleton_name = &skeleton;
  give_ai();
  world().inodes[ai.core] = {ai_inode_car};
  world().car_handle = car->handle;
  EXPECT_EQ(hash(als_var::AI_CAR_SKELETON_NAME), 0u) << "no variant name: not the skeleton name";
  // The AI's route joins the skeleton name and the variant with an underscore: "sedan_skel" and
  // "red" give "sedan_skel_red". The variant stays set for the player's part, which shows that the
  // player's route does not append it.
  world().vehicle_variant = "red";
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CAR_SKELETON_NAME), string_hash("sedan_skel_red").value);
  // The player's vehicle gives its skeleton name as it is.
  owner->ai_holder = nullptr;
  add_interface(interface_type_player);
  world().player = true;
  world().player_values.vehicle_target_handle = car->handle;
  als_variable_cache_clear(system.get_cache());
  EXPECT_EQ(hash(als_var::AI_CAR_SKELETON_NAME), string_hash("sedan_skel").value);
  // The vehicle is never destroyed, so its handle is given back by hand; otherwise it would go on
  // resolving to the static bytes after the test.
  entity_handle_release(&car->handle);
}

}  // namespace
