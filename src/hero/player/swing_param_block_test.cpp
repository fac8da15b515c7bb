/*
 * Checks a block of swing parameters three ways: values written and read by hashed name, the
 * defaults and resets, and the angles and speed sampled from a hero. Most tests build a fresh
 * block, change it through its methods and then read it by field or byte offset, so the memory
 * layout is tested along with the values. A name speaks in degrees, plain lengths or a switch,
 * while the block may store radians, cosines, squared lengths or a byte. The sampling tests need a
 * hero registered with its owner, because the block is handed the owner and has to reach the hero
 * from there.
 */
#include "hero/player/swing_param_block.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player/hero_player_test_support.h"

namespace {

// Copies the four bytes out instead of casting the address to a float pointer, which would break
// the aliasing rules. The offset must leave four bytes before the end of the block, as nothing
// here checks it.
float field_at(const swing_param_block& b, uint32_t offset) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&b) + offset, sizeof(v));
  return v;
}

// One row for each way of storing: as given, degrees to radians (90 becomes 1.5707964), degrees to
// a cosine (60 becomes 0.5), and a length to its square (3 becomes 9). The last column is what the
// getter must give after undoing that conversion.
TEST(SwingParamBlock, EachKindOfNameStoresInItsFieldsUnitAndReadsBackInTheNamesUnit) {
  struct row {
    const char* name;
    float written;
    uint32_t offset;
    float stored;
    float read_back;
  } rows[] = {
      {"PLR_SWEET_SPOT_OVERDRIVE_VELOCITY", 12.5f, 0x3C, 12.5f, 12.5f},
      {"PLR_MAX_DYNAMIC_SWEET_ANGLE", 90.0f, 0x50, 1.5707964f, 90.0f},
      {"PLR_SWING_MIN_ANGLE_FOR_VELOCITY_PRESERVATION", 60.0f, 0x6C, 0.5f, 60.0f},
      {"PLR_MAX_SWING_WEB_LENGTH", 3.0f, 0x20, 9.0f, 3.0f},
      {"PLR_MIN_SWING_WEB_LENGTH", 2.0f, 0x1C, 4.0f, 2.0f},
      {"PLR_SWEET_CONE_ANGLE", 60.0f, 0x30, 0.5f, 60.0f},
      {"PLR_SWING_COLLISION_MIN_TIME", 0.25f, 0x64, 0.25f, 0.25f},
      {"PLR_SWING_JUMP_BOOST_RATE", 0.125f, 0xC0, 0.125f, 0.125f},
      // Names are hashes of folded text: case does not matter.
      {"plr_swing_boost_force", 3.5f, 0x98, 3.5f, 3.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new block for each row, so a value left by an earlier name cannot satisfy a later check.
    swing_param_block b;
    ASSERT_TRUE(b.set_swing_param(r.name, r.written, 0));
    EXPECT_NEAR(field_at(b, r.offset), r.stored, 1e-5f);
    // No row expects -99, so a getter that answers true without writing its output still fails the
    // next comparison.
    float out = -99.0f;
    ASSERT_TRUE(b.get_swing_param(r.name, out, 0));
    EXPECT_NEAR(out, r.read_back, 1e-3f);
  }
}

// One name fills two fields here: 30 degrees must give a cosine near 0.8660 and a sine near 0.5.
// If only one of them were updated, the pair would describe two different angles.
TEST(SwingParamBlock, TheInclineAngleKeepsItsCosineAndSineTogether) {
  swing_param_block b;
  ASSERT_TRUE(b.set_swing_param("PLR_SWEET_SPOT_INCLINE_ANGLE", 30.0f, 0));
  // The fast single-precision cosine and sine, good to about 2e-5.
  EXPECT_NEAR(b.sweet_incline_cos, std::sqrt(3.0f) / 2.0f, 3e-5f);
  EXPECT_NEAR(b.sweet_incline_sin, 0.5f, 3e-5f);
  float out = 0.0f;
  ASSERT_TRUE(b.get_swing_param("PLR_SWEET_SPOT_INCLINE_ANGLE", out, 0));
  EXPECT_NEAR(out, 30.0f, 1e-3f);
}

// The switch turns off for 0.0001, zero and negative input, and on for 0.5, so the threshold lies
// from 0.0001 up to somewhere below 0.5. The written number itself is lost: 0.5 reads back as 1.0.
TEST(SwingParamBlock, AvoidGroundIsASwitchOnlyAboveTheThreshold) {
  swing_param_block b;
  float out = -1.0f;
  for (float written : {0.0001f, -1.0f, 0.0f}) {
    // Turned on before each write, so the zero expected below has to come from the setter.
    b.avoid_ground = 1;
    ASSERT_TRUE(b.set_swing_param("PLR_SWING_AVOID_GROUND", written, 0));
    EXPECT_EQ(b.avoid_ground, 0) << written;
  }
  ASSERT_TRUE(b.set_swing_param("PLR_SWING_AVOID_GROUND", 0.5f, 0));
  EXPECT_EQ(b.avoid_ground, 1);
  ASSERT_TRUE(b.get_swing_param("PLR_SWING_AVOID_GROUND", out, 0));
  EXPECT_EQ(out, 1.0f);
  // The three bytes behind the switch are not written.
  EXPECT_EQ(b.padding_ed[0] | b.padding_ed[1] | b.padding_ed[2], 0);
}

TEST(SwingParamBlock, ANameItDoesNotHoldAnswersFalseAndTouchesNothing) {
  swing_param_block b;
  // The copy is compared byte by byte below, which also catches a write to a field that this test
  // does not name.
  swing_param_block before = b;
  float out = -7.0f;
  EXPECT_FALSE(b.get_swing_param("PLR_JUMP_CHARGE", out, 0));
  EXPECT_EQ(out, -7.0f);
  EXPECT_FALSE(b.set_swing_param("PLR_JUMP_CHARGE", 5.0f, 0));
  EXPECT_EQ(std::memcmp(&b, &before, sizeof(b)), 0);
}

// The argument decides whether tuned values survive: true keeps them, false restores the defaults.
// The two hand flags are cleared in both cases.
TEST(SwingParamBlock, ResetWritesTheDefaultsOrKeepsTheValuesButAlwaysFreesTheHands) {
  swing_param_block b;
  EXPECT_EQ(b.swing_angle, 270.0f);
  EXPECT_EQ(b.swing_level, b.initial_swing_level);
  // The block holds the square, 5626.5005, so the root is taken to compare it with the length of
  // 75.01.
  EXPECT_NEAR(std::sqrt(b.max_web_length_sq), 75.01f, 1e-3f);
  b.tuning_g = 4.0f;
  b.initial_swing_level = 3.0f;
  b.boost_force = 1.0f;
  b.hand_blocked_0 = b.hand_blocked_1 = 1;
  b.reset_swing_params(true);
  EXPECT_EQ(b.boost_force, 1.0f);
  EXPECT_EQ(b.hand_blocked_0 | b.hand_blocked_1, 0);
  // Set again because the first reset has already cleared it; otherwise the last check would prove
  // nothing about the second reset.
  b.hand_blocked_1 = 1;
  b.reset_swing_params(false);
  EXPECT_EQ(b.boost_force, 15.0f);
  EXPECT_EQ(b.swing_level, 1.0f);  // the default level, not the kept initial level
  EXPECT_EQ(b.tuning_g, 4.0f);     // no default
  EXPECT_EQ(b.hand_blocked_1, 0);
}

// Each result is base + level * rate. At level 4 that gives 14 for the boost, 1.16 for the jump,
// 0.018 for the drag and 9 for its minimum speed. The drag rate is negative, so a higher level
// means less drag.
TEST(SwingParamBlock, TheLevelScalesItsBaseAndRatePairs) {
  swing_param_block b;
  b.swing_level = 4.0f;
  EXPECT_FLOAT_EQ(b.boost_impulse(), 12.0f + 4.0f * 0.5f);
  EXPECT_FLOAT_EQ(b.jump_boost(), 1.0f + 4.0f * 0.04f);
  EXPECT_FLOAT_EQ(b.drag_coefficient(), 0.026f + 4.0f * -0.002f);
  EXPECT_FLOAT_EQ(b.drag_min_speed(), 7.0f + 4.0f * 0.5f);
}

// The block's bytes outside [offset, offset + size) equal those of `other`.
bool same_outside(const swing_param_block& a, const swing_param_block& b, uint32_t offset, uint32_t size) {
  const auto* pa = reinterpret_cast<const uint8_t*>(&a);
  const auto* pb = reinterpret_cast<const uint8_t*>(&b);
  // The skipped range is half open: offset 0x24 with size 8 leaves out bytes 0x24 to 0x2B and
  // compares 0x2C again. A true result says nothing about the skipped field itself, so callers
  // check that separately.
  for (uint32_t i = 0; i < sizeof(a); ++i)
    if ((i < offset || i >= offset + size) && pa[i] != pb[i]) return false;
  return true;
}

std::string lower(const char* name) {
  std::string out(name);
  // The cast to unsigned char matters where char is signed: tolower is undefined for negative
  // values other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Every name, as written in any case, reaches its own field in its stored
// unit and nothing else, and reads back in the name's unit.
TEST(SwingParamBlock, EveryNameReachesOnlyItsOwnField) {
  constexpr float d = 0.017453293f;  // degrees to radians
  // A tolerance of 0 demands an exact match. Only values that pass through a conversion or the
  // fast trigonometry get some room.
  struct row {
    const char* name;
    float written;
    uint32_t offset;
    uint32_t size;  // bytes the name may write
    float stored;   // the first field's new value (a flag byte as 0 / 1)
    float stored_tolerance;
    float read_tolerance;
  } rows[] = {
      {"PLR_MIN_DYNAMIC_SWEET_LENGTH", 12.5f, 0x34, 4, 12.5f, 0, 0},
      {"PLR_MAX_DYNAMIC_SWEET_LENGTH", 41.25f, 0x38, 4, 41.25f, 0, 0},
      {"PLR_MAX_HIGH_SPEED_SWEET_LENGTH", 61.5f, 0x40, 4, 61.5f, 0, 0},
      {"PLR_MAX_NO_ANCHOR_SWEET_LENGTH", 72.0f, 0x44, 4, 72.0f, 0, 0},
      // Angles kept as a cosine go through the fast cosine and come back
      // through the fast arc cosine.
      {"PLR_SWING_MIN_ANGLE_FOR_VELOCITY_PRESERVATION", 60.0f, 0x6C, 4, 0.5f, 3e-5f, 5e-3f},
      {"PLR_MIN_DYNAMIC_SWEET_ANGLE", 30.0f, 0x4C, 4, 30.0f * d, 0, 1e-5f},
      {"PLR_MAX_DYNAMIC_SWEET_ANGLE", 50.0f, 0x50, 4, 50.0f * d, 0, 1e-5f},
      {"PLR_SWEET_SPOT_OVERDRIVE_VELOCITY", 12.5f, 0x3C, 4, 12.5f, 0, 0},
      {"PLR_SWEET_SPOT_INCLINE_ANGLE", 40.0f, 0x24, 8, 0.76604444f, 3e-5f, 5e-3f},
      {"PLR_SWEET_SPOT_DISTANCE", 25.0f, 0x2C, 4, 25.0f, 0, 0},
      {"PLR_SWEET_CONE_ANGLE", 60.0f, 0x30, 4, 0.5f, 3e-5f, 5e-3f},
      {"PLR_MAX_SWING_WEB_LENGTH", 75.01f, 0x20, 4, 5626.5005f, 0, 1e-5f},
      {"PLR_MIN_SWING_WEB_LENGTH", 9.01f, 0x1C, 4, 81.18011f, 0, 1e-5f},
      {"PLR_SWING_COLLISION_BREAK_LENGTH", 6.0f, 0x5C, 4, 6.0f, 0, 0},
      {"PLR_SWING_COLLISION_STICK_LENGTH", 31.0f, 0x60, 4, 31.0f, 0, 0},
      {"PLR_SWING_COLLISION_MIN_TIME", 0.25f, 0x64, 4, 0.25f, 0, 0},
      {"PLR_MIN_SWING_BOOST_ANGLE", 45.0f, 0x90, 4, 45.0f * d, 0, 1e-5f},
      {"PLR_MAX_SWING_BOOST_ANGLE", 120.0f, 0x94, 4, 120.0f * d, 0, 1e-4f},
      {"PLR_SWING_BOOST_FORCE", 3.5f, 0x98, 4, 3.5f, 0, 0},
      {"PLR_SWING_BOOST_COOLDOWN_TIME", 1.5f, 0x8C, 4, 1.5f, 0, 0},
      {"PLR_SWING_JUMP_BOOST_BASE", 1.25f, 0xBC, 4, 1.25f, 0, 0},
      {"PLR_SWING_JUMP_BOOST_RATE", 0.125f, 0xC0, 4, 0.125f, 0, 0},
      {"PLR_SWING_AVOID_GROUND", 1.0f, 0xEC, 1, 1.0f, 0, 0},
  };
  // Adding or dropping a row stops the build until this count is changed too, so a name cannot
  // fall out of the test unnoticed.
  static_assert(sizeof(rows) / sizeof(rows[0]) == 23);
  const swing_param_block defaults;
  for (const row& r : rows) {
    const std::string lowered = lower(r.name);
    // Gives a spelling such as "Plr_swing_boost_force", neither all upper nor all lower case.
    std::string mixed = lowered;
    mixed[0] = 'P';
    for (const std::string& spelling : {std::string(r.name), lowered, mixed}) {
      SCOPED_TRACE(spelling);
      swing_param_block b;
      ASSERT_TRUE(b.set_swing_param(string_hash(spelling.c_str()), r.written, 0));
      // The row's size sets how strict this is. The incline angle may change 8 bytes, its cosine
      // and sine, while the ground switch may change one, so a four-byte write there would show up
      // in its padding.
      EXPECT_TRUE(same_outside(b, defaults, r.offset, r.size));
      // The switch is read as a single byte, because a float read at its offset would mix in the
      // three padding bytes behind it.
      const float stored = r.size == 1 ? static_cast<float>(reinterpret_cast<const uint8_t*>(&b)[r.offset])
                                       : field_at(b, r.offset);
      EXPECT_NEAR(stored, r.stored, r.stored_tolerance);
      float out = -99.0f;
      ASSERT_TRUE(b.get_swing_param(string_hash(spelling.c_str()), out, 0));
      EXPECT_NEAR(out, r.written, r.read_tolerance);
    }
  }
}

// Several of these are near misses: a bare prefix, a real name with one more underscore, and one
// with two letters swapped. Each must count as unknown, and the third argument with all bits set
// must not change that.
TEST(SwingParamBlock, NamesItDoesNotHoldFallThroughUntouched) {
  swing_param_block b;
  // Moves the block away from its defaults, so an unknown name that reset this field would be
  // caught by the comparison.
  b.set_tuning_g(3.0f);
  const swing_param_block before = b;
  for (const char* name : {"", "PLR_SWING", "PLR_MAX_SWING_WEB_LENGTH_", "SWING_HAND", "PLR_MAX_SWING_WEB_LENGHT"}) {
    SCOPED_TRACE(name);
    float out = -7.0f;
    EXPECT_FALSE(b.get_swing_param(string_hash(name), out, 0xFFFFFFFFu));
    EXPECT_EQ(out, -7.0f);
    EXPECT_FALSE(b.set_swing_param(string_hash(name), 5.0f, 0xFFFFFFFFu));
    EXPECT_EQ(std::memcmp(&b, &before, sizeof(b)), 0);
  }
}

// A block built at run time over memory holding anything gets the whole
// default table, tuning_g and the padding included.
TEST(SwingParamBlock, ABlockBuiltAtRunTimeHasEveryDefault) {
  // A plain byte array has no alignment suited to the block, so it is requested here; placement
  // new requires it.
  alignas(swing_param_block) unsigned char storage[sizeof(swing_param_block)];
  // Must come before the construction. A member the constructor skips would keep its 0xCD bytes
  // and fail its check below.
  std::memset(storage, 0xCD, sizeof(storage));
  const swing_param_block& b = *new (storage) swing_param_block();
  // Squared lengths appear as stored: 81.18011 is 9.01 squared. The count and the single bytes are
  // checked after the table, since they are not floats.
  const struct {
    uint32_t offset;
    float value;
    float tolerance;
  } floats[] = {
      {0x00, 270.0f, 0},      {0x04, 0.0f, 0},         {0x08, 0.0f, 0},       {0x0C, 0.0f, 0},
      {0x10, 0.0f, 0},        {0x14, 0.0f, 0},         {0x1C, 81.18011f, 0},  {0x20, 5626.5005f, 0},
      {0x24, 0.76592f, 1e-4f}, {0x28, 0.64291f, 1e-4f}, {0x2C, 30.01f, 0},     {0x30, 0.86594f, 1e-4f},
      {0x34, 30.01f, 0},      {0x38, 40.01f, 0},       {0x3C, 20.0f, 0},      {0x40, 60.01f, 0},
      {0x44, 70.0f, 0},       {0x48, 0.1f, 0},         {0x4C, 0.5237733f, 0}, {0x50, 0.8728392f, 0},
      {0x54, 60.0f, 0},       {0x58, 0.5235988f, 0},   {0x5C, 5.0f, 0},       {0x60, 30.0f, 0},
      {0x64, 0.0f, 0},        {0x68, 4.01f, 0},        {0x6C, 0.9659258f, 0}, {0x70, 0.0f, 0},
      {0x74, 0.0f, 0},        {0x78, 0.0f, 0},         {0x7C, 0.0f, 0},       {0x80, 0.0f, 0},
      {0x84, 1.0f, 0},        {0x88, 0.0f, 0},         {0x8C, 2.0f, 0},       {0x90, 0.5235988f, 0},
      {0x94, 1.5707964f, 0},  {0x98, 15.0f, 0},        {0x9C, 12.0f, 0},      {0xA0, 0.5f, 0},
      {0xA4, 0.0f, 0},        {0xA8, 10.0f, 0},        {0xAC, 0.026f, 0},     {0xB0, -0.002f, 0},
      {0xB4, 7.0f, 0},        {0xB8, 0.5f, 0},         {0xBC, 1.0f, 0},       {0xC0, 0.04f, 0},
      {0xC4, 1.0f, 0},        {0xC8, 10.0f, 0},        {0xCC, 1.0f, 0},       {0xD0, 1.0f, 0},
      {0xD4, 0.8f, 0},        {0xD8, 1.1f, 0},         {0xDC, 0.0f, 0},       {0xE0, 0.0f, 0},
      {0xE8, 0.0f, 0},
  };
  for (const auto& f : floats) EXPECT_NEAR(field_at(b, f.offset), f.value, f.tolerance) << std::hex << f.offset;
  EXPECT_EQ(b.web_length_count, 0);
  // Read from the raw storage, so that flags and padding are tested alike.
  for (uint32_t offset : {0x18u, 0x19u, 0x1Au, 0x1Bu, 0xECu, 0xEDu, 0xEEu, 0xEFu})
    EXPECT_EQ(storage[offset], 0) << std::hex << offset;
  // An object made by placement new is not destroyed when its storage goes out of scope, so the
  // destructor is called by hand.
  b.~swing_param_block();
}

TEST(SwingParamBlock, TheSingleFieldSettersStoreWhatTheyAreGiven) {
  using setter = void (swing_param_block::*)(float);
  // Each setter is held as a member pointer and run on its own new block, which lets one loop
  // check both the stored value and that the other bytes stay at their defaults.
  const struct {
    const char* what;
    setter set;
    float value;
    uint32_t offset;
    float stored;
  } rows[] = {
      {"max web length, squared", &swing_param_block::set_max_web_length, 75.0f, 0x20, 5625.0f},
      {"min web length, squared", &swing_param_block::set_min_web_length, 9.0f, 0x1C, 81.0f},
      {"max dynamic sweet length", &swing_param_block::set_max_dynamic_sweet_length, 44.0f, 0x38, 44.0f},
      {"max high speed sweet length", &swing_param_block::set_max_high_speed_sweet_length, 66.0f, 0x40, 66.0f},
      {"max no-anchor sweet length", &swing_param_block::set_max_no_anchor_sweet_length, 77.0f, 0x44, 77.0f},
      // Radians stored as given: a degree figure is not converted here.
      {"min dynamic sweet angle", &swing_param_block::set_min_dynamic_sweet_angle, 0.25f, 0x4C, 0.25f},
      {"max dynamic sweet angle", &swing_param_block::set_max_dynamic_sweet_angle, 50.0f, 0x50, 50.0f},
      {"ground clearance", &swing_param_block::set_ground_clearance, 3.0f, 0x68, 3.0f},
      {"tuning c", &swing_param_block::set_tuning_c, 1.5f, 0x70, 1.5f},
      {"tuning d", &swing_param_block::set_tuning_d, 2.5f, 0x74, 2.5f},
      {"tuning e", &swing_param_block::set_tuning_e, 3.5f, 0x78, 3.5f},
      {"tuning f", &swing_param_block::set_tuning_f, 4.5f, 0x7C, 4.5f},
      {"tuning g", &swing_param_block::set_tuning_g, 5.5f, 0x80, 5.5f},
  };
  const swing_param_block defaults;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    swing_param_block b;
    (b.*r.set)(r.value);
    EXPECT_EQ(field_at(b, r.offset), r.stored);
    EXPECT_TRUE(same_outside(b, defaults, r.offset, 4));
  }
  // A negative length is squared like any other.
  swing_param_block b;
  // The sign is lost: -3 is stored as 9, the same as 3.
  b.set_min_web_length(-3.0f);
  EXPECT_EQ(b.min_web_length_sq, 9.0f);
}

// A hero whose angle queries about the anchor answer what the test sets.
class posed_hero : public quellan_dvx_player_interface {
 public:
  // The three queries answer in radians; the block turns them into degrees when it samples.
  float get_target_bearing_side() const override { return side; }
  float get_target_bearing_facing() const override { return facing; }
  float get_target_heading_to_velocity() const override { return heading; }
  float side = 0.0f, facing = 0.0f, heading = 0.0f;
};

// The hero's owner holds the hero as its player interface. The fixture
// owns the hero, so the table lets go of it without destroying it.
template <class Hero>
class registered_hero : public hero_test::hero_fixture<Hero> {
 protected:
  // The base set-up has to run first, because the owner and the hero used here come from it.
  void SetUp() override {
    hero_test::hero_fixture<Hero>::SetUp();
    this->owner->interfaces = new entity_interface_table();
    interface_table_insert(this->owner->interfaces, this->hero.hero);
  }
  void TearDown() override {
    // Emptying the count and the mask must come before the delete, or the table would still list a
    // hero that the fixture owns.
    this->owner->interfaces->interfaces.count = 0;
    this->owner->interfaces->mask = 0;
    delete this->owner->interfaces;
    // Cleared before the base tear-down, so the owner is not left pointing at the deleted table.
    this->owner->interfaces = nullptr;
    hero_test::hero_fixture<Hero>::TearDown();
  }
  swing_param_block& block() { return *this->hero->swing_params; }
};

using SwingPoseSample = registered_hero<posed_hero>;

TEST_F(SwingPoseSample, WhileSwingingTheAnglesAreTakenInDegreesAndTheSpeedFromTheHero) {
  posed_hero& h = *hero;
  h.state_id = hero_state_swing;
  h.side = 1.5f;
  h.facing = 0.25f;
  h.heading = 4.0f;
  h.swing_state_value = 12.5f;  // the horizontal speed the frame stored last
  block().start_horizontal_speed = 3.0f;
  block().start_web_length = 8.0f;
  block().sample_pose(owner, 0.016f);
  // The product is formed in double and then narrowed, and the comparison is exact, so the
  // sampling has to round the same way. 1.5 radians comes to about 85.94 degrees.
  EXPECT_EQ(block().swing_angle, static_cast<float>(1.5f * 57.29577791868205));
  EXPECT_EQ(block().swing_side_angle, static_cast<float>(0.25f * 57.29577791868205));
  EXPECT_EQ(block().start_web_angle, static_cast<float>(4.0f * 57.29577791868205));
  EXPECT_EQ(block().swing_horizontal_speed, 12.5f);
  // The neighbours set by another of the hero's operations stay.
  EXPECT_EQ(block().start_horizontal_speed, 3.0f);
  EXPECT_EQ(block().start_web_length, 8.0f);
  // The hero's accessors answer the cache.
  EXPECT_EQ(h.get_swing_angle(), block().swing_angle);
  EXPECT_EQ(h.get_swing_side_angle(), block().swing_side_angle);
  EXPECT_EQ(h.get_swing_to_anchor_angle(), block().start_web_angle);
  EXPECT_EQ(h.get_swing_param_value_e(), 12.5f);
}

TEST_F(SwingPoseSample, OutsideASwingTheAnglesRestAndTheLastSpeedStays) {
  posed_hero& h = *hero;
  h.state_id = hero_state_swing;
  h.side = h.facing = h.heading = 1.0f;
  h.swing_state_value = 9.0f;
  // A first sample inside the swing fills the cache with angles of about 57.3 degrees and a speed
  // of 9, so the loop can tell restored angles from ones that were never set.
  block().sample_pose(owner, 0.016f);
  for (int32_t state : {0, 1, 4, 5, 32}) {
    SCOPED_TRACE(state);
    h.state_id = state;
    // Differs from the cached 9, so a sample that still copied the speed outside a swing would be
    // noticed.
    h.swing_state_value = 1.0f;
    block().sample_pose(owner, 0.016f);
    // Sampling again with a much longer step must change nothing: the resting angles are set at
    // once and do not build up over time.
    block().sample_pose(owner, 5.0f);
    EXPECT_EQ(block().swing_angle, 270.0f);
    EXPECT_EQ(block().swing_side_angle, 0.0f);
    EXPECT_EQ(block().start_web_angle, 0.0f);
    EXPECT_EQ(block().swing_horizontal_speed, 9.0f);
  }
}

// Covers an entity that was given no interface table here as well as a null actor. Both must
// return without touching the block, and the angle capture is held to the same rule for the
// entity.
TEST_F(SwingPoseSample, AnActorWithoutAPlayerInterfaceLeavesTheBlockAlone) {
  const swing_param_block before = block();
  entity stranger(string_hash("stranger"), 0);
  block().sample_pose(&stranger, 0.016f);
  block().capture_swing_angles(&stranger);
  block().sample_pose(nullptr, 0.016f);
  EXPECT_EQ(std::memcmp(&block(), &before, sizeof(before)), 0);
}

// The hero's own queries: with no anchor held the two bearings give 3 pi / 2,
// which samples as the same 270 degrees as outside a swing.
using SwingPoseOfTheHero = registered_hero<quellan_dvx_player_interface>;

TEST_F(SwingPoseOfTheHero, NoAnchorSamplesAsTheRestingAngle) {
  hero->state_id = hero_state_swing;
  // 270 is also the default, so the field is zeroed first to prove that the sample wrote it.
  block().swing_angle = 0.0f;
  block().sample_pose(owner, 0.016f);
  EXPECT_EQ(block().swing_angle, 270.0f);
  // Unlike outside a swing, where this angle rests at 0, it is also 270 here, because it is
  // sampled from a bearing of 3 pi / 2.
  EXPECT_EQ(block().swing_side_angle, 270.0f);
  EXPECT_EQ(block().start_web_angle, 0.0f);
}

}  // namespace
