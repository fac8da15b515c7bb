/*
 * Exercises the player interface both as an object loaded from a stored image and as one
 * constructed in place. For loading, one image is assembled by hand from raw offsets and another
 * by the fixture writer, and the two are compared byte for byte, so that neither can drift from
 * the stored layout unnoticed. Damaged images must be refused with null. The remaining tests set
 * fields directly, or override virtual answers in small subclasses, and check what the queries
 * make of them. Where the interface asks the AI or the UI, a test installs its own service table
 * first.
 */
#include "interfaces/player/player_interface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/entities/player_interface_image_writer.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface_blocking.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

// The class registrations are global and needed by every image load, so they run once, before the
// first test of the suite.
class PlayerInterface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bind_entity_mash_classes();
    bind_interface_mash_classes();
    register_mash_classes();
  }
};

// The flags are the last two bytes of a 76-byte control record (0x4A is 74). Copying them out with
// memcpy avoids an unaligned or wrongly typed read.
uint16_t record_flags(const game_control* c) {
  uint16_t f;
  std::memcpy(&f, reinterpret_cast<const uint8_t*>(c) + 0x4A, 2);
  return f;
}

// Reads any 32-bit word of a control record by its byte offset; the caller keeps the offset inside
// the 76 bytes.
uint32_t record_u32(const game_control* c, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(c) + at, 4);
  return v;
}

// An image built byte by byte from the stored layout: the object with some
// loaded and some stale fields, the 114 control records right behind it,
// the strings, and the presence bytes of the seven optional objects.
struct hand_image {
  byte_writer m;  // from the resource start; the header is patched last
  // A second stream for the counts and presence bytes. It is kept apart while building and goes
  // behind the main data in finish().
  byte_writer c;
  // The object starts right after the 16-byte header, so a field at offset 0x244 lies at 16 +
  // 0x244 in the resource.
  size_t object = 16;

  // jump_element: the class of one element in the jump description table
  // (0: an empty table).
  explicit hand_image(uint32_t jump_element = 0) {
    m.zeros(16);
    m.u32(mash_name_hash("player_interface"));
    // The class hash just written is the object's first word, so 4 bytes come off the object's
    // size of 1328.
    m.zeros(1328 - 4);
    auto f32_at = [&](uint32_t off, float v) { m.patch_f32(object + off, v); };
    auto u32_at = [&](uint32_t off, uint32_t v) { m.patch_u32(object + off, v); };
    u32_at(0x244, 5);            // state id: reset at set-up
    u32_at(0x248, 9);            // last frame's state id: kept
    u32_at(0x31C, 0xDEADBEEF);   // stale attack slot: cleared
    f32_at(0x440, 33.0f);        // ranged switch range: loaded
    f32_at(0x444, 2.5f);         // float a: loaded
    f32_at(0x458 + 4, -7.0f);    // vector b's y: loaded
    u32_at(0x484, 77);           // number a: -1 at set-up
    f32_at(0x4AC, 7.5f);         // minimum target range: loaded
    u32_at(0x51C, 0x11111111);   // control array words: fixed up
    u32_at(0x520, 0x22222222);
    // One loop writes both arrays back to back. A base record carries its own index as source and
    // a logical one 0x55, which lets a test tell from a record's contents which array a pointer
    // landed in.
    for (uint32_t n = 0; n < 25 + 89; ++n) {
      const size_t r = m.size();
      m.zeros(76);
      m.patch_u32(r + 0x08, n < 25 ? n : 0x55);  // source
      m.patch_u32(r + 0x0C, 0xC0C0C0C0);        // child words: no meaning in the image
      m.patch_u32(r + 0x10, 0xC1C1C1C1);
      // Control 3 alone starts with bit 0x0010, the one that marks a control as disabled.
      m.patch_u16(r + 0x4A, n == 3 ? 0x0010 : 0x0100);
    }
    // Only the count goes to the second stream; the element itself, if there is one, goes to the
    // main data below.
    c.u32(jump_element != 0 ? 1 : 0);  // jump description count
    if (jump_element != 0) {
      m.u32(0);  // its slot
      m.u32(jump_element);
      m.zeros(8);
    }
    c.u32(2);  // text a
    m.text("hi");
    m.align(4);
    c.u32(0);  // text b
  }
  // Works on copies of both streams, so one hand_image can be finished several times with
  // different presence bytes, or patched in between.
  std::vector<uint8_t> finish(const std::vector<uint8_t>& presence) {
    byte_writer out = m;
    out.align(16);
    // The header's second word is the object's offset and its third the end of the main data,
    // which is where the tail begins. The end can only be known after the alignment above.
    out.patch_u32(4, static_cast<uint32_t>(object));
    out.patch_u32(8, static_cast<uint32_t>(out.size()));
    byte_writer tail = c;
    for (uint8_t p : presence) tail.u8(p);
    out.append(tail);
    return out.bytes;
  }
};

// Seven zero bytes: none of the optional objects is present.
const std::vector<uint8_t> no_objects(7, 0);

