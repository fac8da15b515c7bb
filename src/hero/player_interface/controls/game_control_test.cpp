#include "hero/player_interface/controls/game_control.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "hero/player_interface/controls/game_control_test_support.h"
#include "hwospc/input/input_frame.h"

namespace {

// Two shared base controls on slots 1 and 2 and the control under test,
// updated in that order each frame as the player interface does.
struct rig {
  scripted_input input;
  game_control a, b, c;

  rig() {
    a.clear();
    b.clear();
    c.clear();
    a.set_source(1);
    b.set_source(2);
  }
  void pair(uint32_t mode) {
    c.share_child_a(&a);
    c.share_child_b(&b);
    c.combine_mode = mode;
  }
  void step(float dt) {
    a.update(dt, false, false);
    b.update(dt, false, false);
    c.update(dt, false, false);
  }
};

struct level {
  uint32_t slot;
  float value;
  int device = input_mgr::keyboard_device;
};

struct frame {
  std::vector<level> levels;
  std::function<void(rig&)> before = {};
};

// One token per frame: '.' up, 'p' pressed, 'D' held down, 'r' released;
// then optionally a digit (the tap count), '!' (let go inside the press
// delay) and 's' (suppressed: reads up and held 0, the raw bit still down).
std::string observe(const game_control& c, const std::string& want) {
  std::string got;
  switch (c.flags & 7) {
    case 0: got = "."; break;
    case 1: got = "D"; break;
    case 3: got = "p"; break;
    case 4: got = "r"; break;
    default: got = "?" + std::to_string(c.flags & 7);
  }
  for (char m : want.substr(1)) {
    if (std::isdigit(static_cast<unsigned char>(m))) got += std::to_string(c.tap_count);
    if (m == '!' && (c.flags & game_control::flag_let_go_early) != 0) got += '!';
    if (m == 's' && (c.flags & game_control::flag_suppressed) != 0 && !c.is_down(false) &&
        c.get_value(false) == 0.0f && c.held_time == 0.0f)
      got += 's';
  }
  return got;
}

struct edge_case {
  const char* name;
  std::function<void(rig&)> build;
  float dt;
  std::vector<frame> frames;
  const char* expected;
  std::function<void(const rig&)> check = {};
};

void set_source_with_delay(rig& r, float delay) {
  r.c.press_delay = delay;
  r.c.set_source(1);
}

// A leaf samples the frame's input record, with no input manager at all:
// the larger of the keyboard's and the pad's readings, the pad on a tie,
// with the slot's own flag for the value and as analog for the analog.
TEST(game_control, a_leaf_samples_the_frames_input_record) {
  ASSERT_EQ(g_input_mgr, nullptr);
  input_frame_record r;
  r.devices[input_keyboard_device].playing[7] = {0.0f, -0.6f};
  r.devices[input_pad_device].playing[7] = {1.0f, 0.6f};
  r.devices[input_keyboard_device].playing[8] = {-1.0f, -0.9f};
  scoped_input_frame frame{r};
  game_control c(7u);
  c.update(0.1f, false, false);
  EXPECT_EQ(c.value, 1.0f);
  EXPECT_EQ(c.analog, 0.6f);
  EXPECT_TRUE(c.is_active_down());
  c.update(0.1f, true, false);
  EXPECT_EQ(c.value, 0.6f);
  game_control k(8u);
  k.update(0.1f, false, false);
  EXPECT_EQ(k.value, -1.0f) << "the keyboard's larger reading";
  EXPECT_EQ(k.analog, -0.9f);
}

TEST(game_control, edge_list) {
  const std::vector<edge_case> cases = {
      {"a button goes down at exactly 0.5 and stays down at 0.5",
       [](rig& r) { r.c.set_source(1); }, 0.1f,
       {{{{1, 0.49f}}}, {{{1, 0.5f}}}, {{{1, 0.5f}}}, {{{1, 0.49f}}}}, ". p D r"},
      {"0.6, 0.4, 0.6 with both thresholds 0.5: pressed, released, pressed",
       [](rig& r) { r.c.set_source(1); }, 0.1f,
       {{{{1, 0.6f}}}, {{{1, 0.4f}}}, {{{1, 0.6f}}}}, "p r p"},
      {"a release threshold of 0.3 keeps 0.4 down",
       [](rig& r) {
         r.c.set_source(1);
         r.c.release_threshold = 0.3f;
       },
       0.1f, {{{{1, 0.6f}}}, {{{1, 0.4f}}}, {{{1, 0.6f}}}}, "p D D"},
      {"a stick half goes down at 0.75 and up below 0.25",
       [](rig& r) { r.c.set_source(14); }, 0.1f,
       {{{{25, 0.74f}}}, {{{25, 0.75f}}}, {{{25, 0.25f}}}, {{{25, 0.24f}}}}, ". p D r"},
      {"source 13 reads the negative half of slot 25 as a positive level",
       [](rig& r) { r.c.set_source(13); }, 0.1f, {{{{25, -0.8f}}}}, "p",
       [](const rig& r) { EXPECT_FLOAT_EQ(r.c.value, 0.8f); }},
      {"source 14 drops the negative half of slot 25",
       [](rig& r) { r.c.set_source(14); }, 0.1f, {{{{25, -0.8f}}}}, ".",
       [](const rig& r) {
         EXPECT_EQ(r.c.value, 0.0f);
         EXPECT_EQ(r.c.analog, 0.0f);
       }},
      {"slot 29 drops its negative half too", [](rig& r) { r.c.set_source(29); }, 0.1f, {{{{29, -0.8f}}}}, "."},
      {"slot 27 passes its negative half", [](rig& r) { r.c.set_source(27); }, 0.1f, {{{{27, -0.8f}}}}, "p",
       [](const rig& r) { EXPECT_FLOAT_EQ(r.c.value, -0.8f); }},
      {"a control made for a source keeps the full range: the bound-to-a-source bit is the full-range bit",
       [](rig& r) {
         game_control made(25u);
         EXPECT_NE(made.flags & 0x100, 0);
         EXPECT_EQ(game_control::flag_full_range, 0x100);
         r.c = made;
       },
       0.1f, {{{{25, -0.8f}}}}, "p", [](const rig& r) { EXPECT_FLOAT_EQ(r.c.value, -0.8f); }},
      {"devices 0 and 1 at 0.6 and -0.6: the pad's sample wins the tie",
       [](rig& r) { r.c.set_source(1); }, 0.1f, {{{{1, 0.6f, 0}, {1, -0.6f, 1}}}}, "p",
       [](const rig& r) { EXPECT_FLOAT_EQ(r.c.value, -0.6f); }},
      {"the larger magnitude wins between devices",
       [](rig& r) { r.c.set_source(1); }, 0.1f, {{{{1, 0.7f, 0}, {1, -0.6f, 1}}}}, "p",
       [](const rig& r) { EXPECT_FLOAT_EQ(r.c.value, 0.7f); }},
      {"a press delay of 0.5 s in frames of 0.125 s: up for three samples, down from the fourth",
       [](rig& r) { set_source_with_delay(r, 0.5f); }, 0.125f,
       {{{{1, 1.0f}}}, {{{1, 1.0f}}}, {{{1, 1.0f}}}, {{{1, 1.0f}}}, {{{1, 1.0f}}}}, ". . . p D",
       [](const rig& r) {
         EXPECT_EQ(r.c.value, 1.0f);
         EXPECT_EQ(r.c.previous_value, 1.0f);
       }},
      {"let go after two samples of the delay: bit 13 in the sample of release, never down",
       [](rig& r) { set_source_with_delay(r, 0.5f); }, 0.125f,
       {{{{1, 1.0f}}}, {{{1, 1.0f}}}, {{{1, 0.0f}}}, {{{1, 0.0f}}}}, ". . .! ."},
      {"two presses 0.3 s apart count 2; a third 0.5 s later starts again at 1",
       [](rig& r) { r.c.set_source(1); }, 0.1f,
       {{{{1, 1.0f}}}, {{{1, 0.0f}}}, {{{1, 0.0f}}}, {{{1, 1.0f}}}, {{{1, 0.0f}}}, {{{1, 0.0f}}}, {{{1, 0.0f}}},
        {{{1, 0.0f}}}, {{{1, 1.0f}}}},
       "p1 r1 .1 p2 r2 . . . p1"},
      {"a press the other way restarts the count at 1",
       [](rig& r) { r.c.set_source(27); }, 0.1f, {{{{27, 1.0f}}}, {{{27, 0.0f}}}, {{{27, -1.0f}}}}, "p1 r1 p1",
       [](const rig& r) {
         EXPECT_EQ(r.c.flags & game_control::direction_bits, game_control::flag_last_negative);
       }},
      {"mode 8: both children pressed in one sample go down", [](rig& r) { r.pair(8); }, 0.05f,
       {{{{1, 1.0f}, {2, 1.0f}}}, {{}}}, "p D"},
      {"mode 8: the second child within 0.1 s still makes the chord", [](rig& r) { r.pair(8); }, 0.05f,
       {{{{1, 1.0f}}}, {{{2, 1.0f}}}, {{}}}, ". p D"},
      {"mode 8: the second child 0.1 s or more after the first never goes down", [](rig& r) { r.pair(8); },
       0.05f, {{{{1, 1.0f}}}, {{}}, {{}}, {{{2, 1.0f}}}, {{}}, {{}}}, ". . . . . ."},
      {"mode 4: the modifier b first, then a, gives a", [](rig& r) { r.pair(4); }, 0.1f,
       {{{{2, 1.0f}}}, {{{1, 1.0f}}}, {{}}}, ". p D"},
      {"mode 4: a first, then b, gives 0 until a is let go, even with b held", [](rig& r) { r.pair(4); }, 0.1f,
       {{{{1, 1.0f}}}, {{{2, 1.0f}}}, {{}}, {{{1, 0.0f}}}, {{{1, 1.0f}}}}, ". . . . p"},
      {"a suppressed control reads up with held time 0 until its raw state changes",
       [](rig& r) { r.c.set_source(1); }, 0.1f,
       {{{{1, 1.0f}}},
        {{}, [](rig& r) { r.c.flags |= game_control::flag_suppressed; }},
        {{}},
        {{{1, 0.0f}}},
        {{{1, 1.0f}}},
        {{}}},
       "p Ds Ds r p D",
       [](const rig& r) { EXPECT_FLOAT_EQ(r.c.get_value(false), 0.1f); }},
      {"a dead zone rescales the level and keeps the stored value raw",
       [](rig& r) {
         r.c.set_source(1);
         r.c.dead_zone = 0.5f;
       },
       0.1f, {{{{1, 0.6f}}}, {{{1, 1.0f}}}}, ". p",
       [](const rig& r) {
         EXPECT_EQ(r.c.value, 1.0f);
         EXPECT_EQ(r.c.get_deadzoned_value(false), 1.0f);
       }},
      {"a dead zone of 1.5 is held to 0.9999", [](rig& r) {
         r.c.set_source(1);
         r.c.dead_zone = 1.5f;
       },
       0.1f, {{{{1, 1.0f}}}, {{{1, 0.9f}}}}, "p r"},
      {"a source above 127 makes a disabled leaf",
       [](rig& r) {
         r.c.set_source(200);
         EXPECT_NE(r.c.flags & game_control::flag_disabled, 0);
       },
       0.1f, {{{{1, 1.0f}}}}, ".", [](const rig& r) { EXPECT_FALSE(r.c.is_down(true)); }},
      {"a digital slot reads 0.6 as 0, its analog level as 0.6",
       [](rig& r) {
         r.c.set_source(1);
         r.input.manager().set_control_analog(1, false);
       },
       0.1f, {{{{1, 0.6f}}}}, ".",
       [](const rig& r) {
         EXPECT_EQ(r.c.value, 0.0f);
         EXPECT_FLOAT_EQ(r.c.analog, 0.6f);
       }},
      {"always-analog feeds the analog level as the value",
       [](rig& r) {
         r.c.set_source(1);
         r.input.manager().set_control_analog(1, false);
         r.c.flags |= game_control::flag_always_analog;
       },
       0.1f, {{{{1, 0.6f}}}}, "p", [](const rig& r) { EXPECT_FLOAT_EQ(r.c.value, 0.6f); }},
      {"the held time is the press's length in the sample of release, then the last held time",
       [](rig& r) { r.c.set_source(1); }, 0.1f, {{{{1, 1.0f}}}, {{}}, {{}}, {{{1, 0.0f}}}, {{}}}, "p D D r .",
       [](const rig& r) {
         EXPECT_EQ(r.c.held_time, 0.0f);
         EXPECT_FLOAT_EQ(r.c.last_held_time, 0.2f);
       }},
      {"negative-only drops the positive half", [](rig& r) {
         r.c.set_source(27);
         r.c.flags |= game_control::flag_negative_only;
       },
       0.1f, {{{{27, 1.0f}}}, {{{27, -1.0f}}}}, ". p"},
  };

  for (const edge_case& e : cases) {
    SCOPED_TRACE(e.name);
    rig r;
    e.build(r);
    std::istringstream tokens(e.expected);
    std::string got, want, all_wanted;
    for (const frame& f : e.frames) {
      if (f.before) f.before(r);
      for (const level& l : f.levels) r.input.set(l.slot, l.value, l.device);
      r.step(e.dt);
      tokens >> want;
      all_wanted += (all_wanted.empty() ? "" : " ") + want;
      got += (got.empty() ? "" : " ") + observe(r.c, want);
    }
    EXPECT_EQ(got, all_wanted);
    if (e.check) e.check(r);
  }
}

// The two children at 0/1 in the order (a, b) = 00, 10, 01, 11: what the
// control reads down, and the value it is fed in the last case.
TEST(game_control, combine_modes) {
  struct row {
    uint32_t mode;
    const char* down;  // one digit per input pair
    float value_11;
  };
  const row rows[] = {
      {0, "0001", 1.0f},  // both
      {1, "0111", 1.0f},  // either
      {2, "0110", 0.0f},  // one, not both
      {3, "1000", 0.0f},  // neither
      {5, "0100", 0.0f},  // a without b
      {6, "0111", 1.0f},  // a + b, clamped
      {7, "0110", 0.0f},  // a - b: b alone reads -1, down by magnitude
  };
  const float pairs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const row& w : rows) {
    SCOPED_TRACE(w.mode);
    std::string down;
    float last = -5.0f;
    for (const auto& p : pairs) {
      rig r;
      r.pair(w.mode);
      r.input.set(1, p[0]);
      r.input.set(2, p[1]);
      r.step(0.1f);
      down += r.c.is_down(false) ? '1' : '0';
      last = r.c.value;
    }
    EXPECT_EQ(down, w.down);
    EXPECT_FLOAT_EQ(last, w.value_11);
  }

