/*
 * Turns sampled input levels into buttons with edges, hold times and tap counts, over a tree of
 * controls. An update either samples a leaf's slot or steps the owned children and combines their
 * levels; both paths end in apply_sample, which keeps the down state and the timers. Shared
 * children are only read, so whoever owns them must update them earlier in the frame. The disable
 * bits do not stop sampling: they hide the result from parents and from non-raw reads. Rebuilding
 * the tree copies first and frees afterwards, because a source may be part of the tree being
 * replaced.
 */
#include "hero/player_interface/controls/game_control.h"

#include <algorithm>
#include <cmath>

#include "hwospc/input/input_frame.h"

namespace {

constexpr float tiny = 0.0001f;
constexpr uint32_t first_half_axis = 13;
constexpr uint32_t last_half_axis = 24;
constexpr uint32_t first_axis_slot = 25;

// Stick slots: a press needs three quarters, a release drops below a quarter.
bool is_stick_slot(uint32_t slot) { return (slot >= 25 && slot <= 30) || slot == 33 || slot == 34; }
// Slots whose negative half a control drops unless it keeps the full range.
bool is_positive_half_slot(uint32_t slot) { return slot == 25 || slot == 26 || slot == 29; }

// The larger-magnitude sample of the keyboard and the pad in the frame's
// input record; the pad wins a tie.
float sample_devices(uint32_t slot, bool force_analog) {
  const int s = static_cast<int>(slot);
  const float keyboard = input_frame_slot_value(s, input_keyboard_device, force_analog);
  const float pad = input_frame_slot_value(s, input_pad_device, force_analog);
  return std::fabs(keyboard) > std::fabs(pad) ? keyboard : pad;
}

// What a parent reads of a child.
float level_of(const game_control& c, float level) { return c.is_active() ? level : 0.0f; }

// Modes 0, 1, 2 and 8 take the larger, mode 3 the smaller; a wins ties.
float larger(float a, float b) { return a >= b ? a : b; }
float smaller(float a, float b) { return a <= b ? a : b; }

}  // namespace

float game_control_dead_zone_rescale(float level, float dead_zone) {
  // The upper clamp keeps 1 - d above zero for the divisions below. With d = 0.2, a level of 0.6
  // becomes 0.4 / 0.8 = 0.5, -0.6 becomes -0.5 and 0.1 becomes 0.
  const float d = std::clamp(dead_zone, 0.0f, game_control::max_dead_zone);
  if (d <= tiny) return level;
  if (level > d) return (level - d) / (1.0f - d);
  if (level < -d) return (level + d) / (1.0f - d);
  return 0.0f;
}

game_control::game_control(uint32_t source_id) {
  // The default member state is indeterminate, and set_source releases children first; without
  // this it would delete through garbage pointers.
  clear();
  set_source(source_id);
  flags |= flag_full_range;
}

game_control::game_control(int32_t control_id) {
  clear();
  set_source(static_cast<uint32_t>(control_id));
  // Must follow set_source, which writes both thresholds. The release threshold stays as the slot
  // gave it.
  press_threshold = 0.4f;
}

game_control::game_control(const game_control& other) {
  clear();
  assign(other);
}

game_control& game_control::operator=(const game_control& other) {
  assign(other);
  return *this;
}

game_control::~game_control() { release_children(); }

void game_control::clear() {
  press_delay_timer = 0.0f;
  reset();
}

void game_control::reset() {
  combine_mode = 4;
  device = any_device;
  source = 0;
  child_a = nullptr;
  child_b = nullptr;
  previous_value = 0.0f;
  value = 0.0f;
  previous_analog = 0.0f;
  analog = 0.0f;
  held_time = 0.0f;
  last_held_time = 0.0f;
  tap_timer = 0.0f;
  tap_window = 0.4f;
  press_delay = 0.0f;
  press_delay_timer = press_delay;
  dead_zone = 0.0f;
  press_threshold = 0.5f;
  release_threshold = 0.5f;
  tap_count = 0;
  flags = 0;
}

// Deletes the child only when it is owned; its destructor then releases its own children in turn.
// Clearing the shared bit matters as much as the null pointer, since a stale bit would make a
// later owned child look borrowed and leak it.
void game_control::release_child(game_control*& child, uint16_t shared_bit) {
  if (child != nullptr && (flags & shared_bit) == 0) delete child;
  child = nullptr;
  flags = static_cast<uint16_t>(flags & ~shared_bit);
}

void game_control::release_children() {
  release_child(child_a, flag_shared_a);
  release_child(child_b, flag_shared_b);
}

