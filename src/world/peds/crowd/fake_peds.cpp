#include "world/peds/crowd/fake_peds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "core/debug/debug.h"
#include "core/jobs/job_batch.h"
#include "core/locks/recursive_lock_try.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/shaders/fake_peds_render_node.h"
#include "world/peds/crowd/ped_frame.h"
#include "world/peds/crowd/ped_job_types.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/placement/ped_spawn.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/peds/placement/viewer_spawn_placement.h"
#include "entity/model/services/game_state.h"

namespace {

constexpr fake_ped_settings default_settings = {128, 1.0f, 5, 300.0f, 750.0f, 20.0f, 500.0f};
constexpr float picture_seconds = 0.13333334f;  // 7.5 pictures a second
constexpr float view_cone_cosine = 0.81915206f;  // cos 35 degrees
constexpr float axis_limit = 0.7f;
constexpr float promotion_height = 90.0f;
constexpr float arrival_distance = 2.0f;
constexpr uint32_t placement_slots = ped_spawn_search_result::slot_count;

const char* const default_names[fake_ped_kind_count][fake_ped_view_count] = {
    {"CH_PED_SIDE_ANIM", "CH_PED_FRONT_ANIM", "CH_PED_TOP_ANIM"},
    {"CH_PED2_SIDE_ANIM", "CH_PED2_FRONT_ANIM", "CH_PED2_TOP_ANIM"},
    {"CH_PEDF_SIDE_ANIM", "CH_PEDF_FRONT_ANIM", "CH_PEDF_TOP_ANIM"},
};
constexpr int32_t default_frames = 4;

void default_textures(fake_peds_state& s) {
  for (int32_t k = 0; k < fake_ped_kind_count; ++k)
    for (int32_t v = 0; v < fake_ped_view_count; ++v) {
      s.by_view[v][k] = {default_names[k][v], default_frames};
      s.by_kind[k][v] = {default_names[k][v], default_frames};
    }
}

vector3d position_of(const fake_ped& r) {
  return vector3d(r.transform.m[3][0], r.transform.m[3][1], r.transform.m[3][2]);
}
vector3d row(const fake_ped& r, int i) { return vector3d(r.transform.m[i][0], r.transform.m[i][1], r.transform.m[i][2]); }
vector3d as3(const vector4& v) { return vector3d(v.x, v.y, v.z); }

road_segment* counted_segment(const sidewalk_link& link) {
  if (link.segment == sidewalk_link::none || g_road_network == nullptr) return nullptr;
  return road_network_segment(link.segment);
}

// The road counter lock, as the placements of a frame's batches take it;
// each holder keeps it for a few loads and stores, which the lock's own
// wait watches out before it yields.
struct counter_lock_scope : recursive_lock_guard {
  counter_lock_scope() : recursive_lock_guard(&road_counter_lock) {}
};

void count_down(const sidewalk_link& link) {
  counter_lock_scope held;
  if (road_segment* s = counted_segment(link))
    if (s->fake_ped_count > 0) --s->fake_ped_count;
}

void apply_fade(fake_ped& r) {
  const int32_t sum = static_cast<int32_t>(r.alpha) + r.fade_step;
  if (sum <= 0) {
    r.alpha = 0;
    r.fade_step = 0;
  } else if (sum > 255) {
    r.alpha = 255;
    r.fade_step = 0;
  } else {
    r.alpha = static_cast<uint8_t>(sum);
  }
  r.drawn_alpha = r.alpha;
}

// The far search's newest result as a batch's placements read it: copied
// under the road counter lock at the batch's first placement try. The
// search's jobs have ended before the ped frame runs the batches, so every
// copy of a frame holds what each try would read on its own. A slot's link
// geometry, worked out at its first try, serves the batch's later tries on
// it (most tries of a frame meet a full segment and fail).
struct placement_source {
  bool copied = false;
  vector3d position{0, 0, 0};
  sidewalk_link slots[ped_spawn_search_result::slot_count];

