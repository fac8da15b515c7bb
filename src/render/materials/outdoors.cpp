/*
 * Evaluates an Outdoors' colours, directions and sky values for a fraction of the day and an act,
 * keeps the results for the frame, and draws the objects that travel along sky paths.
 * environment_frame_record_get builds an environment's record on first request; that build asks
 * outdoors_daylight_get for the daylight, so an entry of the environment cache leads on to one of
 * the sky cache. Callers get pointers into cache entries, which stay theirs until
 * environment_frame_caches_reset empties all three caches together. That reset belongs between
 * frames, outside job callbacks.
 */
#include "render/materials/outdoors.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/environment_record.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/render_game_services.h"
#include "render/materials/key_curves.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/shaders/kinds/render_body_functions.h"

// ---- time of day ----

float outdoors_day_fraction() {
  // The division is done in double and narrowed at the end. 43200 s gives 0.5, and nothing wraps
  // here: 129600 s gives 1.5, and it is left to the key lookups to loop.
  const float seconds = render_game().game_time();
  return static_cast<float>(static_cast<double>(seconds) / 3600.0 / 24.0);
}

int32_t outdoors_current_act() { return render_game().current_act(); }

namespace {

// Nearest lower key: trunc(n f) mod n, as a C remainder.
template <class T>
const T* act_key(const mash_vector<T>& table, float f) {
  // With 4 keys, f = 0.6 gives 2.4 and key 2, while f = 1.3 gives 5.2, whole part 5, and 5 mod 4 =
  // key 1. An empty table answers null, and the callers then keep their defaults.
  const int32_t n = static_cast<int32_t>(table.count);
  if (n < 1 || table.data == nullptr) return nullptr;
  const float x = static_cast<float>(n) * f;
  const double whole = std::trunc(static_cast<double>(x));
  // Converting NaN, an infinity or a value beyond the range to int64_t is undefined, so those fall
  // back to key 0.
  const int64_t i = std::isfinite(whole) && std::fabs(whole) < 9.0e18 ? static_cast<int64_t>(whole) : 0;
  return &table.data[static_cast<int32_t>(i % n)];
}

// Squares the three colour channels and passes the fourth through as it is. A table without keys
// gives black with a fourth value of 1.
vector4 squared_key(const mash_vector<outdoors_colour_key>& table, float f) {
  const outdoors_colour_key* k = act_key(table, f);
  if (k == nullptr) return vector4(0.0f, 0.0f, 0.0f, 1.0f);
  return vector4(k->r * k->r, k->g * k->g, k->b * k->b, k->a);
}

// A looping linear sample of a curve's first three floats; the default when
// it has no keys.
vector4 linear_loop_xyz(const mash_vector<outdoors_colour_key>& curve, float f, const vector4& fallback) {
  if (curve.count == 0 || curve.data == nullptr) return fallback;
  outdoors_colour_key out{};
  // The sampler is told that a key has four floats, so out must be a whole key even though its
  // fourth float is dropped in favour of the fallback's w.
  key_curves_detail::linear_loop(&out.r, &curve.data[0].r, static_cast<int32_t>(curve.count), 4, f);
  return vector4(out.r, out.g, out.b, fallback.w);
}

}  // namespace

// Samples the looping curve and scales the result back to unit length, since a point interpolated
// between unit vectors is generally shorter. Without keys the direction is straight down. w is
// cleared after the normalising, so out is a pure direction.
vector4& outdoors_day_direction(const Outdoors& o, vector4& out, float f) {
  const mash_vector<vector3d>& keys = o.mesh_blocks[1].day_direction;
  vector4 d(0.0f, -1.0f, 0.0f, 0.0f);
  if (keys.count != 0 && keys.data != nullptr) cubic_loop_sample_vector(d, keys, static_cast<int32_t>(keys.count), f);
  out = vector4_normalize3(d);
  out.w = 0.0f;
  return out;
}

