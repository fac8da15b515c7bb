/*
 * Compares the name lookup, the id table and the two glyph switches with rows of expected values,
 * including ids and names just outside the valid set.
 */
#include "hero/challenges/pad_control_ids.h"

#include <gtest/gtest.h>

#include "hwospc/input/devices/input_device.h"

namespace {

// "control_null" is in the table but expects 25 because the search starts at id 1, and "gamepad_x"
// expects 25 because the comparison minds case.
TEST(pad_control_ids, names_give_their_ids_and_anything_else_25) {
  struct row {
    const char* name;
    uint32_t id;
  } rows[] = {{"GAMEPAD_X", 1},        {"GAMEPAD_SQUARE", 2},   {"GAMEPAD_SELECT", 12}, {"GAMEPAD_L_AXIS_U", 13},
              {"GAMEPAD_R_AXIS_D", 18}, {"GAMEPAD_D_AXIS_R", 24}, {"control_null", 25},   {"gamepad_x", 25},
              {"", 25},                {nullptr, 25}};
  for (const row& r : rows) EXPECT_EQ(gamepad_button_from_name(r.name), r.id) << (r.name ? r.name : "null");
}

TEST(pad_control_ids, ids_name_the_device_controls_and_halves) {
  struct row {
    uint32_t id;
    uint32_t device_control;
    int8_t half;
  } rows[] = {{1, pad_controls::a, 0},          {2, pad_controls::x, 0},        {3, pad_controls::b, 0},
              {4, pad_controls::y, 0},          {9, pad_controls::left_trigger, 0}, {13, pad_controls::left_y, -1},
              {16, pad_controls::left_x, +1},   {18, pad_controls::right_y, +1}, {21, pad_controls::dpad_y, -1},
              {24, pad_controls::dpad_x, +1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    const pad_control_id_entry* e = pad_control_for_id(r.id);
    // ASSERT leaves the test on a null entry, so the reads below cannot go through a null pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->device_control, r.device_control);
    EXPECT_EQ(e->half, r.half);
  }
  // 0 and 25 lie just outside the valid range 1-24 on either side.
  EXPECT_EQ(pad_control_for_id(0), nullptr);
  EXPECT_EQ(pad_control_for_id(25), nullptr);
}

// The two animation columns differ only for the whole axes 25-30, 33 and 34, where inverting swaps
// down for up and right for left: 26 expects 2, then 1. Ids 7, 10, 11, 12, 31 and 35 expect -1 in
// all three columns.
TEST(pad_control_ids, glyph_maps) {
  struct row {
    uint32_t id;
    int32_t glyph, anim, anim_inverted;
  } rows[] = {
      {1, 0, 0, 0},   {2, 2, 0, 0},    {3, 3, 0, 0},    {4, 1, 0, 0},   {5, 5, 0, 0},    {6, 7, 0, 0},
      {7, -1, -1, -1}, {8, 4, 0, 0},   {9, 6, 0, 0},    {10, -1, -1, -1}, {11, -1, -1, -1}, {12, -1, -1, -1},
      {13, 9, 3, 3},  {14, 9, 4, 4},   {15, 9, 1, 1},   {16, 9, 2, 2},  {17, 10, 3, 3},  {20, 10, 2, 2},
      {22, 8, 4, 4},  {23, 8, 1, 1},   {25, 9, 4, 3},   {26, 9, 2, 1},  {27, 10, 4, 3},  {28, 10, 2, 1},
      {29, 8, 4, 3},  {30, 8, 2, 1},   {31, -1, -1, -1}, {33, 9, 4, 3}, {34, 9, 2, 1},   {35, -1, -1, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(face_button_glyph_for_control(r.id), r.glyph);
    EXPECT_EQ(face_button_anim_for_control(r.id, false), r.anim);
    EXPECT_EQ(face_button_anim_for_control(r.id, true), r.anim_inverted);
  }
}

}  // namespace
