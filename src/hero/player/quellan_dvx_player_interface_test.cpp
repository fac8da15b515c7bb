/*
 * Builds binary images of the hero interface with a test-side writer, loads them in place through
 * mash_fixup_resource, and checks what the resulting object holds and does. A test fills a
 * hero_image with overrides, a holder struct turns it into bytes and loads it, and the checks then
 * go through the object pointer or through raw offsets into the same bytes. Because the object
 * lives inside its buffer, the buffer has to outlive it, and members are released before the
 * buffer goes. Later tests run the loaded object against entities, events, controls and tunables.
 * Those that need the world or the event registry install or register what they use and take it
 * back.
 */
#include "hero/player/quellan_dvx_player_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/hero_image_writer.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/challenge_requests.h"
#include "hero/interface/hero_move_start.h"
#include "hero/interface/targeting/hero_hit_list.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/attacks/plr_combat_attack.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/player_interface/player_interface_steps.h"
#include "hero/player_interface/tricks/trick_moves.h"
#include "hero/player_interface/webs/web_dangle.h"
#include "hero/player_interface/quell_senses_state.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/effects/ise_interface.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

// Index handed to get_logical_control. The control tests look at this one command to tell an
// applied binding table from an unapplied one.
constexpr int32_t cmd_jump = 0;

// A hero interface loaded in place from its image, released at the end.
struct loaded_hero {
  // Storage for the object pi points into. The destructor body runs before members are destroyed,
  // so release_members still finds these bytes alive.
  fixture_buffer bytes;
  quellan_dvx_player_interface* pi;
  explicit loaded_hero(const hero_image& img = hero_image()) : bytes(hero_interface_schema(img).image()) {
    // The load answers null for an image it refuses, which is why tests assert on pi before using
    // it.
    pi = mash_fixup_resource<quellan_dvx_player_interface>(&bytes[0], bytes.size());
  }
  ~loaded_hero() {
    // The members are released but the object is not deleted, since its memory belongs to bytes. A
    // test that releases the object itself must set pi to null first, or this would run a second
    // time.
    if (pi != nullptr) pi->release_members();
  }
  // Tells whether a pointer lies in the half-open range of the buffer; the address just past the
  // last byte counts as outside. It separates objects used where the image stored them from ones
  // allocated elsewhere.
  bool in_image(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= bytes.data() && b < bytes.data() + bytes.size();
  }
};

// Common ground for the tests. Class bindings are made once for the whole suite, while the setup
// services are installed anew for each test, because gtest builds a fresh fixture object every
// time.
class HeroInterface : public entity_test::world_fixture {
 protected:
  static void SetUpTestSuite() {
    bind_entity_mash_classes();
    bind_interface_mash_classes();
    bind_game_axis_mash_classes();
    bind_trick_move_mash_classes();
    bind_hero_player_mash_classes();
    register_mash_classes();
  }
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
};

TEST_F(HeroInterface, TheWritersRowsCoverTheImageEndToEndAtTheClassOffsets) {
  // Running end of the rows seen so far. A row must start exactly where the one before it ended,
  // so both a gap and an overlap fail: after a row at 0x100 with 4 bytes, the next has to be at
  // 0x104.
  uint32_t at = hero_image_layout::first_row;
  for (const hero_image_row& r : hero_image_rows) {
    EXPECT_EQ(r.offset, at) << r.field;
    at = r.offset + r.bytes;
  }
  // The last row has to end at the size of the class, so adding a field to the class without a row
  // in the writer fails here.
  EXPECT_EQ(at, sizeof(quellan_dvx_player_interface));
  // A few rows against the class, through values written by row.
  hero_image img;
  img.floats.push_back({hero_image_row_of("jump_min_charge_time")->offset, 0.2f});
  img.floats.push_back({hero_image_row_of("jump_max_charge_time")->offset, 1.0f});
  img.floats.push_back({hero_image_row_of("sync_value")->offset, 21.5f});
  img.words.push_back({hero_image_row_of("ability_value")->offset, 0xA5A5u});
  img.bytes.push_back({hero_image_row_of("black_suit")->offset, 1});
  // A row may cover a whole nested block, so a field inside is reached by adding its own offset.
  // 0x6C into the wall sprint block is detection_length, as the last check of this test confirms.
  img.floats.push_back({hero_image_row_of("wall_sprint_block")->offset + 0x6C, 7.5f});
  loaded_hero h(img);
  ASSERT_NE(h.pi, nullptr);
  EXPECT_FLOAT_EQ(h.pi->jump_min_charge_time, 0.2f);
  EXPECT_FLOAT_EQ(h.pi->jump_max_charge_time, 1.0f);
  EXPECT_FLOAT_EQ(h.pi->sync_value, 21.5f);
  EXPECT_EQ(h.pi->ability_value, 0xA5A5);
  EXPECT_EQ(h.pi->black_suit, 1);
  EXPECT_FLOAT_EQ(h.pi->wall_sprint_block.detection_length, 7.5f);
}

TEST_F(HeroInterface, HandWrittenBytesPinTheDangleCursorAndTheCooldownBank) {
  hero_image img;
  // Offsets are written as plain numbers here, not looked up by row name, so a field that moves in
  // both the class and the writer's table is still noticed. The word at 0x640 is read back as
  // swing_hand.
  img.words.push_back({0x640, 1});
  loaded_hero h(img);
  ASSERT_NE(h.pi, nullptr);
  EXPECT_EQ(h.pi->swing_hand, 1);
  // The bank starts cleared; bytes written at 0x830 are its timers.
  uint8_t* self = reinterpret_cast<uint8_t*>(h.pi);
  // Eight different values show which timer sits where, as the names do not follow memory order.
  // The fourth float, at 0x83C, is cooldown_5; the fifth and sixth are the landing recovery pair;
  // the eighth, at 0x84C, is cooldown_6.
  const float timers[8] = {0.1f, 0.2f, 0.3f, 0.5f, 0.4f, 0.9f, 0.7f, 0.6f};
  // Copied in after loading, because the reset during the load would clear timers that came from
  // the image.
  std::memcpy(self + 0x830, timers, sizeof(timers));
  EXPECT_FLOAT_EQ(h.pi->cooldowns.cooldown_1, 0.1f);
  EXPECT_FLOAT_EQ(h.pi->cooldowns.cooldown_5, 0.5f);
  EXPECT_FLOAT_EQ(h.pi->cooldowns.landing_recovery, 0.4f);
  EXPECT_FLOAT_EQ(h.pi->cooldowns.landing_recovery_total, 0.9f);
  EXPECT_FLOAT_EQ(h.pi->cooldowns.cooldown_6, 0.6f);
}