TEST_F(PlayerInterface, AHandWrittenImageLoadsWithItsFieldsAtTheStoredOffsets) {
  hand_image h;
  fixture_buffer bytes(h.finish(no_objects));
  // The object is fixed up in place, so pi points into the buffer and the buffer has to outlive
  // it.
  player_interface* pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->get_type_id(), 11u);
  EXPECT_EQ(pi->get_owner_level(), 3u);
  EXPECT_STREQ(pi->get_name(), "actor");
  EXPECT_EQ(pi->get_size(), 1328u);
  EXPECT_TRUE(pi->derives_from(mash_name_hash("actor_interface")));
  EXPECT_TRUE(pi->derives_from(mash_name_hash("generic_interface")));
  EXPECT_EQ(pi->constructed, 0);
  // Loaded values stay, run-time ones get their set-up values.
  EXPECT_EQ(pi->last_frame_state_id, 9);
  // The image holds 5 here, but the set-up after loading replaces it with 0. The slot, number and
  // text below are likewise overwritten, while last frame's id above keeps its stored 9.
  EXPECT_EQ(pi->get_state_id(), 0);
  EXPECT_EQ(pi->get_attack(0), nullptr);
  EXPECT_FLOAT_EQ(pi->ranged_max_switch_range, 33.0f);
  EXPECT_FLOAT_EQ(pi->get_float_a(), 2.5f);
  vector3d v;
  pi->get_vector_b(v);
  EXPECT_FLOAT_EQ(v.y, -7.0f);
  EXPECT_EQ(pi->get_number_a(), -1);
  EXPECT_STREQ(pi->get_text_a(), "");
  EXPECT_FLOAT_EQ(pi->min_target_range, 7.5f);
  EXPECT_FLOAT_EQ(pi->velocity_smoothing, 0.25f);
  EXPECT_TRUE(pi->is_active());
  EXPECT_EQ(pi->control_config, -1);
  // The control arrays point at the records behind the object.
  game_control* base = pi->get_base_control(0);
  ASSERT_NE(base, nullptr);
  // This also shows that the stored array word 0x11111111 was replaced by a real address.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(base), reinterpret_cast<uint8_t*>(pi) + 1328);
  EXPECT_EQ(record_u32(pi->get_base_control(24), 0x08), 24u);
  EXPECT_EQ(record_u32(pi->get_logical_control(88), 0x08), 0x55u);
  // The child words were 0xC0C0C0C0 and 0xC1C1C1C1 in the image, so a 0 proves they were cleared
  // and are never followed as pointers.
  EXPECT_EQ(record_u32(pi->get_logical_control(88), 0x0C), 0u);
  EXPECT_EQ(record_u32(pi->get_base_control(7), 0x10), 0u);
  // The logical array starts after the 25 base records, 1900 bytes further on.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(pi->get_logical_control(0)),
            reinterpret_cast<uint8_t*>(base) + 25 * 76);
  // The first index past the end and the negatives must both be caught; a check against the upper
  // bound alone would let -1 through.
  for (int bad : {-1, 25, INT_MIN}) EXPECT_EQ(pi->get_base_control(bad), nullptr) << bad;
  for (int bad : {-1, 89, INT_MIN}) EXPECT_EQ(pi->get_logical_control(bad), nullptr) << bad;
  for (auto* axis : pi->game_axes) EXPECT_EQ(axis, nullptr);
  // Done while the buffer that holds the object is still alive.
  pi->release_members();
}

TEST_F(PlayerInterface, ControlsAreSwitchedOnlyInsideTheirArrays) {
  hand_image h;
  fixture_buffer bytes(h.finish(no_objects));
  player_interface* pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  ASSERT_NE(pi, nullptr);
  // Bit 0x0010 means disabled. Enabling control 3 takes 0x0010 to 0, and disabling logical control
  // 88 takes 0x0100 to 0x0110, so the other bits are left as they were.
  EXPECT_EQ(record_flags(pi->get_base_control(3)), 0x0010);
  pi->set_base_control_enabled(3, true);
  EXPECT_EQ(record_flags(pi->get_base_control(3)), 0x0000);
  pi->set_logical_control_enabled(88, false);
  EXPECT_EQ(record_flags(pi->get_logical_control(88)), 0x0110);
  // Past the end of either array nothing changes: the next bytes are the
  // other array's first record and the strings.
  const std::vector<uint8_t> before(bytes.data(), bytes.data() + bytes.size());
  pi->set_base_control_enabled(25, false);
  pi->set_logical_control_enabled(89, false);
  // The same bits as -1, for an index that is turned into a signed number on the way.
  pi->set_logical_control_enabled(0xFFFFFFFFu, false);
  EXPECT_EQ(std::memcmp(before.data(), bytes.data(), bytes.size()), 0);
  pi->release_members();
}