  void copy() {
    if (copied) return;
    counter_lock_scope held;
    const ped_spawn_search_result& result = ped_spawn_newest_result(ped_spawn_pair_fake);
    for (uint32_t i = 0; i < ped_spawn_search_result::slot_count; ++i) slots[i] = result.slots[i];
    position = result.position;
    copied = true;
  }
};

// A placement try. The spawn point and the segment's capacity are worked out
// in the record's batch, outside the road counter lock; whether the segment
// still has room is decided once every batch is done, record by record in
// the array's order (take_placement), so the records placed, and which of
// two tries on one segment wins, are the same however the batches fell on
// the threads. The try's result slot comes from the record's place in the
// array and the frame, not from the order the tries were made in.
void try_placement(fake_ped& r, uint32_t index, const vector3d& camera, const vector3d& forward,
                   placement_source& source) {
  const float lateral = static_cast<float>(rand()) / 32767.0f - 0.5f;
  const uint32_t slot =
      (static_cast<uint32_t>(g_fake_peds.placement_slot.load(std::memory_order_relaxed)) + index) % placement_slots;
  source.copy();
  vector3d position, direction, facing_point;
  const sidewalk_link link = spawn_point_on_result_link(source.slots[slot], source.position, position, direction,
                                                        facing_point, camera, forward, lateral);
  if (link.segment == sidewalk_link::none) return;
  r.transform.set_from_facing_up(direction, vector3d(0, 1, 0), position);
  r.target = vector3d_add(facing_point, vector3d(0, 1, 0));
  *r.link = link;
  r.kind = static_cast<uint8_t>(rand() % fake_ped_kind_count);
  r.pending = fake_ped_pending_place;
}

// The end of a try: the record fades in at the spawn point when its segment
// has room for another impostor, the room taken. Run on the frame's thread.
bool take_placement(fake_ped& r, const vector3d& camera, bool count) {
  const sidewalk_link link = *r.link;
  road_segment* seg = road_network_segment(link.segment);
  vector3d a, b;
  if (seg == nullptr || !road_segment_points(seg, a, b)) return false;
  const int32_t capacity = fake_ped_segment_capacity(a, b, camera);
  {
    counter_lock_scope held;
    if (seg->fake_ped_count >= capacity) return false;
    if (!link.valid() || !is_far_from_viewer(position_of(r), camera)) return false;
    if (count && g_road_network != nullptr) ++seg->fake_ped_count;
  }
  r.alpha = static_cast<uint8_t>(fake_ped_fade_in);
  r.fade_step = fake_ped_fade_in;
  return true;
}

bool place_record(fake_ped& r, const vector3d& camera, const vector3d& forward, placement_source& source,
                  bool count) {
  try_placement(r, static_cast<uint32_t>(&r - g_fake_peds.records), camera, forward, source);
  if (r.pending != fake_ped_pending_place) return false;
  r.pending = fake_ped_pending_none;
  if (take_placement(r, camera, count)) return true;
  *r.link = sidewalk_link();
  return false;
}

void step_placed_record(fake_ped& r, const vector3d& camera, const vector3d& forward, float dt) {
  const vector3d p = position_of(r);
  const float dx = p.x - camera.x, dz = p.z - camera.z;
  const float h2 = dx * dx + dz * dz;
  const float dy = camera.y - p.y;
  const float radius = g_fake_ped_settings.radius;
  const float least = min_fake_ped_radius();
  bool fade = true;
  if (h2 > radius * radius) {
    r.fade_step = fake_ped_fade_out;
  } else if (std::fabs(dy) < promotion_height && h2 < least * least && r.fade_step >= 0) {
    // The impostor fades out whether or not a ped takes its place; which
    // pooled ped does is settled after the batches, in record order.
    r.fade_step = fake_ped_fade_out;
    r.pending = fake_ped_pending_promote;
  } else {
    fade = r.fade_step != 0;
  }
  if (fade) apply_fade(r);

  const vector3d d = vector3d_unit(vector3d_sub(p, camera));
  if (vector3d_dot(d, forward) > view_cone_cosine) {
    r.visible = 1;
    fake_ped_move(r, dt);
    if (std::fabs(vector3d_dot(row(r, 2), d)) < axis_limit) r.view_bits |= 1u << fake_ped_view_side;
    if (std::fabs(vector3d_dot(row(r, 0), d)) < axis_limit) r.view_bits |= 1u << fake_ped_view_front;
    if (std::fabs(vector3d_dot(row(r, 1), d)) > axis_limit) r.view_bits |= 1u << fake_ped_view_top;
  }
  if (r.alpha == 0) count_down(*r.link);
}

// The render step's lists: [opaque 0 / translucent 1][kind][view].
struct draw_lists {
  std::vector<fake_ped_instance> bins[2][fake_ped_kind_count][fake_ped_view_count];
  // The records of each bin, for its render node's instances.
  std::vector<const fake_ped*> sources[2][fake_ped_kind_count][fake_ped_view_count];
  fake_ped_draw_list lists[2 * fake_ped_kind_count * fake_ped_view_count];
  uint32_t list_count = 0;
};
draw_lists& last_draw() {
  static draw_lists d;
  return d;
}

}  // namespace

