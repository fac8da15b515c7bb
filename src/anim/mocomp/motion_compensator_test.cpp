/*
 * Exercises the motion compensators from the factory to the moved actor. The table tests build
 * instances by class hash in stack memory and destroy them by hand, while the fixture tests let
 * the logic system build them in its own buffer. The fixture wires owner, controller handle, logic
 * system and base machine together, so a test sets root motion, state parameters and machine
 * variables, runs a compensator directly or through the queued jobs, and reads back the owner's
 * position and motion record. Added families, the manager's queue and the record of reported
 * hashes outlive a single test, so each is cleared or undone around its use.
 */
#include "anim/mocomp/motion_compensator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/machine/als_blank_states.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/jobs/pose_handover.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"
#include "anim/mocomp/movement/flight_mocomp.h"
#include "anim/mocomp/mocomp_family.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "fixtures/support/debug_capture.h"
#include "resources/params/param_list.h"

using namespace als;

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// What the frame update does with the motion compensator of the state that
// drives the actor: pre_update here, then the instance queued for the
// als_mocomp jobs.
void queue_for_the_frame(motion_compensator* m, float dt) {
  m->pre_update(dt);
  // Queuing moves nothing by itself: the owner stays put until animation_submit_jobs runs the
  // list, so the instance and its owner must live until then.
  animation_manager_add_mocomp(m, dt);
}

// The delta test sets all of these to 0 before each case, because the cases share one state and a
// switch left on would carry over into the next.
const char* const knock_switches[] = {
    "mocomp_allow_knockup_scale",     "mocomp_allow_knockdown_scale",     "mocomp_allow_knockback_scale",
    "mocomp_allow_air_knockup_scale", "mocomp_allow_air_knockdown_scale", "mocomp_allow_air_knockback_scale",
};

// A state that names a motion compensator class and carries parameters.
class mocomp_state : public blank_state {
 public:
  // The default flag marks the state as an initial one, which suits the fixtures' single-state
  // machine. States handed straight to the logic system pass 0 or the flag under test instead.
  mocomp_state(const char* state_name, uint32_t mocomp, uint32_t state_flags = INITIAL_STATE)
      : blank_state(h(state_name), h("ground"), state_flags), mocomp_hash(mocomp) {
    // Points into this same object, so a mocomp_state must not be copied: the copy's parameters
    // would still refer to the params of the source.
    parameters = &params;
  }
  // The logic system chooses the class by this value; 0, or a hash that no built class has, ends
  // in mocomp_choice::none.
  uint32_t get_mocomp_class_hash() const override { return mocomp_hash; }

  uint32_t mocomp_hash;
  param_list params;
};

// Carries the same "ground" hash that mocomp_state passes to blank_state, so the state and its
// category agree.
class plain_category : public blank_category {
 public:
  plain_category() : blank_category(h("ground")) {}
};

// A machine definition of one state in one category.
void one_state_definition(state_machine_shared& def, state* only, category* its) {
  // Zeroing the raw bytes forgets whatever the containers held without releasing it, so this is
  // meant for a definition whose lists own nothing yet. It has to come before the push_back calls,
  // which would otherwise be wiped out.
  std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
  std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
  std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
  def.states.push_back(only);
  def.categories.push_back(its);
}

// An actor with a logic system whose base machine sits in one state, and a
// controller whose root motion the test sets.
class mocomp_test : public testing::Test {
 protected:
  void SetUp() override {
    one_state_definition(def, &walk, &ground);
    handle.create(&owner, nullptr, 0);
    ASSERT_NE(handle.controller, nullptr);
    // The system gets its owner, controller handle and base machine before init_started, which is
    // handed the system and starts the machine on it.
    system.owner = &owner;
    system.controller_handle = &handle;
    system.base = &base;
    base.init_started(&system, &def);
    ASSERT_EQ(base.get_current_state(), &walk);
    matrix4x4 start;
    start.set_identity();
    // Starting at x = 5 keeps the outcomes apart: 5 means not moved, 6 means moved by one step of
    // 1, and 0 would mean the start position was lost.
    start.m[3][0] = 5.0f;
    owner.set_rel_po(start);
    ASSERT_NE(system.motion_compensator_buffer, nullptr);
    // Unknown classes are reported once per hash, so a report made by an earlier test would
    // otherwise silence the one a later test counts.
    mocomp_reset_unknown_reports();
    animation_manager_clear();
  }
  void TearDown() override {
    // The compensator is destroyed while the system, machine and owner it points to still exist,
    // and the manager's list is emptied next so that no queued pointer outlasts the test.
    system.destroy_motion_compensator();
    animation_manager_clear();
    // The definition holds plain pointers to members of this fixture, so both lists are emptied
    // before those members are destroyed.
    def.states.clear();
    def.categories.clear();
    handle.release();
  }
  // This frame's root motion: a step without turning.
  void step(float x, float y, float z) { controller_test::set_root_step(handle, x, y, z); }
  vector3d position() const { return po_position(*owner.world_po); }
  void set_variable(uint32_t id, float value) { base.set_float_variable(id, value); }

