// Timing queries of a machine's newest animation, the event searches and the
// machine's two debug texts.
#include <cmath>
#include <cstdio>

#include "anim/als/machine/als_state_machine.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_data.h"
#include "core/strings/mstring.h"
#include "entity/actor/actor.h"

namespace als {

namespace {

// The hash is computed on the first call and kept in a function-local static, so the searches,
// which ask for it on every call, pay for the string hashing once.
uint32_t hit_pause_hash() {
  static const uint32_t hash = compute_string_hash("HIT_PAUSE");
  return hash;
}

// An event's value as the event entries' type codes give it.
bool typed_value_of(const animation_event* e, event_value* out) {
  // The class check must come before the static_cast, because only the parameterised event class
  // has kind and value. On false, out is left untouched, so a caller has to clear its type
  // beforehand if it wants to recognise "no value".
  if (!e->is_a(animation_event_with_param::mash_class_hash)) return false;
  const auto* p = static_cast<const animation_event_with_param*>(e);
  switch (p->kind) {
    case animation_event_with_param::kind_int:
      *out = {4, p->value};
      return true;
    case animation_event_with_param::kind_float:
      *out = {2, p->value};
      return true;
    case animation_event_with_param::kind_hash:
      *out = {1, p->value};
      return true;
    default:
      return false;
  }
}

// A missing list, a zero count and a null data pointer all count as empty, so code past this check
// may index data up to count.
bool list_empty(const mash_ptr_vector<animation_event>* list) { return !list || list->count == 0 || !list->data; }

}  // namespace

// Gives the last occupied track of this machine's layer, or null when there is no controller, the
// layer is out of range or the layer is empty. Callers must handle null; the getters below fall
// back to neutral values.
const layer_anim_entry* state_machine::newest_track() const {
  if (!controller_handle || !controller_handle->controller) return nullptr;
  uint32_t layer = get_layer_id();
  if (layer >= animation_controller_layer_count) return nullptr;
  const controller_layer& l = controller_handle->controller->layers[layer];
  // Only counts of 1 and 2 are accepted, which keeps the index below at 0 or 1.
  if (l.count == 0 || l.count > 2) return nullptr;
  return l.tracks[l.count - 1];
}

float state_machine::speed_divisor() const {
  const layer_anim_entry* t = newest_track();
  return t ? t->speed * t->speed_scale : 1.0f;
}

// Does nothing when no controller is attached; the speed is not remembered for later.
void state_machine::set_anim_speed(float speed) {
  if (controller_handle && controller_handle->controller) controller_handle->set_layer_speed(get_layer_id(), speed);
}

void state_machine::set_anim_speed_scale(float scale) {
  if (controller_handle && controller_handle->controller)
    controller_handle->set_layer_speed_scale(get_layer_id(), scale);
}

float state_machine::get_anim_speed() const {
  const layer_anim_entry* t = newest_track();
  return t ? t->speed : 1.0f;
}

float state_machine::get_anim_speed_scale() const {
  const layer_anim_entry* t = newest_track();
  return t ? t->speed_scale : 1.0f;
}

// Returns 0.0 without a controller, which also makes get_anim_time and the unscaled
// get_time_remaining come out as 0.0.
float state_machine::get_anim_length() const {
  if (!controller_handle || !controller_handle->controller) return 0.0f;
  return controller_handle->get_layer_anim_float(get_layer_id());
}

float state_machine::get_anim_phase() const {
  const layer_anim_entry* t = newest_track();
  return t ? t->phase : 0.0f;
}

float state_machine::get_anim_time() const {
  float phase = get_anim_phase();
  // Only the fractional part of the phase places the animation within its current pass. A phase of
  // 2.25 on a 2.0 second animation gives 0.25 * 2.0 = 0.5 seconds.
  return (phase - std::floor(phase)) * get_anim_length();
}

bool state_machine::has_anim_looped() const {
  const layer_anim_entry* t = newest_track();
  if (!t) return false;
  // The casts drop the fraction, so the test is true when the phase crossed a whole number since
  // its previous value: 1.98 to 2.03 compares 1 with 2, while 1.20 to 1.90 compares 1 with 1.
  return static_cast<int32_t>(t->phase) != static_cast<int32_t>(t->previous_phase);
}

float state_machine::get_time_remaining(bool allow_looping, bool scaled) const {
  bool loops = controller_handle && controller_handle->controller &&
               controller_handle->is_layer_looping(get_layer_id());
  // -1.0 tells the caller that a looping animation has no end; it is returned before any scaling,
  // so it stays exactly -1.0.
  if (loops && !allow_looping) return -1.0f;
  float t = get_anim_phase();
  if (t >= 1.0f) return 0.0f;
  float remaining = (1.0f - t) * get_anim_length();
  if (scaled) remaining /= speed_divisor();
  return remaining;
}

// Either list being non-empty makes the state the source of events. The public queries then never
// look at the animation's own signals, even for a name the state's lists lack.
bool state_machine::state_has_events() const { return !list_empty(events) || !list_empty(pre_events); }

// Returns the distance in unscaled seconds to the nearest event of the name, or -1.0 if none can
// be reached. *found answers a different question: whether the name occurs in the list at all, so
// it can be true alongside -1.0.
float state_machine::search_state_events(uint32_t name, float time, bool* found, event_value* value,
                                         search how) const {
  // Both outputs are cleared before the first early return, so a failed search leaves no stale
  // result. A value type of 0 means no value.
  if (found) *found = false;
  if (value) value->type = 0;
  if (!state_has_events()) return -1.0f;
  if (time < 0.0f) time = 0.0f;
  // The hit pause name is looked up only in pre_events and every other name only in events, so the
  // chosen list can be empty although state_has_events was true.
  const mash_ptr_vector<animation_event>* list = name == hit_pause_hash() ? pre_events : events;
  if (list_empty(list)) return -1.0f;
  bool loops = controller_handle && controller_handle->controller &&
               controller_handle->is_layer_looping(get_layer_id());
  // The length is needed only for wrapping, so it is not queried for an animation that does not
  // loop.
  float length = loops ? get_anim_length() : 0.0f;
  bool seen = false;
  float best = -1.0f;
  for (uint32_t i = 0; i < list->count; ++i) {
    const animation_event* e = list->data[i];
    if (!e || e->name != name) continue;
    // The first match reports the name as present before its distance is known. Its value is
    // stored here too when found was supplied, so the caller gets one even if the event lies on
    // the wrong side of the time.
    if (!seen) {
      seen = true;
      if (found) {
        *found = true;
        if (value) typed_value_of(e, value);
      }
    }
    float d = how == search::ahead ? e->time - time : time - e->time;
    // On a looping animation an event on the wrong side is reached through the loop point. With
    // length 2.0, time 1.5 and an event at 0.25, searching ahead gives -1.25 + 2.0 = 0.75.
    if (d < 0.0f && loops) d += length;
    if (d < 0.0f) continue;
    // A negative best means nothing is chosen yet. The strict comparison keeps the earlier list
    // entry when two events are equally near, and an event exactly at the time counts as distance
    // 0.0 in both directions.
    if (best < 0.0f || d < best) {
      best = d;
      if (value) typed_value_of(e, value);
    }
  }
  return best;
}

namespace {

// A layer's current animation as its event searches read it: the signal
// records and the measures that place them in time, read once for any
// number of names.
struct animation_signals {
  const anim_signal_record* records;
  uint32_t record_count;
  float length;
  float per_frame;
  bool loops;
};

// False when the layer plays no animation with signal records.
bool read_animation_signals(const animation_controller_handle* controller, uint32_t layer, animation_signals* out) {
  // The layer is checked against the layer count before it indexes the controller's layers. On any
  // false return the output struct must not be read.
  if (!controller || !controller->controller || layer >= animation_controller_layer_count) return false;
  const controller_layer& l = controller->controller->layers[layer];
  if (l.count == 0) return false;
  const nalAnim* anim = controller->get_layer_anim(layer);
  if (!anim) return false;
  anim_signal_channel channel{};
  if (!anim_signals(anim, &channel) || !channel.records) return false;
  out->records = channel.records;
  out->record_count = channel.record_count;
  out->length = anim->duration;
  uint32_t frames = anim->frame_count;
  // Signal records are placed by frame, so this is the factor to seconds: 2.0 seconds over 60
  // frames puts frame 15 at 0.5. A frame count of zero gives 0.0 instead of a division by zero.
  out->per_frame = frames ? out->length / static_cast<float>(frames) : 0.0f;
  out->loops = controller->is_layer_looping(layer);
  return true;
}

// The distance to the nearest record of the name ahead of (or behind) the
// time, or -1.0; *found and *value as the searches give them.
float scan_animation_signals(const animation_signals& s, uint32_t name, float time, bool* found, event_value* value,
                             bool ahead) {
  if (time < 0.0f) time = 0.0f;
  // The records of the name, gathered first into a working list that holds
  // at most event_work_list_size of them.
  const anim_signal_record* work[state_machine::event_work_list_size];
  uint32_t n = 0;
  // Gathering stops once the work array is full, so matches beyond its size take no part in the
  // search.
  for (uint32_t i = 0; i < s.record_count && n < state_machine::event_work_list_size; ++i)
    if (s.records[i].name_hash == name) work[n++] = &s.records[i];
  float best = -1.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const anim_signal_record& r = *work[i];
    // Presence is reported from the first gathered record whatever its distance. Nothing here sets
    // *found to false, so callers clear it first.
    if (i == 0 && found) {
      *found = true;
      if (value && r.value_type != 0) *value = {r.value_type, r.value};
    }
    float at = static_cast<float>(r.frame) * s.per_frame;
    float d = ahead ? at - time : time - at;
    if (d < 0.0f && s.loops) d += s.length;
    if (d < 0.0f) continue;
    if (best < 0.0f || d < best) {
      best = d;
      // A record with value type 0 carries no value and leaves the output as it was.
      if (value && r.value_type != 0) *value = {r.value_type, r.value};
    }
  }
  return best;
}

}  // namespace