void game_control::clear_sample_state() {
  previous_value = 0.0f;
  value = 0.0f;
  held_time = 0.0f;
  last_held_time = 0.0f;
  tap_count = 0;
  tap_timer = 0.0f;
  tap_window = 0.4f;
  press_delay_timer = press_delay;
  // The down bit survives on purpose of the edge logic: a button held through a re-bind continues
  // as held and gives no second pressed edge.
  flags = static_cast<uint16_t>(flags & ~direction_bits);
}

void game_control::clear_children() { release_children(); }

void game_control::set_source(uint32_t source_id) {
  // Update takes a control without child a for a leaf, so the children must go before the source
  // has any effect.
  clear_children();
  uint32_t slot = source_id;
  flags = static_cast<uint16_t>(flags & ~flag_inverted);
  if (source_id >= first_half_axis && source_id <= last_half_axis) {
    // Two ids share one axis slot: 13 and 14 give 25, 15 and 16 give 26, and 23 and 24 give 30.
    slot = first_axis_slot + (source_id - first_half_axis) / 2;
    if ((source_id & 1) != 0) flags |= flag_inverted;
  }
  source = slot;
  // No slot of the input manager: the leaf stays unbound rather than
  // sampling whatever an out-of-range read would give.
  if (slot > last_source) flags |= flag_disabled;
  const bool stick = is_stick_slot(slot);
  press_threshold = stick ? 0.75f : 0.5f;
  release_threshold = stick ? 0.25f : 0.5f;
  clear_sample_state();
}

void game_control::set_device(int32_t device_index) {
  device = device_index;
  // A shared child is left alone because other controls may read it too.
  if (child_a != nullptr && (flags & flag_shared_a) == 0) child_a->set_device(device_index);
  if (child_b != nullptr && (flags & flag_shared_b) == 0) child_b->set_device(device_index);
  clear_sample_state();
}

void game_control::share_child_a(game_control* other) {
  release_child(child_a, flag_shared_a);
  if (other != nullptr) {
    child_a = other;
    flags |= flag_shared_a;
  }
  clear_sample_state();
}

void game_control::share_child_b(game_control* other) {
  release_child(child_b, flag_shared_b);
  if (other != nullptr) {
    // Runs before b is stored, so the copy takes over this control's own binding without also
    // containing the new child b.
    if (child_a == nullptr) copy_child_a(*this);
    child_b = other;
    flags |= flag_shared_b;
  }
  clear_sample_state();
}

game_control* game_control::make_copy() const {
  game_control* copy = new game_control;
  // The new object's fields are unset, and assign releases the children it finds, so they must be
  // null by then.
  copy->clear();
  copy->assign(*this);
  return copy;
}

// The copy is made before the old child goes, so a source inside the
// released subtree (or the control itself) is still whole when it is read.
void game_control::copy_child_a(const game_control& source_control) {
  game_control* copy = source_control.make_copy();
  copy->set_device(device);
  release_child(child_a, flag_shared_a);
  child_a = copy;
  clear_sample_state();
}

void game_control::copy_child_b(const game_control& source_control) {
  game_control* copy = source_control.make_copy();
  copy->set_device(device);
  release_child(child_b, flag_shared_b);
  // Child b is already released here, so the copy that becomes child a does not drag the old b
  // along; the new b is safe in the local pointer until then.
  if (child_a == nullptr) copy_child_a(*this);
  child_b = copy;
  clear_sample_state();
}

void game_control::assign(const game_control& source_control) {
  if (&source_control == this) return;
  const game_control& s = source_control;
  // The source may hang below this control: take what is needed of it
  // before anything of ours is freed.
  game_control* a = s.child_a == nullptr ? nullptr : (s.flags & flag_shared_a) != 0 ? s.child_a : s.child_a->make_copy();
  // Owned children are copied recursively through make_copy, while a shared pointer is passed on
  // as it is.
  game_control* b = s.child_b == nullptr ? nullptr : (s.flags & flag_shared_b) != 0 ? s.child_b : s.child_b->make_copy();
  const uint16_t shared = static_cast<uint16_t>(s.flags & (flag_shared_a | flag_shared_b));
  combine_mode = s.combine_mode;
  device = s.device;
  source = s.source;
  previous_value = s.previous_value;
  value = s.value;
  previous_analog = s.previous_analog;
  analog = s.analog;
  held_time = s.held_time;
  last_held_time = s.last_held_time;
  tap_timer = s.tap_timer;
  tap_window = s.tap_window;
  press_delay_timer = s.press_delay_timer;
  press_delay = s.press_delay;
  dead_zone = s.dead_zone;
  press_threshold = s.press_threshold;
  release_threshold = s.release_threshold;
  tap_count = s.tap_count;
  // The last read from the source, which release_children may destroy when it hangs below this
  // control.
  const uint16_t copied_flags = s.flags;
  release_children();
  // Written only now because release_child consults this control's old shared bits. With the
  // source's bits in place it could delete a borrowed child or leak an owned one.
  flags = copied_flags;
  child_a = a;
  child_b = b;
  flags = static_cast<uint16_t>((flags & ~(flag_shared_a | flag_shared_b)) | shared);
}

