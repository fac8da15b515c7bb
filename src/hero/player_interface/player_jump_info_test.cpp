/*
 * Checks the jump descriptions from their stored bytes up to the launch velocity. One test
 * compares the writer's output with bytes set out by hand; others load a player interface image
 * through loaded_interface and ask its table for present, missing or badly ordered kinds; the rest
 * work on descriptions built in memory. The shared default description outlives a single test, so
 * a test that writes to it has to put it back.
 */
#include "hero/player_interface/player_jump_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "fixtures/entities/player_interface_image_writer.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

class PlayerJumpInfo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_entity_mash_classes();
    bind_interface_mash_classes();
    bind_player_jump_info_mash_classes();
    register_mash_classes();
  }
};

// Fills the first set only, with each distance twice its height: a height of 2 gives a distance of
// 4. The second set keeps the defaults of player_jump_fields.
player_jump_fields jump(player_jump_fields::record_class cls, int32_t kind, float height = 0.0f,
                        float charged_height = 0.0f, float max_time = 0.0f) {
  player_jump_fields j;
  j.cls = cls;
  j.kind = kind;
  j.values[0][0] = height;
  j.values[0][1] = 2.0f * height;
  j.charged_values[0][0] = charged_height;
  j.charged_values[0][1] = 2.0f * charged_height;
  j.max_charge_time = max_time;
  return j;
}

// A loaded player interface with the given jump table.
struct loaded_interface {
  // The interface is built in place in these bytes, so pi points into them and is good only as
  // long as they live.
  fixture_buffer bytes;
  player_interface* pi;
  explicit loaded_interface(const std::vector<player_jump_fields>& jumps) : bytes(image(jumps)) {
    pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  }
  // The members are released while bytes still exists, as the destructor body runs before the
  // fields are destroyed.
  ~loaded_interface() {
    if (pi != nullptr) pi->release_members();
  }
  static std::vector<uint8_t> image(const std::vector<player_jump_fields>& jumps) {
    player_interface_image img;
    img.jumps = jumps;
    return player_interface_schema(img).image();
  }
};

TEST_F(PlayerJumpInfo, TheWriterLaysEachDescriptionAtItsStoredOffsets) {
  player_jump_fields r = jump(player_jump_fields::rorev, 9, 2.0f, 6.0f, 1.5f);
  r.values[1][4] = -3.0f;
  r.enabled = 0;
  r.charged_values[1][1] = 7.0f;
  mash_writer w(false);
  player_jump_table_write(w, {jump(player_jump_fields::plain, 2, 1.0f), r});
  byte_writer m;
  m.zeros(8);  // the two slots
  auto set = [&](float h, float d, float c, float dd, float e) {
    for (float v : {h, d, c, dd, e}) m.f32(v);
  };
  // The class hash takes the record's first four bytes, so kind lands at offset 4 and the two
  // value sets at 8 and 28.
  m.u32(compute_string_hash("player_jump_info"));
  m.i32(2);
  set(1.0f, 2.0f, 0.0f, 1.0f, -1.0f);
  set(0.0f, 0.0f, 0.0f, 1.0f, -1.0f);
  m.u8(1);
  m.zeros(3);
  m.u32(compute_string_hash("player_rorev_jump_info"));
  m.i32(9);
  set(2.0f, 4.0f, 0.0f, 1.0f, -1.0f);
  set(0.0f, 0.0f, 0.0f, 1.0f, -3.0f);
  m.u8(0);
  m.zeros(3);
  // Offsets 52 to 71 of the rorev record: height and distance of both charged sets, then the
  // maximum charge time. The 7 is charged_values[1][1], the second set's distance.
  for (float v : {6.0f, 12.0f, 0.0f, 7.0f, 1.5f}) m.f32(v);
  EXPECT_EQ(w.m.bytes, m.bytes);
  byte_writer c;
  c.u32(2);
  EXPECT_EQ(w.c.bytes, c.bytes);
}