  // Members are destroyed in reverse order of declaration, so the machine goes before the system
  // whose address it was given, and the owner goes last.
  actor owner{string_hash("walker"), 0};
  animation_controller_handle handle{nullptr};
  mocomp_state walk{"walk", use_anim_only::mash_class_hash};
  plain_category ground;
  state_machine_shared def{mash_in_place};
  animation_logic_system system;
  base_state_machine base{&system};
};



// The set drops duplicates, so a size of 50 proves that no two listed names share a hash. One
// name, flight_mocomp, is excused from the dictionary check.
TEST(motion_compensator_table, FiftyDistinctClassesKnownToTheDictionaryAndTheBaseIsNotAmongThem) {
  std::set<uint32_t> hashes;
  std::set<uint32_t> dictionary(als_class_name_hashes, als_class_name_hashes + als_class_name_count);
  for (const char* name : motion_compensator_class_names) {
    hashes.insert(mash_name_hash(name));
    EXPECT_TRUE(dictionary.count(mash_name_hash(name)) || std::strcmp(name, "flight_mocomp") == 0) << name;
  }
  EXPECT_EQ(hashes.size(), 50u);
  EXPECT_FALSE(hashes.count(motion_compensator::mash_class_hash));
  alignas(8) unsigned char memory[motion_compensator_buffer_size];
  // Three separate reasons for a null result: the base class is not buildable, a buildable class
  // was given no memory, and a hash matches no class at all.
  EXPECT_EQ(construct_motion_compensator(motion_compensator::mash_class_hash, memory, 256), nullptr);
  EXPECT_EQ(construct_motion_compensator(use_anim_only::mash_class_hash, nullptr, 256), nullptr);
  EXPECT_EQ(construct_motion_compensator(h("als::no_such_mocomp"), memory, 256), nullptr);
}