TEST_F(HeroInterface, PresenceBytesDecideWhichTailObjectsExistAndEachLiesFourAlignedInTheImage) {
  struct row {
    const char* name;
    std::vector<uint8_t> markers;  // swing, web 0, web 1, dangles 0..7
  };
  // The one marker value that means an object follows. Other non-zero bytes count as absent, which
  // the third row tries with 0xAE, 0x01 and 0xFF.
  const uint8_t P = 0xAF;
  const row rows[] = {
      {"all present", {P, P, P, P, P, P, P, P, P, P, P}},
      {"no swing object", {0x00, P, P, P, P, P, P, P, P, P, P}},
      {"a near miss is absence", {0xAE, P, 0x01, P, P, P, P, P, P, P, 0xFF}},
      {"nothing", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    hero_image img;
    img.markers = r.markers;
    loaded_hero h(img);
    ASSERT_NE(h.pi, nullptr) << r.name;
    // Collected in the order of the markers: swing object, two webs, then the dangles. Markers,
    // objects and sizes share one index, so the three lists must keep the same order.
    std::vector<const void*> objects = {h.pi->swing_params, h.pi->webs[0], h.pi->webs[1]};
    for (web_dangle* d : h.pi->web_dangles) objects.push_back(d);
    // Bytes each object takes in the image, used to work out where the next one may begin at the
    // earliest.
    const uint32_t sizes[] = {240, 732, 732, 400, 400, 400, 400, 400, 400, 400, 400};
    // Survives absent objects, since the loop skips them before updating it. A present object is
    // thus compared with the last present one, however many are missing between them.
    const uint8_t* last_end = nullptr;
    for (uint32_t i = 0; i < objects.size(); ++i) {
      const bool present = r.markers[i] == P;
      EXPECT_EQ(objects[i] != nullptr, present) << r.name << ": object " << i;
      if (!present) continue;
      EXPECT_TRUE(h.in_image(objects[i])) << r.name << ": object " << i;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(objects[i]) % 4, 0u) << r.name << ": object " << i;
      const uint8_t* at = static_cast<const uint8_t*>(objects[i]);
      // In stored order, one after the other.
      if (last_end != nullptr) {
        // At or after the previous end, not exactly on it, because bringing an object to a
        // four-byte boundary can leave padding in front of it.
        EXPECT_GE(at, last_end) << r.name << ": object " << i;
      }
      last_end = at + sizes[i];
    }
    // The hand records have no presence byte in this table, so they must be there even in the row
    // where every marker is zero.
    ASSERT_NE(h.pi->hand_records, nullptr) << r.name;
    EXPECT_TRUE(h.in_image(h.pi->hand_records)) << r.name;
  }
}

TEST_F(HeroInterface, TheSwingObjectsNamedFieldsAndTheHandRecordsArriveAsWritten) {
  hero_image img;
  img.swing_values.push_back({0xCC, 12.5f});
  // Written as 1 so that the zero checked below can only come from the load clearing it.
  img.swing_bytes.push_back({0x19, 1});
  img.hand_records[1].entity = 77;
  img.hand_records[1].hook_point[1] = 3.0f;
  img.hand_records[1].web_length = 9.0f;
  loaded_hero h(img);
  ASSERT_NE(h.pi, nullptr);
  // The swing object is read through byte offsets, which ties the values to their places in the
  // image and not to member names.
  const uint8_t* swing = reinterpret_cast<const uint8_t*>(h.pi->swing_params);
  ASSERT_NE(swing, nullptr);
  float speed, min_length;
  std::memcpy(&speed, swing + 0xCC, 4);
  // Nothing pushed above touches 0x1C, so the 25 comes with the default image or its load.
  std::memcpy(&min_length, swing + 0x1C, 4);
  EXPECT_FLOAT_EQ(speed, 12.5f);
  EXPECT_FLOAT_EQ(min_length, 25.0f);
  // Loading lets both hands hold a web again.
  EXPECT_EQ(swing[0x19], 0);
  EXPECT_EQ(h.pi->hand_records[1].entity, 77u);
  EXPECT_FLOAT_EQ(h.pi->hand_records[1].hook_point.y, 3.0f);
  EXPECT_FLOAT_EQ(h.pi->hand_records[1].web_length, 9.0f);
}

TEST_F(HeroInterface, AnImageCutShortInItsLastDangleIsRefusedWithAReport) {
  std::vector<uint8_t> bytes = hero_interface_schema(hero_image()).image();
  // The data stream loses its last 200 bytes (inside the last dangle); the
  // presence bytes after it stay.
  uint32_t data_end;
  // The word at byte 8 of the image gives the end of the data stream; the presence bytes start
  // there. It has to be lowered along with the cut, or the image would contradict itself.
  std::memcpy(&data_end, &bytes[8], 4);
  const uint32_t cut = 200;
  // Takes 200 bytes out of the middle and closes the gap. With a data end of 5000, bytes 0 to 4799
  // are kept, the bytes from 5000 on are moved up behind them, and the header then says 4800. The
  // last dangle is 400 bytes long, so the cut falls within it while its marker still says it is
  // present.
  std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + (data_end - cut));
  shorter.insert(shorter.end(), bytes.begin() + data_end, bytes.end());
  data_end -= cut;
  std::memcpy(&shorter[8], &data_end, 4);
  fixture_buffer buffer(shorter);
  // In place before the load, so that the report made during the load is caught.
  debug_capture capture;
  quellan_dvx_player_interface* pi =
      mash_fixup_resource<quellan_dvx_player_interface>(&buffer[0], static_cast<uint32_t>(buffer.size()));
  // A refused load hands back nothing, so this test has no members to release and needs no holder
  // struct.
  EXPECT_EQ(pi, nullptr);
  EXPECT_NE(capture.text().find("quellan_dvx_player_interface: its image cannot be read"), std::string::npos)
      << capture.text();
}

