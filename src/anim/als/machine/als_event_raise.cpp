/*
 * Raises the events of a state machine's list that playback passed between two phases.
 * raise_animation_events turns both phases and each event's time into whole units of a cycle,
 * tests them against the window, and hands due events to raise_one with the value typed_value
 * read. On a looping layer the window may wrap past the cycle's end. A time dilation end is looked
 * up and sent with its start, not on its own turn.
 */
#include "anim/als/machine/als_event_raise.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "anim/als/machine/als_state_machine.h"
#include "anim/als/definition/als_animation_event.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"
#include "entity/model/services/game_state.h"

namespace {

struct event_names {
  uint32_t play_sound = compute_string_hash("PLAY_SOUND");
  uint32_t set_vulnerable = compute_string_hash("SET_VULNERABLE");
  uint32_t hit_pause = compute_string_hash("HIT_PAUSE");
  uint32_t dilation_start = compute_string_hash("TIME_DILATION_START");
  uint32_t dilation_end = compute_string_hash("TIME_DILATION_END");
  uint32_t empty = compute_string_hash("");
};

const event_names& names() {
  static const event_names n;
  return n;
}

// Steps of 1/100000 of a cycle, truncated; far-off values saturate rather
// than overflow.
int32_t phase_units(float phase) {
  float units = phase * 100000.0f;
  // The negated comparison also catches NaN, which would otherwise reach the cast, where
  // converting it is undefined. An ordinary phase of 0.25 gives 25000.
  if (!(units > -2147483520.0f)) return INT32_MIN;
  if (units > 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(units);
}

float fraction(float v) { return v - std::trunc(v); }

// An event's value as the raised event's entry codes give it (0: none).
als::event_value typed_value(const als::animation_event* e) {
  switch (e->get_value_kind()) {
    case als::animation_event_with_param::kind_int:
      return {4, static_cast<uint32_t>(e->get_int_value())};
    case als::animation_event_with_param::kind_float: {
      float f = e->get_float_value();
      uint32_t w;
      std::memcpy(&w, &f, sizeof w);
      return {2, w};
    }
    case als::animation_event_with_param::kind_hash: {
      string_hash h;
      e->get_hash_value(&h);
      return {1, h.value};
    }
    default:
      return {0, 0};
  }
}

void raise_one(actor* owner, uint32_t name, float time, als::event_value value) {
  // One record is asked for only when there is a value; type 0 raises the event without any.
  auto* e = new anim_event(string_hash(name), names().empty, value.type != 0 ? 1u : 0u, time);
  if (e == nullptr) return;
  if (e->records != nullptr && e->record_count > 0) {
    // The record's name field carries the type code itself (1 hash, 2 float, 4 int), not the hash
    // of a text.
    e->records[0].name = string_hash(value.type);
    e->records[0].value = value.value;
  }
  raise_anim_event(owner, e);
  delete e;
}

}  // namespace

void raise_animation_events(als::state_machine* machine, float to, float from, actor* owner, bool second_list) {
  if (machine == nullptr || g_game_state.cut_scene_playing) return;
  const mash_ptr_vector<als::animation_event>* list = second_list ? machine->pre_events : machine->events;
  if (list == nullptr || list->count == 0 || list->data == nullptr) return;

  float length = 1.0f;
  bool loops = false;
  bool include_start = false;
  const animation_controller_handle* handle = machine->controller_handle;
  uint32_t layer = machine->get_layer_id();
  if (handle != nullptr && handle->controller != nullptr && layer < animation_controller_layer_count) {
    length = handle->get_layer_anim_float(layer);
    loops = handle->is_layer_looping(layer);
    const controller_layer& l = handle->controller->layers[layer];
    if (l.count > 0 && l.count <= 2 && l.tracks[l.count - 1] != nullptr)
      include_start = l.tracks[l.count - 1]->include_start != 0;
  }
  // A track without an instance has no length; its events are placed as on
  // a layer without one rather than at an infinite phase.
  if (!(length > 0.0f)) length = 1.0f;

  if (loops) {
    from = fraction(from);
    to = fraction(to);
  }
  const int32_t f = phase_units(from);
  const int32_t t = phase_units(to);
  const bool wrapped = loops && t < f;

  for (uint32_t i = 0; i < list->count; ++i) {
    const als::animation_event* ev = list->data[i];
    if (ev == nullptr) continue;
    // Dividing by the layer's length puts event times on the same scale as the phases: time 0.5
    // with length 2 is phase 0.25, or 25000 units.
    const int32_t e = phase_units(ev->time / length);
    // The start is normally left out and the end kept in, so an event exactly on the boundary of
    // two adjoining windows is raised once, not twice.
    const bool after_start = include_start ? e >= f : e > f;
    // Wrapped example with length 1: from 0.75 to 1.25 gives f 75000 and t 25000. An event at
    // 0.875 is due as past the start, one at 0.125 as before the end, and one at 0.5 is neither.
    const bool due = (after_start && e <= t) || (wrapped && (after_start || e <= t));
    if (!due) continue;

    als::event_value value = typed_value(ev);
    const uint32_t name = ev->name;
    if ((name == names().play_sound || name == names().set_vulnerable) && value.type == 0) return;
    if (name == names().dilation_end) continue;
    // A hit pause whose value is not a float gets 0.15, stored as float bits under code 2,
    // replacing any value of another kind.
    if (name == names().hit_pause && ev->get_value_kind() != als::animation_event_with_param::kind_float) {
      float pause = 0.15f;
      std::memcpy(&value.value, &pause, sizeof pause);
      value.type = 2;
    }
    raise_one(owner, name, ev->time, value);
    if (name == names().dilation_start) {
      // The end goes out with the start, stamped with its own time, so a
      // listener always sees the pair; without an end event it is stamped
      // with the start's time.
      bool found = false;
      als::event_value end_value{0, 0};
      float distance = machine->find_state_event_ahead(names().dilation_end, ev->time, &found, &end_value);
      if (distance < 0.0f) distance = 0.0f;
      raise_one(owner, names().dilation_end, ev->time + distance, end_value);
    }
  }
}
