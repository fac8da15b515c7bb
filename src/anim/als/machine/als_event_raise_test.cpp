/*
 * Runs raise_animation_events over chosen phase stretches and checks which events a listening
 * owner receives, in what order and with which values. The fixture ties a controller, a state
 * machine and an event list together: a test calls play for the newest track on layer 0, define
 * for the list, then raise, which returns the raised names as one string. What the owner heard
 * collects in the shared raised_events() record, so it has to be emptied before each call that is
 * checked. The last test takes the longer way through the animation job queue instead of calling
 * the function directly.
 */
#include "anim/als/machine/als_event_raise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "anim/als/machine/als_state_machine.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"

using namespace controller_test;

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}


// The listener registers for these names and names_raised turns hashes back into them. An event
// used in a test but left out here would be missing from the string.
const char* const event_names[] = {"A",           "B",         "C",         "Z",
                                   "X",           "HIT_PAUSE", "PLAY_SOUND", "SET_VULNERABLE",
                                   "TIME_DILATION_START", "TIME_DILATION_END"};

// Joins the names in the order they were raised. Names are matched by hash, and one that is not in
// event_names adds nothing to the string.
std::string names_raised() {
  std::string out;
  for (const raised_event& r : raised_events())
    for (const char* t : event_names)
      if (r.name == h(t)) out += std::string(out.empty() ? "" : " ") + t;
  return out;
}

struct event_def {
  const char* name;
  float time;
  uint32_t kind;  // 0: a plain event
  // The raw word, read according to kind: 1 a signed integer, 2 the bits of a float, 3 a string
  // hash.
  uint32_t value;
};

// The machine's controller belongs to an owner that listens for the events
// in the event registry.
class event_raise : public entity_test::world_fixture {
 protected:
  // The listener has to exist before the handle is created, because the controller is given the
  // address of the listener's owner.
  void SetUp() override {
    world_fixture::SetUp();
    raised_events().clear();
    listener.emplace(std::vector<const char*>(std::begin(event_names), std::end(event_names)));
    handle.create(&listener->owner, nullptr, 0);
    ASSERT_NE(handle.controller, nullptr);
    machine.controller_handle = &handle;
  }
  // Undone in reverse: the machine lets go of the list before its events are destroyed, and the
  // handle is released while the owner it was created for still exists.
  void TearDown() override {
    machine.events = nullptr;
    events.clear();
    handle.release();
    listener.reset();
    world_fixture::TearDown();
  }