// The standalone image of the writer, loaded in place (null when refused).
struct loaded_image {
  // Declared before pi for the same reason as in loaded_hero: the object lies in these bytes and
  // must be released before they go.
  fixture_buffer bytes;
  quellan_dvx_player_interface* pi;
  explicit loaded_image(const hero_image& img) : bytes(hero_interface_image(img)) {
    pi = mash_fixup_resource<quellan_dvx_player_interface>(&bytes[0], static_cast<uint32_t>(bytes.size()));
  }
  ~loaded_image() {
    if (pi != nullptr) pi->release_members();
  }
  // Turns an offset from the start of the image into an address, so a part's recorded begin can be
  // compared with a loaded pointer.
  const uint8_t* at(uint32_t offset) { return bytes.data() + offset; }
};

TEST_F(HeroInterface, EveryOutOfLinePartIsTakenWhereTheWriterPutItInTheLoadsOrder) {
  hero_image img;
  img.webs[0] = false;  // an absent object takes no room
  img.dangles[5] = false;
  const std::vector<hero_image_part> parts = hero_image_parts(img);
  // Six filter channel rings, the hand records, the agility test's controls, the swing object, one
  // web and seven dangles: 17 parts, with the web and the dangle switched off above left out of
  // the count.
  ASSERT_EQ(parts.size(), 6u + 1u + 1u + 1u + 1u + 7u);
  loaded_image h(img);
  ASSERT_NE(h.pi, nullptr);
  // Filled in the order the writer lays the parts down. The final loop pairs the two lists by
  // index, so a pointer pushed out of turn would be compared with the wrong part.
  std::vector<const void*> loaded;
  for (axis_filter* f : {&h.pi->facing_filter, &h.pi->up_filter})
    for (const averaging_channel& c : f->channels) loaded.push_back(c.ring);
  loaded.push_back(h.pi->hand_records);
  loaded.push_back(h.pi->agility_test.controls);
  loaded.push_back(h.pi->swing_params);
  loaded.push_back(h.pi->webs[1]);
  for (uint32_t i = 0; i < 8; ++i)
    if (i != 5) loaded.push_back(h.pi->web_dangles[i]);
  EXPECT_EQ(h.pi->webs[0], nullptr);
  EXPECT_EQ(h.pi->web_dangles[5], nullptr);
  ASSERT_EQ(loaded.size(), parts.size());
  // Equality with the exact address also proves that the load used the image's own bytes and made
  // no copy of a part.
  for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(loaded[i], h.at(parts[i].begin)) << parts[i].name;
  // Loaded channels are usable at once: their history answers its resets.
  h.pi->facing_filter.reset(vector3d{0.0f, 0.0f, 1.0f});
  h.pi->facing_filter.add_sample(0.5f, vector3d{0.0f, 0.0f, 1.0f});
  // History and sample both point along z, so the average has z = 1 whatever weight each of them
  // gets.
  EXPECT_NEAR(h.pi->facing_filter.average(1.0f).z, 1.0f, 1e-5f);
}

TEST_F(HeroInterface, AnImageOneByteShortOfAnyPartIsRefusedWithAReport) {
  const std::vector<hero_image_part> parts = hero_image_parts(hero_image());
  ASSERT_FALSE(parts.empty());
  for (const hero_image_part& p : parts) {
    hero_image img;
    // Removes just the last byte of this part: one ending at offset 4096 is cut at 4095. The parts
    // before it are still complete, so the refusal has to come from the bounds check for this part
    // or a later one.
    img.truncate_at = p.end - 1;
    // Made anew for each part, so a report from an earlier round cannot satisfy the check for this
    // one.
    debug_capture capture;
    loaded_image h(img);
    EXPECT_EQ(h.pi, nullptr) << p.name;
    EXPECT_NE(capture.text().find("quellan_dvx_player_interface: its image cannot be read"), std::string::npos)
        << p.name << ": " << capture.text();
  }
  // Cut right behind the last part, nothing is missing.
  hero_image whole;
  // The counterpart to the loop above: an end equal to the last part's end must pass, which pins
  // the bounds check to the exact byte.
  whole.truncate_at = parts.back().end;
  loaded_image h(whole);
  EXPECT_NE(h.pi, nullptr);
}

TEST_F(HeroInterface, ADamagedFilterChannelIsReportedAndStartsOver) {
  hero_image img;
  // Channels lie back to back within a filter, so the third one starts two channel sizes past the
  // filter's offset.
  const uint32_t up_channel_2 = hero_image_layout::up_filter + 2 * hero_image_layout::channel_bytes;
  // A bucket count of 7 makes the channel count as damaged. Unlike a missing part, this does not
  // refuse the image: the channel alone is rebuilt with the default count and a ring, and the load
  // goes on.
  img.words.push_back({up_channel_2 + hero_image_layout::channel_bucket_count, 7});
  debug_capture capture;
  loaded_image h(img);
  ASSERT_NE(h.pi, nullptr);
  EXPECT_NE(capture.text().find("the up filter's channel 2 was damaged"), std::string::npos) << capture.text();
  EXPECT_EQ(h.pi->up_filter.channels[2].bucket_count, averaging_channel::default_bucket_count);
  EXPECT_NE(h.pi->up_filter.channels[2].ring, nullptr);
}