// Fills out for one moment of the day. Order matters in two places: the act colour has to be
// finished before it serves as a fallback for the day curves, and the w components are written
// after the curves that would overwrite them. It also sets the building LOD day tints, which
// outlive the call.
void outdoors_evaluate_at(const Outdoors& o, environment_daylight& out, float f, int32_t act) {
  out.sun_size = o.sun_size;
  out.sky_words[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o.day_sky.target));
  out.sky_words[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(o.night_sky.target));
  out.pad = 0;

  // An act out of range is reported and moved to the nearest valid one: -1 becomes 0 and 7 becomes
  // 2. The literal 2, here and in the message, is the last act's index and has to change along
  // with outdoors_act_count.
  if (act < 0 || act >= outdoors_act_count) {
    debug_printf("outdoors: act %d is outside 0 to 2; evaluating act %d\n", act, act < 0 ? 0 : 2);
    act = act < 0 ? 0 : 2;
  }
  const outdoors_act_block& block = o.acts[act];

  out.act_colour1_squared = squared_key(block.colours[0], f);
  out.act_colour4_squared = squared_key(block.colours[3], f);

  // Colour and scale are separate tables with key counts of their own, so each is looked up by f
  // independently. Without colour keys the result stays black whatever the scale; without scale
  // keys the colour is used as it is.
  out.act_colour = vector4(0.0f, 0.0f, 0.0f, 0.0f);
  if (const outdoors_colour_key* c = act_key(block.colour, f)) out.act_colour = vector4(c->r, c->g, c->b, 0.0f);
  if (const float* s = act_key(block.scale, f))
    out.act_colour = vector4(out.act_colour.x * *s, out.act_colour.y * *s, out.act_colour.z * *s, 0.0f);

  // Without keys the act's direction is straight up, whereas the day direction defaults to
  // straight down.
  out.act_direction = vector4(0.0f, 1.0f, 0.0f, 0.0f);
  if (const vector3d* d = act_key(block.direction, f)) {
    out.act_direction = vector4_normalize3(vector4(*d));
    out.act_direction.w = 0.0f;
  }

  const outdoors_mesh_block& body = o.mesh_blocks[1];
  out.day_colour = linear_loop_xyz(body.day_colour, f, vector4(0.0f, 0.0f, 0.0f, 0.0f));
  // The intensity multiplies the day colour when it has keys; otherwise the colour stays unscaled.
  // w is 0 either way.
  if (body.day_intensity.count != 0 && body.day_intensity.data != nullptr) {
    float k = 1.0f;
    cubic_loop_sample_float(k, body.day_intensity, static_cast<int32_t>(body.day_intensity.count), f);
    out.day_colour = vector4(out.day_colour.x * k, out.day_colour.y * k, out.day_colour.z * k, 0.0f);
  }
  outdoors_day_direction(o, out.day_direction, f);

  // The act colour after scaling stands in for day_colour3 and day_direction2 when their curves
  // have no keys.
  const vector4 act_xyz(out.act_colour.x, out.act_colour.y, out.act_colour.z, 1.0f);
  out.day_colour2 = linear_loop_xyz(o.day_colour2(), f, vector4(0.0f, 0.0f, 0.0f, 1.0f));
  out.day_colour3 = linear_loop_xyz(o.day_colour3(), f, act_xyz);
  out.day_direction2 = linear_loop_xyz(o.day_direction2(), f, act_xyz);
  out.day_colour4 = linear_loop_xyz(o.day_colour4(), f, vector4(0.0f, 0.0f, 0.0f, 1.0f));

  // The day tints follow the last environment lit by day; a black one
  // leaves them (set_building_lod_day_tints tests the sum).
  set_building_lod_day_tints(&out.day_colour3.x, &out.day_direction2.x);

  // 5 and 0 are used when there are no pairs. Each key is read as two consecutive floats.
  key_pair pair{5.0f, 0.0f};
  const auto& pairs = o.vector8;
  if (pairs.count != 0 && pairs.data != nullptr)
    key_curves_detail::linear_loop(&pair.x, reinterpret_cast<const float*>(pairs.data),
                                   static_cast<int32_t>(pairs.count), 2, f);
  // The pair travels in the spare w of two vectors. Both were assigned whole above, so writing w
  // any earlier would be undone.
  out.day_colour2.w = pair.x;
  out.day_direction2.w = pair.y;
}