TEST_F(PlayerInterface, TheOptionalObjectsAreReadBehindTheirPresenceBytes) {
  // An axis class the hero area has not built yet is stepped over and left
  // null; what follows it is still read in place.
  player_interface_image img;
  // One object from each of the two groups is marked present, so the loader has to step over both
  // kinds.
  img.game_axes[1] = true;
  img.axis_controls[2] = true;
  img.words = {{0x444, 0x40200000u}};  // float a 2.5
  fixture_buffer bytes(player_interface_schema(img).image());
  player_interface* pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  ASSERT_NE(pi, nullptr);
  // A field from the object itself shows that the words were taken over although the two axis
  // objects could not be built.
  EXPECT_FLOAT_EQ(pi->get_float_a(), 2.5f);
  for (auto* axis : pi->game_axes) EXPECT_EQ(axis, nullptr);
  for (auto* control : pi->axis_controls) EXPECT_EQ(control, nullptr);
  pi->release_members();
  // A presence byte other than 0xAF means absent: no object follows.
  hand_image h;
  std::vector<uint8_t> odd(7, 0x01);
  fixture_buffer other(h.finish(odd));
  player_interface* pi2 = mash_fixup_resource<player_interface>(&other[0], other.size());
  ASSERT_NE(pi2, nullptr);
  pi2->release_members();
}

TEST_F(PlayerInterface, ATruncatedOrMismatchedImageIsRefusedAndReported) {
  hand_image h;
  std::vector<uint8_t> whole = h.finish(no_objects);
  // Each cut ends on a record boundary. The first keeps 10 of the 25 base records; the second
  // keeps all 25 and 75 of the 89 logical ones.
  struct cut {
    const char* where;
    size_t data_end;
  } cuts[] = {{"inside the base controls", 16 + 1328 + 10 * 76},
              {"inside the logical controls", 16 + 1328 + 100 * 76}};
  for (const cut& c : cuts) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + c.data_end);
    byte_writer w;
    w.bytes = bytes;
    // The header's end is moved to the new size, so header and buffer agree and the load has to
    // notice that the records themselves do not fit.
    w.patch_u32(8, static_cast<uint32_t>(bytes.size()));
    fixture_buffer buf(w.bytes);
    debug_capture capture;
    EXPECT_EQ(mash_fixup_resource<player_interface>(&buf[0], buf.size()), nullptr) << c.where;
    // A refusal must also leave a message that names the class.
    EXPECT_TRUE(capture.contains("player_interface")) << c.where;
  }
  // A jump description table holding an object of another class.
  hand_image stranger(ise_interface::effect_entry::mash_class_hash);
  // The element's hash belongs to a class that the bindings know, so the load has to compare it
  // with the expected class and not merely look it up.
  fixture_buffer wrong(stranger.finish(no_objects));
  {
    debug_capture capture;
    EXPECT_EQ(mash_fixup_resource<player_interface>(&wrong[0], wrong.size()), nullptr);
    EXPECT_TRUE(capture.contains("player_interface"));
  }
  // A stream that stops before the presence bytes.
  fixture_buffer short_tail(h.finish({0, 0}));
  debug_capture capture;
  EXPECT_EQ(mash_fixup_resource<player_interface>(&short_tail[0], short_tail.size()), nullptr);
}

TEST_F(PlayerInterface, TheWriterMakesTheHandWrittenImage) {
  player_interface_image img;
  // The same offsets and values as in hand_image, with floats given as their bit patterns:
  // 0x42040000 is 33.0 and 0xC0E00000 is -7.0. The offset 0x45C is vector b's y, 0x458 + 4.
  img.words = {{0x244, 5},          {0x248, 9},          {0x31C, 0xDEADBEEF}, {0x440, 0x42040000u},
               {0x444, 0x40200000u}, {0x45C, 0xC0E00000u}, {0x484, 77},         {0x4AC, 0x40F00000u},
               {0x51C, 0x11111111},  {0x520, 0x22222222}};
  // Counts on across both arrays, as the loop in hand_image does, so n below 25 means a base
  // record.
  uint32_t n = 0;
  for (auto* controls : {&img.base_controls, &img.logical_controls})
    for (player_control_fields& f : *controls) {
      f = player_control_fields{};
      f.device = 0;
      // The hand-made records are zero apart from the fields patched in, so these are set to 0
      // explicitly.
      f.tap_window = f.press_threshold = f.release_threshold = 0.0f;
      f.source = n < 25 ? n : 0x55;
      f.child_a = 0xC0C0C0C0;
      f.child_b = 0xC1C1C1C1;
      f.flags = n == 3 ? 0x0010 : 0x0100;
      ++n;
    }
  img.text_a = "hi";
  hand_image h;
  EXPECT_EQ(player_interface_schema(img).image(), h.finish(no_objects));
}