  // b alone through mode 7 is fed -1.
  rig r;
  r.pair(7);
  r.input.set(2, 1.0f);
  r.step(0.1f);
  EXPECT_EQ(r.c.value, -1.0f);

  // A disabled child reads 0 and up to its parent.
  rig d;
  d.pair(1);
  d.a.flags |= game_control::flag_disabled_2;
  d.input.set(1, 1.0f);
  d.step(0.1f);
  EXPECT_TRUE(d.a.is_down(true));
  EXPECT_FALSE(d.c.is_down(true));

  // A mode outside 0-8 feeds nothing: the control keeps its state.
  rig n;
  n.pair(9);
  n.c.value = 0.25f;
  n.c.flags = static_cast<uint16_t>(n.c.flags | game_control::flag_down);
  n.input.set(1, 1.0f);
  n.step(0.1f);
  EXPECT_EQ(n.c.value, 0.25f);
  EXPECT_TRUE(n.c.is_down(false));
  EXPECT_TRUE(n.a.is_down(false));  // its children were still updated
}

TEST(game_control, one_child_node_follows_its_child_and_skip_leaf_holds_a_leaf) {
  rig r;
  r.c.share_child_a(&r.a);
  r.input.set(1, 1.0f);
  r.a.update(0.1f, false, false);
  r.c.update(0.1f, false, true);  // skip-leaf does not hold a node
  EXPECT_TRUE(r.c.is_down(false));

  rig leaf;
  leaf.c.set_source(1);
  leaf.input.set(1, 1.0f);
  leaf.c.update(0.1f, false, true);
  EXPECT_FALSE(leaf.c.is_down(true));
  EXPECT_EQ(leaf.c.value, 0.0f);
}