void outdoors_evaluate(const Outdoors& o, environment_daylight& out) {
  outdoors_evaluate_at(o, out, outdoors_day_fraction(), outdoors_current_act());
}

// ---- the per-frame caches ----

namespace {

// One slot of a cache. key and builder are written under the cache's lock; value is filled outside
// it, and other threads may read it once ready is 1.
template <class V>
struct cache_entry {
  const void* key;
  std::atomic<uint32_t> ready;
  std::thread::id builder;  // the thread that builds the value
  V value;
};

// Maps a pointer to a value that is built once per frame. The first slots are a fixed array and
// further ones go into the deque; neither moves its elements, so a pointer handed out keeps its
// target until clear() lets the slot be reused.
template <class V>
struct frame_cache {
  recursive_lock lock{};
  uint32_t count = 0;
  uint32_t built = 0;
  // Past the capacity a request gets no entry (get answers null) instead
  // of one from the second store; reported once a frame.
  bool unlisted_past_capacity = false;
  bool reported_full = false;
  cache_entry<V> entries[environment_cache_capacity];
  // Entries past the capacity; a deque keeps their addresses while it grows,
  // and they are kept for later frames rather than freed under a reader.
  std::deque<cache_entry<V>> extra;

  // Needs the lock held. Slot numbers run on from the array into the deque, so number
  // environment_cache_capacity is extra[0].
  cache_entry<V>* find(const void* key) {
    const uint32_t n = count < environment_cache_capacity ? count : environment_cache_capacity;
    for (uint32_t i = 0; i < n; ++i)
      if (entries[i].key == key) return &entries[i];
    // Bounded by count and not by the deque's size, as the deque may still hold slots from earlier
    // frames with old keys.
    for (uint32_t i = environment_cache_capacity; i < count; ++i)
      if (extra[i - environment_cache_capacity].key == key) return &extra[i - environment_cache_capacity];
    return nullptr;
  }

  // Needs the lock held and a key that find() did not find. It takes an old deque slot before
  // growing the deque. A reused slot still contains its former value, so the build has to
  // overwrite whatever will be read. The relaxed store is enough because releasing the lock makes
  // it visible to the next thread that looks.
  cache_entry<V>* publish(const void* key) {
    cache_entry<V>* e;
    if (count < environment_cache_capacity)
      e = &entries[count];
    else if (count - environment_cache_capacity < extra.size())
      e = &extra[count - environment_cache_capacity];
    else
      e = &extra.emplace_back();
    ++count;
    e->key = key;
    e->ready.store(0, std::memory_order_relaxed);
    e->builder = std::this_thread::get_id();
    return e;
  }

  // The key's value, built once by the first requester.
  template <class Build>
  V* get(const void* key, Build&& build) {
    recursive_lock_enter(&lock);
    cache_entry<V>* e = find(key);
    const bool mine = e == nullptr;
    // Applies to new keys; one that is already listed is still served when the cache is full.
    if (mine && unlisted_past_capacity && count >= environment_cache_capacity) {
      // Tested and set under the lock, so a single thread prints the message, and it does so after
      // releasing the lock.
      const bool report = !reported_full;
      reported_full = true;
      recursive_lock_release(&lock);
      if (report)
        debug_printf("environment: more than %u environments in one frame; the others are evaluated unlisted\n",
                     environment_cache_capacity);
      return nullptr;
    }
    // Listing the key before the lock is released makes a second requester find the entry and wait
    // for it instead of building it again.
    if (mine) {
      e = publish(key);
      ++built;
    }
    // A build that asks for its own key again (a light of the environment
    // whose flicker looks up the environment there) gets the record it is
    // filling: waiting for itself would never end.
    const bool own_build = !mine && e->ready.load(std::memory_order_acquire) == 0 &&
                           e->builder == std::this_thread::get_id();
    // The build runs without the lock, so other threads can look up or build other keys meanwhile,
    // and the build can enter the other caches.
    recursive_lock_release(&lock);
    if (own_build) return &e->value;
    if (mine) {
      build(e->value);
      // Pairs with the acquire load in the waiting loop: a thread that sees 1 also sees the
      // finished value.
      e->ready.store(1, std::memory_order_release);
    } else {
      while (e->ready.load(std::memory_order_acquire) == 0) std::this_thread::yield();
    }
    return &e->value;
  }

