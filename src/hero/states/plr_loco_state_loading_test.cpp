// The hero's locomotion states loaded in place from a state graph's image:
// found through the class registry, fixed up where they lie, and, for the
// jump launch, its override block taken only when its presence byte says so
// and only when it is a sound jump description inside the stream.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "fixtures/hero_kit/jump_launch_image_writer.h"
#include "fixtures/packs/mash_writer.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/crawl/plr_loco_crawl_state.h"
#include "hero/states/crawl/plr_loco_crawl_transition_state.h"
#include "hero/states/air/plr_loco_falling_state.h"
#include "hero/states/air/plr_loco_jump_fly_state.h"
#include "hero/states/air/plr_loco_jump_launch_state.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "hero/states/swing/plr_loco_swing_launch_state.h"
#include "hero/states/swing/plr_loco_swing_state.h"
#include "hero/states/wall/plr_loco_wall_grind_state.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

namespace {

namespace L = jump_launch_image_layout;

// A jump description that counts its fix-up and its post-load step.
class counting_jump_info : public player_jump_info {
  MASH_CLASS(counting_jump_info, "test_counting_jump_info", player_jump_info)

 public:
  void unmash(mash_info& info, void* owner, uint32_t section) override {
    ++unmashed;
    last_owner = owner;
    player_jump_info::unmash(info, owner, section);
  }
  void post_unmash() override { ++posted; }

  static inline int unmashed = 0;
  static inline int posted = 0;
  static inline void* last_owner = nullptr;
};

// A class table that claims to be a jump description and is 8 bytes long.
class short_jump_info : public mash_virtual_base {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("test_short_jump_info");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override {
    return hash == player_jump_info::mash_class_hash || hash == mash_virtual_base::mash_class_hash;
  }
  uint32_t get_size() const override { return 8; }
  uint32_t word = 0;
};

class StateLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    hero_kit_bind_classes();
    bind_player_jump_info_mash_classes();
    alignas(16) static unsigned char counting[sizeof(counting_jump_info)];
    counting_jump_info::mash_construct_in_place(counting);
    mash_class_registry::register_class(&counting_jump_info::mash_class_hash,
                                        reinterpret_cast<mash_virtual_base*>(counting));
    static short_jump_info forged;
    mash_class_registry::register_class(&short_jump_info::mash_class_hash, &forged);
    counting_jump_info::unmashed = counting_jump_info::posted = 0;
    counting_jump_info::last_owner = nullptr;
  }
};

uint32_t member_offset(const void* object, const void* member) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(member) - static_cast<const uint8_t*>(object));
}

TEST_F(StateLoading, the_writers_layout_is_the_jump_launch_states) {
  plr_loco_jump_launch_state s;
  EXPECT_EQ(sizeof(s), L::state_size);
  EXPECT_EQ(s.get_size(), L::state_size);
  EXPECT_EQ(member_offset(&s, &s.web_shoot_events), L::web_shoot_events);
  EXPECT_EQ(member_offset(&s, &s.anim_action_events), L::anim_action_events);
  EXPECT_EQ(member_offset(&s, &s.override_jump_info), L::override_pointer);
  EXPECT_EQ(sizeof(player_jump_info), L::jump_info_size);
}