TEST_F(HeroInterface, TheResetWritesItsValuesOverWhatTheImageHeldAndKeepsTheSuit) {
  // Every field the reset writes holds a stray value in the image.
  struct row {
    const char* field;
    uint32_t offset;
    uint32_t bytes;
    // One float column serves integer and float fields alike. The integers in the table are small,
    // 106 at most, so they pass through a float without rounding.
    float expected;  // read as the field's type
    bool is_float;
  };
  using q = quellan_dvx_player_interface;
  // The table lists what must hold right after loading, before any explicit call to hero_reset. A
  // field whose reset value changes needs its row changed too.
  const row rows[] = {
      {"suit_locked", offsetof(q, suit_locked), 1, 0, false},
      {"suit_mode_locked", offsetof(q, suit_mode_locked), 1, 0, false},
      {"suit buffer time", offsetof(q, suit_change_state) + 8, 4, 0, true},
      {"suit buffer timer", offsetof(q, suit_change_state) + 12, 4, 0, true},
      {"jump_press_taken_a", offsetof(q, jump_press_taken_a), 1, 0, false},
      {"loco_request_id", offsetof(q, loco_request_id), 4, 42, false},
      {"loco_request_id_copy", offsetof(q, loco_request_id_copy), 4, 42, false},
      {"swing_state_value", offsetof(q, swing_state_value), 4, 0, true},
      {"next_dangle", offsetof(q, next_dangle), 4, -1, false},
      {"web_state_time", offsetof(q, web_state_time), 4, 0, true},
      {"web_value_b", offsetof(q, web_value_b), 4, 0, true},
      {"no_anchor_this_frame", offsetof(q, no_anchor_this_frame), 1, 0, false},
      {"no_anchor_time", offsetof(q, no_anchor_time), 4, 0, true},
      {"position_snapshot.y", offsetof(q, position_snapshot) + 4, 4, 0, true},
      {"off_ground", offsetof(q, off_ground), 1, 0, false},
      {"zlock_control", offsetof(q, zlock_control), 1, 1, false},
      {"travel_speed", offsetof(q, travel_speed), 4, 0, true},
      {"travel_heading.z", offsetof(q, travel_heading) + 8, 4, 1, true},
      {"travel_velocity.x", offsetof(q, travel_velocity), 4, 0, true},
      {"current_target", offsetof(q, current_target), 4, 0, false},
      {"target_score", offsetof(q, target_score), 4, 5, true},
      {"webcast_result", offsetof(q, webcast_result), 4, 2, false},
      {"cooldown_5", offsetof(q, cooldowns) + 12, 4, 0, true},
      {"landing_recovery_total", offsetof(q, cooldowns) + 20, 4, 0, true},
      {"forced_evade", offsetof(q, forced_evade), 1, 0, false},
      {"ability_mask", offsetof(q, ability_mask), 4, 3, false},
      {"pending_exit_code", offsetof(q, pending_exit_code), 4, 106, false},
      {"webcast_button_phases[2]", offsetof(q, webcast_button_phases) + 8, 4, 4, false},
      {"buffered_branch", offsetof(q, buffered_branch), 4, -1, false},
      {"air_thrust_base_force", offsetof(q, air_thrust_base_force), 4, 35, true},
      {"air_thrust_base_speed", offsetof(q, air_thrust_base_speed), 4, 8, true},
      {"swing_thrust_scale", offsetof(q, swing_thrust_scale), 4, 10, true},
      {"webcast_sync_enabled", offsetof(q, webcast_sync_enabled), 1, 1, false},
      {"block_armed", offsetof(q, block_armed), 1, 1, false},
      {"timed flag timer b", offsetof(q, timed_flags) + 4, 4, 0, true},
      {"timed flag a", offsetof(q, timed_flags) + 8, 1, 0, false},
      {"mode_bits", offsetof(q, mode_bits), 4, 0, false},
      {"collision_restore_entity", offsetof(q, collision_restore_entity), 4, 0, false},
      {"collision_restore_timer", offsetof(q, collision_restore_timer), 4, 0, true},
      {"suit_change_time_left", offsetof(q, suit_change_time_left), 4, 0, true},
      {"suit_change_time", offsetof(q, suit_change_time), 4, 0.333f, true},
      {"noone_attack_me_time", offsetof(q, noone_attack_me_time), 4, 0, true},
      {"below_world_timer", offsetof(q, below_world_timer), 4, 0, true},
      {"hidden_sense_allowed", offsetof(q, hidden_sense_allowed), 1, 1, false},
      {"reflexes active", offsetof(q, reflexes) + offsetof(quell_reflexes, active), 1, 0, false},
      {"reflexes ready", offsetof(q, reflexes) + offsetof(quell_reflexes, ready), 1, 0, false},
      {"sense active", offsetof(q, senses) + offsetof(quell_senses_state, active), 1, 0, false},
      {"sense hidden_active", offsetof(q, senses) + offsetof(quell_senses_state, hidden_active), 1, 0, false},
      // The move start's record lies over base bytes no load reads.
      {"move class a", offsetof(q, reserved_14c) + offsetof(hero_move_start_record, move_class), 1, 0, false},
      {"move class c", offsetof(q, reserved_14c) + offsetof(hero_move_start_record, move_class) + 2, 1, 0, false},
      {"recovery time", offsetof(q, reserved_14c) + offsetof(hero_move_start_record, recovery_time), 4, 0, true},
  };
  hero_image img;
  // Fills each field with 0x5A bytes, a pattern none of the expected values has. A field the reset
  // forgets therefore keeps the pattern and fails by name.
  for (const row& r : rows)
    if (r.bytes == 1)
      img.bytes.push_back({r.offset, 0x5A});
    else
      img.words.push_back({r.offset, 0x5A5A5A5Au});
  // Set outside the table because it is the exception: the reset must leave it as the image had
  // it.
  img.bytes.push_back({offsetof(q, black_suit), 1});
  loaded_hero h(img);
  ASSERT_NE(h.pi, nullptr);
  const uint8_t* self = reinterpret_cast<const uint8_t*>(h.pi);
  for (const row& r : rows) {
    if (r.bytes == 1) {
      EXPECT_EQ(self[r.offset], static_cast<uint8_t>(r.expected)) << r.field;
    } else if (r.is_float) {
      float v;
      // Copied out instead of read through a cast pointer, which keeps the read free of aliasing
      // and alignment trouble.
      std::memcpy(&v, self + r.offset, 4);
      EXPECT_FLOAT_EQ(v, r.expected) << r.field;
    } else {
      int32_t v;
      std::memcpy(&v, self + r.offset, 4);
      EXPECT_EQ(v, static_cast<int32_t>(r.expected)) << r.field;
    }
  }
  EXPECT_EQ(h.pi->black_suit, 1);
  // The hit list is new and empty; the springs rest at 0.5, snapping first.
  ASSERT_NE(h.pi->hit_list, nullptr);
  // The list is a pointer the load has to set up itself; it does not come from the image.
  EXPECT_EQ(h.pi->hit_list->count, 0u);
  for (float_spring* spring : {&h.pi->turn_spring(), &h.pi->look_spring()}) {
    EXPECT_EQ(spring->value, 0.5f);
    EXPECT_EQ(spring->target, 0.5f);
    EXPECT_EQ(spring->reset_pending, 1);
  }
  // A reset again starts a new, empty list (the old one goes).
  h.pi->hit_list->add(77);
  // Run by hand this time. The check afterwards asks for the member and does not compare pointers,
  // because a new list may well be allocated at the old address.
  h.pi->hero_reset();
  ASSERT_NE(h.pi->hit_list, nullptr);
  EXPECT_FALSE(h.pi->hit_list->contains(77));
}