TEST(motion_compensator_table, EachBuiltClassIsBuiltInPlaceWithItsOwnIdentityAndAnswers) {
  struct row {
    const char* name;
    bool fresh;
    // Need not be the direct parent, since the check goes through is_a, which accepts an ancestor
    // at any depth.
    uint32_t base;
    // The default lets the rows for classes that are not synchronised leave the value out.
    bool synchronised = false;
  };
  const row rows[] = {
      {"als::use_anim_only", false, motion_compensator::mash_class_hash},
      {"als::biped_physics_mocomp", true, motion_compensator::mash_class_hash},
      {"flight_mocomp", false, simple_orientation::mash_class_hash},
      {"als::input_orientation", false, h("als::relative_orientation")},
      {"als::wallsprint_mocomp", false, h("als::relative_orientation")},
      {"als::momentum_combat_move_and_face", false, motion_compensator::mash_class_hash},
      {"als::swing_attack_move_and_face", false, motion_compensator::mash_class_hash},
      {"als::combat_radial_move_and_face", false, motion_compensator::mash_class_hash},
      {"als::sync_move_and_face", true, use_anim_only::mash_class_hash, true},
      {"als::momentum_sync_move_and_face", true, h("als::sync_move_and_face"), true},
      {"als::sturn_sync_move_and_face", true, h("als::momentum_sync_move_and_face"), true},
      {"als::crawl_transition", true, mash_name_hash("als::move_and_face")},
      {"als::dvx_crawl_transition", true, mash_name_hash("als::move_and_face")},
  };
  alignas(8) unsigned char memory[motion_compensator_buffer_size];
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t hash = mash_name_hash(r.name);
    EXPECT_TRUE(motion_compensator_class_built(hash));
    motion_compensator* m = construct_motion_compensator(hash, memory, sizeof memory);
    // The instance must begin at the first byte of the buffer. This is an ASSERT because the
    // checks below would dereference a null pointer if the build failed.
    ASSERT_EQ(static_cast<void*>(m), static_cast<void*>(memory));
    EXPECT_EQ(m->get_class_hash(), hash);
    EXPECT_TRUE(m->is_a(hash));
    EXPECT_TRUE(m->is_a(r.base));
    EXPECT_TRUE(m->derives_from(motion_compensator::mash_class_hash));
    EXPECT_TRUE(m->derives_from(mash_virtual_base::mash_class_hash));
    // The two queries differ on the class itself: is_a accepts its own hash, while derives_from
    // accepts strict ancestors only.
    EXPECT_FALSE(m->derives_from(hash)) << "a class is not its own ancestor";
    EXPECT_LE(m->get_size(), motion_compensator_buffer_size);
    EXPECT_EQ(m->needs_fresh_instance(), r.fresh);
    EXPECT_TRUE(m->always_true());
    EXPECT_EQ(m->is_synchronised(), r.synchronised);
    // Ends the instance's lifetime without freeing anything, as the memory is the local array. The
    // next row builds over the same bytes.
    m->~motion_compensator();
  }
  // Every class the dictionary lists is built.
  for (const char* name : motion_compensator_class_names)
    EXPECT_TRUE(motion_compensator_class_built(mash_name_hash(name))) << name;
}

TEST(motion_compensator_table, EveryFamilyRowIsAListedClassBuiltOnceAndBuildsItself) {
  std::set<uint32_t> listed;
  for (const char* name : motion_compensator_class_names) listed.insert(mash_name_hash(name));
  std::set<uint32_t> seen;
  alignas(16) unsigned char memory[motion_compensator_buffer_size];
  // Goes the opposite way to the name list: it starts from the rows of the families and asks that
  // each one is listed, so a row added under an unlisted name fails here.
  for (const motion_compensator_family* f : motion_compensator_families) {
    ASSERT_NE(f, nullptr);
    for (uint32_t i = 0; i < f->count; ++i) {
      const uint32_t hash = f->classes[i].hash;
      EXPECT_TRUE(listed.count(hash)) << std::hex << hash;
      // insert reports false in second when the hash is already present, which catches a class
      // entered twice, whether in one family or in two.
      EXPECT_TRUE(seen.insert(hash).second) << "built twice: " << std::hex << hash;
      motion_compensator* m = construct_motion_compensator(hash, memory, sizeof memory);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->get_class_hash(), hash);
      EXPECT_LE(m->get_size(), motion_compensator_buffer_size);
      m->~motion_compensator();
    }
  }
}

// A class the built families do not have, and one that takes a built
// class's hash: the factory must keep building its own class for that hash.
class added_mocomp : public motion_compensator {
  MASH_CLASS(added_mocomp, "mocomp_test::added_mocomp", motion_compensator)

 public:
  added_mocomp() {}
};
// Builds an added_mocomp for a row that carries the hash of use_anim_only, so the class hash of
// the result tells which table answered the request.
motion_compensator* construct_impostor(void* memory) { return ::new (memory) added_mocomp(); }