fake_ped_settings g_fake_ped_settings = default_settings;
fake_peds_state::fake_peds_state() { default_textures(*this); }
fake_peds_state g_fake_peds;

// ---- the record ----

fake_ped::fake_ped()
    : target(0, 0, 0),
      link(new sidewalk_link()),
      alpha(0),
      shade(0),
      drawn_alpha(0),
      fade_step(0),
      view_bits(0),
      walk_state(0),
      kind(0),
      visible(0),
      rand_state(1),
      pending(fake_ped_pending_none) {
  transform.set_identity();
}

fake_ped::~fake_ped() { delete link; }

fake_ped& fake_ped::operator=(const fake_ped& o) {
  if (this == &o) return *this;
  transform = o.transform;
  target = o.target;
  shade = o.shade;
  *link = *o.link;
  alpha = o.alpha;
  fade_step = o.fade_step;
  view_bits = o.view_bits;
  walk_state = o.walk_state;
  kind = o.kind;
  return *this;
}

// ---- the array ----

void fake_peds_free() {
  fake_peds_state& s = g_fake_peds;
  if (s.records != nullptr) {
    recursive_lock_guard held(&road_counter_lock);
    for (int32_t i = 0; i < s.capacity; ++i) {
      fake_ped& r = s.records[i];
      if (road_segment* seg = counted_segment(*r.link)) seg->fake_ped_count = 0;
      r.view_bits = 0;
    }
  }
  delete[] s.records;
  s.records = nullptr;
  s.capacity = 0;
  s.ready_count = 0;
}

void fake_peds_resize(int32_t capacity) {
  fake_peds_free();
  fake_peds_state& s = g_fake_peds;
  for (int32_t k = 0; k < fake_ped_kind_count; ++k)
    for (int32_t v = 0; v < fake_ped_view_count; ++v) s.by_kind[k][v] = s.by_view[v][k];
  if (capacity > 0) {
    // A count whose array would not fit a quarter of the address space is
    // refused before asking: its byte size may not even be representable.
    constexpr uint64_t most_bytes = uint64_t{1} << 30;
    if (static_cast<uint64_t>(capacity) * sizeof(fake_ped) <= most_bytes)
      s.records = new (std::nothrow) fake_ped[static_cast<uint32_t>(capacity)];
    if (s.records == nullptr) {
      // Asking again each frame would fail the same way: the crowd stays off.
      debug_printf("fake peds: no room for %d impostors; max_fake_peds is set to 0\n", capacity);
      g_fake_ped_settings.max_fake_peds = 0;
      return;
    }
    s.capacity = capacity;
  }
  s.ready_count = 0;
}

void fake_peds_init_some() {
  fake_peds_state& s = g_fake_peds;
  for (int32_t i = 0; i < fake_ped_inits_per_frame && s.ready_count < s.capacity; ++i) {
    fake_ped& r = s.records[s.ready_count];
    r.shade = static_cast<uint8_t>(128 + rand() % 128);
    r.rand_state = own_rand_seed(static_cast<uint32_t>(s.ready_count));
    r.drawn_alpha = 255;
    r.view_bits = 0;
    ++s.ready_count;
  }
}

void fake_peds_set_texture(int32_t view, int32_t kind, const char* name, int32_t frames) {
  if (view < 0 || view >= fake_ped_view_count || kind < 0 || kind >= fake_ped_kind_count) {
    debug_printf("fake peds: no texture slot for view %d, kind %d\n", view, kind);
    return;
  }
  fake_peds_state& s = g_fake_peds;
  const char* text = name != nullptr ? name : "";
  s.by_view[view][kind] = {text, frames};
  s.by_kind[kind][view] = {text, frames};
  s.ready_count = 0;
}

void fake_peds_restore_defaults() {
  fake_peds_free();
  fake_peds_state& s = g_fake_peds;
  g_fake_ped_settings = default_settings;
  s.frame_timer = 0.0f;
  s.animation_frame = 1;
  s.placements = 0;
  s.placement_limit = fake_ped_placement_limit;
  s.resize_hold = 0;
  s.promotions = 0;
  s.promotion_frame = 0;
  s.placement_slot = 0;
  default_textures(s);
}

// ---- one record ----