TEST_F(HeroInterface, ThePrototypeIsTheClassWithEveryOwnFieldZero) {
  // Built on the heap with no image behind it, so this one is ended with delete, unlike the loaded
  // objects.
  quellan_dvx_player_interface* p = new quellan_dvx_player_interface();
  EXPECT_EQ(p->get_size(), 3248u);
  EXPECT_EQ(p->get_class_hash(), compute_string_hash("quellan_dvx_player_interface"));
  for (const char* base : {"player_interface", "actor_interface", "generic_interface", "mash_virtual_base"})
    EXPECT_TRUE(p->derives_from(compute_string_hash(base))) << base;
  // derives_from looks at base classes only and says no to the class itself, while is_a includes
  // it. Code that wants to accept the hero's own class has to ask is_a.
  EXPECT_FALSE(p->derives_from(p->get_class_hash()));
  EXPECT_TRUE(p->is_a(p->get_class_hash()));
  EXPECT_EQ(quellan_dvx_cast(static_cast<generic_interface*>(p)), p);
  EXPECT_EQ(p->swing_params, nullptr);
  EXPECT_EQ(p->webs[0], nullptr);
  // Null here, although a loaded hero has hand records whatever its markers say; code that may
  // meet the prototype has to allow for that.
  EXPECT_EQ(p->hand_records, nullptr);
  EXPECT_EQ(p->target_slot_1.entity, 0u);
  EXPECT_EQ(p->web_shooter.instance, nullptr);
  EXPECT_EQ(p->puny_human, 0);
  delete p;

  // Another class under type 11 is not the hero's.
  player_interface* base = new player_interface();
  // The cast goes by the object's class, so a plain interface gives null and not a wrongly typed
  // pointer.
  EXPECT_EQ(quellan_dvx_cast(static_cast<generic_interface*>(base)), nullptr);
  delete base;
}

TEST_F(HeroInterface, TheDestructorEndsTheTailObjectsAndTakesTheCallbacksOffTheOwner) {
  // Held without loaded_hero, whose destructor would call release_members on an object this test
  // has already destroyed.
  fixture_buffer bytes(hero_interface_schema(hero_image()).image());
  auto* pi = mash_fixup_resource<quellan_dvx_player_interface>(&bytes[0], bytes.size());
  ASSERT_NE(pi, nullptr);
  entity hero(string_hash("destructed_hero"), 0);
  pi->set_owner(&hero);
  ASSERT_TRUE(hero.has_callbacks(event_id::REMOVE_SCENE_ENTITY));
  // Worked out while the object is alive, since it need not start at the first byte of the buffer.
  // Later reads go through the buffer with this offset and no longer through the object.
  const size_t at = reinterpret_cast<uint8_t*>(pi) - bytes.data();
  // Called explicitly because the memory belongs to the buffer. The bytes stay readable
  // afterwards, which lets the test look at what the destructor left.
  pi->~quellan_dvx_player_interface();
  for (uint32_t e : {event_id::STRENGTH_TEST_REQUEST, event_id::REMOVE_SCENE_ENTITY, event_id::TRICK_END})
    EXPECT_FALSE(hero.has_callbacks(e)) << e;
  // What the object left in its bytes: no pointers to the tail objects.
  auto word = [&](uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at + offset, 4);
    return v;
  };
  EXPECT_EQ(word(0x634), 0u);
  EXPECT_EQ(word(0x638), 0u);
  EXPECT_EQ(word(0x63C), 0u);
  // The dangle pointers fill 0x648 to 0x664, one word each, ending just before next_dangle at
  // 0x668.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(word(0x648 + 4 * i), 0u) << i;
  EXPECT_EQ(word(0xCA8), 0u);
}

TEST_F(HeroInterface, PostUnmashKeepsTheHandInRangeAndStartsTheStrandRingOver) {
  struct row {
    int32_t dangle_in;
    int32_t hand_in, hand_out;
  };
  // The expected hand equals the lowest bit of the stored one: 2 gives 0, 3 gives 1, -2 gives 0.
  // The hand indexes two webs, so anything but 0 or 1 would reach outside them. The dangle index
  // is dropped whatever it was, in range (3) or not (13).
  for (const row& r : {row{3, 1, 1}, row{13, 2, 0}, row{-1, 3, 1}, row{8, -2, 0}}) {
    hero_image img;
    img.words.push_back({0x668, static_cast<uint32_t>(r.dangle_in)});
    img.words.push_back({0x640, static_cast<uint32_t>(r.hand_in)});
    loaded_hero h(img);
    ASSERT_NE(h.pi, nullptr);
    EXPECT_EQ(h.pi->next_dangle, -1) << r.dangle_in;
    EXPECT_EQ(h.pi->swing_hand, r.hand_out) << r.hand_in;
  }
}

TEST_F(HeroInterface, TheHerosAxisControlsAreTheHerosKind) {
  loaded_hero h;
  ASSERT_NE(h.pi, nullptr);
  // The controls are reached through the base type, so their class has to be asked at run time.
  for (player_axis_control* control : h.pi->axis_controls) {
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->is_a(quellan_axis_control::mash_class_hash));
  }
}

