/*
 * Checks which signals a stretch of phase raises, in what order, with what contents and for whom.
 * The tests build small animations in memory, scan them directly, through a controller or through
 * a hand-made track, and compare what a listening owner noted in the shared raised_events() list.
 * That list accumulates, so it has to be cleared before each scan that is judged on its own. The
 * last test covers the name buffers alone and needs no entity world.
 */
#include "anim/controller/animation_signals.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/controller/controller_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"

using namespace controller_test;

namespace {


// Signals at frames 0, 8, 32, 56 and 64 of 64 (phases that floats hold
// exactly); each names itself.
fake_anim signal_anim() {
  fake_anim a{2.0f, true, 64};
  static const char* texts[] = {"A", "B", "C", "D", "E"};
  // Over 64 frames these give phases 0, 0.125, 0.5, 0.875 and 1, which the scan compares as 0,
  // 12500, 50000, 87500 and 100000.
  uint16_t frames[] = {0, 8, 32, 56, 64};
  for (uint16_t i = 0; i < 5; ++i) {
    a.records.push_back({compute_string_hash(texts[i]), frames[i], i, 0, 0});
    a.names.push_back({0x100u + i, texts[i]});
  }
  return a;
}

// Spells the raised names as one string in the order heard, so a single comparison checks
// selection, order and repeats.
std::string names_raised() {
  std::string out;
  for (const raised_event& r : raised_events())
    for (const char* t : {"A", "B", "C", "D", "E", "PLAY_SOUND", "X"})
      if (r.name == compute_string_hash(t)) out += t;
  return out;
}

// The scans raise for an owner that listens in the event registry.
class signal_test : public entity_test::world_fixture {
 protected:
  // The world has to start first, because the listener registers callbacks in its event registry.
  // The list is a function static that outlives each test, hence the clearing.
  void SetUp() override {
    world_fixture::SetUp();
    raised_events().clear();
    listener_.emplace(std::vector<const char*>{"A", "B", "C", "D", "E", "PLAY_SOUND", "X", "SET_VULNERABLE"});
  }
  // Reverse order of SetUp: the listener removes its callbacks while the registry still exists.
  void TearDown() override {
    listener_.reset();
    world_fixture::TearDown();
  }
  actor* owner() { return &listener_->owner; }
  // Optional so that construction can wait until the world runs and destruction can come before it
  // stops.
  std::optional<listening_owner> listener_;
};

// The expected letters stand in record order, so a wrap from 0.875 to 1.125 reads ABE although E
// is passed first.
struct scan_case {
  const char* what;
  float from, to;
  bool include_start, looping;
  const char* expected;
};

// The boundaries lie exactly on signals, so each case shows whether an end is included. In the
// modulo case 2.0625 and 2.5 become 0.0625 and 0.5, which covers B and C.
TEST_F(signal_test, stretches_raise_the_signals_they_cover) {
  const scan_case cases[] = {
      {"a plain stretch excludes its start", 0.125f, 0.5f, false, false, "C"},
      {"an inclusive start", 0.125f, 0.5f, true, false, "BC"},
      {"a looping stretch that wraps", 0.875f, 1.125f, false, true, "ABE"},
      {"a wrap with an inclusive start", 0.875f, 1.125f, true, true, "ABDE"},
      {"loops are taken modulo one pass", 2.0625f, 2.5f, false, true, "BC"},
      {"a stretch that does not move", 0.5f, 0.5f, false, false, ""},
      {"not looping, nothing wraps", 0.875f, 0.125f, false, false, ""},
  };
  fake_anim a = signal_anim();
  for (const scan_case& k : cases) {
    SCOPED_TRACE(k.what);
    raised_events().clear();
    scan_animation_signals(as_nal(a), k.from, k.to, k.include_start, k.looping, owner());
    EXPECT_EQ(names_raised(), k.expected);
  }
}

TEST_F(signal_test, an_event_carries_its_name_key_phase_and_value) {
  fake_anim a{1.0f, false, 10};
  // The two records use the name table crosswise, so looking a name up by the record's own
  // position would give the wrong key.
  a.records.push_back({compute_string_hash("X"), 5, 1, 2, 0x3F800000u});
  a.records.push_back({compute_string_hash("PLAY_SOUND"), 6, 0, 1, 0xABCDu});
  a.names.push_back({0x77u, nullptr});
  a.names.push_back({0x78u, "step"});
  scan_animation_signals(as_nal(a), 0.0f, 1.0f, false, false, owner());
  // An assertion that stops the test, since the lines below index both events.
  ASSERT_EQ(raised_events().size(), 2u);
  EXPECT_EQ(raised_events()[0].second_key, compute_string_hash("step"));
  EXPECT_FLOAT_EQ(raised_events()[0].time, 0.5f) << "the phase, not seconds";
  ASSERT_EQ(raised_events()[0].entries.size(), 1u);
  EXPECT_EQ(raised_events()[0].entries[0].name.value, 2u);
  EXPECT_EQ(raised_events()[0].entries[0].value, 0x3F800000u);
  // A name without text is keyed by its id's text; a sound adds the
  // animation's key as a hash entry.
  EXPECT_EQ(raised_events()[1].second_key, compute_string_hash("0x00000077"));
  ASSERT_EQ(raised_events()[1].entries.size(), 2u);
  // The record's own value keeps the first place; the animation's key follows it under type code
  // 1.
  EXPECT_EQ(raised_events()[1].entries[0].value, 0xABCDu);
  EXPECT_EQ(raised_events()[1].entries[1].name.value, 1u);
  EXPECT_EQ(raised_events()[1].entries[1].value, a.key);
}

// The raise goes to the owner's handle only: a listener of another entity
// hears nothing, and a scan without an owner raises nothing, not even to a
// listener of every raise of the name.
TEST_F(signal_test, an_event_reaches_its_owners_listeners_only) {
  fake_anim a = signal_anim();
  uint32_t elsewhere = 0, everywhere = 0;
  actor other{string_hash("other"), 0};
  other.add_callback(compute_string_hash("C"), event_count_callback, reinterpret_cast<uint32_t>(&elsewhere), false);
  add_global_event_callback(compute_string_hash("C"), event_count_callback, reinterpret_cast<uint32_t>(&everywhere),
                            false);
  // This stretch covers C alone, the name that the owner, the other actor and the global callback
  // all listen for.
  scan_animation_signals(as_nal(a), 0.125f, 0.5f, false, false, owner());
  EXPECT_EQ(names_raised(), "C");
  EXPECT_EQ(elsewhere, 0u);
  EXPECT_EQ(everywhere, 1u) << "a global listener hears the owner's raise";
  raised_events().clear();
  // The global count is not reset, so staying at 1 proves that this scan raised nothing.
  scan_animation_signals(as_nal(a), 0.125f, 0.5f, false, false, nullptr);
  EXPECT_EQ(names_raised(), "");
  EXPECT_EQ(everywhere, 1u) << "no owner, no raise";
}

// The stopper lies at frame 3, between A and B. Skipping only that record would give AB; ending
// the scan leaves A.
TEST_F(signal_test, a_sound_or_vulnerability_signal_without_value_ends_the_scan) {
  for (const char* stopper : {"PLAY_SOUND", "SET_VULNERABLE"}) {
    raised_events().clear();
    fake_anim a{1.0f, false, 10};
    a.names.push_back({1, "n"});
    a.records.push_back({compute_string_hash("A"), 2, 0, 0, 0});
    a.records.push_back({compute_string_hash(stopper), 3, 0, 0, 0});
    a.records.push_back({compute_string_hash("B"), 4, 0, 0, 0});
    scan_animation_signals(as_nal(a), 0.0f, 1.0f, false, false, owner());
    EXPECT_EQ(names_raised(), "A") << stopper;
  }
}

TEST_F(signal_test, a_record_naming_past_the_name_table_is_reported_not_read) {
  fake_anim a{1.0f, false, 10};
  a.names.push_back({1, "n"});
  // Index 5 points past a table of one name, while the next record is sound and must still be
  // raised.
  a.records.push_back({compute_string_hash("A"), 2, 5, 0, 0});
  a.records.push_back({compute_string_hash("B"), 4, 0, 0, 0});
  anim_signal_channel channel{a.records.data(), 2, a.names.data(), 1};
  EXPECT_FALSE(anim_signal_channel_valid(channel));
  // With no records there is no index to check, so the same tables now pass.
  channel.record_count = 0;
  EXPECT_TRUE(anim_signal_channel_valid(channel));
  // Has to exist before the scan, whose report it is to catch.
  debug_capture capture;
  scan_animation_signals(as_nal(a), 0.0f, 1.0f, false, false, owner());
  EXPECT_EQ(names_raised(), "B");
  EXPECT_TRUE(capture.contains("names entry 5"));
}

// The update records the stretch; the layer's signal job raises it, once.
TEST_F(signal_test, the_newest_tracks_stretch_is_raised_by_its_scan_after_the_update) {
  fake_anim a = signal_anim();
  animation_controller_handle h{nullptr};
  h.create(owner(), nullptr, 0);
  // 1.75 s of 2 s is phase 0.875, exactly where D lies, so D reveals whether the new track
  // includes its start.
  h.start_animation(as_nal(a), nullptr, 1.75f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  h.advance(0.5f);  // 0.875 -> 1.125 of a looping 2 s animation
  EXPECT_EQ(names_raised(), "") << "the update raises nothing itself";
  const controller_layer& layer = h.controller->layers[0];
  // With a count of zero the index below would wrap to a huge unsigned value.
  ASSERT_GT(layer.count, 0u);
  scan_track_signals(layer.tracks[layer.count - 1], h.controller->owner);
  EXPECT_EQ(names_raised(), "ABDE") << "a new track includes its start";
  // Released while the owner still exists; TearDown destroys it afterwards.
  h.release();
}

// A meta instance that stands for one animation, as the blend instances
// stand for their first entry's.
class standing_for : public als::alsAnimInstance {
 public:
  // Accepts null, which then reads as zero duration, not looping and no animation.
  explicit standing_for(const nalAnim* anim) : anim_(anim) {}
  float get_duration() override { return anim_ != nullptr ? anim_->duration : 0.0f; }
  void evaluate(float, float, nalPose*, const nalBoneTable*) override {}
  bool is_looping() override { return anim_ != nullptr && (anim_->flags & nal_anim_looping) != 0; }
  const nalAnim* get_animation() override { return anim_; }

 private:
  // Borrowed, so the fake animation has to outlive this instance.
  const nalAnim* anim_;
};

// A meta track raises the signals of the animation its instance stands for,
// looping as that instance says; one that stands for none raises nothing.
TEST_F(signal_test, a_meta_tracks_stretch_raises_the_signals_of_its_animation) {
  fake_anim a = signal_anim();
  standing_for meta(as_nal(a));
  // Zeroed, which leaves slot.nal null, so the scan turns to the meta instance, and include_start
  // off.
  layer_anim_entry track{};
  track.slot.meta = &meta;
  track.previous_phase = 0.875f;
  track.phase = 1.125f;  // wrapped: (0.875, 1] and [0, 0.125]
  scan_track_signals(&track, owner());
  EXPECT_EQ(names_raised(), "ABE") << "D lies on the start, which this track does not include";

  raised_events().clear();
  standing_for none(nullptr);
  // The instance is present but returns no animation, so the track scan stops before reading any
  // signals.
  track.slot.meta = &none;
  scan_track_signals(&track, owner());
  EXPECT_EQ(names_raised(), "");
}

TEST(signal_names, rotating_buffers_are_the_calling_threads_own) {
  const char* mine = signal_name_text(0x11111111u);
  std::string other;
  std::thread t([&] {
    // Sixteen calls go once round all the buffers, so if the threads shared them the text held in
    // mine would be overwritten.
    for (int i = 0; i < 16; ++i) signal_name_text(0x22222222u);
    other = signal_name_text(0x33333333u);
  });
  // Joining first makes it valid to read other, which the thread writes.
  t.join();
  EXPECT_STREQ(mine, "0x11111111");
  EXPECT_EQ(other, "0x33333333");
  // Collects addresses rather than texts: sixteen calls in a row must return sixteen different
  // buffers.
  std::set<const char*> distinct;
  for (int i = 0; i < 16; ++i) distinct.insert(signal_name_text(i));
  EXPECT_EQ(distinct.size(), 16u);
}

}  // namespace