  // Called with the lock held.
  void clear() {
    // Setting the count to 0 is enough to hide the old entries, since find() looks no further than
    // count. The slots and their values stay in place until publish() reuses them.
    count = 0;
    built = 0;
    reported_full = false;
  }
};

// The three caches in their lock order.
frame_cache<environment_state*> g_region_cache;
// This cache alone turns new keys away when full; environment_frame_record_get then supplies a
// separate record. The other two go on into their deque.
frame_cache<environment_state> g_environment_cache{.unlisted_past_capacity = true};
frame_cache<environment_daylight> g_sky_cache;

}  // namespace

// The key is the address, so changes made to o after the first request of a frame show up after
// the next reset. Null gives null.
const environment_daylight* outdoors_daylight_get(const Outdoors* o) {
  if (o == nullptr) return nullptr;
  return g_sky_cache.get(o, [o](environment_daylight& d) { outdoors_evaluate(*o, d); });
}

// Caches the pointer that build returns, null included: a null result is not tried again until the
// reset. When callers pass different build functions for one key, the first one in the frame
// decides.
environment_state* environment_region_cache_get(const void* key, environment_state* (*build)(const void* key)) {
  environment_state** v = g_region_cache.get(key, [key, build](environment_state*& out) { out = build(key); });
  return *v;
}

namespace {

// The slot may contain an earlier frame's record, so it is zeroed first; daylight therefore stays
// null for an environment without outdoors. The lights come last, so a light that looks up its own
// environment during the build finds the evaluated state and the sky already filled in.
void environment_record_build(const Environment* e, environment_state& r, bool cull) {
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  environment_evaluate(*e, r);
  const auto* o = static_cast<const Outdoors*>(e->outdoors.target);
  if (const environment_daylight* d = outdoors_daylight_get(o)) {
    // A pointer into the sky cache's entry, not a copy; environment_sky_draw compares this address
    // to find the Outdoors it came from.
    r.daylight = d;
    r.sky.draw_words[0] = d->sky_words[0];
    r.sky.draw_words[1] = d->sky_words[1];
    r.sky.sky_colour = d->day_colour2;
    r.sky.colours[0] = d->act_colour1_squared;
    r.sky.colours[1] = d->act_colour4_squared;
  }
  environment_lights_build(*e, r, cull);
}

// Records are handed out for reading; the neutral one is never written.
environment_state* neutral_record() { return const_cast<environment_state*>(&environment_neutral_record()); }

}  // namespace

// Returns a record in every case: the cached one, one of its own when the cache is full, or the
// neutral one for a null environment or a failed allocation. The key is e alone, so the cull of
// the frame's first request holds for later ones served from the cache.
environment_state* environment_frame_record_get(const Environment* e, bool cull) {
  if (e == nullptr) return neutral_record();
  environment_state* r =
      g_environment_cache.get(e, [e, cull](environment_state& out) { environment_record_build(e, out, cull); });
  if (r != nullptr) return r;
  // The list is full: this request evaluates into a record of its own.
  void* block;
  {
    // Held for the allocation only; the evaluation below is long and needs no list lock.
    recursive_lock_guard guard(&render_list_lock);
    block = render_list_alloc(sizeof(environment_state), 16);
  }
  if (block == nullptr) return neutral_record();
  auto* own = static_cast<environment_state*>(block);
  environment_record_build(e, *own, cull);
  return own;
}

