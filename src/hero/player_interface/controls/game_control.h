// One logical input control: a leaf that samples one control slot of the
// input manager, as the frame's input record (hwospc/input/input_frame.h)
// holds it for the keyboard and the pad, or a node that combines two child
// controls by a combine mode. Each frame its owner calls update; the control
// turns the level into a down state with a dead zone, an optional press
// delay, press and release thresholds, edge flags, a held time and a tap
// count. Everything above the input manager reads input through controls of
// this type: the player interface's 25 base and 89 logical controls, the game
// axes, the pattern detectors, menus and the script controller.
//
// The player interface's loaded image and the pattern detectors hold these
// records by value, so the layout is the stored one and the default
// constructor writes nothing: loaded bytes stay as they are, and an owner of
// fresh storage runs clear() (what making a control at run time does). The
// type has no virtual operations.
#pragma once

#include <cstddef>
#include <cstdint>

struct game_control {
  // Flag bits.
  static constexpr uint16_t flag_down = 0x0001;
  static constexpr uint16_t flag_pressed = 0x0002;   // went down in the last sample
  static constexpr uint16_t flag_released = 0x0004;  // went up in the last sample
  // Mode 4: the modifier came after the main control; the output stays 0
  // until the main control is up again.
  static constexpr uint16_t flag_order_latch = 0x0008;
  static constexpr uint16_t flag_disabled = 0x0010;  // unbound, or switched off
  static constexpr uint16_t flag_shared_a = 0x0020;  // child a belongs to someone else
  static constexpr uint16_t flag_shared_b = 0x0040;
  static constexpr uint16_t flag_inverted = 0x0080;
  // Keep the negative half of slots 25, 26 and 29; a control made for a
  // source by the source constructor carries it ("bound to a source").
  static constexpr uint16_t flag_full_range = 0x0100;
  static constexpr uint16_t flag_last_positive = 0x0200;
  static constexpr uint16_t flag_last_negative = 0x0400;
  static constexpr uint16_t flag_disabled_2 = 0x0800;
  static constexpr uint16_t flag_suppressed = 0x1000;  // until the down state next changes
  static constexpr uint16_t flag_let_go_early = 0x2000;  // released inside the press delay
  static constexpr uint16_t flag_always_analog = 0x4000;
  static constexpr uint16_t flag_negative_only = 0x8000;

  static constexpr uint16_t direction_bits = flag_last_positive | flag_last_negative;
  static constexpr uint16_t inactive_bits = flag_disabled | flag_disabled_2 | flag_suppressed;

  // The device index that stands for any device.
  static constexpr int32_t any_device = 11;
  // Sources above this are no slot of the input manager.
  static constexpr uint32_t last_source = 127;
  // The largest dead zone a sample honours.
  static constexpr float max_dead_zone = 0.9999f;

  // Writes nothing (see the note above).
  game_control() = default;
  // A fresh control bound to the source, full range.
  explicit game_control(uint32_t source);
  // A fresh control for an input control id, as the cut-scene player and
  // menus make theirs: mode 4 on any device, bound to the id, a press at
  // 0.4 and only the half of an axis the id names. An unsigned source picks
  // the constructor above.
  explicit game_control(int32_t control_id);
  // A fresh control that is a deep copy of the other.
  game_control(const game_control& other);
  game_control& operator=(const game_control& other);
  ~game_control();

  // Press-delay timer 0, then reset: what making a control does.
  void clear();
  // Mode 4, device 11, source 0, no children, flags 0, values and timers 0,
  // tap window 0.4, thresholds 0.5. Frees no children: for fresh storage.
  void reset();
  // Deletes the owned children (each with its own), forgets shared ones.
  void release_children();
  // What a control does before it binds to a new source: its children go
  // (release_children).
  void clear_children();
  // Values, held times, taps, tap window 0.4, press-delay timer back to the
  // press delay, and the direction bits.
  void clear_sample_state();

  // A leaf on the source: ids 13-24 are the halves of the axis slots 25-30
  // (the odd id inverted); every other id is the slot itself. A source above
  // 127 leaves a disabled leaf.
  void set_source(uint32_t source);
  // The device of this control and of its owned children.
  void set_device(int32_t device);
  // Child a (or b) becomes the other control, shared; null leaves it empty.
  // A child b given to a control without child a first moves the control's
  // own binding into an owned copy as child a.
  void share_child_a(game_control* other);
  void share_child_b(game_control* other);
  // Child a (or b) becomes an owned deep copy of the source, on this
  // control's device; the source may be this control or one of its own.
  void copy_child_a(const game_control& source);
  void copy_child_b(const game_control& source);
  // Becomes a copy of the source: shared children shared again, owned ones
  // copied deep.
  void assign(const game_control& source);