float game_control::get_deadzoned_value(bool raw) const {
  return game_control_dead_zone_rescale(get_input_value(raw), dead_zone);
}

void game_control::update(float dt, bool use_analog, bool skip_leaf) {
  const bool analog_switch = use_analog || (flags & flag_always_analog) != 0;

  if (child_a == nullptr) {
    if (skip_leaf) return;
    // The first sample follows the slot's own analog setting unless analog is forced; the second
    // is always the analog level.
    float v = sample_devices(source, analog_switch);
    float a = sample_devices(source, true);
    // Inversion comes before the half-axis cut. Id 13 with slot 25 at -0.8 becomes 0.8 and passes;
    // cutting first would leave 0.
    if ((flags & flag_inverted) != 0) {
      v = -v;
      a = -a;
    }
    if ((flags & flag_full_range) == 0 && is_positive_half_slot(source)) {
      v = std::max(v, 0.0f);
      a = std::max(a, 0.0f);
    }
    if ((flags & flag_negative_only) != 0) {
      v = std::min(v, 0.0f);
      a = std::min(a, 0.0f);
    }
    apply_sample(dt, v, a);
    return;
  }

  game_control& ca = *child_a;
  // Stepping a shared child here as well would add dt to its timers twice and wipe its pressed
  // edge before other readers saw it.
  if ((flags & flag_shared_a) == 0) ca.update(dt, analog_switch, false);

  // With a single child the node follows it, and the combine mode plays no part.
  if (child_b == nullptr) {
    const float a = level_of(ca, ca.analog);
    apply_sample(dt, analog_switch ? a : level_of(ca, ca.value), a);
    return;
  }

  if ((flags & flag_order_latch) != 0) {
    // While latched, child b is neither stepped nor read. Once a is up or inactive the latch drops
    // and this same frame is combined normally.
    if (ca.is_active_down()) {
      apply_sample(dt, 0.0f, 0.0f);
      return;
    }
    flags = static_cast<uint16_t>(flags & ~flag_order_latch);
  }

  game_control& cb = *child_b;
  if ((flags & flag_shared_b) == 0) cb.update(dt, analog_switch, false);

  const float va = level_of(ca, ca.value), vb = level_of(cb, cb.value);
  const float aa = level_of(ca, ca.analog), ab = level_of(cb, cb.analog);
  const bool da = ca.is_active_down(), db = cb.is_active_down();
  float v = 0.0f, a = 0.0f;
  bool zero = false;
  switch (combine_mode) {
    case 0:
    case 1:
    case 2:
    case 8:
      // The levels are picked first and the children's down states then gate them. In mode 0, a at
      // 0.6 and b at 0.4 with thresholds of 0.5 feed 0, since b is not down. In mode 8 the
      // hold-time test applies only while this node is up, so an accepted chord lasts beyond 0.1
      // s.
      v = larger(va, vb);
      a = larger(aa, ab);
      if (combine_mode == 0) zero = !(da && db);
      if (combine_mode == 1) zero = !da && !db;
      if (combine_mode == 2) zero = da == db;
      // A chord counts only when both went down within 0.1 s of each other.
      if (combine_mode == 8)
        zero = !(da && db) || ((flags & flag_down) == 0 && (ca.held_time >= 0.1f || cb.held_time >= 0.1f));
      break;
    case 3:
      // Two idle children at 0 feed 1, and levels of 0.1 and 0.3 feed 0.9; one child being down is
      // enough to force 0.
      v = 1.0f - smaller(va, vb);
      a = 1.0f - smaller(aa, ab);
      zero = da || db;
      break;
    case 4:
      v = va;
      a = aa;
      // Child a passes only while b is down. If both go down in the same sample, both carry the
      // pressed bit, so the latch is not set and a passes at once.
      if (!db) {
        zero = true;
      } else if ((cb.flags & flag_pressed) != 0 && da && (ca.flags & flag_pressed) == 0) {
        // The modifier came second: nothing until the main control is let go.
        zero = true;
        flags |= flag_order_latch;
      }
      break;
    case 5:
      v = va;
      a = aa;
      zero = db;
      break;
    case 6:
      // Sums are not gated by the children's down states: 0.3 and 0.3 feed 0.6, which puts a node
      // with a threshold of 0.5 down although neither child is.
      v = std::clamp(va + vb, -1.0f, 1.0f);
      a = std::clamp(aa + ab, -1.0f, 1.0f);
      break;
    case 7:
      v = std::clamp(va - vb, -1.0f, 1.0f);
      a = std::clamp(aa - ab, -1.0f, 1.0f);
      break;
    default:
      return;  // no such mode: nothing is fed
  }
  if (zero) v = a = 0.0f;
  apply_sample(dt, analog_switch ? a : v, a);
}