// Finds the Outdoors whose daylight the record points to and passes it to draw. The lock is held
// throughout the callback, which keeps another thread's reset from emptying the cache meanwhile.
// Nothing is drawn when no daylight was requested this frame.
void environment_sky_draw(const environment_state* record, void (*draw)(const Outdoors&, const environment_state*)) {
  recursive_lock_guard guard(&g_sky_cache.lock);
  const uint32_t n = g_sky_cache.count < environment_cache_capacity ? g_sky_cache.count : environment_cache_capacity;
  if (n == 0) return;
  // The first entry serves when record is null or matches none of the entries searched.
  const void* chosen = g_sky_cache.entries[0].key;
  for (uint32_t i = 0; i < n; ++i)
    if (record != nullptr && &g_sky_cache.entries[i].value == record->daylight) {
      chosen = g_sky_cache.entries[i].key;
      break;
    }
  draw(*static_cast<const Outdoors*>(chosen), record);
}

namespace {

// One figure of a cache, read under its lock.
template <class Read>
uint32_t read_cache(environment_cache_id cache, Read read) {
  // A generic lambda, because the three caches are different types. An id outside the enumeration
  // reads as 0.
  auto locked = [&read](auto& c) {
    recursive_lock_guard g(&c.lock);
    return read(c);
  };
  switch (cache) {
    case cache_region:
      return locked(g_region_cache);
    case cache_environment:
      return locked(g_environment_cache);
    case cache_sky:
      return locked(g_sky_cache);
  }
  return 0;
}

}  // namespace

uint32_t environment_cache_entry_count(environment_cache_id cache) {
  return read_cache(cache, [](const auto& c) { return c.count; });
}

uint32_t environment_cache_build_count(environment_cache_id cache) {
  return read_cache(cache, [](const auto& c) { return c.built; });
}

void environment_frame_caches_reset() {
  // The records are the frame's: a job still reading one would lose it.
  assert(!jq_in_job_callback());
  // All three locks are held before anything is cleared, because environment records point into
  // the sky cache and the caches have to empty as one. They are taken in the order of declaration
  // and released in reverse; taking them in another order elsewhere could deadlock.
  recursive_lock_enter(&g_region_cache.lock);
  recursive_lock_enter(&g_environment_cache.lock);
  recursive_lock_enter(&g_sky_cache.lock);
  g_region_cache.clear();
  g_environment_cache.clear();
  g_sky_cache.clear();
  recursive_lock_release(&g_sky_cache.lock);
  recursive_lock_release(&g_environment_cache.lock);
  recursive_lock_release(&g_region_cache.lock);
}

// ---- sky path objects ----

namespace {

// A zero vector stays zero instead of turning into NaN through a division by 0.
vector3d normalised(const vector3d& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0.0f ? vector3d(v.x / l, v.y / l, v.z / l) : vector3d(0.0f, 0.0f, 0.0f);
}

// A NaN fails the first comparison and comes out as lo.
float clamp_to(float v, float lo, float hi) {
  const float a = v > lo ? v : lo;
  return a < hi ? a : hi;
}

}  // namespace