float state_machine::search_animation_events(const animation_controller_handle* controller, uint32_t layer,
                                             uint32_t name, float time, bool* found, event_value* value,
                                             search how) const {
  if (found) *found = false;
  if (value) value->type = 0;
  animation_signals s;
  if (!read_animation_signals(controller, layer, &s)) return -1.0f;
  return scan_animation_signals(s, name, time, found, value, how == search::ahead);
}

// Answers many names against one reading of the clock and, for animation signals, one reading of
// the layer. Both times and found must have room for count entries, and found may not be null
// here.
void state_machine::search_event_times(const uint32_t* names, uint32_t count, float* times, bool* found,
                                       search how) const {
  const float t = get_anim_time();
  if (state_has_events()) {
    for (uint32_t i = 0; i < count; ++i) times[i] = search_state_events(names[i], t, &found[i], nullptr, how);
    return;
  }
  animation_signals s;
  const bool readable = read_animation_signals(controller_handle, get_layer_id(), &s);
  for (uint32_t i = 0; i < count; ++i) {
    found[i] = false;
    // The signals struct is filled only when readable is true, so the test has to guard the scan.
    times[i] = readable ? scan_animation_signals(s, names[i], t, &found[i], nullptr, how == search::ahead) : -1.0f;
  }
}

void state_machine::get_times_to_events(const uint32_t* names, uint32_t count, float* times, bool* found) const {
  search_event_times(names, count, times, found, search::ahead);
}