  // Went down in the last sample and neither disable bit is set (the
  // suppressed bit does not count here).
  bool is_pressed_enabled() const {
    return (flags & flag_pressed) != 0 && (flags & (flag_disabled | flag_disabled_2)) == 0;
  }
  // Neither disable bit nor the suppressed bit set.
  bool is_active() const { return (flags & inactive_bits) == 0; }
  bool is_active_down() const { return is_active() && (flags & flag_down) != 0; }
  // Unless raw, false / 0 while disabled or suppressed.
  bool is_down(bool raw) const { return (raw || is_active()) && (flags & flag_down) != 0; }
  // The held time in seconds.
  float get_value(bool raw) const { return raw || is_active() ? held_time : 0.0f; }
  // The level of the last sample (for an axis its deflection).
  float get_input_value(bool raw) const { return raw || is_active() ? value : 0.0f; }
  // That level outside the dead zone, rescaled to reach 1 at full deflection.
  float get_deadzoned_value(bool raw) const;

  // The frame step: a leaf samples its slot (unless skip_leaf), a node its
  // children; use_analog (or flag 0x4000) feeds the analog level as the value.
  void update(float dt, bool use_analog, bool skip_leaf);
  // One sample: dead zone, press delay, thresholds, edges, held time, taps.
  void apply_sample(float dt, float sample_value, float sample_analog);

  uint32_t combine_mode;     // 0x00: 0-8; read only when child a is set
  int32_t device;            // 0x04: 11 = any device; the update does not read it
  uint32_t source;           // 0x08: control slot a leaf samples
  game_control* child_a;     // 0x0C: null for a leaf
  game_control* child_b;     // 0x10
  float previous_value;      // 0x14
  float value;               // 0x18: level before the dead zone
  float previous_analog;     // 0x1C
  float analog;              // 0x20
  float held_time;           // 0x24: seconds down in the current press
  float last_held_time;      // 0x28: seconds of the last finished press
  float tap_timer;           // 0x2C: seconds since the last press of a tap run
  float tap_window;          // 0x30: longest gap inside one tap run
  float press_delay_timer;   // 0x34
  float press_delay;         // 0x38: at most 0.0001 means none
  float dead_zone;           // 0x3C: at most 0.0001 means none
  float press_threshold;     // 0x40
  float release_threshold;   // 0x44
  uint16_t tap_count;        // 0x48
  uint16_t flags;            // 0x4A

 private:
  game_control* make_copy() const;
  void release_child(game_control*& child, uint16_t shared_bit);
};
static_assert(sizeof(game_control) == 76);
static_assert(offsetof(game_control, device) == 0x04);
static_assert(offsetof(game_control, source) == 0x08);
static_assert(offsetof(game_control, child_a) == 0x0C);
static_assert(offsetof(game_control, child_b) == 0x10);
static_assert(offsetof(game_control, previous_value) == 0x14);
static_assert(offsetof(game_control, analog) == 0x20);
static_assert(offsetof(game_control, held_time) == 0x24);
static_assert(offsetof(game_control, tap_window) == 0x30);
static_assert(offsetof(game_control, press_delay_timer) == 0x34);
static_assert(offsetof(game_control, dead_zone) == 0x3C);
static_assert(offsetof(game_control, press_threshold) == 0x40);
static_assert(offsetof(game_control, release_threshold) == 0x44);
static_assert(offsetof(game_control, tap_count) == 0x48);
static_assert(offsetof(game_control, flags) == 0x4A);

// The dead-zone rescale of controls and sticks: with d above 0.0001, levels
// beyond +-d are rescaled to reach +-1 at full deflection and those inside
// read 0; d is held to [0, 0.9999] first.
float game_control_dead_zone_rescale(float level, float dead_zone);

// The game axis (a stick from two controls) and the camera-relative axis
// control live with the cameras (hero/cameras/game_axis.h); the player
// interface, the detectors and the script controller hold pointers to them
// (88 and 232 bytes in the loaded image).
class game_axis;
class player_axis_control;