TEST(motion_compensator_table, AnAddedFamilyIsBuiltAfterTheBuiltOnesUntilItIsRemoved) {
  const motion_compensator_class_entry rows[] = {
      mocomp_entry<added_mocomp>(),
      {use_anim_only::mash_class_hash, &construct_impostor},
  };
  // The table knows a family by its address, so this local has to be removed again before the test
  // returns.
  const motion_compensator_family added = mocomp_family_of(rows);
  alignas(16) unsigned char memory[motion_compensator_buffer_size];
  EXPECT_FALSE(motion_compensator_class_built(added_mocomp::mash_class_hash));
  ASSERT_TRUE(motion_compensator_add_family(&added));
  EXPECT_TRUE(motion_compensator_add_family(&added)) << "adding it again keeps one entry";
  EXPECT_TRUE(motion_compensator_class_built(added_mocomp::mash_class_hash));
  motion_compensator* m = construct_motion_compensator(added_mocomp::mash_class_hash, memory, sizeof memory);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_class_hash(), added_mocomp::mash_class_hash);
  m->~motion_compensator();
  m = construct_motion_compensator(use_anim_only::mash_class_hash, memory, sizeof memory);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->get_class_hash(), use_anim_only::mash_class_hash) << "a built hash builds the built class";
  m->~motion_compensator();

  // Full: one more is refused with a report, and a removal makes room.
  const motion_compensator_family others[motion_compensator_added_family_limit] = {};
  // With a limit of L, the family called added already holds one place, so this loop adds entries
  // 0 to L-2 and fills the table. Entry L-1 is left over as the one too many.
  for (uint32_t i = 0; i + 1 < motion_compensator_added_family_limit; ++i)
    ASSERT_TRUE(motion_compensator_add_family(&others[i]));
  {
    // Catches the expected report, and the inner scope ends the capture before the rest of the
    // test runs.
    debug_capture capture;
    EXPECT_FALSE(motion_compensator_add_family(&others[motion_compensator_added_family_limit - 1]));
    EXPECT_TRUE(capture.contains("no room for another added family"));
  }
  motion_compensator_remove_family(&added);
  EXPECT_FALSE(motion_compensator_class_built(added_mocomp::mash_class_hash));
  EXPECT_EQ(construct_motion_compensator(added_mocomp::mash_class_hash, memory, sizeof memory), nullptr);
  // The entry refused above fits now, because the removal freed one place.
  EXPECT_TRUE(motion_compensator_add_family(&others[motion_compensator_added_family_limit - 1]));
  // By this point each of the others is registered. They are locals too, so leaving them in would
  // leave the table with dangling addresses for later tests.
  for (const motion_compensator_family& f : others) motion_compensator_remove_family(&f);
  EXPECT_FALSE(motion_compensator_add_family(nullptr));
}

TEST(motion_compensator_shells, BipedPhysicsStartsFromIdentityWithItsHoldersClearedAndFlightFromAClearOrientation) {
  alignas(8) unsigned char memory[motion_compensator_buffer_size];
  // Fills the memory with a non-zero pattern, so a field that the constructor fails to set shows
  // up as garbage instead of passing as zero by luck.
  std::memset(memory, 0xCD, sizeof memory);
  auto* b = static_cast<biped_physics_mocomp*>(
      construct_motion_compensator(biped_physics_mocomp::mash_class_hash, memory, sizeof memory));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(b->saved_transform.m[r][c], r == c ? 1.0f : 0.0f);
  EXPECT_EQ(b->saved_bones, nullptr);
  EXPECT_EQ(b->capture_frame_ref.callback_id, 0u);
  EXPECT_EQ(b->capture_frame_ref.count, 0u);
  EXPECT_EQ(b->capture_countdown.remaining, 0.0f);
  EXPECT_EQ(b->include_trajectory, 0);
  EXPECT_EQ(b->use_internal_force_params, 0);
  b->~biped_physics_mocomp();

  // The pattern is written again because the first instance has left its own values in the buffer.
  std::memset(memory, 0xCD, sizeof memory);
  auto* f = static_cast<flight_mocomp*>(construct_motion_compensator(h("flight_mocomp"), memory, sizeof memory));
  EXPECT_EQ(f->get_class_hash(), h("flight_mocomp")) << "keyed without a namespace";
  EXPECT_EQ(f->turn_rate, 0.0f);
  // Joined by bitwise or, the flags give 0 only if every one of them is 0. The callback ids below
  // are checked in the same way.
  EXPECT_EQ(f->turning | f->use_movement_window | f->in_movement_window | f->use_accel_decel_mode |
                f->use_instant_facing,
            0);
  EXPECT_EQ(f->move_begin_ref.callback_id | f->move_end_ref.callback_id | f->rotate_begin_ref.callback_id |
                f->rotate_end_ref.callback_id,
            0u);
  f->~flight_mocomp();
}