// Whichever child setter builds the tree, the control starts its sampling
// over: a half-finished press or tap run of the old binding must not carry
// into the new one.
TEST(game_control, every_child_setter_restarts_the_sampling_state) {
  game_control other;
  other.clear();
  other.set_source(3);
  struct setter {
    const char* name;
    std::function<void(game_control&)> set;
  } setters[] = {
      {"share_child_a", [&](game_control& c) { c.share_child_a(&other); }},
      {"share_child_b", [&](game_control& c) { c.share_child_b(&other); }},
      {"copy_child_a", [&](game_control& c) { c.copy_child_a(other); }},
      {"copy_child_b", [&](game_control& c) { c.copy_child_b(other); }},
      {"share_child_a with null", [&](game_control& c) { c.share_child_a(nullptr); }},
  };
  for (const setter& s : setters) {
    SCOPED_TRACE(s.name);
    game_control c;
    make_busy(c);
    c.flags = game_control::flag_last_positive | game_control::flag_last_negative | game_control::flag_down;
    s.set(c);
    EXPECT_EQ(c.value, 0.0f);
    EXPECT_EQ(c.previous_value, 0.0f);
    EXPECT_EQ(c.held_time, 0.0f);
    EXPECT_EQ(c.last_held_time, 0.0f);
    EXPECT_EQ(c.tap_count, 0);
    EXPECT_EQ(c.tap_timer, 0.0f);
    EXPECT_FLOAT_EQ(c.tap_window, 0.4f);
    EXPECT_FLOAT_EQ(c.press_delay_timer, 0.25f) << "restarted at the press delay";
    EXPECT_EQ(c.flags & game_control::direction_bits, 0);
    EXPECT_NE(c.flags & game_control::flag_down, 0) << "the down state is the next sample's to change";
  }
  // A null control leaves the slot empty and marks nothing borrowed.
  game_control empty;
  empty.clear();
  empty.share_child_b(nullptr);
  EXPECT_EQ(empty.child_a, nullptr);
  EXPECT_EQ(empty.child_b, nullptr);
  EXPECT_EQ(empty.flags & (game_control::flag_shared_a | game_control::flag_shared_b), 0);
}