int32_t fake_ped_segment_capacity(const vector3d& a, const vector3d& b, const vector3d& camera) {
  float length = vector3d_distance(a, b);
  const vector3d middle = vector3d_scale(vector3d_add(a, b), 0.5f);
  const float d = vector3d_distance(middle, camera);
  const float least = min_fake_ped_radius();
  if (d < least) {
    const float f = d / least;
    length *= f * f * f;
  }
  const float cap = static_cast<float>(g_fake_ped_settings.spawn_rate) * 0.05f * length;
  if (!(cap > 0.0f)) return 0;
  return cap >= 255.0f ? 255 : static_cast<int32_t>(cap);
}

bool fake_ped_place(fake_ped& r, const vector3d& camera, const vector3d& forward) {
  placement_source source;
  return place_record(r, camera, forward, source, false);
}

void fake_ped_move(fake_ped& r, float dt) {
  const vector3d p = position_of(r);
  const vector3d to_target = vector3d_sub(r.target, p);
  const float d = to_target.length();
  if (d > arrival_distance) {
    // Brighter impostors walk slower: shade 128 makes 2.64 units a second,
    // shade 255 makes 1.37.
    const float step = (1.0f - (static_cast<float>(r.shade) - 192.0f) / 200.0f) * dt * 2.0f;
    if (d > step) {
      const vector3d unit = vector3d_scale(to_target, 1.0f / d);
      const vector3d up = row(r, 1);
      r.transform.set_from_facing_up(unit, up, vector3d_add_scaled(p, unit, step));
      return;
    }
  }
  if (r.link->valid() && r.alpha == 255) {
    fake_ped_walk walk{4, *r.link, r.target, r.fade_step};
    fake_ped_walk_step(walk);
    r.walk_state = walk.walk_state;
    *r.link = walk.link;
    r.target = walk.target;
    r.fade_step = static_cast<int8_t>(walk.fade_step);
  } else {
    r.fade_step = fake_ped_fade_out;
  }
}

namespace {
// A pooled ped of the record's kind out of play takes the impostor's place
// and walks on from it, while the frame's promotions last.
void take_promotion(fake_ped& r) {
  fake_peds_state& s = g_fake_peds;
  entity* found = nullptr;
  {
    recursive_lock_guard held(&s.promotion_lock);
    const uint32_t frame = game_frame();
    if (frame != s.promotion_frame) {
      s.promotions = 0;
      s.promotion_frame = frame;
    }
    if (s.promotions.load() >= fake_ped_promotion_limit || g_peds_in_play_count >= max_peds()) return;
    s.promotions.fetch_add(1);
    const bool want_female = r.kind == fake_ped_kind_female;
    for (uint32_t handle : ped_lists().peds) {
      entity_base* b = entity_base_from_handle(handle);
      if (b == nullptr || !b->is_entity()) continue;
      entity* e = static_cast<entity*>(b);
      if (e->is_visible_now()) continue;
      // A female model has 'f' for the seventh character of its name. A
      // name kept only as its hash reads as upper-case hex, never 'f': its
      // shared text buffers are left alone on the workers.
      const named_hash& model = e->get_model_name();
      const char* name = model.text != nullptr ? model.text : "";
      const bool female = std::strlen(name) > 6 && name[6] == 'f';
      if (female != want_female) continue;
      found = e;
      break;
    }
    if (found == nullptr) return;
    found->set_visible(true, false);
  }
  vector3d direction = vector3d_scale(row(r, 2), -1.0f);
  const sidewalk_link link = *r.link;
  if (!ped_place_and_walk(found, nullptr, nullptr, link, 0.0f, position_of(r), direction, r.target)) {
    found->set_visible(false, false);
    s.promotions.fetch_sub(1);
  }
}
}  // namespace

void fake_ped_promote(fake_ped& r, const vector3d& camera, const vector3d& forward) {
  (void)camera;
  (void)forward;
  if (r.fade_step < 0) return;
  // The impostor fades out whether or not a ped takes its place.
  r.fade_step = fake_ped_fade_out;
  take_promotion(r);
}

void fake_ped_reset(fake_ped& r) {
  r.alpha = 0;
  r.fade_step = 0;
  *r.link = sidewalk_link();
}

// ---- the frame ----

