/*
 * Chooses the ambience for a position from the regions' audio boxes and keeps the regions'
 * emitters sounding at the box point nearest the listener. A pick collects the boxes around a
 * point, weighs them against each other by cross-fade shares and passes the winner to the
 * ambience, which swaps events on one global object. The ambience's own frame runs down a hold
 * time, re-selects from its kept record when the altitude band changes and follows the clock.
 * Emitters are independent of this: their loaded sets and object ids sit in a list guarded by the
 * sound lock.
 */
#include "audio/sounds/sound_ambience.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_banks.h"
#include "core/strings/string_hash.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/embedded_tree.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "wwise/wwise.h"

namespace {

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d mul(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const vector3d& a) { return std::sqrt(dot(a, a)); }
vector3d normalized(vector3d v) {
  v.normalize();
  return v;
}

const uint32_t name_common = compute_string_hash("common");
const uint32_t name_altitude = compute_string_hash("altitude");
const uint32_t name_time_of_day = compute_string_hash("time_of_day");
const uint32_t name_night = compute_string_hash("night");
const uint32_t name_morning = compute_string_hash("morning");
const uint32_t name_afternoon = compute_string_hash("afternoon");
const uint32_t name_evening = compute_string_hash("evening");

constexpr uint32_t object_environment = sound_global_object_first + 2;
constexpr uint32_t object_music = sound_global_object_first + 4;

// The box's address is a 32-bit word 16 bytes into the leaf, copied out with memcpy so that no
// alignment is assumed. A zero word becomes null, which the collector skips.
audio_box* box_of_leaf(const void* leaf) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(leaf) + 16, 4);
  return reinterpret_cast<audio_box*>(static_cast<uintptr_t>(word));
}

float leaf_volume(const void* leaf) {
  vector3d lo, hi;
  leaf_node_get_world_aabb(leaf, lo, hi);
  return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
}

// Gathers the leaves that hold the point. A walk can reach a leaf more than once, so the visit
// slot lets each be tested a single time; the walk is never cut short, because all matches are
// wanted.
struct audio_box_visitor final : subdivision_visitor {
  vector3d point;
  uint32_t slot;
  std::vector<void*>* found;
  uint32_t visit(void* leaf) override {
    if (leaf == nullptr || !leaf_node_first_visit(leaf, slot)) return visit_go_on;
    if (leaf_node_contains_point(leaf, point)) found->push_back(leaf);
    return visit_go_on;
  }
};

// Where the segment from p0 to p1 enters the leaf's box; false when it
// misses it or starts inside.
bool segment_entry(const void* leaf, const vector3d& p0, const vector3d& p1, vector3d* at) {
  const box_leaf_frame f = leaf_node_decode(leaf);
  const vector3d c = leaf_node_centre(leaf);
  // Dot products with the box's axes turn a world vector into the box's own frame; an unrotated
  // box needs no change.
  auto to_local = [&](const vector3d& d) {
    return f.rotated ? vector3d(dot(f.axis[0], d), dot(f.axis[1], d), dot(f.axis[2], d)) : d;
  };
  float t;
  int32_t axis;
  bool minus;
  // The two vectors run from the start to the centre and from the centre to the end. The resulting
  // t is a fraction of the segment, so it applies to the world points directly, without rotating
  // back.
  if (!local_box_segment_test(to_local(sub(c, p0)), to_local(sub(p1, c)), f.half, false, t, axis, minus)) return false;
  *at = add(p0, mul(sub(p1, p0), t));
  return true;
}

uint32_t per_act(const uint32_t (&values)[3], int32_t act) {
  // Only acts 0 to 2 have values; before the first act (-1) there are none.
  return act >= 0 && act < 3 ? values[act] : 0;
}

// An absent array becomes zeros, which the ambience treats as having no event.
void copy_act_array(uint32_t (&to)[3], const uint32_t* from) {
  for (int i = 0; i < 3; ++i) to[i] = from != nullptr ? from[i] : 0;
}

sound_ambience g_ambience;

}  // namespace

bool audio_box_volume_less(const void* leaf_a, const void* leaf_b) { return leaf_volume(leaf_a) < leaf_volume(leaf_b); }

