/*
 * Turns the signals stored in an animation into events for its owner. A track's last stretch
 * supplies the animation, the two phases and the flags; the scan then reduces phases to integers,
 * tests each record against the stretch and raises one event per match. Records are visited in
 * table order, so in a wrapped stretch events follow the table, not playing time.
 */
#include "anim/controller/animation_signals.h"

#include <cmath>

#include "anim/als/meta/als_meta_anim_instances.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_lookups.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/events/event.h"

namespace {

uint32_t play_sound_hash() {
  static const uint32_t hash = compute_string_hash("PLAY_SOUND");
  return hash;
}
uint32_t set_vulnerable_hash() {
  static const uint32_t hash = compute_string_hash("SET_VULNERABLE");
  return hash;
}
// The type code for a hash value, used as the name of the entry that carries a sound's animation
// key.
constexpr uint32_t entry_hash = 1;

float fraction(float phase) { return phase - std::floor(phase); }

// Phases compared in 1/100000 units, so a signal on a stretch boundary is
// raised once.
int64_t scaled(float phase) { return static_cast<int64_t>(static_cast<double>(phase) * 100000.0); }

}  // namespace

// The animation library's rotating per-thread buffers.
const char* signal_name_text(uint32_t id) { return nal_key_text(nullptr, id); }

void scan_animation_signals(const nalAnim* anim, float from, float to, bool include_start, bool looping,
                            actor* owner) {
  if (!anim) return;
  anim_signal_channel channel{};
  if (!anim_signals(anim, &channel) || channel.record_count == 0 || !channel.records) return;
  if (looping) {
    // 1.125 becomes 0.125, and an end of exactly 1 becomes 0, so that stretch also raises signals
    // at phase 0.
    from = fraction(from);
    to = fraction(to);
  }
  uint32_t frames = anim->frame_count;
  float duration = anim->duration;
  // Guards the divisions below; the negated comparison also rejects a NaN duration.
  if (frames == 0 || !(duration > 0.0f)) return;
  int64_t lo = scaled(from);
  int64_t hi = scaled(to);
  for (uint32_t i = 0; i < channel.record_count; ++i) {
    const anim_signal_record& r = channel.records[i];
    float s = static_cast<float>(r.frame) * (duration / static_cast<float>(frames)) / duration;
    int64_t k = scaled(s);
    bool after_start = include_start ? lo <= k : lo < k;
    bool before_end = k <= hi;
    bool raised = after_start && before_end;
    // From 0.875 to 1.125, lo is 87500 and hi 12500: no key passes both tests, so either one
    // suffices.
    if (looping && hi < lo) raised = after_start || before_end;
    if (!raised) continue;
    // Ends the whole scan, so later records inside the stretch are not raised either.
    if ((r.name_hash == play_sound_hash() || r.name_hash == set_vulnerable_hash()) && r.value_type == 0) return;
    if (r.name_index >= channel.name_count || !channel.names) {
      debug_printf("animation signal 0x%08X names entry %u of a table of %u; not raised\n", r.name_hash,
                   unsigned{r.name_index}, channel.name_count);
      continue;
    }
    const anim_signal_name& name = channel.names[r.name_index];
    const char* text = name.text ? name.text : signal_name_text(name.id);
    bool has_value = r.value_type != 0;
    bool sound = r.name_hash == play_sound_hash();
    uint32_t count = (has_value ? 1u : 0u) + (sound ? 1u : 0u);
    auto* e = new anim_event(string_hash(r.name_hash), compute_string_hash(text), count, s);
    if (!e) continue;
    uint32_t next = 0;
    // The value comes first and the sound's key after it, each written only while the event has
    // room.
    if (has_value && next < e->record_count) {
      e->records[next].name = string_hash(r.value_type);
      e->records[next].value = r.value;
      ++next;
    }
    if (sound && next < e->record_count) {
      e->records[next].name = string_hash(entry_hash);
      e->records[next].value = anim->key_hash;
    }
    raise_anim_event(owner, e);
    // The scan owns the event, so a listener must copy whatever it needs beyond the raise.
    delete e;
  }
}

void scan_track_signals(const layer_anim_entry* track, actor* owner) {
  if (!track) return;
  const nalAnim* anim = nullptr;
  // A playing instance takes precedence; the meta instance is asked only when there is none.
  if (track->slot.nal)
    anim = track->slot.nal->anim;
  else if (track->slot.meta)
    anim = track->slot.meta->get_animation();  // the animation that represents it
  if (!anim) return;
  scan_animation_signals(anim, track->previous_phase, track->phase, track->include_start != 0, track_loops(track),
                         owner);
}