TEST_F(mocomp_test, InitializeBindsTheSystemTheMachineOfTheLayerIdAndTheOwner) {
  alignas(8) unsigned char memory[motion_compensator_buffer_size];
  motion_compensator* m = construct_motion_compensator(use_anim_only::mash_class_hash, memory, sizeof memory);
  m->initialize(&system, 0);
  EXPECT_EQ(m->als, &system);
  EXPECT_EQ(m->layer, &base);
  EXPECT_EQ(m->owner, &owner);
  EXPECT_EQ(m->get_layer_id(), 0u);
  // Initializing the same instance again rebinds it: a layer id with no machine sets layer to
  // null, and get_layer_id then answers 0 instead of the 7 that was asked for.
  m->initialize(&system, 7);
  EXPECT_EQ(m->layer, nullptr) << "no machine has layer 7";
  EXPECT_EQ(m->get_layer_id(), 0u);
  m->~motion_compensator();
}

// Two conditions must hold for a scale to apply: the state's switch is on and the machine holds
// the variable. The sign of y picks the up or down scale, and the air form goes ahead of the
// ground form.
TEST_F(mocomp_test, TheAnimationDeltaFollowsTheStateSwitchesAndTheHeldKnockScales) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct row {
    const char* what;
    vector3d motion;
    // Names of the parameters to set to 1 on the state; those left out stay at 0.
    std::initializer_list<const char*> switches;
    // Pairs of variable id and value that the machine will hold; an id left out counts as not
    // held, which is different from a scale of 0.
    std::initializer_list<std::pair<uint32_t, float>> variables;
    vector3d expected;
  };
  // Worked values: y = 2 with a ground scale of 3 gives 6, and with an air scale of 4 gives 8; y =
  // -2 with a knock-down scale of 5 gives -10. An air knock-back of 2 turns x = 1 and z = 3 into 2
  // and 6 and leaves y at 2.
  const row rows[] = {
      {"no switch: as animated", {1, 2, 3}, {}, {{als_var::KNOCKUP_SCALE, 9}}, {1, 2, 3}},
      {"a switch whose variable is not held", {1, 2, 3}, {"mocomp_allow_knockup_scale"}, {}, {1, 2, 3}},
      {"upward: the ground knock-up", {1, 2, 3}, {"mocomp_allow_knockup_scale"},
       {{als_var::KNOCKUP_SCALE, 3}, {als_var::KNOCKDOWN_SCALE, 5}}, {1, 6, 3}},
      {"upward: the air form wins over the ground form", {1, 2, 3},
       {"mocomp_allow_air_knockup_scale", "mocomp_allow_knockup_scale"},
       {{als_var::AIR_KNOCKUP_SCALE, 4}, {als_var::KNOCKUP_SCALE, 3}}, {1, 8, 3}},
      {"downward: the knock-down scale, not the knock-up", {1, -2, 3},
       {"mocomp_allow_knockup_scale", "mocomp_allow_knockdown_scale"},
       {{als_var::KNOCKUP_SCALE, 3}, {als_var::KNOCKDOWN_SCALE, 5}}, {1, -10, 3}},
      {"the air knock-back scales x and z only", {1, 2, 3},
       {"mocomp_allow_air_knockback_scale", "mocomp_allow_knockback_scale"},
       {{als_var::AIR_KNOCKBACK_SCALE, 2}, {als_var::KNOCKBACK_SCALE, 10}}, {2, 2, 6}},
      {"the ground knock-back while the air one is not held", {1, 2, 3},
       {"mocomp_allow_air_knockback_scale", "mocomp_allow_knockback_scale"}, {{als_var::KNOCKBACK_SCALE, 10}},
       {10, 2, 30}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const char* k : knock_switches) walk.params.set_int(h(k), 0);
    // Emptying the blocks makes the machine forget the variables of the row before. The second row
    // depends on it: the first one sets KNOCKUP_SCALE to 9, which would otherwise still be held
    // and turn y = 2 into 18.
    base.blocks[0] = {};
    base.blocks[1] = {};
    for (const char* s : r.switches) walk.params.set_int(h(s), 1);
    for (auto [id, v] : r.variables) set_variable(id, v);
    step(r.motion.x, r.motion.y, r.motion.z);
    alignas(8) unsigned char memory[motion_compensator_buffer_size];
    motion_compensator* m = construct_motion_compensator(use_anim_only::mash_class_hash, memory, sizeof memory);
    m->initialize(&system, 0);
    matrix4x4 po;
    po.set_identity();
    m->get_animation_delta(po);
    EXPECT_FLOAT_EQ(po.m[3][0], r.expected.x);
    EXPECT_FLOAT_EQ(po.m[3][1], r.expected.y);
    EXPECT_FLOAT_EQ(po.m[3][2], r.expected.z);
    m->~motion_compensator();
  }

  // A y of exactly 0 is downward: an infinite knock-down scale reaches it
  // (0 x inf), an infinite knock-up scale does not.
  alignas(8) unsigned char memory[motion_compensator_buffer_size];
  motion_compensator* m = construct_motion_compensator(use_anim_only::mash_class_hash, memory, sizeof memory);
  // One instance serves both passes although the switches change after this call, so the
  // parameters have to be read when the delta is taken and not when the instance is initialized.
  m->initialize(&system, 0);
  for (bool down : {true, false}) {
    for (const char* k : knock_switches) walk.params.set_int(h(k), 0);
    base.blocks[0] = {};
    base.blocks[1] = {};
    walk.params.set_int(h(down ? "mocomp_allow_knockdown_scale" : "mocomp_allow_knockup_scale"), 1);
    set_variable(down ? als_var::KNOCKDOWN_SCALE : als_var::KNOCKUP_SCALE, inf);
    step(1, 0, 0);
    matrix4x4 po;
    po.set_identity();
    m->get_animation_delta(po);
    // In floating point 0 times infinity is NaN, while an unscaled 0 stays 0, so NaN shows that
    // the scale was applied to y.
    EXPECT_EQ(std::isnan(po.m[3][1]), down);
  }
  m->~motion_compensator();
}