TEST_F(PlayerInterface, TheWritersControlRecordHasEveryFieldAtItsStoredOffset) {
  player_control_fields f;
  f.combine_mode = 5;
  f.device = 11;
  f.source = 13;
  f.child_a = 0xA0A0A0A0;
  f.child_b = 0xB0B0B0B0;
  // The thirteen floats get 1 to 13 in the order in which they are stored, so a swapped pair shows
  // up as two wrong numbers in the loop below.
  f.previous_value = 1.0f;
  f.value = 2.0f;
  f.previous_analog = 3.0f;
  f.analog = 4.0f;
  f.held_time = 5.0f;
  f.last_held_time = 6.0f;
  f.tap_timer = 7.0f;
  f.tap_window = 8.0f;
  f.press_delay_timer = 9.0f;
  f.press_delay = 10.0f;
  f.dead_zone = 11.0f;
  f.press_threshold = 12.0f;
  f.release_threshold = 13.0f;
  f.tap_count = 0x1234;
  f.flags = 0x0110;
  const std::vector<uint8_t> r = player_control_image_bytes(f);
  ASSERT_EQ(r.size(), 76u);
  // The first 20 bytes are five little-endian words. The child words repeat one byte, which makes
  // them easy to spot in a dump.
  const uint8_t expected_head[] = {5, 0, 0, 0, 11, 0, 0, 0, 13, 0, 0, 0, 0xA0, 0xA0, 0xA0, 0xA0, 0xB0, 0xB0, 0xB0, 0xB0};
  EXPECT_EQ(std::memcmp(r.data(), expected_head, sizeof(expected_head)), 0);
  // The floats run from 0x14 to 0x44, the last one ending at 0x48, where the tap count begins.
  for (uint32_t i = 0; i < 13; ++i) {
    float v;
    std::memcpy(&v, r.data() + 0x14 + 4 * i, 4);
    EXPECT_EQ(v, static_cast<float>(i + 1)) << "float at " << 0x14 + 4 * i;
  }
  // The tap count 0x1234 is stored low byte first, as are the flags 0x0110 behind it.
  EXPECT_EQ(r[0x48], 0x34);
  EXPECT_EQ(r[0x49], 0x12);
  EXPECT_EQ(r[0x4A], 0x10);
  EXPECT_EQ(r[0x4B], 0x01);
}

TEST_F(PlayerInterface, TheNeutralSurfaceAnswersItsDefaults) {
  player_interface pi;
  pi.init_runtime(false);
  EXPECT_TRUE(pi.is_active());
  EXPECT_FALSE(pi.set_active(false));
  EXPECT_FALSE(pi.is_active());
  // Filled with nines so that a getter that writes nothing is caught; the zero in x has to come
  // from the call.
  vector3d v{9, 9, 9};
  pi.get_throw_vector(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.z, 1.0f);
  EXPECT_FLOAT_EQ(pi.ranged_max_switch_range, 20.0f);
  EXPECT_FLOAT_EQ(pi.min_target_range, 15.0f);
  EXPECT_EQ(pi.get_number_a(), -1);
  EXPECT_EQ(pi.get_number_b(), -1);
  EXPECT_TRUE(pi.get_ability_flag_0() && pi.get_ability_flag_1() && pi.get_ability_flag_2() && pi.get_ability_flag_3());
  EXPECT_FALSE(pi.get_ability_flag_4());
  EXPECT_FALSE(pi.get_option_c());
  EXPECT_TRUE(pi.get_option_d());
  EXPECT_EQ(pi.get_current_attack(), nullptr);
  EXPECT_EQ(pi.get_current_trick(), nullptr);
  EXPECT_EQ(pi.get_jump_value(), 20.0f);
  EXPECT_EQ(pi.get_swing_speed(), 1.0f);
  EXPECT_EQ(pi.get_max_swing_speed(), 2.0f);
  EXPECT_EQ(pi.get_combat_value(), 10.0f);
  EXPECT_EQ(pi.get_max_swing_boost_angle(), 6.2831855f);
  EXPECT_EQ(pi.get_ability_value(), 106);
  EXPECT_EQ(pi.get_player_type(), -1);
  EXPECT_EQ(pi.is_quellan(), 0);
  EXPECT_EQ(pi.get_block_strength(), 0.0f);
  EXPECT_EQ(pi.get_hit_react_threshold(), -1);
  EXPECT_FALSE(pi.wants_dodge(0.1f));
  EXPECT_FALSE(pi.wants_block(0.1f));
  EXPECT_FALSE(pi.is_strength_test_active());
  EXPECT_EQ(pi.clear_strength_test(), nullptr);
  EXPECT_FALSE(pi.is_slingshot_test_active());
  EXPECT_FALSE(pi.is_agility_test_active());
  // In the base a handle comes back unchanged.
  EXPECT_EQ(pi.resolve_vehicle_target(0x1234), 0x1234u);
  EXPECT_EQ(player_interface::find_item_handoff(1, 2), nullptr);
  EXPECT_EQ(pi.get_trick_points(), 0);
  pi.set_trick_points(5);  // no display: nothing to write
  EXPECT_EQ(pi.get_trick_level(), 0);
  // One element on the diagonal and one off it stand in for the identity matrix.
  EXPECT_EQ(pi.get_aux_matrix()->m[3][3], 1.0f);
  EXPECT_EQ(pi.get_aux_matrix()->m[0][1], 0.0f);
  EXPECT_EQ(pi.get_base_control(0), nullptr);
  pi.set_base_control_enabled(1, true);  // no arrays: nothing to switch
  EXPECT_FALSE(pi.is_any_web_attached());
  EXPECT_FALSE(pi.can_attach_to_wall());
  // Starts at ones, so the zero read afterwards has to be written even when there is no owner to
  // ask.
  vector3d travel{1, 1, 1};
  pi.get_travel_direction(travel);
  EXPECT_EQ(travel.z, 0.0f);  // no owner
}