// Every row stores a stale pointer word and stale counters in the state's
// image; none of them may survive the load.
TEST_F(StateLoading, the_marker_and_the_blocks_class_size_and_extent_decide_the_override_block) {
  struct row {
    const char* what;
    uint8_t marker;
    bool block;
    const char* block_class;
    uint32_t block_bytes;
    uint32_t fill;
    bool cut_inside_block;  // the data stream ends 12 bytes into the block
    uint32_t fault;         // mash_fault; 0: the load goes through
    bool loaded;            // the state holds the block after the walk
  };
  const row rows[] = {
      {"0xAE: no block, the block's bytes left unread", 0xAE, true, "player_jump_info", 52, 0, false, 0, false},
      {"0x00", 0x00, true, "player_jump_info", 52, 0, false, 0, false},
      {"0xFF", 0xFF, false, "player_jump_info", 52, 0, false, 0, false},
      {"0xAF: the block in place", 0xAF, true, "player_jump_info", 52, 0, false, 0, true},
      {"0xAF behind fill", 0xAF, true, "player_jump_info", 52, 3, false, 0, true},
      {"0xAF, a larger jump description", 0xAF, true, "player_charged_jump_info", 68, 0, false, 0, true},
      {"0xAF, a description with a fix-up of its own", 0xAF, true, "test_counting_jump_info", 52, 0, false, 0, true},
      {"bad hash", 0xAF, true, "no_such_jump_info", 52, 0, false, mash_fault_unknown_class, false},
      {"a class that is no jump description", 0xAF, true, "plr_loco_standing_state", 216, 0, false,
       mash_fault_wrong_class, false},
      {"short size", 0xAF, true, "test_short_jump_info", 52, 0, false, mash_fault_wrong_class, false},
      {"past the section: 68-byte class, 52 bytes written", 0xAF, true, "player_charged_jump_info", 52, 0, false,
       mash_fault_class_too_large, false},
      {"past the section: the stream ends inside the block", 0xAF, true, "player_jump_info", 52, 0, true,
       mash_fault_class_too_large, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    jump_launch_image img;
    img.marker = r.marker;
    img.block = r.block;
    img.block_class = r.block_class;
    img.block_bytes = r.block_bytes;
    img.block_fill = r.fill;
    img.kind = 13;
    img.stored_override_pointer = 0x0BADF00D;
    img.stored_counters[0] = 0x1234;
    img.stored_counters[1] = 9;
    img.stored_counters[2] = 0x5678;
    img.stored_counters[3] = 4;
    jump_launch_image_parts parts;
    jump_launch_state_image(img, &parts);
    if (r.cut_inside_block) img.truncate_at = parts.block + 12;
    std::vector<uint8_t> bytes = jump_launch_state_image(img, &parts);
    fixture_buffer buf(bytes);

    debug_capture capture;
    mash_info info(2, buf.data(), buf.size(), true);
    auto* s = mash_read_object<plr_loco_jump_launch_state>(info, nullptr, 0);
    ASSERT_NE(s, nullptr) << "the state itself is sound in every row";
    EXPECT_EQ(info.fault, r.fault);
    EXPECT_EQ(info.cursor[1], 1u) << "the marker, one byte of the prefix stream";
    if (r.fault != 0) {
      EXPECT_FALSE(capture.text().empty()) << "a refused image is reported";
      EXPECT_EQ(s->override_jump_info, nullptr) << "an abandoned image leaves nothing to delete";
      // What an owner might still do with a state it gave up: nothing is freed.
      s->release_members();
      continue;
    }
    if (!r.loaded) {
      EXPECT_EQ(s->override_jump_info, nullptr);
      EXPECT_EQ(info.cursor[0], parts.state + L::state_size) << "nothing read behind the state";
    } else {
      ASSERT_EQ(reinterpret_cast<uint8_t*>(s->override_jump_info), buf.data() + parts.block) << "fixed up where it lies";
      EXPECT_EQ(info.cursor[0], parts.block_end) << "exactly behind the block";
      EXPECT_EQ(s->override_jump_info->get_size(), r.block_bytes);
      EXPECT_EQ(s->override_jump_info->kind, 13);
      EXPECT_FLOAT_EQ(s->override_jump_info->get_height(0.0f, false), 3.0f);
      EXPECT_TRUE(s->override_jump_info->is_enabled());
    }
    s->post_unmash();
    EXPECT_EQ(s->override_jump_info, nullptr) << "no reference to pack memory after post-load";
    EXPECT_EQ(s->web_shoot_events.callback_id, 0u);
    EXPECT_EQ(s->web_shoot_events.count, 0u);
    EXPECT_EQ(s->anim_action_events.callback_id, 0u);
    EXPECT_EQ(s->anim_action_events.count, 0u);
    EXPECT_EQ(s->get_machine(), nullptr);
    // The pack's bytes are not the heap's: neither path may delete them.
    s->release_members();
    s->~plr_loco_jump_launch_state();
  }
  EXPECT_EQ(counting_jump_info::unmashed, 1);
  EXPECT_EQ(counting_jump_info::posted, 1) << "the block's own post-load step ran once";
}

TEST_F(StateLoading, the_blocks_fix_up_has_the_state_as_owner) {
  jump_launch_image img;
  img.block_class = "test_counting_jump_info";
  jump_launch_image_parts parts;
  fixture_buffer buf(jump_launch_state_image(img, &parts));
  mash_info info(2, buf.data(), buf.size(), true);
  auto* s = mash_read_object<plr_loco_jump_launch_state>(info, nullptr, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(counting_jump_info::last_owner, s);
  EXPECT_EQ(counting_jump_info::posted, 0) << "post-load waits for the state's own";
  s->post_unmash();
  EXPECT_EQ(counting_jump_info::posted, 1);
}

// The states without an optional part read nothing but their own bytes,
// found by class hash as a graph's reader would, and their post-load step
// drops the run-time words the image carried.
TEST_F(StateLoading, the_plain_locomotion_states_load_from_their_own_bytes) {
  struct row {
    const char* name;
    uint32_t size;
  };
  const row rows[] = {
      {"plr_loco_standing_state", sizeof(plr_loco_standing_state)},
      {"plr_loco_jump_fly_state", sizeof(plr_loco_jump_fly_state)},
      {"plr_loco_falling_state", sizeof(plr_loco_falling_state)},
      {"plr_loco_wall_grind_state", sizeof(plr_loco_wall_grind_state)},
      {"plr_loco_swing_launch_state", sizeof(plr_loco_swing_launch_state)},
      {"plr_loco_swing_state", sizeof(plr_loco_swing_state)},
      {"plr_loco_crawl_state", sizeof(plr_loco_crawl_state)},
      {"plr_loco_crawl_transition_state", sizeof(plr_loco_crawl_transition_state)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    mash_writer w;
    const size_t at = w.object(r.name, r.size);
    // node, machine and the transition list: the saving program's words.
    w.m.patch_u32(at + 4, 0x0BADF00D);
    w.m.patch_u32(at + 8, 0x0BADF00D);
    w.m.patch_u32(at + 24, 0x0BADF00D);
    const uint32_t end = static_cast<uint32_t>(w.m.size());
    w.presence_byte(0xAF);  // belongs to whatever follows the state, not to it
    fixture_buffer buf(w.finish());
    mash_info info(2, buf.data(), buf.size(), true);
    auto* s = mash_read_object<enhanced_state>(info, nullptr, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(s->get_class_hash(), mash_name_hash(r.name));
    EXPECT_EQ(info.cursor[0], end);
    EXPECT_EQ(info.cursor[1], 0u);
    s->post_unmash();
    EXPECT_EQ(s->get_node(), nullptr);
    EXPECT_EQ(s->get_machine(), nullptr);
    EXPECT_EQ(s->get_transitions(), nullptr);
    s->release_members();
  }
}

// The wall grind's sound record holds a saved program's event, sound object
// and playing id in the image; none of them may be taken for a live post.
TEST_F(StateLoading, the_wall_grind_starts_with_an_empty_sound_record_after_load) {
  plr_loco_wall_grind_state probe;
  const uint32_t record = member_offset(&probe, &probe.grind_sound);
  mash_writer w;
  const size_t at = w.object("plr_loco_wall_grind_state", sizeof(plr_loco_wall_grind_state));
  for (uint32_t off = 0; off < sizeof(sound_response); off += 4) w.m.patch_u32(at + record + off, 0x01010101u);
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  auto* s = mash_read_object<plr_loco_wall_grind_state>(info, nullptr, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(info.ok());
  s->post_unmash();
  EXPECT_EQ(s->grind_sound.event, 0u);
  EXPECT_EQ(s->grind_sound.object, 0u);
  EXPECT_EQ(s->grind_sound.playing_id, 0u);
  EXPECT_FALSE(s->grind_sound.is_active());
  s->release_members();
}

// The swing states' images carry the saving program's run-time words: the
// post-load step puts the blends, the swing's two timers and the launch's
// event counter back at their start and drops the interface pointers.
TEST_F(StateLoading, the_swing_states_start_afresh_after_loading) {
  for (const char* name : {"plr_loco_swing_launch_state", "plr_loco_swing_state"}) {
    SCOPED_TRACE(name);
    const bool launch = std::string(name) == "plr_loco_swing_launch_state";
    const uint32_t size = launch ? sizeof(plr_loco_swing_launch_state) : sizeof(plr_loco_swing_state);
    mash_writer w;
    const size_t at = w.object(name, size);
    for (uint32_t off = sizeof(enhanced_state); off + 4 <= size; off += 4) w.m.patch_u32(at + off, 0x3F400000u);
    fixture_buffer buf(w.finish());
    mash_info info(2, buf.data(), buf.size(), true);
    auto* s = mash_read_object<plr_loco_swing_base_state>(info, nullptr, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(s->swing_blend, 0.75f) << "the loaded bytes, before the post-load step";
    s->post_unmash();
    EXPECT_EQ(s->hero, nullptr);
    EXPECT_EQ(s->physics, nullptr);
    EXPECT_EQ(s->anim, nullptr);
    EXPECT_EQ(s->swing_blend, 0.0f);
    EXPECT_EQ(s->swing_blend_weight, 0.5f);
    EXPECT_EQ(s->side_blend, 0.0f);
    EXPECT_EQ(s->side_blend_weight, 0.5f);
    if (launch) {
      auto* l = static_cast<plr_loco_swing_launch_state*>(s);
      EXPECT_EQ(l->web_shoot_events.callback_id, 0u);
      EXPECT_EQ(l->web_shoot_events.count, 0u);
    } else {
      auto* sw = static_cast<plr_loco_swing_state*>(s);
      EXPECT_EQ(sw->boost_timer.remaining, 0.0f);
      EXPECT_EQ(sw->web_fire_timer.remaining, 0.0f);
      EXPECT_EQ(sw->swing_control, nullptr);
    }
    s->release_members();
  }
}

// The turn's two event holders (the base's and the arrival counter) hold a
// saved program's callback ids and counts in the image; none survives.
TEST_F(StateLoading, the_crawl_transition_drops_both_event_holders_after_load) {
  plr_loco_crawl_transition_state probe;
  const uint32_t base_holder = member_offset(&probe, &probe.turn_events);
  const uint32_t arrival_holder = member_offset(&probe, &probe.anim_dest_reached_events);
  mash_writer w;
  const size_t at = w.object("plr_loco_crawl_transition_state", sizeof(plr_loco_crawl_transition_state));
  for (uint32_t holder : {base_holder, arrival_holder}) {
    w.m.patch_u32(at + holder, 0x0BADF00D);
    w.m.patch_u32(at + holder + 4, 7);
  }
  fixture_buffer buf(w.finish());
  mash_info info(2, buf.data(), buf.size(), true);
  auto* s = mash_read_object<plr_loco_crawl_transition_state>(info, nullptr, 0);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(info.ok());
  s->post_unmash();
  EXPECT_EQ(s->turn_events.callback_id, 0u);
  EXPECT_EQ(s->turn_events.count, 0u);
  EXPECT_EQ(s->anim_dest_reached_events.callback_id, 0u);
  EXPECT_EQ(s->anim_dest_reached_events.count, 0u);
  s->release_members();
}

}  // namespace