TEST(game_control, set_source_maps_half_axes_and_sets_thresholds) {
  struct row {
    uint32_t id;
    uint32_t slot;
    bool inverted;
    float press, release;
  };
  const row rows[] = {
      {1, 1, false, 0.5f, 0.5f},     {12, 12, false, 0.5f, 0.5f},   {13, 25, true, 0.75f, 0.25f},
      {14, 25, false, 0.75f, 0.25f}, {17, 27, true, 0.75f, 0.25f},  {22, 29, false, 0.75f, 0.25f},
      {23, 30, true, 0.75f, 0.25f},  {24, 30, false, 0.75f, 0.25f}, {31, 31, false, 0.5f, 0.5f},
      {33, 33, false, 0.75f, 0.25f}, {34, 34, false, 0.75f, 0.25f}, {35, 35, false, 0.5f, 0.5f},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.id);
    game_control c;
    c.clear();
    c.flags = game_control::flag_inverted | game_control::flag_down | game_control::direction_bits;
    c.tap_count = 3;
    c.press_delay = 0.2f;
    c.set_source(w.id);
    EXPECT_EQ(c.source, w.slot);
    EXPECT_EQ((c.flags & game_control::flag_inverted) != 0, w.inverted);
    EXPECT_EQ(c.press_threshold, w.press);
    EXPECT_EQ(c.release_threshold, w.release);
    EXPECT_EQ(c.flags & game_control::direction_bits, 0);
    EXPECT_NE(c.flags & game_control::flag_down, 0);  // survives a re-bind
    EXPECT_EQ(c.tap_count, 0);
    EXPECT_EQ(c.press_delay_timer, 0.2f);
  }
}