void state_machine::get_times_since_events(const uint32_t* names, uint32_t count, float* times, bool* found) const {
  search_event_times(names, count, times, found, search::behind);
}

float state_machine::find_state_event_ahead(uint32_t name, float time, bool* found, event_value* value) const {
  return search_state_events(name, time, found, value, search::ahead);
}

float state_machine::find_state_event_behind(uint32_t name, float time, bool* found, event_value* value) const {
  return search_state_events(name, time, found, value, search::behind);
}

float state_machine::find_animation_event_ahead(const animation_controller_handle* controller, uint32_t layer,
                                                uint32_t name, float time, bool* found, event_value* value) const {
  return search_animation_events(controller, layer, name, time, found, value, search::ahead);
}

float state_machine::find_animation_event_behind(const animation_controller_handle* controller, uint32_t layer,
                                                 uint32_t name, float time, bool* found, event_value* value) const {
  return search_animation_events(controller, layer, name, time, found, value, search::behind);
}

// The state's own events take precedence over the animation's signals, and the search always runs
// in unscaled animation time.
float state_machine::get_time_to_event(uint32_t name, bool* found, bool scaled, event_value* value) const {
  float t = get_anim_time();
  float r = state_has_events() ? find_state_event_ahead(name, t, found, value)
                               : find_animation_event_ahead(controller_handle, get_layer_id(), name, t, found, value);
  // Scaling comes last and only for positive results, so the -1.0 for "none" survives unchanged.
  if (scaled && r > 0.0f) r /= speed_divisor();
  return r;
}