TEST_F(PlayerJumpInfo, TheTableIsSearchedByBisectionOverTheKinds) {
  loaded_interface li({jump(player_jump_fields::plain, 2, 1.0f), jump(player_jump_fields::charged, 5, 3.0f, 6.0f),
                       jump(player_jump_fields::rorev, 9, 2.0f, 6.0f, 1.0f)});
  ASSERT_NE(li.pi, nullptr);
  ASSERT_EQ(li.pi->jump_infos.count, 3u);
  auto* table = reinterpret_cast<player_jump_info* const*>(li.pi->jump_infos.data);
  struct row {
    int32_t kind;
    bool found;
    uint32_t index;
  };
  // A missing kind answers where it would be inserted: 7 falls between 5 and 9, so 2, and 12 goes
  // past the end, so 3. The row with -1 pins the signed comparison: as an unsigned number it would
  // sort behind 9 and give 3.
  for (const row& r : {row{5, true, 1}, row{7, false, 2}, row{12, false, 3}, row{2, true, 0}, row{0, false, 0},
                       row{-1, false, 0}, row{9, true, 2}}) {
    player_jump_info key;
    key.kind = r.kind;
    uint32_t index = 99;
    EXPECT_EQ(jump_info_table_search(key, table, 3, &index), r.found) << r.kind;
    EXPECT_EQ(index, r.index) << r.kind;
    EXPECT_EQ(player_interface_has_jump_info(*li.pi, static_cast<uint32_t>(r.kind)), r.found) << r.kind;
  }
  uint32_t index = 99;
  player_jump_info key;
  EXPECT_FALSE(jump_info_table_search(key, table, 0, &index));
  EXPECT_EQ(index, 0u);
  // The loaded records answer through their own classes.
  player_jump_info* charged = player_interface_get_jump_info(*li.pi, 5);
  EXPECT_TRUE(charged->is_charged());
  EXPECT_FALSE(charged->is_rorev());
  EXPECT_EQ(charged->get_charged_height(false), 6.0f);
  player_jump_info* rorev = player_interface_get_jump_info(*li.pi, 9);
  EXPECT_TRUE(rorev->is_rorev());
  EXPECT_EQ(rorev->get_max_charge_time(), 1.0f);
  EXPECT_EQ(player_interface_get_jump_info(*li.pi, 2)->get_max_charge_time(), 0.0f);
  EXPECT_EQ(charged->get_max_charge_time(), 0.0f);
}

TEST_F(PlayerJumpInfo, AMissingKindAnswersTheSharedDefaultDescription) {
  loaded_interface li({jump(player_jump_fields::plain, 2, 1.0f)});
  ASSERT_NE(li.pi, nullptr);
  player_jump_info* d = player_interface_get_jump_info(*li.pi, 7);
  ASSERT_EQ(d, player_jump_info_default());
  EXPECT_EQ(d->kind, 42);
  EXPECT_TRUE(d->is_enabled());
  for (bool second : {false, true}) {
    EXPECT_EQ(d->get_height(1.0f, second), 0.0f);
    EXPECT_EQ(d->get_distance(1.0f, second), 0.0f);
    EXPECT_EQ(d->get_value_c(second), 0.0f);
    EXPECT_EQ(d->get_value_d(second), 1.0f);
    EXPECT_EQ(d->get_value_e(second), -1.0f);
  }
  // One shared record: a write through one missing kind is what every other
  // missing kind reads.
  d->set_height(3.5f, 9.0f);
  EXPECT_EQ(player_interface_get_jump_info(*li.pi, 30)->get_height(0.0f, false), 3.5f);
  // The default description lives until the program ends, so the zero height is put back for tests
  // that run later.
  d->set_height(0.0f, 0.0f);
}

TEST_F(PlayerJumpInfo, ATableWhoseKindsDoNotRiseStrictlyIsRefusedAtLoad) {
  // One falling pair and one duplicate: equal neighbours break the strict order just as a falling
  // pair does.
  for (const std::vector<int32_t>& kinds : {std::vector<int32_t>{5, 2}, std::vector<int32_t>{2, 2}}) {
    std::vector<player_jump_fields> jumps;
    for (int32_t k : kinds) jumps.push_back(jump(player_jump_fields::plain, k, 4.0f));
    // The capture has to exist before the load, which is when the message is written.
    debug_capture capture;
    loaded_interface li(jumps);
    ASSERT_NE(li.pi, nullptr);
    EXPECT_TRUE(capture.contains("not sorted by kind"));
    // The whole table is dropped, not just the entry out of order, so both kinds then answer the
    // default.
    EXPECT_EQ(li.pi->jump_infos.count, 0u);
    for (int32_t k : kinds) {
      EXPECT_FALSE(player_interface_has_jump_info(*li.pi, k));
      EXPECT_EQ(player_interface_get_jump_info(*li.pi, k), player_jump_info_default());
    }
  }
}