TEST_F(HeroInterface, TheFirstReleasedWebTakesRingSlotZeroAndTheNinthTakesItAgain) {
  loaded_hero h;
  ASSERT_NE(h.pi, nullptr);
  std::vector<int32_t> slots;
  for (int i = 0; i < 9; ++i) {
    // Made active again on each pass, so that every release starts from a web with an active
    // anchor.
    h.pi->webs[0]->anchor.active = 1;
    ASSERT_TRUE(h.pi->release_web(0, 0, true)) << i;
    // Despite its name, next_dangle holds the slot just taken. It starts at -1 after a load, so
    // the first release moves it to 0, the eighth to 7, and the ninth wraps to 0.
    slots.push_back(h.pi->next_dangle);
  }
  // The wrap means a ninth strand reuses the place of the oldest one; at most eight released
  // strands exist at a time.
  EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST_F(HeroInterface, SetOwnerAttachesTheWebsSetsTheShooterUpAndRegistersSevenCallbacksOnce) {
  loaded_hero h;
  ASSERT_NE(h.pi, nullptr);
  entity first(string_hash("first_hero"), 0);
  entity second(string_hash("second_hero"), 0);
  const uint32_t events[] = {event_id::STRENGTH_TEST_REQUEST, event_id::SLINGSHOT_POINT_REQUEST,
                             event_id::AGILITY_TEST_REQUEST,  event_id::ALS_STATE_CHANGE,
                             event_id::REMOVE_SCENE_ENTITY,   event_id::TRICK_BEGIN,
                             event_id::TRICK_END};
  h.pi->set_owner(&first);
  for (uint32_t e : events) EXPECT_TRUE(first.has_callbacks(e)) << e;
  EXPECT_NE(h.pi->trick_begin_callback, 0u);
  EXPECT_NE(h.pi->trick_end_callback, h.pi->trick_begin_callback);
  // The shooter, both webs and all the dangles store the owner's handle, not a pointer, and each
  // must follow when the owner is set.
  EXPECT_EQ(h.pi->web_shooter.owner, first.handle);
  for (web_line* w : h.pi->webs) EXPECT_EQ(w->strand.owner, first.handle);
  for (web_dangle* d : h.pi->web_dangles) EXPECT_EQ(d->strand.owner, first.handle);
  ASSERT_FALSE(h.pi->is_slingshot_test_active());
  slingshot_point_event sling;
  sling.init(0x10, 0x11, 0x12, vector3d(1.0f, 2.0f, 3.0f), 0x13, true);
  first.raise_event_object(&sling);
  EXPECT_TRUE(h.pi->is_slingshot_test_active()) << "the owner's request reaches his record";
  // The fifth argument of init, 0x13, arrives as the target of the record.
  EXPECT_EQ(h.pi->slingshot_test.target, 0x13u);
  // Cleared so that the later check on the old owner starts from an inactive record and can only
  // fail through a new request.
  h.pi->clear_slingshot_test();

  // A second binding leaves nothing behind on the first owner.
  const uint32_t old_trick = h.pi->trick_begin_callback;
  // Binding to a new owner has to take the callbacks off the old one first. If they stayed, events
  // raised on the first entity would still act on this hero.
  h.pi->set_owner(&second);
  for (uint32_t e : events) {
    EXPECT_FALSE(first.has_callbacks(e)) << e;
    EXPECT_TRUE(second.has_callbacks(e)) << e;
  }
  // Callback identifiers belong to a registration, so one kept from before a change of owner must
  // not be used afterwards.
  EXPECT_NE(h.pi->trick_begin_callback, old_trick);
  strength_test_event strength;
  strength.init_with_opponent(0x77, false);
  // Both events are raised after the change: the one on the new owner must arrive, the one on the
  // old owner must not.
  second.raise_event_object(&strength);
  first.raise_event_object(&sling);
  EXPECT_TRUE(h.pi->is_strength_test_active());
  EXPECT_EQ(h.pi->strength_test.opponent, 0x77u);
  EXPECT_FALSE(h.pi->is_slingshot_test_active()) << "the first owner's requests no longer reach him";

  // Releasing the interface takes them off too.
  h.pi->release_members();
  // Stops the destructor of h from releasing again. Both entities are declared after h and so are
  // gone by the time that destructor runs.
  h.pi = nullptr;
  for (uint32_t e : events) EXPECT_FALSE(second.has_callbacks(e)) << e;
}

// A "REMOVE_SCENE_ENTITY" event with its parameters.
class remove_scene_entity_event : public event {
  MASH_CLASS_GLUE(remove_scene_entity_event, "remove_scene_entity_event", event)
 public:
  explicit remove_scene_entity_event(mash_in_place_t t) : event(t) {}
  // Builds the event with the type name the handler is registered for. The handler looks up name
  // as an entity id and acts for kind 1.
  remove_scene_entity_event(uint32_t kind, uint32_t name) : event(string_hash("REMOVE_SCENE_ENTITY"), false) {
    parameters.kind = kind;
    parameters.name_hash = name;
  }
  hero_remove_scene_entity_parameters parameters;
};

// Lets the destroy hook, a lambda that captures nothing, reach the list of the running test. It is
// set at the start of that test and cleared at its end, as the list is a local.
std::vector<entity_base*>* g_destroyed = nullptr;

TEST_F(HeroInterface, RemoveSceneEntityDestroysTheNamedEntityForKindOneOnly) {
  std::vector<entity_base*> destroyed;
  g_destroyed = &destroyed;
  scene_entity_world_services world{};
  // Only notes the entity and destroys nothing, so target, which lives on the stack, stays valid
  // for the checks.
  world.destroy_entity = [](entity_base* e) { g_destroyed->push_back(e); };
  scoped_install<scene_entity_world_services> install{scene_entity_world, world};
  entity target(string_hash("doomed_prop"), 0);
  // The handler finds entities by identifier, so the target has to be registered before any event
  // is sent.
  target.register_by_id();
  const uint32_t name = target.id;

  // Three events that must do nothing: a known name with kind 2, kind 1 with a name nobody has,
  // and an event of the right type that carries no parameters at all.
  remove_scene_entity_event other_kind(2, name);
  quellan_dvx_player_interface::on_remove_scene_entity(&other_kind, 0, 0);
  remove_scene_entity_event unknown(1, compute_string_hash("nobody_by_that_name"));
  quellan_dvx_player_interface::on_remove_scene_entity(&unknown, 0, 0);
  event bare(string_hash("REMOVE_SCENE_ENTITY"), false);
  quellan_dvx_player_interface::on_remove_scene_entity(&bare, 0, 0);
  EXPECT_TRUE(destroyed.empty());

  remove_scene_entity_event remove(1, name);
  quellan_dvx_player_interface::on_remove_scene_entity(&remove, 0, 0);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(destroyed[0], &target);
  // The registry must not keep a pointer to an entity on this stack frame once the test returns.
  target.unregister_by_id();
  g_destroyed = nullptr;
}

TEST_F(HeroInterface, SwapHandsExchangesWebsAndRecordsAndPrimesTheNewCurrentWebOnRefresh) {
  hero_image img;
  img.hand_records[0].web_length = 4.0f;
  img.hand_records[1].web_length = 6.0f;
  loaded_hero h(img);
  ASSERT_NE(h.pi, nullptr);
  quellan_dvx_player_interface& pi = *h.pi;
  web_line* right = pi.webs[0];
  web_line* left = pi.webs[1];
  pi.swing_hand = 0;
  // Exchanges the two webs and their records and also flips the hand. The current web is thus the
  // same object before and after: right was webs[0] with hand 0 and is now webs[1] with hand 1.
  pi.swap_hands(false);
  EXPECT_EQ(pi.webs[0], left);
  EXPECT_EQ(pi.webs[1], right);
  EXPECT_FLOAT_EQ(pi.hand_records[0].web_length, 6.0f);
  EXPECT_FLOAT_EQ(pi.hand_records[1].web_length, 4.0f);
  EXPECT_EQ(pi.swing_hand, 1);
  // Without the refresh argument the current web is left idle.
  EXPECT_EQ(right->state, web_line::idle);
  pi.swap_hands(true);
  EXPECT_EQ(pi.swing_hand, 0);
  EXPECT_EQ(pi.webs[0], right);
  // Only the web under the new hand is primed; the other stays idle.
  EXPECT_EQ(right->state, web_line::primed);
  EXPECT_EQ(left->state, web_line::idle);
}

TEST_F(HeroInterface, TheHeroAppliesItsBindingTableWhereThePlainInterfaceAppliesTheBaseBodyOnly) {
  loaded_hero h;
  ASSERT_NE(h.pi, nullptr);
  EXPECT_TRUE(h.pi->set_control_config(0, true));
  const game_control* jump = h.pi->get_logical_control(cmd_jump);
  // The flag is cleared by the hero's own binding table. The plain interface at the end of this
  // test gets the same call and keeps its jump disabled.
  EXPECT_EQ(jump->flags & game_control::flag_disabled, 0);
  EXPECT_EQ(jump->child_a, h.pi->get_base_control(1));
  EXPECT_NE(h.pi->get_trick(player_first_trick_id), nullptr);
  // The roster is the hero's: slot 5 holds the counter attack.
  ASSERT_NE(h.pi->get_attack(5), nullptr);
  EXPECT_TRUE(h.pi->get_attack(5)->is_a(compute_string_hash("quellan_dvx_counter_attack")));
  // The same configuration with false as the second argument answers false, so callers cannot read
  // the result as a verdict on the configuration number alone.
  EXPECT_FALSE(h.pi->set_control_config(0, false));
  // The world start-up goes through the same entry.
  h.pi->control_config = 3;
  player_interface_prepare_controls(*h.pi);
  // Preparing the controls uses the stored configuration and leaves it as it is.
  EXPECT_EQ(h.pi->control_config, 3);
  EXPECT_EQ(h.pi->get_logical_control(cmd_jump)->flags & game_control::flag_disabled, 0);

  fixture_buffer base_bytes(player_interface_schema(player_interface_image()).image());
  player_interface* base = mash_fixup_resource<player_interface>(&base_bytes[0], base_bytes.size());
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(base->set_control_config(0, true));
  EXPECT_NE(base->get_logical_control(cmd_jump)->flags & game_control::flag_disabled, 0);
  // No holder struct here, so the members are released by hand while base_bytes is still in scope.
  base->release_members();
}

TEST_F(HeroInterface, TunablesByNameAnswerTheHerosFieldsFirstAndPassTheRestOn) {
  loaded_hero h;
  ASSERT_NE(h.pi, nullptr);
  quellan_dvx_player_interface& pi = *h.pi;
  struct row {
    const char* name;
    float write;
    float read;  // what get_num answers after the write
    const float* field;
    // What the field itself holds, which can differ from what was written. Angles go in as degrees
    // and are kept in radians (10 becomes 0.1745), and the largest wall sprint start angle is kept
    // as a cosine (120 becomes -0.5).
    float stored;
  };
  const row rows[] = {
      {"PLR_JUMP_MIN_CHARGE_TIME", 0.2f, 0.2f, &pi.jump_min_charge_time, 0.2f},
      {"PLR_JUMP_MAX_CHARGE_TIME", 1.25f, 1.25f, &pi.jump_max_charge_time, 1.25f},
      {"PLR_SWEET_MANUAL_DODGE_TIME", 0.4f, 0.4f, &pi.sweet_manual_dodge_time, 0.4f},
      {"PLR_ZIPJUMP_GROUND_ANGLE", 10.0f, 10.0f, &pi.zipjump_tunables.ground_angle, 0.17453292f},
      {"PLR_ZIPJUMP_AIR_ANGLE", -45.0f, -45.0f, &pi.zipjump_tunables.air_angle, -0.7853982f},
      {"PLR_ZIPJUMP_LENGTH", 14.0f, 14.0f, &pi.zipjump_tunables.length, 14.0f},
      {"PLR_ZIPJUMP_BOOST_FORCE", 3.0f, 3.0f, &pi.zipjump_tunables.boost_force, 3.0f},
      {"PLR_VERTICAL_LINE_ANCHOR_HOOK_ANGLE", 60.0f, 60.0f, &pi.hook_angle.angle, 1.0471976f},
      {"PLR_WALLSPRINT_MAX_START_ANGLE", 120.0f, 120.0f, &pi.wall_sprint_block.max_start_cos, -0.5f},
      {"PLR_WALLSPRINT_VELOCITY", 11.0f, 11.0f, &pi.wall_sprint_block.velocity, 11.0f},
      {"PLR_WALLSPRINT_VELOCITY_UP", 2.0f, 2.0f, &pi.wall_sprint_block.velocity_up, 2.0f},
      {"PLR_WALLSPRINT_VELOCITY_DOWN", 1.5f, 1.5f, &pi.wall_sprint_block.velocity_down, 1.5f},
      {"PLR_WALLSPRINT_VELOCITY_CAP", 20.0f, 20.0f, &pi.wall_sprint_block.velocity_cap, 20.0f},
      {"PLR_WALLSPRINT_INFINITE_VELOCITY_FACTOR", 0.8f, 0.8f, &pi.wall_sprint_block.infinite_velocity_factor, 0.8f},
      {"PLR_WALLSPRINT_WALL_JUMP_VELOCITY_FACTOR", 1.1f, 1.1f, &pi.wall_sprint_block.wall_jump_velocity_factor,
       1.1f},
      {"PLR_WALLSPRINT_COOLOFF_PERIOD", 0.75f, 0.75f, &pi.wall_sprint_block.cooloff_period, 0.75f},
      {"PLR_WALLSPRINT_MIN_START_DISTANCE", 1.5f, 1.5f, &pi.wall_sprint_block.min_start_distance, 1.5f},
      {"PLR_WALLSPRINT_MIN_HEIGHT", 2.5f, 2.5f, &pi.wall_sprint_block.min_height, 2.5f},
      // Known and accepted, but the loaded value stays.
      {"PLR_WALLSPRINT_DETECTION_LENGTH", 99.0f, 0.0f, &pi.wall_sprint_block.detection_length, 0.0f},
  };
  for (const row& r : rows) {
    EXPECT_TRUE(pi.set_num(string_hash(r.name), r.write, 0)) << r.name;
    EXPECT_NEAR(*r.field, r.stored, 1e-5f) << r.name;
    // A value no row expects, so a get_num that answers true without writing is caught.
    float out = -1234.0f;
    EXPECT_TRUE(pi.get_num(string_hash(r.name), out, 0)) << r.name;
    // Wider than the tolerance for the stored field, because going back from radians or a cosine
    // to degrees adds rounding.
    EXPECT_NEAR(out, r.read, 2e-3f) << r.name;
  }
  // Writing the hook angle must refresh the values derived from it as well: for 60 degrees the
  // cosine is 0.5 and the sine 0.866. Setting the angle field directly would leave these two
  // behind.
  EXPECT_NEAR(pi.hook_angle.cosine, 0.5f, 1e-6f);
  EXPECT_NEAR(pi.hook_angle.sine, 0.8660254f, 1e-6f);

  // The swing hand is read only: a write goes on to the base, which does
  // not know it.
  pi.swing_hand = 1;
  float hand = 0.0f;
  EXPECT_TRUE(pi.get_num(string_hash("SWING_HAND"), hand, 0));
  EXPECT_EQ(hand, 1.0f);
  EXPECT_FALSE(pi.set_num(string_hash("SWING_HAND"), 0.0f, 0));
  EXPECT_EQ(pi.swing_hand, 1);

  // The base's names are still answered; an unknown name leaves out alone.
  EXPECT_TRUE(pi.set_num(string_hash("ENABLE_PLR_CMD_JUMP"), 1.0f, 0));
  // Writing 1 to an ENABLE name clears the disabled flag, so the sense of the two is opposite.
  EXPECT_EQ(pi.get_logical_control(cmd_jump)->flags & game_control::flag_disabled, 0);
  float untouched = 42.0f;
  EXPECT_FALSE(pi.get_num(string_hash("NOT_A_TUNABLE"), untouched, 0));
  EXPECT_EQ(untouched, 42.0f);

  // The swing parameter object's names come after the hero's own.
  float min_time = 0.0f;
  // Read before any write, so 0.25 is the value the loaded swing object starts with.
  EXPECT_TRUE(pi.get_num(string_hash("PLR_SWING_COLLISION_MIN_TIME"), min_time, 0));
  EXPECT_FLOAT_EQ(min_time, 0.25f);
  EXPECT_TRUE(pi.set_num(string_hash("PLR_SWING_COLLISION_MIN_TIME"), 0.5f, 0));
  EXPECT_TRUE(pi.get_num(string_hash("PLR_SWING_COLLISION_MIN_TIME"), min_time, 0));
  EXPECT_FLOAT_EQ(min_time, 0.5f);
}

TEST_F(HeroInterface, FightersReadTheBlackSuitAndTheSwingHoldThroughThePlainInterface) {
  struct row {
    const char* what;
    uint8_t black, hold;
  };
  // All four combinations, so that an answer taken from the wrong field, or from both together,
  // shows up.
  const row rows[] = {{"red, free", 0, 0}, {"black suit", 1, 0}, {"held on a swing web", 0, 1}, {"both", 1, 1}};
  loaded_hero h;
  ASSERT_NE(h.pi, nullptr);
  // Seen through the base type and const, the way code that knows nothing of the hero's class
  // would ask.
  const player_interface& plain = *h.pi;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    h.pi->black_suit = r.black;
    // Returns a reference into the object, so it can be assigned to like a field.
    h.pi->swing_hold() = r.hold;
    EXPECT_EQ(plain.is_in_rarurored_mode(), r.black != 0);
    EXPECT_EQ(plain.get_swing_attack() != 0, r.hold != 0);
  }
}