void audio_box_collect(std::vector<audio_box*>& out, const vector3d& point, const audio_box_region* regions,
                       uint32_t count) {
  out.clear();
  float best = FLT_MAX;
  // Kept per thread so their storage is reused from one pick to the next.
  thread_local std::vector<void*> candidates, found;
  candidates.clear();
  for (uint32_t i = 0; regions != nullptr && i < count; ++i) {
    const audio_box_region& r = regions[i];
    if (point.x < r.min.x || point.y < r.min.y || point.z < r.min.z || point.x > r.max.x || point.y > r.max.y ||
        point.z > r.max.z)
      continue;
    const float volume = (r.max.x - r.min.x) * (r.max.y - r.min.y) * (r.max.z - r.min.z);
    if (!r.loaded || r.set == nullptr || embedded_subdivision_tree_header(r.set->tree) == nullptr) continue;
    // Only a strictly smaller region is searched, so the earlier of two equal ones stays. With
    // volumes 1000, 200 and 500, each having a box at the point, the second replaces the first and
    // the third is skipped.
    if (!(volume < best)) continue;
    found.clear();
    audio_box_visitor visitor;
    visitor.point = point;
    visitor.found = &found;
    // The slot must be taken before the query and given back after it, since the visitor relies on
    // it to recognise leaves already seen.
    visitor.slot = subdivision_visit_begin(false);
    environment_box_tree_query_point(r.set->tree, point, visitor);
    subdivision_visit_end(visitor.slot, false);
    // The best volume is lowered only after a box was found, so a small region with none at the
    // point doesn't hide a larger one.
    if (found.empty()) continue;
    candidates.swap(found);
    best = volume;
  }
  // A stable sort keeps equal volumes in tree order, which matters because the dominant pick
  // settles ties by list order.
  std::stable_sort(candidates.begin(), candidates.end(), audio_box_volume_less);
  for (void* leaf : candidates)
    if (audio_box* box = box_of_leaf(leaf)) out.push_back(box);
}

void audio_box_crossfade_shares(const vector3d& p, const audio_box& a, const audio_box& b, float* share_a,
                                float* share_b) {
  *share_a = *share_b = 0.5f;
  if (&a == &b) {
    *share_a = *share_b = 1.0f;
    return;
  }
  if (a.leaf == nullptr || b.leaf == nullptr) return;
  const vector3d ca = leaf_node_centre(a.leaf), cb = leaf_node_centre(b.leaf);
  // Each far point lies 1024 units beyond its box's centre, on the side away from the other box.
  // That puts it outside boxes of lesser extent, which matters because the entry test fails for a
  // segment starting inside.
  const vector3d fa = add(ca, mul(normalized(sub(ca, cb)), 1024.0f));
  const vector3d fb = add(cb, mul(normalized(sub(cb, ca)), 1024.0f));
  if (length(sub(fa, fb)) < 0.0001f) return;
  vector3d ea, eb;
  // Each box is entered from the other's side, which yields the faces that look toward each other.
  // For a from x 0 to 10 and b from 8 to 20, ea is at 10 and eb at 8.
  if (!segment_entry(a.leaf, fb, fa, &ea) || !segment_entry(b.leaf, fa, fb, &eb)) return;
  const vector3d d = normalized(sub(ea, eb));
  // Drops the point onto the line between the two faces, so only its progress along that line
  // affects the shares.
  vector3d q = add(eb, mul(d, dot(sub(p, eb), d)));
  const float span = length(sub(ea, eb));
  const float to_b = length(sub(q, eb)), to_a = length(sub(q, ea));
  // A point beyond either face snaps to the nearer one, which gives shares of 0 and 1 instead of
  // values outside that range.
  if (to_b > span || to_a > span) q = to_b < to_a ? eb : ea;
  // In the example above, a point at x 9.5 is 1.5 from eb and 0.5 from ea. Box a gets 1 - 1.5/2 =
  // 0.25 and b gets 0.75, so a fades out toward its own edge.
  const float qb = length(sub(q, eb)), qa = length(sub(q, ea));
  const float s = qb + qa;
  if (s <= 0.0001f) return;
  *share_a = 1.0f - qb / s;
  *share_b = 1.0f - qa / s;
}

// Sums each box's share against every box in the list. Its pairing with itself adds 1 to each
// total alike, so shares of 0.25 and 0.75 become 1.25 and 1.75 and the second box wins.
audio_box* audio_box_pick_dominant(const vector3d& point, const std::vector<audio_box*>& boxes) {
  audio_box* best = nullptr;
  float best_total = -FLT_MAX;
  for (audio_box* a : boxes) {
    float total = 0.0f;
    for (audio_box* b : boxes) {
      float sa, sb;
      audio_box_crossfade_shares(point, *a, *b, &sa, &sb);
      total += sa;
    }
    // A tie keeps the earlier box, which is the smaller one when the list comes from
    // audio_box_collect.
    if (total > best_total) {
      best_total = total;
      best = a;
    }
  }
  return best;
}