TEST_F(PlayerInterface, ActivityQueriesAnswerFromTheStateId) {
  // One row gives a state id and a jump kind, then the expected answer of each query in turn.
  struct row {
    int32_t state;
    int32_t jump_kind;
    bool crawl, wall_sprint, jump, jump_4_5, wall_evade, wall_plant, wall_grind, swing, fall;
  } rows[] = {
      {2, 0, true, false, false, false, false, false, false, false, false},
      {7, 0, false, true, false, false, false, false, false, false, false},
      {5, 3, false, false, true, false, false, false, false, false, false},
      {5, 4, false, false, true, true, false, false, false, false, false},
      {5, 5, false, false, true, true, false, false, false, false, false},
      {4, 4, false, false, false, false, false, false, false, false, true},
      {17, 0, false, false, false, false, true, false, false, false, false},
      {15, 0, false, false, false, false, false, true, false, false, false},
      {6, 0, false, false, false, false, false, false, true, false, false},
      {3, 0, false, false, false, false, false, false, false, true, false},
      {26, 5, false, false, false, false, false, false, false, false, false},
  };
  player_interface pi;
  pi.init_runtime(false);
  for (const row& r : rows) {
    // The same object is reused for every row, so the answers must follow the two fields just set
    // and nothing remembered from the row before.
    pi.state_id = r.state;
    pi.set_jump_kind(r.jump_kind);
    EXPECT_EQ(pi.is_crawling(), r.crawl) << r.state;
    EXPECT_EQ(pi.is_wall_sprinting(), r.wall_sprint) << r.state;
    EXPECT_EQ(pi.is_jumping(), r.jump) << r.state;
    EXPECT_EQ(pi.is_jumping_with_kind_4_or_5(), r.jump_4_5) << r.state << " " << r.jump_kind;
    EXPECT_EQ(pi.is_wall_evading(), r.wall_evade) << r.state;
    EXPECT_EQ(pi.is_wall_planting(), r.wall_plant) << r.state;
    EXPECT_EQ(pi.is_wall_grinding(), r.wall_grind) << r.state;
    EXPECT_EQ(pi.is_swinging(), r.swing) << r.state;
    EXPECT_EQ(pi.is_falling(), r.fall) << r.state;
  }
  // Crawling with the mode flag set may attach to a wall.
  pi.state_id = hero_state_crawl;
  // The crawl state alone is not enough; the mode flag has to be set as well.
  EXPECT_FALSE(pi.can_attach_to_wall());
  pi.mode_flag = 1;
  EXPECT_TRUE(pi.can_attach_to_wall());
}