// The id constructor against the source one: the same binding, but a press
// at 0.4 and no full range; a literal int takes the id form.
TEST(game_control, the_id_constructor_binds_the_id_with_a_press_at_0_4) {
  struct row {
    int32_t id;
    uint32_t slot;
    bool inverted;
    float release;
  } rows[] = {{1, 1, false, 0.5f}, {11, 11, false, 0.5f}, {13, 25, true, 0.25f}, {24, 30, false, 0.25f}};
  for (const row& w : rows) {
    SCOPED_TRACE(w.id);
    const game_control c(w.id);
    EXPECT_EQ(c.combine_mode, 4u);
    EXPECT_EQ(c.device, game_control::any_device);
    EXPECT_EQ(c.source, w.slot);
    EXPECT_EQ(c.child_a, nullptr);
    EXPECT_EQ(c.value, 0.0f);
    EXPECT_EQ(c.analog, 0.0f);
    EXPECT_EQ(c.held_time, 0.0f);
    EXPECT_EQ(c.press_delay_timer, 0.0f);
    EXPECT_EQ(c.press_threshold, 0.4f);
    EXPECT_EQ(c.release_threshold, w.release);
    EXPECT_EQ((c.flags & game_control::flag_inverted) != 0, w.inverted);
    EXPECT_EQ(c.flags & game_control::flag_full_range, 0);
    const game_control by_source(static_cast<uint32_t>(w.id));
    EXPECT_NE(by_source.flags & game_control::flag_full_range, 0);
  }
  EXPECT_EQ(game_control(1).press_threshold, 0.4f);
  EXPECT_NE(game_control(200).flags & game_control::flag_disabled, 0) << "no slot of the input manager";
}