sound_ambience_record sound_ambience_record_of(const audio_box& box) {
  // Zeroed first, so acts without a record read as zeros.
  sound_ambience_record r{};
  for (int i = 0; i < 3; ++i) r.copied[i] = box.copied[i];
  copy_act_array(r.start_low, box.start_low);
  copy_act_array(r.start_high, box.start_high);
  copy_act_array(r.stop_low, box.stop_low);
  copy_act_array(r.stop_high, box.stop_high);
  copy_act_array(r.fifth, box.fifth);
  for (int i = 0; i < 3; ++i)
    if (box.records != nullptr && box.records[i] != nullptr) r.records[i] = *box.records[i];
  return r;
}

// ---- the ambience ----

sound_ambience& sound_ambience_state() { return g_ambience; }

void sound_ambience::reset() {
  record = sound_ambience_record{};
  box_id = 0;
  start_event = 0;
  stop_event = 0;
  time_of_day = 0;
  hold = 0.0f;
  unused = 0.0f;
  // Matches neither band, so the first frame with the bank loaded counts as a band change.
  band = -1;
}

void sound_ambience::select(uint32_t id, const sound_ambience_record& from, int32_t forced_band, int32_t act,
                            const vector3d& listener) {
  // Sent ahead of the early returns, so the altitude is refreshed even when the ambience doesn't
  // change.
  sound_set_rtpc(name_altitude, listener.y, object_environment);
  sound_set_rtpc(name_altitude, listener.y, object_music);
  if (id == box_id && forced_band < 0) return;
  // A forced band takes precedence because the caller updates the stored band only after this
  // call.
  const bool high = (forced_band >= 0 ? forced_band : band) == 1;
  const uint32_t start = per_act(high ? from.start_high : from.start_low, act);
  if (forced_band < 0) {
    if (hold > 0.0f) return;
    // Boxes that share a start event don't restart it when the listener passes from one to the
    // other.
    if (start == start_event) return;
  }
  // This is the stop event saved when the current ambience was chosen, so it has to be posted
  // before the new one overwrites it.
  if (stop_event != 0) sound_post_event(stop_event, object_environment);
  start_event = start;
  stop_event = per_act(high ? from.stop_high : from.stop_low, act);
  // The record, box id and hold change only when a start event was posted. A box with no event for
  // the act leaves the previous three in place.
  if (start_event != 0 && sound_post_event(start_event, object_environment)) {
    // `from` may be the ambience's own record.
    const sound_ambience_record copy = from;
    record = copy;
    box_id = id;
    hold = 3.0f;
  }
}

void sound_ambience::frame_advance(float dt, int32_t act, int32_t hour, const vector3d& listener) {
  if (!sound_bank_is_loaded(name_common)) return;
  if (hold > 0.0f) hold -= dt;
  const int32_t now = listener.y >= sound_altitude_high ? 1 : 0;
  if (now != band) {
    // Re-selects the same box from the kept record, so a band change needs no new pick; passing
    // the band as forced gets past the same-box and hold checks.
    select(box_id, record, now, act, listener);
    band = now;
  }
  if (hour < 0) return;
  // Both ends of each span are included: 6 is morning, 17 afternoon and 22 evening, while 23 and 0
  // to 5 fall through to night.
  const uint32_t state = hour >= 6 && hour <= 11    ? name_morning
                         : hour >= 12 && hour <= 17 ? name_afternoon
                         : hour >= 18 && hour <= 22 ? name_evening
                                                    : name_night;
  if (state != time_of_day) {
    sound_set_state(name_time_of_day, state);
    time_of_day = state;
  }
}

void sound_ambience_select_box(const audio_box& box, int32_t act, const vector3d& listener) {
  g_ambience.select(box.id, sound_ambience_record_of(box), -1, act, listener);
}

void sound_stream_region_audio(const vector3d& point, const audio_box_region* regions, uint32_t count,
                               int32_t act) {
  if (!sound_bank_is_loaded(name_common)) return;
  thread_local std::vector<audio_box*> boxes;
  audio_box_collect(boxes, point, regions, count);
  // With no box at the point nothing is selected, so the current ambience plays on.
  if (audio_box* box = audio_box_pick_dominant(point, boxes))
    sound_ambience_select_box(*box, act, sound_get_listener_position());
}

// ---- emitters ----