float state_machine::get_time_since_event(uint32_t name, bool* found, bool scaled, event_value* value) const {
  float t = get_anim_time();
  float r = state_has_events() ? find_state_event_behind(name, t, found, value)
                               : find_animation_event_behind(controller_handle, get_layer_id(), name, t, found, value);
  if (scaled && r > 0.0f) r /= speed_divisor();
  return r;
}

// Writes every time of the name as a comma-separated list, using the same choice of source as the
// searches; out stays an empty string when nothing matches.
void state_machine::describe_event_times(mString* out, uint32_t name, bool frames) const {
  *out = "";
  bool first = true;
  auto add = [&](const char* text) {
    if (!first) *out += ", ";
    *out += text;
    first = false;
  };
  char text[32];
  if (state_has_events()) {
    const mash_ptr_vector<animation_event>* list = name == hit_pause_hash() ? pre_events : events;
    if (list_empty(list)) return;
    for (uint32_t i = 0; i < list->count; ++i) {
      const animation_event* e = list->data[i];
      if (!e || e->name != name) continue;
      if (frames)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(e->time * 30.0f + 0.5f));
      else
        std::snprintf(text, sizeof text, "%.2f", e->time);
      add(text);
    }
    return;
  }
  const animation_controller_handle* controller = controller_handle;
  uint32_t layer = get_layer_id();
  if (!controller || !controller->controller || layer >= animation_controller_layer_count ||
      controller->controller->layers[layer].count == 0)
    return;
  const nalAnim* anim = controller->get_layer_anim(layer);
  anim_signal_channel channel{};
  if (!anim || !anim_signals(anim, &channel) || !channel.records) return;
  for (uint32_t i = 0; i < channel.record_count; ++i) {
    const anim_signal_record& r = channel.records[i];
    if (r.name_hash != name) continue;
    // Records already hold frames, so here it is the seconds that are converted: frame 45 prints
    // as 1.50.
    if (frames)
      std::snprintf(text, sizeof text, "%d", static_cast<int>(r.frame));
    else
      std::snprintf(text, sizeof text, "%.2f", static_cast<double>(r.frame) / 30.0);
    add(text);
  }
}

void state_machine::describe_last_transition(mString* out) const {
  *out = "Last Transition\n";
  // A null previous_state means there is no transition to show, and the text then ends in the
  // <N/A> line.
  if (previous_state) {
    char text[64];
    std::snprintf(text, sizeof text, "From State: %s\n", string_hash(previous_state->name).to_string());
    *out += text;
  } else {
    *out += "<N/A>\n";
  }
}

}  // namespace als