// Logical controls built on shared base controls the way the player
// interface binds its commands.
TEST(game_control, bindings_nest_and_own_only_their_copies) {
  scripted_input input;
  game_control base[4];
  for (uint32_t i = 0; i < 4; ++i) {
    base[i].clear();
    base[i].set_source(i);
  }
  auto step = [&] {
    for (game_control& b : base) b.update(0.1f, false, false);
  };

  // (1 or 2) or 3: each added binding moves the present one into an owned
  // child a and shares the new button as child b.
  game_control* command = new game_control;
  command->clear();
  command->share_child_a(&base[1]);
  command->share_child_b(nullptr);
  for (uint32_t button : {2u, 3u}) {
    command->copy_child_a(*command);
    command->share_child_b(&base[button]);
    command->combine_mode = 1;
  }
  ASSERT_NE(command->child_a, nullptr);
  EXPECT_EQ(command->flags & game_control::flag_shared_a, 0);
  EXPECT_EQ(command->child_b, &base[3]);
  ASSERT_NE(command->child_a->child_a, nullptr);
  EXPECT_EQ(command->child_a->child_b, &base[2]);
  EXPECT_EQ(command->child_a->child_a->child_a, &base[1]);
  for (uint32_t button = 1; button <= 3; ++button) {
    SCOPED_TRACE(button);
    input.set(button, 1.0f);
    step();
    command->update(0.1f, false, false);
    EXPECT_TRUE(command->is_down(false));
    input.set(button, 0.0f);
    step();
    command->update(0.1f, false, false);
    EXPECT_FALSE(command->is_down(false));
  }

  // Put on a device: the owned copies follow, the shared base controls not.
  command->set_device(1);
  EXPECT_EQ(command->child_a->device, 1);
  EXPECT_EQ(command->child_a->child_a->device, 1);
  EXPECT_EQ(base[1].device, game_control::any_device);

  // A deep copy shares the same base controls and owns copies of the rest.
  game_control copy(*command);
  EXPECT_EQ(copy.child_b, &base[3]);
  EXPECT_NE(copy.child_a, command->child_a);
  EXPECT_EQ(copy.child_a->child_b, &base[2]);

  // Assigning a control from its own child keeps the child whole until read.
  copy = *copy.child_a;
  EXPECT_EQ(copy.child_b, &base[2]);
  EXPECT_EQ(copy.child_a->child_a, &base[1]);
  copy = copy;
  EXPECT_EQ(copy.child_b, &base[2]);

  // Deleting the command leaves the base controls as they were.
  delete command;
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(base[i].source, i);
    EXPECT_EQ(base[i].child_a, nullptr);
  }

  // A child b given to a control with no child a copies the control's own
  // state first: a disabled control stays disabled underneath.
  game_control recover;
  recover.clear();
  recover.flags |= game_control::flag_disabled;
  recover.share_child_b(&base[1]);
  recover.combine_mode = 1;
  recover.flags = static_cast<uint16_t>(recover.flags & ~game_control::flag_disabled);
  ASSERT_NE(recover.child_a, nullptr);
  EXPECT_NE(recover.child_a->flags & game_control::flag_disabled, 0);
  input.set(1, 1.0f);
  step();
  recover.update(0.1f, false, false);
  EXPECT_TRUE(recover.is_down(false));

  // Re-binding as a leaf releases the owned child and forgets the shared one.
  recover.set_source(2);
  EXPECT_EQ(recover.child_a, nullptr);
  EXPECT_EQ(recover.child_b, nullptr);
  EXPECT_EQ(recover.flags & (game_control::flag_shared_a | game_control::flag_shared_b), 0);
  EXPECT_TRUE(base[1].is_down(false));
}