// The steps depend on their order: the press delay may zero the level before the thresholds see
// it, the new down state yields the edges, and hold time and taps are derived from those. The
// previous down state is read first because the flags are rewritten along the way.
void game_control::apply_sample(float dt, float sample_value, float sample_analog) {
  const bool was_down = (flags & flag_down) != 0;
  flags = static_cast<uint16_t>(flags & ~flag_let_go_early);
  previous_value = value;
  value = sample_value;
  previous_analog = analog;
  analog = sample_analog;

  // Only this local level is rescaled; the stored value stays raw, which is why
  // get_deadzoned_value applies the dead zone again.
  float v = game_control_dead_zone_rescale(value, dead_zone);

  if (press_delay > tiny) {
    if (!was_down && std::fabs(v) >= press_threshold) {
      if (press_delay_timer > 0.0f) {
        // The current frame counts towards the delay. With a delay of 0.25 and steps of 0.125, the
        // first sample leaves 0.125 and is swallowed, and the second reaches 0 and goes down.
        press_delay_timer = std::max(press_delay_timer - dt, 0.0f);
        if (press_delay_timer > 0.0f) {
          previous_value = value;
          value = 0.0f;
          v = 0.0f;
        }
      }
    } else if (!was_down) {
      // A timer below the full delay means a press had begun and was dropped before it counted.
      // The small margin keeps rounding from passing for a started press.
      if (press_delay - tiny > press_delay_timer) flags |= flag_let_go_early;
      press_delay_timer = press_delay;
    } else {
      press_delay_timer = press_delay;
    }
  }

  const float magnitude = std::fabs(v);
  // Two thresholds give hysteresis: with 0.75 and 0.25, a level of 0.5 keeps a control down but
  // cannot put it down. Using the magnitude lets negative levels press as well.
  const bool down = was_down ? magnitude >= release_threshold : magnitude >= press_threshold;
  uint16_t f = static_cast<uint16_t>(flags & ~(flag_down | flag_pressed | flag_released));
  if (down) f |= flag_down;
  if (down && !was_down) f |= flag_pressed;
  if (was_down && !down) f |= flag_released;
  if (down != was_down) f = static_cast<uint16_t>(f & ~flag_suppressed);
  flags = f;

  const bool suppressed = (flags & flag_suppressed) != 0;
  // The sample of the press starts at 0 and later down samples add dt. The release sample leaves
  // the total readable, and the next sample moves it to last_held_time. Suppression takes the
  // other branch, so it zeroes the time of a control that is still down.
  if (was_down && !suppressed) {
    if (down) held_time += dt;
  } else {
    last_held_time = held_time;
    held_time = 0.0f;
  }

  // The timer runs from one press to the next, including the time held, so a long hold can end the
  // tap run by itself.
  if (tap_count > 0) {
    tap_timer += dt;
    if (tap_timer > tap_window) {
      tap_count = 0;
      tap_timer = 0.0f;
      flags = static_cast<uint16_t>(flags & ~direction_bits);
    }
  }

  if (down && !was_down) {
    // Zeroed before the increment below, so a press in the opposite direction counts as the first
    // tap of a new run.
    if (((flags & flag_last_positive) != 0 && v < 0.0f) || ((flags & flag_last_negative) != 0 && v > 0.0f))
      tap_count = 0;
    if (tap_timer <= tap_window) ++tap_count;
    tap_timer = 0.0f;
    flags = static_cast<uint16_t>(flags & ~direction_bits);
    if (v > 0.0f) flags |= flag_last_positive;
    if (v < 0.0f) flags |= flag_last_negative;
  }
}