TEST_F(mocomp_test, IgnoringThePositionalOffsetKeepsTheTurnDropsTheStepAndAppliesNoScale) {
  walk.params.set_int(h("mocomp_ignore_positional_offset"), 1);
  // The knock-up scale is switched on and held at 3, so a delta that still applied scales to the
  // step would show y = 2 x 3 = 6 instead of 0.
  walk.params.set_int(h("mocomp_allow_knockup_scale"), 1);
  set_variable(als_var::KNOCKUP_SCALE, 3);
  float* t = handle.controller->root_transform;
  // A quarter turn about y and a step.
  t[0] = 0.0f;
  // The first four floats are a quaternion in x, y, z, w order and the next three are the step.
  // With y and w both sqrt(0.5), about 0.7071, the half angle is 45 degrees and the turn 90.
  t[1] = std::sqrt(0.5f);
  t[2] = 0.0f;
  t[3] = std::sqrt(0.5f);
  t[4] = 1.0f;
  t[5] = 2.0f;
  t[6] = 3.0f;
  t[7] = 0.0f;
  matrix4x4 expected;
  // The reference comes straight from the controller, so the rotation rows can be compared exactly
  // and not within a tolerance.
  als_root_motion_delta(&handle, expected);
  alignas(8) unsigned char memory[motion_compensator_buffer_size];
  motion_compensator* m = construct_motion_compensator(use_anim_only::mash_class_hash, memory, sizeof memory);
  m->initialize(&system, 0);
  matrix4x4 po;
  po.set_identity();
  m->get_animation_delta(po);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(po.m[r][c], expected.m[r][c]);
  EXPECT_EQ(po.m[3][0], 0.0f);
  EXPECT_EQ(po.m[3][1], 0.0f);
  EXPECT_EQ(po.m[3][2], 0.0f);
  EXPECT_NE(expected.m[0][0], 1.0f) << "the turn is really there";
  m->~motion_compensator();
}