// A record as the loaded player-interface image holds it, written out by
// hand: a leaf on slot 1, press threshold 0.25, release threshold 0.125, dead
// zone 0.0625, tap window 1.0, two taps so far, last press positive.
TEST(game_control, a_loaded_record_is_used_as_it_lies) {
  const uint8_t bytes[76] = {
      0x04, 0, 0, 0,  0x0B, 0, 0, 0,  0x01, 0, 0, 0,                // mode 4, device 11, slot 1
      0, 0, 0, 0,     0, 0, 0, 0,                                   // no children
      0, 0, 0, 0,     0, 0, 0, 0,     0, 0, 0, 0,     0, 0, 0, 0,   // values, analog levels
      0, 0, 0, 0,     0, 0, 0, 0,     0, 0, 0, 0,                   // held, last held, tap timer
      0, 0, 0x80, 0x3F,                                              // tap window 1.0
      0, 0, 0, 0,     0, 0, 0, 0,                                   // no press delay
      0, 0, 0x80, 0x3D,                                              // dead zone 0.0625
      0, 0, 0x80, 0x3E,  0, 0, 0, 0x3E,                             // thresholds 0.25, 0.125
      0x02, 0x00,     0x00, 0x02,                                   // two taps; flags 0x0200
  };
  alignas(game_control) uint8_t storage[sizeof(game_control)];
  std::memcpy(storage, bytes, sizeof bytes);
  game_control& c = *reinterpret_cast<game_control*>(storage);
  EXPECT_EQ(c.tap_window, 1.0f);
  EXPECT_EQ(c.release_threshold, 0.125f);

  scripted_input input;
  input.set(1, 0.3f);  // (0.3 - 0.0625) / 0.9375 = 0.2533: at the press threshold
  c.update(0.5f, false, false);
  EXPECT_TRUE(c.is_down(false));
  EXPECT_EQ(c.tap_count, 3);  // inside the one-second window
  input.set(1, 0.18f);        // 0.1253: still above the release threshold
  c.update(0.5f, false, false);
  EXPECT_TRUE(c.is_down(false));
  EXPECT_FLOAT_EQ(c.held_time, 0.5f);
}

}  // namespace