void fake_peds_job(jq_job* job) {
  fake_ped* records = reinterpret_cast<fake_ped*>(job->payload[0]);
  const uint32_t count = job->payload[3];
  if (records == nullptr) return;
  if (g_peds_enabled == 0) {
    // Every impostor goes at once.
    for (uint32_t i = 0; i < count; ++i) {
      fake_ped& r = records[i];
      if (r.alpha > 0) {
        fake_ped_reset(r);
      } else {
        if (r.fade_step >= 0) r.fade_step = fake_ped_fade_out;
        apply_fade(r);
      }
    }
    return;
  }
  const fake_peds_state& s = g_fake_peds;
  const vector3d camera = as3(s.camera), forward = as3(s.forward);
  placement_source source;
  for (uint32_t i = 0; i < count; ++i) {
    fake_ped& r = records[i];
    own_rand_draws draws(r.rand_state);
    if (r.alpha != 0)
      step_placed_record(r, camera, forward, s.dt);
    else if (r.pending == fake_ped_pending_try)
      try_placement(r, static_cast<uint32_t>(&r - s.records), camera, forward, source);
  }
}

namespace {
// Before the batches: the frame's placement tries go to the first free
// records in the array, up to the frame's limit.
void hand_out_tries(fake_peds_state& s, int32_t n) {
  int32_t tries = 0;
  for (int32_t i = 0; i < n; ++i) {
    fake_ped& r = s.records[i];
    r.pending = fake_ped_pending_none;
    if (r.alpha == 0 && tries < s.placement_limit) {
      r.pending = fake_ped_pending_try;
      ++tries;
    }
  }
  s.placements = tries;
}

// After the batches, record by record in the array's order: the spawn
// points found are taken while their segments have room, and the
// promotions asked for are made while the frame's last.
void finish_pending(fake_peds_state& s, int32_t n, const vector3d& camera) {
  for (int32_t i = 0; i < n; ++i) {
    fake_ped& r = s.records[i];
    const uint8_t pending = r.pending;
    r.pending = fake_ped_pending_none;
    if (pending == fake_ped_pending_place) {
      if (take_placement(r, camera, true))
        r.walk_state = 0;
      else
        *r.link = sidewalk_link();
    } else if (pending == fake_ped_pending_promote) {
      take_promotion(r);
    }
  }
  // The next frame's tries start their result slots further on.
  s.placement_slot.fetch_add(s.placements.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
}  // namespace

void fake_peds_frame(float dt, const vector3d& hero, const vector3d& camera, const vector3d& camera_forward) {
  fake_ped_settings& set = g_fake_ped_settings;
  fake_peds_state& s = g_fake_peds;
  float t = hero.y / set.height_outer;
  if (!(hero.y > 0.0f) || !(t > 0.0f)) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  set.radius = set.radius_inner + (set.radius_outer - set.radius_inner) * t;

  const uint8_t held = s.resize_hold;
  s.resize_hold = 0;
  const int32_t wanted = set.max_fake_peds > 0 ? set.max_fake_peds : 0;
  if (s.capacity != wanted) {
    // The render step drew from the array last frame: it goes next frame.
    if (held != 0) return;
    fake_peds_resize(wanted);
  }
  if (s.ready_count < s.capacity) fake_peds_init_some();

  s.frame_timer += dt;
  if (s.frame_timer >= picture_seconds) {
    ++s.animation_frame;
    if (s.animation_frame >= s.by_kind[0][fake_ped_view_front].frames * s.by_kind[0][fake_ped_view_side].frames)
      s.animation_frame = 0;
    s.frame_timer = 0.0f;
  }

  s.camera = vector4(camera);
  s.forward = vector4(camera_forward);
  s.hero = vector4(hero);
  s.dt = dt;
  s.placements = 0;
  s.placement_limit = fake_ped_placement_limit;

  const int32_t n = s.ready_count;
  if (n <= 0) return;
  hand_out_tries(s, n);
  // A record's frame is a few tens of nanoseconds (the capacity scene's
  // records, one batch of them, take 3 us a frame inline) against the 10
  // us or so a spread costs the world thread: the records go to the
  // workers only from a few hundred, some 10 to 20 us of them (see
  // jq_spread_rule).
  constexpr jq_spread_rule spread_rule{512, fake_ped_batch_size};
  job_batch batch(fake_ped_job_type, spread_rule, static_cast<uint32_t>(n));
  auto batch_at = [&](int32_t first) {
    jq_job job{};
    job.payload[0] = reinterpret_cast<uint32_t>(s.records + first);
    job.payload[3] = static_cast<uint32_t>(n - first < fake_ped_batch_size ? n - first : fake_ped_batch_size);
    return job;
  };
  // The first batches as one spread: every frame each of them runs on the
  // thread that ran it the frame before, where its records still are in
  // cache (run wherever, they cost several times as much, fetched from
  // another processor). Any past the spread's room are queued after it.
  jq_job spread[job_batch::spread_capacity];
  int32_t spread_count = 0;
  int32_t first = 0;
  for (; first < n && spread_count < job_batch::spread_capacity; first += fake_ped_batch_size)
    spread[spread_count++] = batch_at(first);
  batch.submit_spread(spread, spread_count);
  for (; first < n; first += fake_ped_batch_size) batch.submit(batch_at(first));
  batch.finish();
  finish_pending(s, n, camera);
}

// ---- the render step ----

namespace {
// A picture's size along each axis of its record (x, y, z) and the lift of
// its centre above the record's position.
constexpr float draw_size[3] = {1.0f, 2.0f, 1.0f};
constexpr float draw_lift = 0.25f;
}  // namespace

void fake_peds_draw() {
  ngl_record_call("fake_peds_draw");
  fake_peds_state& s = g_fake_peds;
  draw_lists& d = last_draw();
  d.list_count = 0;
  if (s.records == nullptr || s.capacity != g_fake_ped_settings.max_fake_peds) return;
  for (auto& bin : d.bins)
    for (auto& kind : bin)
      for (auto& view : kind) view.clear();
  for (auto& bin : d.sources)
    for (auto& kind : bin)
      for (auto& view : kind) view.clear();
  bool drew = false;
  const float tint = g_fake_ped_settings.tint;
  for (int32_t i = 0; i < s.ready_count; ++i) {
    fake_ped& r = s.records[i];
    if (r.visible != 0 && r.kind < fake_ped_kind_count) {
      float grey = static_cast<float>(r.shade) * tint;
      grey = grey > 255.0f ? 255.0f : (grey > 0.0f ? grey : 0.0f);
      const fake_ped_instance instance = {vector4(position_of(r)), static_cast<float>(static_cast<uint8_t>(grey)) / 255.0f,
                                          static_cast<float>(r.drawn_alpha) / 255.0f};
      const int bin = r.drawn_alpha > 254 ? 0 : 1;
      for (int32_t v = 0; v < fake_ped_view_count; ++v)
        if ((r.view_bits & (1u << v)) != 0) {
          d.bins[bin][r.kind][v].push_back(instance);
          d.sources[bin][r.kind][v].push_back(&r);
          drew = true;
        }
    }
    r.view_bits = 0;
    r.visible = 0;
  }
  for (int32_t k = 0; k < fake_ped_kind_count; ++k)
    for (int32_t v = 0; v < fake_ped_view_count; ++v)
      for (int bin = 0; bin < 2; ++bin) {
        const std::vector<fake_ped_instance>& list = d.bins[bin][k][v];
        if (list.empty()) continue;
        const fake_ped_texture& texture = s.by_kind[k][v];
        d.lists[d.list_count++] = {k, v, bin == 0, &texture, s.animation_frame, static_cast<uint32_t>(list.size()),
                                   list.data()};
        ngl_record_callf("fake_ped_instances", "%s %s %d %u", bin == 0 ? "opaque" : "translucent",
                         texture.name.c_str(), s.animation_frame, static_cast<uint32_t>(list.size()));
        qn_fake_peds_render_node* node =
            qn_fake_peds_node_make(static_cast<uint32_t>(list.size()), nglGetTexture(compute_string_hash(texture.name.c_str())),
                                   static_cast<uint32_t>(texture.frames), bin == 0);
        if (node == nullptr) continue;  // the arena has reported its overflow
        const std::vector<const fake_ped*>& from = d.sources[bin][k][v];
        const int across = fake_peds_side_row[v], up = fake_peds_up_row[v];
        for (size_t i = 0; i < list.size(); ++i) {
          const matrix4x4& t = from[i]->transform;
          const fake_ped_instance& in = list[i];
          qn_fake_peds_node_add(node, vector4(t.m[3][0], t.m[3][1] + draw_lift, t.m[3][2], t.m[3][3]), t.m[across],
                                draw_size[across] * 0.5f, t.m[up], draw_size[up] * 0.5f,
                                vector4(in.grey, in.grey, in.grey, in.alpha), s.animation_frame);
        }
        qn_fake_peds_node_link(node);
      }
  if (drew) s.resize_hold = 1;
}

uint32_t fake_peds_last_draw(const fake_ped_draw_list** lists) {
  draw_lists& d = last_draw();
  if (lists != nullptr) *lists = d.lists;
  return d.list_count;
}