namespace {

struct loaded_emitter_set {
  region_audio_box_set* set;
  // Index i here belongs to emitter i of the set, and the loops below depend on that pairing.
  std::vector<uint32_t> objects;  // one per emitter, in order
};

std::vector<loaded_emitter_set> g_loaded_sets;
uint32_t g_next_emitter_object = 0;

uint32_t new_emitter_object() {
  const uint32_t id = sound_first_emitter_object_id + g_next_emitter_object;
  // Wraps within the emitter range, so an id can come round again only after 268,435,456 have been
  // handed out.
  g_next_emitter_object = (g_next_emitter_object + 1) % sound_emitter_object_range;
  return id;
}

const vector3d emitter_orientation{0.0f, 0.0f, 1.0f};

void start(const sound_emitter* e, uint32_t object, const vector3d& point) {
  // Wwise needs the object registered before an event can be posted on it.
  AK::SoundEngine::RegisterGameObj(object);
  sound_post_event(e->name, object);
  sound_set_position(object, leaf_node_closest_point(e, point), emitter_orientation);
}

void stop(uint32_t object) {
  AK::SoundEngine::StopAll(object);
  AK::SoundEngine::StopAll(object);
  AK::SoundEngine::UnregisterGameObj(object);
}

// Under the sound lock: the emitter's place among the loaded sets.
bool find_locked(uint32_t name, const sound_emitter** emitter, uint32_t* object) {
  for (const loaded_emitter_set& l : g_loaded_sets)
    for (uint32_t i = 0; i < l.set->emitters.count && i < l.objects.size(); ++i) {
      const sound_emitter* e = l.set->emitters.data[i];
      if (e == nullptr || e->name != name) continue;
      *emitter = e;
      *object = l.objects[i];
      return true;
    }
  return false;
}

}  // namespace

void region_emitters_attach(region_audio_box_set* set, void* region) {
  if (set == nullptr) return;
  recursive_lock_guard guard(&sound_lock());
  for (const loaded_emitter_set& l : g_loaded_sets)
    if (l.set == set) return;
  (void)region;  // the set keeps its region itself
  loaded_emitter_set l{set, {}};
  const vector3d listener = sound_get_listener_position();
  for (uint32_t i = 0; i < set->emitters.count; ++i) {
    // An empty slot still uses up an id, so that later ids stay level with their emitters.
    l.objects.push_back(new_emitter_object());
    if (const sound_emitter* e = set->emitters.data[i]) start(e, l.objects.back(), listener);
  }
  // The lock is held from the duplicate check to here, so an update never meets a half-started
  // set.
  g_loaded_sets.push_back(std::move(l));
}

void region_emitters_detach(region_audio_box_set* set) {
  recursive_lock_guard guard(&sound_lock());
  for (auto it = g_loaded_sets.begin(); it != g_loaded_sets.end(); ++it) {
    if (it->set != set) continue;
    // The ids are moved out first because erasing the entry destroys its vector.
    const std::vector<uint32_t> objects = std::move(it->objects);
    g_loaded_sets.erase(it);
    for (uint32_t object : objects) stop(object);
    // The erase invalidated the iterator, and a set is listed at most once, so there is nothing
    // further to look for.
    return;
  }
}

void sound_emitters_update(const vector3d& listener) {
  recursive_lock_guard guard(&sound_lock());
  for (const loaded_emitter_set& l : g_loaded_sets)
    for (uint32_t i = 0; i < l.set->emitters.count && i < l.objects.size(); ++i)
      if (const sound_emitter* e = l.set->emitters.data[i])
        sound_set_position(l.objects[i], leaf_node_closest_point(e, listener), emitter_orientation);
}

sound_emitter* sound_emitter_find(uint32_t name) {
  recursive_lock_guard guard(&sound_lock());
  const sound_emitter* e = nullptr;
  uint32_t object = 0;
  // The lock is released on return, so the caller may use the pointer only while the emitter's set
  // stays loaded.
  return find_locked(name, &e, &object) ? const_cast<sound_emitter*>(e) : nullptr;
}

uint32_t sound_emitter_object(const sound_emitter* emitter) {
  recursive_lock_guard guard(&sound_lock());
  for (const loaded_emitter_set& l : g_loaded_sets)
    for (uint32_t i = 0; i < l.set->emitters.count && i < l.objects.size(); ++i)
      if (l.set->emitters.data[i] == emitter) return l.objects[i];
  // Zero can't be mistaken for an emitter's object, since their ids begin at 0x20000000.
  return 0;
}

void sound_emitter_on(uint32_t name) {
  recursive_lock_guard guard(&sound_lock());
  const sound_emitter* e = nullptr;
  uint32_t object = 0;
  // Reuses the id given when the set was attached, so a later detach still stops the right object.
  if (find_locked(name, &e, &object)) start(e, object, sound_get_listener_position());
}

void sound_emitter_off(uint32_t name) {
  recursive_lock_guard guard(&sound_lock());
  const sound_emitter* e = nullptr;
  uint32_t object = 0;
  // The set and the id stay listed, which is what allows the emitter to be turned on again by
  // name.
  if (find_locked(name, &e, &object)) stop(object);
}

uint32_t sound_loaded_emitter_set_count() {
  recursive_lock_guard guard(&sound_lock());
  return static_cast<uint32_t>(g_loaded_sets.size());
}