TEST_F(PlayerInterface, IndexedAccessorsRefuseEveryIndexOutsideTheirBounds) {
  player_interface pi;
  pi.init_runtime(false);
  // Slots hold markers only: the accessors must not read through them.
  auto* first = reinterpret_cast<plr_combat_attack*>(uintptr_t{0x1000});
  auto* last = reinterpret_cast<plr_combat_attack*>(uintptr_t{0x1004});
  pi.attacks[0] = first;
  pi.attacks[37] = last;
  pi.tricks[0] = reinterpret_cast<plr_trick_move*>(uintptr_t{0x2000});
  pi.tricks[3] = reinterpret_cast<plr_trick_move*>(uintptr_t{0x2004});
  EXPECT_EQ(pi.get_attack(0), first);
  EXPECT_EQ(pi.get_attack(37), last);
  // There are 38 attack slots, so 37 is the last good index and 38 the first bad one.
  for (int32_t bad : {38, 39, -1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(pi.get_attack(bad), nullptr) << bad;
    EXPECT_FALSE(pi.has_attack_target(bad)) << bad;
  }
  // The current index is bounds-checked too, so a negative one gives null instead of a read in
  // front of the array.
  pi.current_attack_index = -3;
  EXPECT_EQ(pi.get_current_attack(), nullptr);
  pi.current_attack_index = 37;
  EXPECT_EQ(pi.get_current_attack(), last);
  // Tricks are named by ids from 1001 to 1004, which map to slots 0 to 3; id 1003 is therefore
  // index 2.
  EXPECT_EQ(pi.get_trick(1001), pi.tricks[0]);
  EXPECT_EQ(pi.get_trick(1004), pi.tricks[3]);
  // The ids on both sides of the range are refused. INT_MIN matters because taking 1001 off it
  // would overflow a signed int.
  for (int32_t bad : {1000, 1005, 0, -1, INT_MIN, INT_MAX}) EXPECT_EQ(pi.get_trick(bad), nullptr) << bad;
  EXPECT_EQ(pi.get_trick_index(1003), 2);
}

TEST_F(PlayerInterface, FlagPairsAndActionBits) {
  player_interface pi;
  pi.init_runtime(false);
  // Only the middle pair changes; flags 0 and 3 are checked to be still on.
  pi.set_ability_flags_1_and_2(false);
  EXPECT_FALSE(pi.get_ability_flag_1());
  EXPECT_FALSE(pi.get_ability_flag_2());
  EXPECT_TRUE(pi.get_ability_flag_0());
  EXPECT_TRUE(pi.get_ability_flag_3());
  // Setting 0x6 turns on bits 0x2 and 0x4. Clearing 0x2 afterwards must leave 0x4 behind, so the
  // mask is applied bit by bit and not as a whole value.
  pi.set_frame_action_bits(0x6, true);
  EXPECT_TRUE(pi.test_frame_action_bits(0x2));
  EXPECT_FALSE(pi.test_frame_action_bits(0x1));
  pi.set_frame_action_bits(0x2, false);
  EXPECT_EQ(pi.frame_action_bits, 0x4u);
  trick_display display{};
  // The points, rate and level live in the display, which the interface only points at; here the
  // display belongs to the test.
  pi.trick_disp = &display;
  pi.set_trick_points(40);
  pi.set_trick_points_rate(3);
  display.level = 2;
  EXPECT_EQ(pi.get_trick_points(), 40);
  EXPECT_EQ(pi.get_trick_points_rate(), 3);
  EXPECT_EQ(pi.get_trick_level(), 2);
  // The display was declared after pi and is destroyed first, so pi must not keep a pointer to it.
  pi.trick_disp = nullptr;
}

// The hero's blocking byte spares it from radius damage.
TEST_F(PlayerInterface, TheBlockingByteIsTheFirstBlockStateFlag) {
  player_interface pi;
  pi.init_runtime(false);
  EXPECT_FALSE(player_interface_is_blocking(&pi));
  // The second flag alone does not count as blocking.
  pi.block_state_flag_b = 1;
  EXPECT_FALSE(player_interface_is_blocking(&pi));
  pi.block_state_flag_a = 1;
  EXPECT_TRUE(player_interface_is_blocking(&pi));
  EXPECT_FALSE(player_interface_is_blocking(nullptr));
}

TEST_F(PlayerInterface, AnActorLoadedWithThePlayerInterfaceIsItsOwner) {
  player_interface_image img;
  entity_image_contents c;
  c.class_name = "actor";
  c.id = 0x1E20;
  c.interface_table = true;
  // The interface travels inside the actor's own image as an entry of its interface table, so one
  // load has to build both and join them.
  c.interfaces = {player_interface_schema(img).table_entry()};
  fixture_buffer image(entity_image_write(c));
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  player_interface* pi = player_interface_of(e);
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->get_owner(), e);
  // Looking into a record shows that the control arrays are fixed up on this path as well.
  EXPECT_EQ(record_u32(pi->get_base_control(12), 0x08), 12u);
  EXPECT_EQ(player_interface_of(nullptr), nullptr);
  e->release_members();
}

// The display pointers and listener records of a stored image are stale:
// neither a load nor the tear-down after a good or a failed load uses them.
TEST_F(PlayerInterface, StaleDisplaysAndListenersInAnImageAreForgotten) {
  hand_image h;
  h.m.patch_u32(h.object + 0x42C, 0xDEADBEE0);  // message display
  h.m.patch_u32(h.object + 0x430, 0xDEADBEE4);  // trick display
  // The ids of the 22 listener records are 8 bytes apart, starting at 0x178 + 20 = 0x18C and
  // ending with the one at 0x234.
  for (uint32_t i = 0; i < 22; ++i) h.m.patch_u32(h.object + 0x178 + 20 + 8 * i, 0x7000 + i);  // callback ids
  fixture_buffer bytes(h.finish(no_objects));
  player_interface* pi = mash_fixup_resource<player_interface>(&bytes[0], bytes.size());
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->get_message_display(), nullptr);
  EXPECT_EQ(pi->get_trick_display(), nullptr);
  // With non-zero callback ids in the image, a detector that trusted them would count as attached.
  EXPECT_FALSE(pi->null_move_detector.attached());
  EXPECT_FLOAT_EQ(pi->null_move_detector.long_idle, 1.5f);
  EXPECT_FLOAT_EQ(pi->big_air_detector.min_rise, 10.0f);
  EXPECT_FLOAT_EQ(pi->orbit_detector.min_radius, 1.5f);
  EXPECT_FLOAT_EQ(pi->super_speed_detector.speed_threshold, 40.0f);
  pi->release_members();

  // The same stale words again, now in an image that ends after 10 base records, so the load fails
  // and the object is torn down half-built.
  std::vector<uint8_t> cut = h.finish(no_objects);
  cut.resize(16 + 1328 + 10 * 76);
  byte_writer w;
  w.bytes = cut;
  w.patch_u32(8, static_cast<uint32_t>(cut.size()));
  fixture_buffer truncated(w.bytes);
  debug_capture capture;
  EXPECT_EQ(mash_fixup_resource<player_interface>(&truncated[0], truncated.size()), nullptr);
}

}  // namespace