TEST_F(HeroInterface, WithoutASwingObjectItsNamesAreNobodysAndTheHerosOwnStillAnswer) {
  hero_image img;
  // Clears the presence of the swing object, so swing_params is null after the load and each path
  // that forwards a name to it has to cope with that.
  img.swing_params = false;
  loaded_hero h(img);
  ASSERT_NE(h.pi, nullptr);
  float out = 7.0f;
  EXPECT_FALSE(h.pi->get_num(string_hash("PLR_SWING_COLLISION_MIN_TIME"), out, 0));
  // The cone angle is the hero's own write, handed to a swing setter that
  // has nothing to write to.
  EXPECT_TRUE(h.pi->set_num(string_hash("PLR_SWEET_CONE_ANGLE"), 30.0f, 0));
  // Still the starting value: the failed read did not touch out.
  EXPECT_EQ(out, 7.0f);
  EXPECT_TRUE(h.pi->set_num(string_hash("PLR_JUMP_MAX_CHARGE_TIME"), 0.9f, 0));
  // The missing swing object affects its own names alone; a tunable stored in the hero is written
  // and read as usual.
  EXPECT_TRUE(h.pi->get_num(string_hash("PLR_JUMP_MAX_CHARGE_TIME"), out, 0));
  EXPECT_FLOAT_EQ(out, 0.9f);
}

}  // namespace