// Computes the object's matrix for day fraction f. It returns false and leaves out untouched when
// the path gives no position or no facing.
bool sky_path_object_place(const sky_path_object& o, float f, const vector4& camera, matrix4x4& out) {
  // A path without a period has no place on the day.
  if (!(o.period > 0.0f)) return false;
  const int32_t n = static_cast<int32_t>(o.points.count);
  vector4 p(0.0f, 0.0f, 0.0f, 0.0f), q(0.0f, 0.0f, 0.0f, 0.0f);
  if (n > 0 && o.points.data != nullptr) {
    // period is in days: with 0.5 the path is run through twice a day, and f = 0.75 samples it at
    // 1.5, which the looping curve wraps.
    cubic_loop_sample_vector(p, o.points, n, f / o.period);
    // lead_time is in seconds and becomes a fraction of a day: 3600 gives about 0.0417. The second
    // sample is the place on the path that much later.
    const float lead = static_cast<float>(static_cast<double>(o.lead_time) / 86400.0);
    cubic_loop_sample_vector(q, o.points, n, (lead + f) / o.period);
  }
  const vector3d d(p.x - q.x, p.y - q.y, p.z - q.z);
  // Compares the squared distance, so the two samples must be about 0.01 apart to define a facing.
  // A path without points ends here too, as both samples are still zero.
  if (d.x * d.x + d.y * d.y + d.z * d.z < 9.999999747378752e-5f) return false;

  const vector3d z = normalised(d);
  // A path running straight up or down has no horizontal facing: it takes
  // the z axis as its reference instead of the up axis.
  auto reject = [&z](const vector3d& u) {
    // Removes from u its part along z, which needs z to be of unit length; what remains is
    // perpendicular to z.
    const float zu = z.x * u.x + z.y * u.y + z.z * u.z;
    return vector3d(u.x - z.x * zu, u.y - z.y * zu, u.z - z.z * zu);
  };
  vector3d y = reject(vector3d(0.0f, 1.0f, 0.0f));
  if (y.x * y.x + y.y * y.y + y.z * y.z < 1e-12f) y = reject(vector3d(0.0f, 0.0f, 1.0f));
  y = normalised(y);
  // y cross z, which completes a right-handed set: y = (0, 1, 0) and z = (0, 0, 1) give x = (1, 0,
  // 0).
  const vector3d x = normalised(vector3d(y.y * z.z - y.z * z.y, y.z * z.x - y.x * z.z, y.x * z.y - y.y * z.x));

  // The path hangs from the camera's position clamped to the object's box, so the object follows
  // the camera inside the box and stops at its edge. A camera x of 50 in a box from 0 to 10
  // anchors at 10; a path x of 2 with scale 3 then puts the object at 16.
  const vector3d a(clamp_to(camera.x, o.lower.x, o.upper.x), clamp_to(camera.y, o.lower.y, o.upper.y),
                   clamp_to(camera.z, o.lower.z, o.upper.z));
  const float s = o.path_scale;
  const float rows[4][4] = {{x.x, x.y, x.z, 0.0f},
                            {y.x, y.y, y.z, 0.0f},
                            {z.x, z.y, z.z, 0.0f},
                            {a.x + p.x * s, a.y + p.y * s, a.z + p.z * s, 0.0f}};
  std::memcpy(out.m, rows, sizeof rows);
  return true;
}

void sky_path_object_draw(const sky_path_object& o, float f, const vector4& camera, float unused,
                          const environment_state* record) {
  (void)unused;
  auto* mesh = static_cast<nglMesh*>(o.mesh.target);
  matrix4x4 m;
  // Placed before the parameters are allocated, so an object that is not drawn takes nothing from
  // the frame's list.
  if (mesh == nullptr || !sky_path_object_place(o, f, camera, m)) return;
  mesh_instance_params* params = frame_ptr_list_alloc();
  if (params == nullptr) return;
  mesh_params_set_ptr(params, mesh_param.lights, record);
  // Seeded from the object's address, so each keeps its own random state
  // from frame to frame.
  uint32_t seed = mt_temper(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&o)));
  mesh_params_set(params, mesh_param.seed, cowbell_lcg_next(seed));
  mesh_instance_record r{};
  r.flags = 66;
  // The matrix has unit axes, so the object's size is passed here, the same in all three
  // directions.
  r.scale[0] = r.scale[1] = r.scale[2] = o.value;
  r.scale[3] = 0.0f;
  nglListAddMesh(mesh, m, &r, instance_holder(params), 0);
}

void outdoors_sky_paths_draw(const Outdoors& o, const vector4& camera, const environment_state* record) {
  // Read once, so that all objects of this draw are placed at the same moment. Null entries in the
  // list are skipped.
  const float f = outdoors_day_fraction();
  for (uint32_t i = 0; i < o.mesh_records.count; ++i)
    if (const sky_path_object* p = o.mesh_records.data[i]) sky_path_object_draw(*p, f, camera, 0.0f, record);
}