namespace {

// The hero's answers the focus test reads: two targets and the senses.
class focus_interface : public player_interface {
 public:
  // Handle 0 means no target, so a fresh object has neither target and its senses off.
  entity_handle designated = 0;
  entity_handle combat = 0;
  bool senses_on = false;
  float reach = 0.0f;
  // The handle is written through out, and the same pointer is returned.
  entity_handle* get_designated_target(entity_handle* out) const override {
    *out = designated;
    return out;
  }
  entity_handle* get_combat_target(entity_handle* out) const override {
    *out = combat;
    return out;
  }
  // The reach is written even when the senses are off, so the caller has to check the returned
  // bool before using it.
  bool get_senses_reach(float& r) const override {
    r = reach;
    return senses_on;
  }
};

TEST_F(PlayerInterface, TheFocusTestPutsTheTargetsFirstThenTheSensesReach) {
  entity owner;
  // Row 3 of the matrix holds the position, which puts the owner at (1, 2, 3).
  owner.world_po->m[3][0] = 1.0f;
  owner.world_po->m[3][1] = 2.0f;
  owner.world_po->m[3][2] = 3.0f;
  struct row {
    entity_handle h;
    bool senses_on;
    vector3d at;
    bool near, designated;
  };
  // The points differ from the owner in z only, so the distance can be read off: this one is 10
  // away, close_by is 4.9, and z = 8.0 is exactly the reach of 5.
  const vector3d far_off{1.0f, 2.0f, 13.0f};
  const vector3d close_by{1.0f, 2.0f, 7.9f};
  for (const row& r : {
           row{7, false, far_off, true, true},     // designated, wherever it is
           row{9, true, close_by, false, false},   // the combat target, even within reach
           row{5, true, close_by, true, false},    // within reach while the senses are on
           row{5, true, {1.0f, 2.0f, 8.0f}, false, false},  // reach is exclusive
           row{5, false, close_by, false, false},  // senses off
           row{5, true, far_off, false, false},
       }) {
    focus_interface pi;
    pi.owner = &owner;
    pi.designated = 7;
    pi.combat = 9;
    pi.senses_on = r.senses_on;
    pi.reach = 5.0f;
    // Both outputs start as the opposite of what is expected, so an answer that is never written
    // fails the row.
    bool near = !r.near;
    bool designated = !r.designated;
    pi.test_entity_focus(&near, &designated, r.h, &r.at);
    EXPECT_EQ(near, r.near) << r.h << " " << r.at.z;
    EXPECT_EQ(designated, r.designated) << r.h << " " << r.at.z;
  }
  // The base answers null targets and no senses: nothing is in focus, not
  // even the null handle its null targets would match.
  player_interface base;
  base.owner = &owner;
  // Handle 0 equals both null targets of the base, so it has to be ruled out before the comparison
  // with the designated target.
  for (entity_handle h : {5u, 0u}) {
    bool near = true;
    bool designated = true;
    base.test_entity_focus(&near, &designated, h, &close_by);
    EXPECT_FALSE(near) << h;
    EXPECT_FALSE(designated) << h;
  }
}

TEST_F(PlayerInterface, SmallModesAndTheTrickLevelTimer) {
  player_interface pi;
  struct mode_row {
    bool on, variant;
    uint8_t a, b, c;
  };
  // While the mode is on, the variant picks exactly one of the two variant bytes. Turning it off
  // clears both, whatever variant is passed.
  for (const mode_row& r : {mode_row{true, true, 1, 1, 0}, mode_row{true, false, 1, 0, 1},
                            mode_row{false, true, 0, 0, 0}, mode_row{false, false, 0, 0, 0}}) {
    pi.set_mode_flags(r.on, r.variant);
    EXPECT_EQ(pi.mode_flag, r.a);
    EXPECT_EQ(pi.mode_variant_a, r.b);
    EXPECT_EQ(pi.mode_variant_b, r.c);
  }
  pi.trick_level_timer = 0.5f;
  // Without the last argument the timer does not end below 1: asking for -3 lifts 0.5 to 1, and
  // asking for 0.2 then changes nothing. With it, 0.2 is stored as given.
  pi.raise_trick_level_timer(-3.0f, false);
  EXPECT_EQ(pi.trick_level_timer, 1.0f);
  pi.raise_trick_level_timer(0.2f, false);
  EXPECT_EQ(pi.trick_level_timer, 1.0f);
  pi.raise_trick_level_timer(0.2f, true);
  EXPECT_EQ(pi.trick_level_timer, 0.2f);
  pi.set_ability_flag_0_virtual(false);
  EXPECT_FALSE(pi.get_ability_flag_0());
}

}  // namespace

namespace {

TEST_F(PlayerInterface, MovementSpeedSprintsOnlyAbove055) {
  struct row {
    float magnitude;
    bool sprint;
    float speed;
  };
  // The threshold is exclusive: 0.55 with sprint stays 0.55, while 0.56 jumps to 2. Without sprint
  // the magnitude passes through, as 0.9 does.
  for (const row& r : {row{0.55f, true, 0.55f}, row{0.56f, true, 2.0f}, row{0.9f, false, 0.9f}, row{0.0f, true, 0.0f}})
    EXPECT_EQ(movement_speed_from(r.magnitude, r.sprint), r.speed) << r.magnitude << " " << r.sprint;
  // Without an axis control the interface reports no movement, sprint or
  // not; its launch vector in the base is the owner's facing.
  player_interface pi;
  EXPECT_EQ(pi.get_movement_speed_input_virtual(), 0.0f);
  entity owner;
  // Row 2 of the matrix is the facing, here a unit vector in the ground plane (0.36 + 0.64 = 1).
  owner.world_po->m[2][0] = 0.6f;
  owner.world_po->m[2][2] = 0.8f;
  pi.owner = &owner;
  vector3d out{};
  EXPECT_EQ(pi.get_jump_launch_vector(&out), &out);
  EXPECT_EQ(out.x, 0.6f);
  EXPECT_EQ(out.z, 0.8f);
}

}  // namespace