TEST_F(mocomp_test, UseAnimOnlyMovesByTheRootMotionAndReportsTheStepButAnIdentityDeltaDoesNothing) {
  ASSERT_NE(system.create_motion_compensator(&walk, 0), nullptr);
  // A zero step without a turn makes the delta an identity, the case in which update neither moves
  // the owner nor reports.
  step(0, 0, 0);
  system.mocomp->update(0.5f);
  EXPECT_FLOAT_EQ(position().x, 5.0f);
  const motion_record* before = owner.get_motion_record();
  // The record may be missing or present but inactive; both count as nothing reported.
  EXPECT_TRUE(!before || !before->active) << "nothing reported for an identity delta";

  step(1, 0, 2);
  system.mocomp->update(0.5f);
  EXPECT_FLOAT_EQ(position().x, 6.0f);
  EXPECT_FLOAT_EQ(position().z, 2.0f);
  const motion_record* rec = owner.get_motion_record();
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->active);
  // The duration is the time step given to update, and the recorded delta is the step itself (1,
  // 0, 2), not the resulting position (6, 0, 2).
  EXPECT_FLOAT_EQ(rec->duration, 0.5f);
  EXPECT_FLOAT_EQ(rec->delta.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(rec->delta.m[3][2], 2.0f);
}

TEST_F(mocomp_test, TheSameClassIsKeptWhileAFreshInstanceClassOrTheForceFlagOrAnotherClassReplacesIt) {
  // A different state that names the same class as walk, to show that the class decides and not
  // the identity of the state.
  mocomp_state same{"walk2", use_anim_only::mash_class_hash, 0};
  mocomp_state forced{"walk3", use_anim_only::mash_class_hash, FORCE_MO_COMP_INIT};
  mocomp_state ragdoll{"ragdoll", biped_physics_mocomp::mash_class_hash, BIPED_PHYSICS_STATE};
  ASSERT_EQ(static_cast<void*>(system.create_motion_compensator(&walk, 0)), system.motion_compensator_buffer);

  // Kept: initialize does not run again, so a field the instance changed stays.
  system.mocomp->owner = nullptr;
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&same, 0), mocomp_choice::kept);
  EXPECT_EQ(system.mocomp->owner, nullptr);

  EXPECT_EQ(system.keep_or_replace_motion_compensator(&forced, 0), mocomp_choice::created);
  EXPECT_EQ(system.mocomp->owner, &owner) << "a new instance was initialized";

  // A class that needs a fresh instance is rebuilt every time it is named.
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&ragdoll, 0), mocomp_choice::created);
  EXPECT_TRUE(system.mocomp->is_a(biped_physics_mocomp::mash_class_hash));
  // Another marker: a rebuilt instance starts with a countdown of 0, so the 9 disappears only if
  // the second call really built a new one.
  static_cast<biped_physics_mocomp*>(system.mocomp)->capture_countdown.remaining = 9.0f;
  EXPECT_EQ(system.keep_or_replace_motion_compensator(&ragdoll, 0), mocomp_choice::created);
  EXPECT_EQ(static_cast<biped_physics_mocomp*>(system.mocomp)->capture_countdown.remaining, 0.0f);

  EXPECT_EQ(system.keep_or_replace_motion_compensator(&same, 0), mocomp_choice::created);
  EXPECT_EQ(system.mocomp->get_class_hash(), use_anim_only::mash_class_hash);
}

TEST_F(mocomp_test, AStateNamingNoBuiltClassLeavesNoMocompIsSkippedAndIsReportedOncePerHash) {
  mocomp_state unknown{"odd", h("als::no_such_mocomp"), 0};
  mocomp_state none{"still", 0, 0};
  ASSERT_NE(system.create_motion_compensator(&walk, 0), nullptr);
  debug_capture capture;
  // Each round asks for an unknown hash and then for hash 0. The single report expected after
  // three rounds shows that repeats stay silent and that a state naming no class at all is not
  // reported.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(system.keep_or_replace_motion_compensator(&unknown, 0), mocomp_choice::none);
    EXPECT_EQ(system.mocomp, nullptr);
    EXPECT_EQ(system.keep_or_replace_motion_compensator(&none, 0), mocomp_choice::none);
  }
  EXPECT_EQ(capture.count(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("unknown"));

  // No direct run, and deactivation has nothing to do.
  step(1, 0, 0);
  system.run_motion_compensator_now(mocomp_biped_start_step);
  animation_submit_jobs(false);
  EXPECT_FLOAT_EQ(position().x, 5.0f);
  system.destroy_motion_compensator();
}