TEST_F(PlayerJumpInfo, ChargeCurves) {
  player_charged_jump_info charged;
  charged.set_height(2.0f, 6.0f);
  charged.set_distance(1.0f, 3.0f);
  player_rorev_jump_info rorev;
  rorev.set_height(2.0f, 6.0f);
  rorev.set_distance(1.0f, 3.0f);
  rorev.max_charge_time = 1.0f;
  struct row {
    float t, linear, power;
  };
  // The exponent is 0.5 + 0.25 f, so a quarter hold uses 0.5625 and gives about 3.83 where the
  // linear curve gives 3. At 1.5 it uses 0.875 and gives about 7.70, below the linear 8: the two
  // curves meet at 0 and 1.
  const float quarter = 2.0f + 4.0f * std::pow(0.25f, 0.5625f);
  const float one_half = 2.0f + 4.0f * std::pow(0.5f, 0.625f);
  const float beyond = 2.0f + 4.0f * std::pow(1.5f, 0.875f);
  for (const row& r : {row{0.0f, 2.0f, 2.0f}, row{0.25f, 3.0f, quarter}, row{0.5f, 4.0f, one_half},
                       row{1.0f, 6.0f, 6.0f}, row{1.5f, 8.0f, beyond}}) {
    EXPECT_FLOAT_EQ(charged.get_height(r.t, false), r.linear) << r.t;
    EXPECT_FLOAT_EQ(rorev.get_height_at(r.t), r.power) << r.t;
  }
  EXPECT_FLOAT_EQ(charged.get_distance(0.5f, false), 2.0f);
  EXPECT_FLOAT_EQ(rorev.get_distance_at(1.0f), 3.0f);
  // The second set is separate; the rorev description's charge-taking
  // getters stay the plain ones.
  EXPECT_EQ(charged.get_height(0.5f, true), 0.0f);
  EXPECT_EQ(rorev.get_height(1.0f, false), 2.0f);
  // No maximum counts as full charge; a negative hold as none.
  rorev.max_charge_time = 0.0f;
  EXPECT_EQ(rorev.get_height_at(0.3f), 6.0f);
  rorev.max_charge_time = -2.0f;
  EXPECT_EQ(rorev.get_height_at(0.3f), 6.0f);
  rorev.max_charge_time = 1.0f;
  EXPECT_EQ(rorev.get_height_at(-0.5f), 2.0f);
}

TEST_F(PlayerJumpInfo, TheLaunchGoesThroughTheJumpArc) {
  player_charged_jump_info j;
  // At charge 0.5 these give a height of 3 and a distance of 7; the extras of 1 and 2 make that 4
  // and 9, the arc expected below.
  j.set_height(2.0f, 4.0f);
  j.set_distance(5.0f, 9.0f);
  entity e;
  const vector3d down{0.0f, -1.0f, 0.0f};
  struct row {
    vector3d direction;
    vector3d facing;
    vector3d along;
  };
  // The first direction has length 5 and is scaled to unit length. The second is zero, so the
  // facing (-2, 0, 0) is used, also scaled. In the third, 0.05 still counts as about zero and the
  // facing is zero too, which leaves (0, 0, 1).
  for (const row& r : {row{{3.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}},
                       row{{0.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
                       row{{0.05f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}) {
    e.world_po->m[2][0] = r.facing.x;
    e.world_po->m[2][1] = r.facing.y;
    e.world_po->m[2][2] = r.facing.z;
    vector3d out{};
    EXPECT_EQ(j.get_launch_velocity(&out, &e, 0.5f, r.direction, &down, 1.0f, 2.0f), &out);
    vector3d expected{};
    calc_jump_arc(expected, r.along, 3.0f + 1.0f, 7.0f + 2.0f, 1.0f, down, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(out.x, expected.x);
    EXPECT_FLOAT_EQ(out.y, expected.y);
    EXPECT_FLOAT_EQ(out.z, expected.z);
  }
}

TEST_F(PlayerJumpInfo, KindNames) {
  EXPECT_STREQ(jump_kind_name(0), "IDLE");
  EXPECT_STREQ(jump_kind_name(26), "SPLAT_SAVE");
  EXPECT_STREQ(jump_kind_name(41), "NO_JUMP");
  EXPECT_EQ(jump_kind_name(42), nullptr);
  EXPECT_EQ(jump_kind_name(-1), nullptr);
}

}  // namespace