namespace {

void puppet_and_combat_target();

TEST_F(PlayerInterface, PuppetControlAndTheCombatTargetAskTheOwnersAI) {
  // The table is global and may already exist, so it is freed at the end only if this test made
  // it.
  const bool own_table = g_entity_handle_table.slots == nullptr;
  if (own_table) entity_handle_table_init();
  // The body is a function of its own so that its entities are destroyed before the table is
  // freed. A failed ASSERT also returns only from there, and the table is still cleaned up.
  puppet_and_combat_target();
  if (own_table) entity_handle_table_free();
}

void puppet_and_combat_target() {
  entity owner;
  entity other;
  ASSERT_NE(other.handle, 0u);
  // The service lambdas capture nothing, so they can reach these two variables only because they
  // are static.
  static bool allowed = false;
  static int asked = 0;
  // Starts from a copy of the current services, so the ones not replaced here keep working.
  interfaces_ai_services s = interfaces_ai();
  s.puppet_control_allowed = [](entity_base*) { return allowed; };
  s.in_combat_targets = [](entity_base*, entity_handle) {
    ++asked;
    return true;
  };
  scoped_install<interfaces_ai_services> installed(interfaces_ai, s);
  player_interface pi;
  pi.owner = &owner;
  pi.set_puppet_control(1);
  // The request is dropped silently when the AI refuses; the field just keeps its 0.
  EXPECT_EQ(pi.puppet_control, 0u) << "refused";
  allowed = true;
  pi.set_puppet_control(1);
  EXPECT_EQ(pi.puppet_control, 1u);
  // Permission is withdrawn again to show that switching off does not depend on it.
  allowed = false;
  pi.set_puppet_control(0);
  EXPECT_EQ(pi.puppet_control, 0u) << "off always holds";
  // A handle that resolves to nothing is no target, and the AI is not asked.
  EXPECT_FALSE(pi.is_combat_target(0));
  // Flipping one bit of a live handle gives one that no longer resolves to the entity.
  EXPECT_FALSE(pi.is_combat_target(other.handle ^ 0x8000u));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(pi.is_combat_target(other.handle));
  // The call count shows that the answer came from the AI service and that it was asked just once.
  EXPECT_EQ(asked, 1);
}

}  // namespace

TEST(PlayerInterfaceUiRoot, TheGlobalHandlerCallIsPassedOnAndItsAnswerReturned) {
  player_interface pi;
  EXPECT_EQ(pi.forward_to_global_handler(), 0u);  // nothing installed yet
  interfaces_ui_services s = interfaces_ui();
  static int calls = 0;
  // The counter is static and would keep its value if the test ran again in the same process.
  calls = 0;
  // Only the first call answers 77, so an interface that called the handler twice and returned the
  // last answer would fail.
  s.global_handler = []() -> uint32_t { return ++calls == 1 ? 77u : 0u; };
  scoped_install<interfaces_ui_services> installed(interfaces_ui, s);
  EXPECT_EQ(pi.forward_to_global_handler(), 77u);
  EXPECT_EQ(calls, 1);
}

namespace {

// The hero's surface answers as a subclass gives them.
class surface_player : public player_interface {
 public:
  // Each override returns a plain field, so a row can set up any combination without a world or a
  // surface.
  bool is_on_surface() const override { return on_surface; }
  bool is_entering_crawl() const override { return entering; }
  bool is_leaving_crawl() const override { return leaving; }
  bool on_surface = false, entering = false, leaving = false;
};

TEST(PlayerInterfaceCameraQueries, CrawlingOnASurfaceNeedsTheCrawlStateTheSurfaceAndNoTransition) {
  const struct {
    int32_t state;
    bool on_surface, entering, leaving, crawling;
  } rows[] = {
      {hero_state_crawl, true, false, false, true},     {hero_state_crawl, false, false, false, false},
      {hero_state_crawl, true, true, false, false},     {hero_state_crawl, true, false, true, false},
      {hero_state_wall_sprint, true, false, false, false},
  };
  for (const auto& r : rows) {
    // A fresh object for each row keeps one row's state out of the next.
    surface_player p;
    p.state_id = r.state;
    p.on_surface = r.on_surface, p.entering = r.entering, p.leaving = r.leaving;
    EXPECT_EQ(p.is_crawling_on_surface(), r.crawling) << r.state << r.on_surface << r.entering << r.leaving;
  }
  player_interface base;
  base.state_id = hero_state_crawl;
  EXPECT_FALSE(base.is_crawling_on_surface()) << "the base is on no surface";
}

}  // namespace