  // A track of a `length`-second animation on layer 0.
  void play(float length, bool loops, bool include_start) {
    anim.duration = length;
    anim.loops = loops;
    handle.start_animation(as_nal(anim), nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
    // The newest track sits at count - 1. Its include_start flag is set by hand after the start,
    // so a test decides whether an event lying exactly on `from` counts.
    controller_layer& l = handle.controller->layers[0];
    ASSERT_GT(l.count, 0u);
    l.tracks[l.count - 1]->include_start = include_start ? 1 : 0;
  }

  void define(const std::vector<event_def>& defs) {
    events.clear();
    // The events below are made with new and belong to the list, so the clear() of the next define
    // or of TearDown destroys them.
    events.owns_elements = 1;
    for (const event_def& d : defs) {
      als::animation_event* e;
      // Only the class with a parameter has room for a kind and a value; kind 0 builds the plain
      // event without them.
      if (d.kind != 0) {
        auto* p = new als::animation_event_with_param();
        p->kind = d.kind;
        p->value = d.value;
        e = p;
      } else {
        e = new als::animation_event();
      }
      e->name = h(d.name);
      e->time = d.time;
      events.push_back(e);
    }
    machine.events = &events;
  }

  // Takes the stretch as from, to, while raise_animation_events wants `to` first. The record is
  // emptied beforehand, so the result holds this call's events alone.
  std::string raise(float from, float to) {
    raised_events().clear();
    raise_animation_events(&machine, to, from, &listener->owner, false);
    return names_raised();
  }

  std::optional<listening_owner> listener;
  fake_anim anim;
  animation_controller_handle handle{nullptr};
  als::base_state_machine machine{nullptr};
  mash_ptr_vector<als::animation_event> events{};
};

TEST_F(event_raise, stretches_raise_the_events_they_pass) {
  struct stretch_case {
    const char* what;
    bool loops, include_start;
    float from, to;
    const char* expected;
  } cases[] = {
      {"a looping wrap raises both sides, not the middle", true, false, 0.95f, 1.05f, "A B Z"},
      {"the same wrap given as fractions", true, false, 0.95f, 0.05f, "A B Z"},
      {"a plain stretch excludes its start", false, false, 0.25f, 0.5f, ""},
      {"an inclusive start", false, true, 0.25f, 0.5f, "C"},
      {"the end is included", false, false, 0.2f, 0.25f, "C"},
      {"an event at phase 0 on a new track", false, true, 0.0f, 0.01f, "Z"},
      {"without the start flag phase 0 is passed over", false, false, 0.0f, 0.01f, ""},
      {"a wrap passes the event at phase 0 again", true, false, 1.9f, 2.01f, "A Z"},
      {"a stretch that does not move", false, false, 0.5f, 0.5f, ""},
      {"a non-looping stretch does not wrap", false, false, 0.95f, 0.05f, ""},
  };
  // On a 2 s animation: A at 0.97 of it, B at 0.02, C at 0.25, Z at 0.
  for (const stretch_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the track of the case before, so that the one play starts is the layer's newest.
    handle.release_layer(0);
    play(2.0f, c.loops, c.include_start);
    define({{"A", 1.94f, 0, 0}, {"B", 0.04f, 0, 0}, {"C", 0.5f, 0, 0}, {"Z", 0.0f, 0, 0}});
    EXPECT_EQ(raise(c.from, c.to), c.expected);
  }
}

TEST_F(event_raise, raised_events_carry_their_time_and_typed_value) {
  play(1.0f, false, false);
  define({{"A", 0.1f, 1, static_cast<uint32_t>(-7)},
          {"B", 0.2f, 2, bits(2.5f)},
          {"C", 0.3f, 3, h("bone")},
          {"X", 0.4f, 0, 0}});
  ASSERT_EQ(raise(0.0f, 0.5f), "A B C X");
  // The entry's name code depends on the event's kind: kind 1 goes out under code 4, kind 2 under
  // 2 and kind 3 under 1. X has kind 0 and carries no entry.
  struct expected_entry {
    uint32_t code, value;
  } expected[] = {{4, static_cast<uint32_t>(-7)}, {2, bits(2.5f)}, {1, h("bone")}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(raised_events()[i].entries.size(), 1u);
    EXPECT_EQ(raised_events()[i].entries[0].name.value, expected[i].code);
    EXPECT_EQ(raised_events()[i].entries[0].value, expected[i].value);
    EXPECT_EQ(raised_events()[i].second_key, h(""));
  }
  EXPECT_TRUE(raised_events()[3].entries.empty());
  EXPECT_EQ(raised_events()[1].time, 0.2f);
}

TEST_F(event_raise, a_hit_pause_without_a_float_pauses_for_0_15) {
  // Only kind 2 counts as a float. The integer 3 of the last case is not converted: the pause
  // falls back to 0.15, and the entry still goes out under the float code 2.
  struct pause_case {
    uint32_t kind, value;
    float expected;
  } cases[] = {{0, 0, 0.15f}, {2, bits(0.4f), 0.4f}, {1, 3, 0.15f}};
  play(1.0f, false, false);
  for (const pause_case& c : cases) {
    define({{"HIT_PAUSE", 0.5f, c.kind, c.value}});
    ASSERT_EQ(raise(0.4f, 0.6f), "HIT_PAUSE");
    ASSERT_EQ(raised_events()[0].entries.size(), 1u);
    EXPECT_EQ(raised_events()[0].entries[0].name.value, 2u);
    EXPECT_EQ(raised_events()[0].entries[0].value, bits(c.expected)) << "kind " << c.kind;
  }
}

TEST_F(event_raise, a_dilation_start_raises_its_end_at_once) {
  play(2.0f, false, false);
  // On 2 s the start lies at phase 0.5, inside 0.4 to 0.55, and the end at 0.8, outside it. The
  // end is raised all the same, with its own time and value, right after the start.
  define({{"TIME_DILATION_START", 1.0f, 0, 0}, {"TIME_DILATION_END", 1.6f, 2, bits(0.5f)}});
  ASSERT_EQ(raise(0.4f, 0.55f), "TIME_DILATION_START TIME_DILATION_END");
  EXPECT_EQ(raised_events()[0].time, 1.0f);
  EXPECT_FLOAT_EQ(raised_events()[1].time, 1.6f);
  ASSERT_EQ(raised_events()[1].entries.size(), 1u);
  EXPECT_EQ(raised_events()[1].entries[0].name.value, 2u);
  EXPECT_EQ(raised_events()[1].entries[0].value, bits(0.5f));
  EXPECT_EQ(raise(0.55f, 0.85f), "") << "the end is not raised_event again";

  // Without an end event the end goes out with the start's own time.
  define({{"TIME_DILATION_START", 1.0f, 0, 0}});
  ASSERT_EQ(raise(0.4f, 0.55f), "TIME_DILATION_START TIME_DILATION_END");
  EXPECT_EQ(raised_events()[1].time, 1.0f);
  EXPECT_TRUE(raised_events()[1].entries.empty());
}

TEST_F(event_raise, a_sound_or_vulnerability_without_a_value_ends_the_call) {
  play(1.0f, false, false);
  // The list is worked through in order: A goes out, the sound without a value stops the call
  // before it is raised itself, and X is never reached.
  define({{"A", 0.1f, 0, 0}, {"PLAY_SOUND", 0.2f, 0, 0}, {"X", 0.3f, 0, 0}});
  EXPECT_EQ(raise(0.0f, 0.5f), "A");
  define({{"SET_VULNERABLE", 0.2f, 0, 0}, {"X", 0.3f, 0, 0}});
  EXPECT_EQ(raise(0.0f, 0.5f), "");
  define({{"PLAY_SOUND", 0.2f, 3, h("whoosh")}, {"SET_VULNERABLE", 0.25f, 1, 1}, {"X", 0.3f, 0, 0}});
  EXPECT_EQ(raise(0.0f, 0.5f), "PLAY_SOUND SET_VULNERABLE X");
}

TEST_F(event_raise, nothing_is_raised_while_a_cut_scene_plays_or_without_events) {
  play(1.0f, false, false);
  define({{"A", 0.1f, 0, 0}});
  {
    // Lasts to the closing brace; after it the same stretch raises A again.
    scoped_game_state playing({.cut_scene_playing = true});
    EXPECT_EQ(raise(0.0f, 0.5f), "");
  }
  EXPECT_EQ(raise(0.0f, 0.5f), "A");
  machine.events = nullptr;
  EXPECT_EQ(raise(0.0f, 0.5f), "");
}

TEST_F(event_raise, the_second_list_is_the_pre_event_list) {
  play(1.0f, false, false);
  // A lies inside the stretch too, so getting only B shows that the flag replaces the first list
  // and does not add to it.
  define({{"A", 0.1f, 0, 0}});
  mash_ptr_vector<als::animation_event> pre{};
  pre.owns_elements = 1;
  auto* b = new als::animation_event();
  b->name = h("B");
  b->time = 0.2f;
  pre.push_back(b);
  machine.pre_events = &pre;
  raised_events().clear();
  raise_animation_events(&machine, 0.5f, 0.0f, &listener->owner, true);
  EXPECT_EQ(names_raised(), "B");
  // The machine outlives this local list, so its pointer is cleared before the list goes.
  machine.pre_events = nullptr;
  pre.clear();
}

TEST_F(event_raise, a_track_without_length_places_events_as_on_one_second) {
  // A layer whose newest track plays nothing has length 0.
  handle.start_animation(nullptr, nullptr, 0.0f, 0.0f, 0, 0, 0, nullptr, nullptr, 0);
  ASSERT_EQ(handle.get_layer_anim_float(0), 0.0f);
  // With length 0 the time is taken as the phase itself: 0.3 s lies between 0.2 and 0.4.
  define({{"A", 0.3f, 0, 0}});
  EXPECT_EQ(raise(0.2f, 0.4f), "A");
}

TEST_F(event_raise, the_event_jobs_reach_the_processing) {
  // The frame's event step raises the machine's events over the stretch the
  // controller just played on its layer.
  play(1.0f, false, false);
  controller_layer& l = handle.controller->layers[0];
  // These two phases are the stretch the job reads from the newest track: A at 0.1 lies in it, B
  // at 0.7 does not.
  l.tracks[l.count - 1]->previous_phase = 0.0f;
  l.tracks[l.count - 1]->phase = 0.5f;
  define({{"A", 0.1f, 0, 0}, {"B", 0.7f, 0, 0}});
  animation_job_queue_scope queue(0);
  animation_manager_clear();
  // The machine must be queued before the submit, which raises the events of the queued machines.
  animation_manager_add_event(&machine);
  raised_events().clear();
  animation_submit_jobs(false);
  EXPECT_EQ(names_raised(), "A");
}

}  // namespace