TEST_F(mocomp_test, AQueuedMocompIsUpdatedByTheMocompJobAndTheDirectRunUsesTheFixedStep) {
  ASSERT_NE(system.create_motion_compensator(&walk, 0), nullptr);
  step(1, 0, 0);
  queue_for_the_frame(system.mocomp, 0.25f);
  EXPECT_FLOAT_EQ(position().x, 5.0f) << "queued, not yet run";
  animation_submit_jobs(false);
  EXPECT_FLOAT_EQ(position().x, 6.0f);
  EXPECT_FLOAT_EQ(owner.get_motion_record()->duration, 0.25f);
  // Submitting again without queuing must leave x at 6, or one request would move the owner in two
  // frames.
  animation_submit_jobs(false);
  EXPECT_FLOAT_EQ(position().x, 6.0f) << "the list was emptied";

  // The root motion is still the step of 1, so the direct run adds it once more, 6 to 7, and moves
  // at once without the queue. The record then shows its fixed step instead of the 0.25 from
  // before.
  system.run_motion_compensator_now(mocomp_biped_start_step);
  EXPECT_FLOAT_EQ(position().x, 7.0f);
  EXPECT_FLOAT_EQ(owner.get_motion_record()->duration, 0.03333334f);
}

// Many actors' queued mocomps run as als_mocomp jobs (more than twenty go
// out as multi_ jobs of ten) on the workers, or inline; each moves its own
// owner by its own root motion either way.
class mocomp_jobs_test : public testing::TestWithParam<int> {
 protected:
  // The machine keeps the address of the system beside it, so a walker has to stay where it was
  // built. The vector holds unique_ptrs for that reason: growing it moves the pointers, not the
  // walkers.
  struct walker {
    actor owner{string_hash("walker"), 0};
    animation_controller_handle handle{nullptr};
    animation_logic_system system;
    base_state_machine base{&system};
  };
  void SetUp() override {
    // The job queue exists before anything is submitted and is the last thing TearDown resets. The
    // test parameter is its number of workers, with 0 for the inline run.
    queue = std::make_unique<animation_job_queue_scope>(GetParam());
    one_state_definition(def, &walk, &ground);
    animation_manager_clear();
  }
  void TearDown() override {
    for (auto& w : walkers) {
      // Each compensator is destroyed before its walker is freed, because it points to that
      // walker's owner and machine.
      w->system.destroy_motion_compensator();
      w->handle.release();
    }
    walkers.clear();
    animation_manager_clear();
    def.states.clear();
    def.categories.clear();
    queue.reset();
  }
  std::unique_ptr<animation_job_queue_scope> queue;
  mocomp_state walk{"walk", use_anim_only::mash_class_hash};
  plain_category ground;
  state_machine_shared def{mash_in_place};
  std::vector<std::unique_ptr<walker>> walkers;
};

TEST_P(mocomp_jobs_test, EveryQueuedMocompMovesItsOwnOwnerOnce) {
  // Lies above the twenty at which grouping starts and is not a multiple of ten, so groups of ten
  // leave five over.
  constexpr int count = 35;
  for (int i = 0; i < count; ++i) {
    walkers.push_back(std::make_unique<walker>());
    walker& w = *walkers.back();
    w.handle.create(&w.owner, nullptr, 0);
    ASSERT_NE(w.handle.controller, nullptr);
    w.system.owner = &w.owner;
    w.system.controller_handle = &w.handle;
    w.system.base = &w.base;
    w.base.init_started(&w.system, &def);
    matrix4x4 start;
    start.set_identity();
    w.owner.set_rel_po(start);
    ASSERT_NE(w.system.create_motion_compensator(&walk, 0), nullptr);
    float* t = w.handle.controller->root_transform;
    // No turn (0, 0, 0, 1) and a step along x that differs per walker. From the origin, walker 4
    // must end at x = 5; a second update would give 10, and another walker's motion a different
    // number.
    t[0] = t[1] = t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = static_cast<float>(i + 1);
    t[5] = t[6] = t[7] = 0.0f;
    queue_for_the_frame(w.system.mocomp, 0.1f);
  }
  // Asks for the workers only in the run that has them, so with a parameter of 0 the jobs are done
  // inline.
  animation_submit_jobs(GetParam() > 0);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(po_position(*walkers[i]->owner.world_po).x, static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(walkers[i]->owner.get_motion_record()->delta.m[3][0], static_cast<float>(i + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(workers, mocomp_jobs_test, testing::Values(0, 4));

}  // namespace
