#include "physics/game/physics_substep_stage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_queue.h"
#include "core/jobs/job_type.h"
#include "core/strings/string_hash.h"
#include "entity/events/entity_event_services.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "physics/collision_job_types.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/gjk/gjk_query.h"
#include "physics/engine/gjk/phys_manifold.h"
#include "physics/engine/phys_world.h"
#include "physics/game/candidates/gjk_pair_cache.h"
#include "physics/game/candidates/phys_actor_caches.h"
#include "physics/game/phys_job_batch.h"
#include "physics/game/candidates/phys_proxy.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_contacts.h"
#include "physics/game/props/prop_stage_ops.h"
#include "physics/game/props/rigid_body_event.h"
#include "entity/model/entity_names.h"
#include "physics/game/props/shape_centroids.h"

phys_stage_stats g_phys_stage_stats{};

namespace {

// Ragdolls meet entities with dynamic collision, never capsules (the
// characters' own) nor entities with a prop body (the prop passes pair them).
using ragdoll_query_filter = local_collision::entfilter<local_collision::entfilter_AND<
    local_collision::entfilter_AND<local_collision::entfilter_NO_CAPSULES, local_collision::entfilter_ENTITY>,
    ::ragdoll_entfilter_t>>;

struct event_traits {
  static uint64_t key(const rigid_body_event* e) { return e->key; }
};

vector3d v3(const vector4& v) { return vector3d(v.x, v.y, v.z); }
vector3d through(const matrix4x4& m, const vector4& p) {
  return vector3d(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
vector3d through(const matrix4x4& m, const vector3d& p) { return through(m, vector4(p.x, p.y, p.z, 1.0f)); }
float dot(const vector3d& a, const vector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d scale(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
uint32_t handle_of(const entity_base* e) { return e ? e->handle : 0; }
void store3(float* out, const vector3d& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

bool has_callback(const entity_base* e, const char* name) {
  return e != nullptr && event_has_callbacks(e->handle, string_hash(name).value);
}

// ---- the sub-step's records ----

// The stage's fields that the jobs only read sit away from the counters
// that they take their items from, and each counter has a line of its own:
// every claim takes its counter's line over, and the reads of the lists
// beside it would miss after each other thread's claim.
struct stage_state {
  phys_contact_builder* builder;
  gjk_candidate_arena candidate_arena;
  prop_query_record* query_records;
  prop_query_record** query_list;
  int32_t query_count;
  // The prop batch's items: body records [body_first, body_end) of the pool.
  int32_t body_first;
  int32_t body_end;
  // The pair tests of step 8 while the jobs run their queries.
  phys_collision_pair** pairs;
  struct pair_answer* answers;
  int32_t pair_count;
  uint32_t item_base;  // work items of earlier batches and passes
  int32_t phase;
  // While the pair queries run on the workers: the candidate arena's room
  // when they began, and the bytes the jobs' manifold builds have taken of
  // it so far. Past the room the stage's own builds would find the arena
  // full (and run here), so the jobs stop building; whichever builds they
  // make, the contacts are the same.
  uint32_t manifold_room;
  // Whether the last sub-step's pair queries went to the workers: the next
  // one tells them ahead that its own are coming (see step 6).
  bool pairs_spread;
  alignas(64) std::atomic<uint32_t> manifold_bytes;
  alignas(64) phys_scratch_arena arena;  // the jobs carve their chunks from it
  alignas(64) std::atomic<int32_t> counter0;
  alignas(64) std::atomic<int32_t> counter1;
  alignas(64) std::atomic<int32_t> ragdoll_counter;
  alignas(64) std::atomic<int32_t> pair_counter;
};
stage_state g_stage;

}  // namespace

int32_t phys_stage_pair_jobs_least = 8;

namespace {

phys_ragdoll_collision* g_ragdolls[phys_ragdoll_capacity];
int32_t g_ragdoll_count = 0;

const int32_t g_job_indices[5] = {0, 1, 2, 3, 4};

// ---- job batches ----

// One batch: on the workers when the queue is up and no other physics
// batch is open (the queue lock held while submitting, the workers kept
// busy-waiting), else every job's callback at once on this thread; at most
// five jobs share the items.
//
// The bodies' two passes (their queries and their merged groups) cost a
// few hundred to a few thousand instructions an item, and spread they cost
// more than they share: each item's records then pass between processors,
// and on physics_world_step_bench the city's 100 and 192 moving crates
// took 1.6-2x their inline time on three workers (1.2-1.25x, measured again
// with the pair queries below on the workers too). The game holds 192
// entity records, so these passes pay for the workers only past that many
// items (the bodies of crowded piles).
//
// The pair tests' queries are the stage's heaviest items, thousands of
// instructions each (the capacity scene's 215 a sub-step take about 0.15
// ms inline, the crates' 87 to 193 0.05-0.12 ms), and touch only their own
// pair and its cache record: from 48 of them, about 30 us of inline work
// (where the AI cores' batch starts to pay), they go to the workers. With
// three workers the crate benchmark's pair step then takes about 0.6x its
// inline time (at 87 and at 193 pairs) and its whole frame 0.76-0.99x; the
// capacity scene's pair step goes from 0.16 ms to 0.06-0.07 ms. What they
// cost beyond their share is their lines: the workers write the answers
// and the pairs' cache records, which this thread reads back in the
// contacts' builds and in the next sub-step's passes, each line a round
// trip between processors.
//
// A ragdoll's collisions are heavy enough for a batch of their own, one
// job each.
constexpr jq_spread_rule prop_spread_rule{256, 1};
constexpr jq_spread_rule pair_spread_rule{48, 1};
constexpr jq_spread_rule ragdoll_spread_rule{1, 1};

bool phys_batch_may_run_on_workers(const phys_job_batch& batch, int32_t items, const jq_spread_rule& rule) {
  return jobs_enabled && batch.type->registered() && g_phys_job_batch_guard.in_flight <= 0 && items > 0 &&
         jq_spread_pays(rule, static_cast<uint32_t>(items));
}

void run_batch(phys_job_batch& batch, int32_t items, const jq_spread_rule& rule) {
  const int32_t n = std::min(items, 5);
  if (n <= 0) return;
  job_type& type = *batch.type;
  batch.active = phys_batch_may_run_on_workers(batch, items, rule);
  batch.started = 1;
  if (batch.active) {
    ++g_phys_job_batch_guard.in_flight;
    jq_keep_workers_awake();
    batch.workers_awake = 1;
    jq_lock();
    batch.queue_lock_held = 1;
    phys_arena_chunks_open();
  }
  for (int32_t i = 0; i < n; ++i) {
    jq_job job{};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_job_indices[i]));
    job.descriptor = &type.descriptor;
    if (batch.active) {
      job.type_id = type.id;
      jq_submit(job, jq_priority_normal);
      ++batch.pending;
    } else {
      job.type_id = -1;
      type.descriptor.callback(&job);
    }
  }
  const bool chunked = batch.active;
  phys_job_batch_finish(batch, false);
  if (chunked) phys_arena_chunks_close();
}

int32_t job_index(const jq_job* job) { return *reinterpret_cast<const int32_t*>(job->payload[0]); }

// ---- the prop batch ----

void prop_batch(int32_t first, int32_t end) {
  const int32_t n = std::min(end - first, phys_stage_max_query_records);
  if (n <= 0) return;
  g_stage.body_first = first;
  g_stage.body_end = first + n;
  g_stage.counter0 = 0;
  g_stage.counter1 = 0;
  g_stage.phase = 0;
  g_stage.query_count = n;
  run_batch(g_phys_prop_batch, n, prop_spread_rule);
  // No job registers an event callback: looked up here, the listeners are
  // those the jobs would have found.
  for (int32_t i = 0; i < n; ++i)
    g_stage.query_records[i].listens = phys_entity_listens_for_contacts(g_stage.query_records[i].body->entity);
  g_stage.query_count = prop_query_groups_merge(g_stage.query_list, n);
  g_stage.phase = 1;
  run_batch(g_phys_prop_batch, g_stage.query_count, prop_spread_rule);
  g_stage.item_base += static_cast<uint32_t>(n);
  g_phys_stage_stats.query_records += g_stage.query_count;
  ++g_phys_stage_stats.batch_rounds;
}

bool record_in_pair_passes(const phys_body_record* r) {
  return r->record == nullptr || !(r->record->mode & phys_mode_no_prop_pairs);
}

// ---- the prop pair pass ----

void prop_pair_pass() {
  static const uint32_t settings[2] = {10, 1};
  const int32_t n = g_phys_body_records.count();
  // Who listens for the pair events, looked up once a record rather than
  // once a pair (no callback comes or goes during the pass).
  bool listens[decltype(g_phys_body_records)::capacity];
  for (int32_t i = 0; i < n; ++i) listens[i] = phys_entity_listens_for_contacts(g_phys_body_records.at(i)->entity);
  // The overlapping pairs among the records in the pass, in the order of a
  // loop over every pair; each record in the pass is a work item, with or
  // without pairs.
  phys_pair_box boxes[decltype(g_phys_body_records)::capacity];
  int32_t in_pass = 0;
  for (int32_t i = 0; i < n; ++i) {
    const phys_body_record* r = g_phys_body_records.at(i);
    if (record_in_pair_passes(r)) boxes[in_pass++] = {r->bounds_min, r->bounds_max, i};
  }
  static std::vector<std::pair<int32_t, int32_t>> pairs;  // main thread; kept for its room
  phys_overlapping_pairs(boxes, in_pass, pairs);
  size_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    phys_body_record* a = g_phys_body_records.at(i);
    if (!record_in_pair_passes(a)) continue;
    phys_work_item_begin(g_stage.item_base++);
    for (; next < pairs.size() && pairs[next].first == i; ++next) {
      const int32_t j = pairs[next].second;
      phys_body_record* b = g_phys_body_records.at(j);
      if (listens[i] || listens[j]) phys_prop_pair_add(nullptr, a, b, nullptr);
      pair_test_prop_prop(a, b, phys_prop_coefficients, settings, 0);
    }
  }
}

// ---- ragdolls ----

bool box_overlap(const vector3d& a0, const vector3d& a1, const vector3d& b0, const vector3d& b1) {
  return phys_bounds_overlap(a0, a1, b0, b1);
}

uint32_t shape_key(const phys_gjk_geom* shape) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shape)); }

void queue_part_pair(phys_ragdoll_part& a, const phys_gjk_geom* shape_b, const matrix4x4* pose_b, rigid_body* body_b,
                     uint32_t key_b, const float coefficients[2], const uint32_t settings[2], uint32_t user) {
  phys_pair_queue(a.shape, &a.body->predicted, a.body, nullptr, shape_key(a.shape), shape_b, pose_b, body_b, key_b,
                  coefficients, settings, user, false);
}

void ragdoll_against_props(phys_ragdoll_collision* rd) {
  static const uint32_t settings[2] = {10, 1};
  phys_work_item_begin(g_stage.item_base++);
  const bool listens = has_callback(rd->entity, "COLLIDE_RAGDOLL");
  for (int32_t i = 0; i < g_phys_body_records.count(); ++i) {
    phys_body_record* r = g_phys_body_records.at(i);
    if (!record_in_pair_passes(r)) continue;
    if (!box_overlap(r->bounds_min, r->bounds_max, rd->bounds_min, rd->bounds_max)) continue;
    if (listens) phys_prop_pair_add(rd->entity, r, nullptr, nullptr);
    for (int32_t k = 0; k < rd->part_count; ++k) {
      phys_ragdoll_part& part = rd->parts[k];
      if (!box_overlap(part.bounds_min, part.bounds_max, r->bounds_min, r->bounds_max)) continue;
      queue_part_pair(part, r->shape(), &r->predicted, r->body,
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->shape())), phys_prop_coefficients,
                      settings, 0);
    }
  }
}

phys_ragdoll_collision* ragdoll_of(const entity_base* e) {
  for (int32_t i = 0; i < g_ragdoll_count; ++i)
    if (g_ragdolls[i]->entity == e) return g_ragdolls[i];
  return nullptr;
}

// ---- events ----

const phys_contact_block* first_block_with_points(const rbc_contact* c) {
  for (const phys_contact_block* b = c ? c->current : nullptr; b != nullptr; b = b->next)
    if (b->point_count > 0) return b;
  return nullptr;
}

vector4 v4(const vector3d& v, float w = 0.0f) { return vector4(v.x, v.y, v.z, w); }

void pair_event_raise(const phys_prop_pair& pair) {
  if (pair.ragdoll_entity == nullptr) {
    entity_base* touched = pair.touched ? pair.touched->entity : nullptr;
    phys_pair_event_raise(nullptr, pair.first, pair.second, touched,
                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(touched)));
    return;
  }
  // A ragdoll against a prop: the first of the ragdoll's part bodies that
  // touches the prop.
  phys_ragdoll_collision* rd = ragdoll_of(pair.ragdoll_entity);
  if (rd == nullptr || pair.first == nullptr) return;
  for (int32_t k = 0; k < rd->part_count; ++k) {
    const phys_contact_block* b = first_block_with_points(phys_world_find_contact(pair.first->body, rd->parts[k].body));
    if (b == nullptr) continue;
    rigid_body_event ev;
    rigid_body_event_init(ev, event_id::COLLIDE_RAGDOLL, handle_of(pair.ragdoll_entity), handle_of(pair.first->entity),
                          v4(through(pair.first->body->predicted, b->points_a[0]), 1.0f), b->normal,
                          pair.first->body->velocity, rd->parts[k].body->velocity);
    pair.ragdoll_entity->raise_event_object(&ev);
    ++g_phys_stage_stats.events;
    return;
  }
}

phys_body_record* body_record_of(const rigid_body* b) {
  for (int32_t i = 0; i < g_phys_body_records.count(); ++i)
    if (g_phys_body_records.at(i)->body == b) return g_phys_body_records.at(i);
  return nullptr;
}

void prop_contact_event_pass() {
  if (g_phys_world == nullptr) return;
  const phys_pool& pool = g_phys_world->contacts;
  const rbc_contact* best = nullptr;
  const phys_contact_block* best_block = nullptr;
  uint32_t best_point = 0;
  float best_speed = 0.0f;
  for (int32_t i = 0; i < pool.count; ++i) {
    const rbc_contact* c = phys_pool_at<rbc_contact>(pool, i);
    const uint32_t fa = c->a ? c->a->flags : 0, fb = c->b ? c->b->flags : 0;
    if (!((fa | fb) & rigid_body_prop)) continue;
    const vector3d va = c->a ? v3(c->a->velocity) : vector3d(0, 0, 0);
    const vector3d vb = c->b ? v3(c->b->velocity) : vector3d(0, 0, 0);
    for (const phys_contact_block* b = c->current; b != nullptr; b = b->next)
      for (uint32_t k = 0; k < b->point_count; ++k) {
        const float s = dot(v3(b->normal), sub(va, vb));
        if (best == nullptr || s > best_speed) {
          best = c;
          best_block = b;
          best_point = k;
          best_speed = s;
        }
      }
  }
  if (best == nullptr) return;
  const phys_body_record* ra = body_record_of(best->a);
  const phys_body_record* rb = body_record_of(best->b);
  const uint32_t first = ra ? handle_of(ra->entity) : 0;
  const uint32_t second =
      rb ? handle_of(rb->entity)
         : handle_of(reinterpret_cast<const entity_base*>(static_cast<uintptr_t>(best_block->pair_word)));
  const vector4 zero(0, 0, 0, 0);
  rigid_body_event ev;
  rigid_body_event_init(
      ev, event_id::COLLIDE_PROP, first, second,
      v4(through(best->b ? best->b->predicted : phys_identity_pose(), best_block->points_b[best_point]), 1.0f),
      vector4(-best_block->normal.x, -best_block->normal.y, -best_block->normal.z, -best_block->normal.w),
      best->a ? best->a->velocity : zero, best->b ? best->b->velocity : zero);
  ev.closing_speed = best_speed;
  // The entity layer's handler runs the impact reactions and delivers it.
  entity_collision_event_handler(&ev, first);
  ++g_phys_stage_stats.events;
}

void ragdoll_contact_event_pass(phys_ragdoll_collision* rd) {
  if (!has_callback(rd->entity, "COLLIDE_RAGDOLL")) return;
  g_stage.arena.mark = g_stage.arena.current;
  rigid_body_event* root = nullptr;
  rigid_body_event* list = nullptr;
  bool full = false;
  for (int32_t k = 0; k < rd->part_count && !full; ++k) {
    rigid_body* body = rd->parts[k].body;
    const rbc_contact* c = phys_world_find_contact(body, phys_world_body());
    for (const phys_contact_block* b = c ? c->current : nullptr; b != nullptr && !full; b = b->next)
      for (uint32_t p = 0; p < b->point_count; ++p) {
        entity_base* key = reinterpret_cast<entity_base*>(static_cast<uintptr_t>(b->pair_word));
        const float speed = dot(v3(body->velocity), v3(b->normal));
        const vector3d pos = through(body->predicted, b->points_a[p]);
        rigid_body_event* found =
            phys_avl_find<rigid_body_event, event_traits>(root, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)));
        if (found != nullptr) {
          if (speed > found->closing_speed) {
            found->closing_speed = speed;
            store3(found->position, pos);
            store3(found->normal, scale(v3(b->normal), -1.0f));
            store3(found->velocity_a, v3(body->velocity));
          }
          continue;
        }
        const uintptr_t room = uintptr_t(g_stage.arena.end) - uintptr_t(g_stage.arena.current);
        if (room < 2 * sizeof(rigid_body_event) + 4) {
          full = true;
          break;
        }
        void* at = phys_scratch_arena_alloc(g_stage.arena, sizeof(rigid_body_event), 4);
        auto* ev = new (at) rigid_body_event();
        rigid_body_event_init(*ev, event_id::COLLIDE_RAGDOLL, handle_of(rd->entity), handle_of(key), v4(pos, 1.0f),
                              vector4(-b->normal.x, -b->normal.y, -b->normal.z, -b->normal.w), body->velocity,
                              vector4(0, 0, 0, 0));
        ev->closing_speed = speed;
        ev->key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
        phys_avl_insert<rigid_body_event, event_traits>(&root, ev);
        ev->next = list;
        list = ev;
      }
  }
  if (!full && list != nullptr) {
    rd->was_hit = 1;
    rd->hit_position = vector3d(list->position[0], list->position[1], list->position[2]);
    rd->hit_normal = vector3d(list->normal[0], list->normal[1], list->normal[2]);
    for (rigid_body_event* e = list; e != nullptr; e = e->next) {
      rd->entity->raise_event_object(e);
      ++g_phys_stage_stats.events;
    }
  }
  for (rigid_body_event* e = list; e != nullptr;) {
    rigid_body_event* next = e->next;
    e->~rigid_body_event();
    e = next;
  }
  g_stage.arena.current = g_stage.arena.mark;
}

template <class T>
T* stage_carve(uint32_t count, uint32_t alignment) {
  return static_cast<T*>(phys_scratch_arena_alloc(g_stage.arena, sizeof(T) * count, alignment));
}

// ---- the pair tests ----

// What the contact builder reads of a pair's query: the second shape's pose
// in the first's frame and the closest points, and whether the pair touches.
// A touching pair without a filter also gets its manifold's points, found
// by the job in an arena of its own: `needed` is how much of the room the
// build took at its furthest and `used` where it left the cursor, both from
// the arena's first 16-aligned byte.
struct alignas(16) pair_answer {
  matrix4x4 relative;
  phys_gjk_result result;
  uint32_t touches;
  uint32_t built;
  uint32_t needed;
  uint32_t used;
  phys_manifold_points points;
};

// Each job thread's builder and candidate arena for the manifolds it finds:
// the size of the stage's own, so a build that fits here fits there
// whenever the room left there is at least what it needed.
struct alignas(16) job_builder {
  phys_contact_builder builder;
  alignas(16) uint8_t arena_bytes[phys_stage_candidate_arena_bytes];
  gjk_candidate_arena arena;
};
// One per thread for the process's life: the jobs of every sub-step reuse it.
job_builder& thread_builder() {
  static thread_local job_builder storage;
  return storage;
}

// The points of a touching pair's manifold, built as the stage's builder
// would build them at the start of a fresh arena; answers the bytes of the
// stage's arena that the build stands for (0: none built).
uint32_t pair_manifold_work(const phys_collision_pair& pair, pair_answer& answer) {
  if (pair.filter != nullptr || pair.contact_context == nullptr) return 0;
  job_builder& jb = thread_builder();
  jb.arena = {jb.arena_bytes, jb.arena_bytes + sizeof jb.arena_bytes, jb.arena_bytes};
  jb.builder.arena = &jb.arena;
  if (!phys_manifold_compute(jb.builder, pair, answer.points)) return 0;
  answer.needed = static_cast<uint32_t>(jb.arena.high - jb.arena_bytes);
  answer.used = static_cast<uint32_t>(jb.arena.cursor - jb.arena_bytes);
  answer.built = 1;
  return (answer.used + 15) & ~15u;
}

// Whether a job's build stands for the stage's own at its arena's cursor:
// the build starts at the cursor rounded up to 16, and every carve it made
// fits when what it needed fits the room from there. The cursor then moves
// as the build would have moved it.
bool take_job_build(gjk_candidate_arena& arena, const pair_answer& answer) {
  if (!answer.built) return false;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(arena.cursor) + 15) & ~uintptr_t(15);
  const uintptr_t end = reinterpret_cast<uintptr_t>(arena.end);
  if (start > end || end - start < answer.needed) return false;
  arena.cursor = reinterpret_cast<uint8_t*>(start + answer.used);
  return true;
}

// The jobs of a phase take its items from a shared count in runs of
// neighbours: records built side by side by different processors would
// share lines that pass between them with every store, and a record's
// build is short beside that. A run's items, like a lone item, give the
// same result on any thread.
constexpr int32_t phys_stage_record_run = 8;  // query records, a few hundred instructions each
constexpr int32_t phys_stage_pair_run = 2;    // pair queries, thousands each: the runs stay short to balance
// `f(first, end)` is called for each run the job claims.
template <typename F>
void claim_runs(std::atomic<int32_t>& counter, int32_t n, int32_t run, F&& f) {
  for (int32_t first = counter.fetch_add(run); first < n; first = counter.fetch_add(run))
    f(first, std::min(first + run, n));
}

// Job phase 2: the queries of the sub-step's pair tests, each in a working
// record of the job's own, its answer kept by the pair's place in the list.
// The bytes the job's builds stand for are added to the stage's count once
// a run, and the count read back from that add decides whether the next
// run builds: every add and read takes the count's line from the thread
// that had it.
void pair_query_work() {
  alignas(16) phys_gjk_state state;
  const int32_t n = g_stage.pair_count;
  const uint32_t room = g_stage.manifold_room;
  uint32_t taken = 0;  // the count as this job last saw it
  claim_runs(g_stage.pair_counter, n, phys_stage_pair_run, [&](int32_t first, int32_t end) {
    const bool build = taken < room;
    uint32_t bytes = 0;
    for (int32_t i = first; i < end; ++i) {
      phys_collision_pair& pair = *g_stage.pairs[i];
      pair_answer& answer = g_stage.answers[i];
      phys_gjk_state* const shared = pair.state;
      pair.state = &state;
      answer.touches = phys_collide_pair_query(pair) ? 1 : 0;
      answer.built = 0;
      if (answer.touches) {
        answer.relative = state.relative;
        answer.result = state.result;
        pair.result = &state.result;
        if (build) bytes += pair_manifold_work(pair, answer);
      }
      pair.state = shared;
      pair.result = nullptr;
    }
    if (bytes != 0) taken = g_stage.manifold_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  });
}

// Whether no two pairs share a cache record: a pair's query reads and
// writes its record, so two pairs of one record must run in list order.
bool caches_apart(phys_collision_pair* const* pairs, int32_t n, gjk_pair_cache** scratch) {
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i)
    if (pairs[i]->cache != nullptr) scratch[k++] = pairs[i]->cache;
  std::sort(scratch, scratch + k);
  return std::adjacent_find(scratch, scratch + k) == scratch + k;
}

// Step 8: the engine's collision step over the list in its order. The
// queries, which are most of it and touch only their own pair (and its
// cache record), run on the jobs; the contacts are then built one pair after
// another in the list's order, as the serial step builds them, so the
// contacts and every later step are the inline run's. A short list, a list
// with two pairs of one cache record, or an arena too full for the answers
// runs serially.
void collide_pairs(phys_pair_test* first, int32_t n) {
  phys_collision_pair* const head = first != nullptr ? &first->pair : nullptr;
  unsigned char* const keep = g_stage.arena.current;
  g_stage.pairs_spread = false;
  auto** pairs = n >= phys_stage_pair_jobs_least ? stage_carve<phys_collision_pair*>(static_cast<uint32_t>(n), 4) : nullptr;
  auto* caches = pairs ? stage_carve<gjk_pair_cache*>(static_cast<uint32_t>(n), 4) : nullptr;
  auto* answers = caches ? stage_carve<pair_answer>(static_cast<uint32_t>(n), 16) : nullptr;
  int32_t k = 0;
  if (answers != nullptr)
    for (phys_collision_pair* p = head; p != nullptr && k < n; p = p->next) pairs[k++] = p;
  if (answers == nullptr || k != n || !caches_apart(pairs, n, caches)) {
    g_stage.arena.current = keep;
    phys_collide_pairs(head);
    return;
  }
  g_stage.pairs = pairs;
  g_stage.answers = answers;
  g_stage.pair_count = n;
  g_stage.pair_counter = 0;
  g_stage.phase = 2;
  // Built by the jobs only when they run on the workers: inline, each build
  // runs once, here.
  const gjk_candidate_arena* arena = g_stage.builder != nullptr ? g_stage.builder->arena : nullptr;
  g_stage.manifold_room = 0;
  const bool spread = phys_batch_may_run_on_workers(g_phys_prop_batch, n, pair_spread_rule);
  if (spread && arena != nullptr && arena->cursor < arena->end)
    g_stage.manifold_room = static_cast<uint32_t>(arena->end - arena->cursor);
  g_stage.manifold_bytes = 0;
  g_stage.pairs_spread = spread;
  run_batch(g_phys_prop_batch, n, pair_spread_rule);
  g_phys_stage_stats.pair_tests_queried_by_jobs += n;
  phys_gjk_state& state = *g_phys_contacts.work_block;
  for (int32_t i = 0; i < n; ++i) {
    if (!answers[i].touches) continue;
    phys_collision_pair& pair = *pairs[i];
    state.relative = answers[i].relative;
    state.result = answers[i].result;
    pair.state = &state;
    pair.result = &state.result;
    if (pair.filter != nullptr && !pair.filter->accept(pair)) continue;
    // The job's points when its build fits where this one would start;
    // else (the arena near its end) the build runs here.
    auto* builder = static_cast<phys_contact_builder*>(pair.contact_context);
    if (builder != nullptr && builder->arena != nullptr && take_job_build(*builder->arena, answers[i])) {
      phys_manifold_commit(*builder, pair, answers[i].points);
      ++g_phys_stage_stats.manifolds_built_by_jobs;
      continue;
    }
    phys_build_contact_manifold(pair);
  }
  g_stage.pairs = nullptr;
  g_stage.answers = nullptr;
  g_stage.pair_count = 0;
  g_stage.arena.current = keep;  // nothing carved here outlives the step
}

}  // namespace

// ---- the prop pair pass's sweep ----

void phys_overlapping_pairs(phys_pair_box* boxes, int32_t n, std::vector<std::pair<int32_t, int32_t>>& out) {
  out.clear();
  // NaN bounds fail every comparison of the overlap test: such a box meets
  // nothing, and must not reach the sort.
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (!std::isnan(boxes[i].min.x) && !std::isnan(boxes[i].max.x)) boxes[kept++] = boxes[i];
  std::sort(boxes, boxes + kept, [](const phys_pair_box& a, const phys_pair_box& b) {
    return a.min.x != b.min.x ? a.min.x < b.min.x : a.index < b.index;
  });
  for (int32_t k = 0; k < kept; ++k) {
    const phys_pair_box& a = boxes[k];
    // Every later box starts at or after a on x: it overlaps a on x while it
    // starts before a ends.
    for (int32_t m = k + 1; m < kept && boxes[m].min.x <= a.max.x; ++m) {
      const phys_pair_box& b = boxes[m];
      if (!phys_bounds_overlap(a.min, a.max, b.min, b.max)) continue;
      out.emplace_back(std::min(a.index, b.index), std::max(a.index, b.index));
    }
  }
  std::sort(out.begin(), out.end());
}

// ---- ragdoll registry ----

bool phys_ragdoll_register(phys_ragdoll_collision* ragdoll) {
  if (g_ragdoll_count >= phys_ragdoll_capacity) return false;
  g_ragdolls[g_ragdoll_count++] = ragdoll;
  return true;
}
void phys_ragdoll_unregister(phys_ragdoll_collision* ragdoll) {
  for (int32_t i = 0; i < g_ragdoll_count; ++i)
    if (g_ragdolls[i] == ragdoll) {
      std::copy(g_ragdolls + i + 1, g_ragdolls + g_ragdoll_count, g_ragdolls + i);
      --g_ragdoll_count;
      return;
    }
}
int32_t phys_ragdoll_count() { return g_ragdoll_count; }

// ---- job callbacks ----

void ragdoll_collisions_jq_callback(jq_job* job) {
  const int32_t slot = job_index(job);
  phys_work_slot_begin(slot);
  for (int32_t i = g_stage.ragdoll_counter++; i < g_ragdoll_count; i = g_stage.ragdoll_counter++) {
    phys_work_item_begin(g_stage.item_base + static_cast<uint32_t>(i));
    ragdoll_collision_work(g_ragdolls[i], slot);
  }
  phys_work_slot_begin(-1);
}

void prop_collisions_jq_callback(jq_job* job) {
  const int32_t slot = job_index(job);
  if (g_stage.phase == 2) {
    pair_query_work();
    return;
  }
  if (g_stage.phase == 0) {
    const int32_t n = g_stage.body_end - g_stage.body_first;
    claim_runs(g_stage.counter0, n, phys_stage_record_run, [](int32_t first, int32_t end) {
      for (int32_t i = first; i < end; ++i) {
        prop_query_record_build(g_stage.query_records[i], g_phys_body_records.at(g_stage.body_first + i));
        g_stage.query_list[i] = &g_stage.query_records[i];
      }
    });
    return;
  }
  phys_work_slot_begin(slot);
  for (int32_t i = g_stage.counter1++; i < g_stage.query_count; i = g_stage.counter1++) {
    phys_work_item_begin(g_stage.item_base + static_cast<uint32_t>(i));
    prop_collision_work(g_stage.query_list[i], slot);
  }
  phys_work_slot_begin(-1);
}

// ---- ragdoll work ----

void ragdoll_parts_update(phys_ragdoll_collision* rd) {
  if (rd->part_count <= 0) return;
  rd->bounds_min = rd->bounds_max = rd->sphere_centre = rd->parts[0].last_centre;
  rd->sphere_radius = 0.0f;
  for (int32_t k = 0; k < rd->part_count; ++k) {
    phys_ragdoll_part& p = rd->parts[k];
    p.world_centre = through(p.body->predicted, p.bounding_centre);
    p.shape->get_bounds(p.bounds_min, p.bounds_max, p.body->predicted);
    p.bounds_min = sub(p.bounds_min, vector3d(0.1f, 0.1f, 0.1f));
    p.bounds_max = add(p.bounds_max, vector3d(0.1f, 0.1f, 0.1f));
    const vector3d d = sub(p.last_centre, p.world_centre);
    for (const vector3d& lo : {p.bounds_min, add(p.bounds_min, d)}) {
      rd->bounds_min = vector3d(std::min(rd->bounds_min.x, lo.x), std::min(rd->bounds_min.y, lo.y),
                                std::min(rd->bounds_min.z, lo.z));
    }
    for (const vector3d& hi : {p.bounds_max, add(p.bounds_max, d)}) {
      rd->bounds_max = vector3d(std::max(rd->bounds_max.x, hi.x), std::max(rd->bounds_max.y, hi.y),
                                std::max(rd->bounds_max.z, hi.z));
    }
    sphere_merge(rd->sphere_centre, rd->sphere_radius, p.world_centre, p.bounding_radius, rd->sphere_centre,
                 rd->sphere_radius);
    sphere_merge(rd->sphere_centre, rd->sphere_radius, p.last_centre, p.bounding_radius, rd->sphere_centre,
                 rd->sphere_radius);
  }
  const vector3d diag = sub(rd->bounds_max, rd->bounds_min);
  const float l2 = dot(diag, diag);
  if (l2 > 9801.0f) rd->bounds_max = add(rd->bounds_min, scale(diag, 99.0f / std::sqrt(l2)));
  if (rd->sphere_radius > 28.578827f) rd->sphere_radius = 28.578827f;
  rd->was_hit = 0;
}

void ragdoll_part_tunnel_guard(phys_ragdoll_collision* rd, phys_query_context& context) {
  bool moving = false;
  for (phys_collision_proxy* x = context.list.head; x != nullptr; x = x->links[context.list.link])
    if (x->owner_body && (x->owner_body->flags & rigid_body_user)) moving = true;
  const phys_proxy_list list{context.list.head, context.list.link};
  for (int32_t k = 0; k < rd->part_count; ++k) {
    phys_ragdoll_part& p = rd->parts[k];
    const vector3d d = sub(p.world_centre, p.last_centre);
    const vector3d m(p.body->predicted.m[3][0] - p.body->pose.m[3][0], p.body->predicted.m[3][1] - p.body->pose.m[3][1],
                     p.body->predicted.m[3][2] - p.body->pose.m[3][2]);
    if (dot(d, d) > 4.0f * dot(m, m))
      ++p.counter;
    else
      p.counter = 0;
    p.correction = vector3d(0, 0, 0);
    if (p.counter < 31) {
      const float limit = 0.2f * p.radius;
      if (dot(d, d) > limit * limit || moving) {
        const float len = std::sqrt(dot(d, d));
        const vector3d q = len > 0.0f ? add(p.world_centre, scale(d, 0.75f * p.radius / len)) : p.world_centre;
        vector3d push;
        if (proxy_push_out_query(list, p.last_centre, q, push)) p.correction = push;
      }
    }
    for (int a = 0; a < 3; ++a) p.body->predicted.m[3][a] += a == 0 ? p.correction.x : a == 1 ? p.correction.y : p.correction.z;
    p.bounds_min = add(p.bounds_min, p.correction);
    p.bounds_max = add(p.bounds_max, p.correction);
    p.world_centre = add(p.world_centre, p.correction);
    p.last_centre = p.world_centre;
  }
}

void ragdoll_proxy_contacts(phys_ragdoll_collision* rd, phys_query_context& context) {
  // TODO(interfaces): the ragdoll entity's physical interface gives the
  // second coefficient; which value of the interface it is, is not known.
  const float second = 0.5f;
  static const uint32_t settings[2] = {0, 0};
  for (phys_collision_proxy* x = context.list.head; x != nullptr; x = x->links[context.list.link]) {
    entity_base* e = x->entity;
    if (e != nullptr && (e->flags2 & entity_flags2_has_body)) continue;
    if (!phys_bounds_overlap(x->bounds_min, x->bounds_max, &rd->bounds_min.x, &rd->bounds_max.x)) continue;
    const bool wake = e != nullptr && entity_physics_flag_test(e) && entity_has_mesh_or_hull(e);
    for (int32_t k = 0; k < rd->part_count; ++k) {
      // Ends at a started body, and at a start already requested.
      if (e != nullptr && ((e->flags2 & entity_flags2_has_body) || phys_start_requested_before_now(e))) break;
      phys_ragdoll_part& p = rd->parts[k];
      if (!phys_bounds_overlap(&p.bounds_min.x, &p.bounds_max.x, x->bounds_min, x->bounds_max)) continue;
      if (wake) {
        if (phys_touch_test(p.shape, &p.body->predicted, p.body, x)) phys_request_start(e);
      } else {
        const float coefficients[2] = {p.body->param, second};
        queue_part_pair(p, x->shape, x->transform, x->owner_body, x->key, coefficients, settings,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)));
      }
    }
  }
}

void ragdoll_collision_work(phys_ragdoll_collision* rd, int32_t slot) {
  ragdoll_parts_update(rd);
  primitive_list_t pool;
  const ragdoll_query_filter filter;
  phys_query_context context{};
  context.box_min = rd->bounds_min;
  context.box_max = rd->bounds_max;
  context.centre = rd->sphere_centre;
  context.radius = rd->sphere_radius;
  context.list = {nullptr, slot};
  local_collision_primitive* hits = phys_gather_candidates(pool, filter, context);
  ragdoll_part_tunnel_guard(rd, context);
  static const float none[2] = {0.0f, 0.0f};
  static const uint32_t settings[2] = {10, 1};
  for (int32_t i = 0; i < rd->pair_count; ++i) {
    phys_ragdoll_part& a = rd->parts[rd->pairs[i][0]];
    phys_ragdoll_part& b = rd->parts[rd->pairs[i][1]];
    if (!box_overlap(a.bounds_min, a.bounds_max, b.bounds_min, b.bounds_max)) continue;
    queue_part_pair(a, b.shape, &b.body->predicted, b.body, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b.shape)),
                    none, settings, 0);
  }
  ragdoll_proxy_contacts(rd, context);
  local_collision_release(pool, &hits);
}

// ---- the stage ----

void physics_substep_collide() {
  g_phys_stage_stats = phys_stage_stats{};
  // 1. The arena over the scratch block and the sub-step's fixed records.
  g_stage.arena.begin = g_stage.arena.current = g_stage.arena.mark = g_phys_scratch_block;
  g_stage.arena.end = g_phys_scratch_block + phys_stage_arena_bytes;
  g_stage.builder = stage_carve<phys_contact_builder>(1, 16);
  auto* candidate_bytes = stage_carve<uint8_t>(phys_stage_candidate_arena_bytes, 16);
  g_stage.candidate_arena = {candidate_bytes, candidate_bytes + phys_stage_candidate_arena_bytes};
  std::memset(static_cast<void*>(g_stage.builder), 0, sizeof(phys_contact_builder));
  g_stage.builder->arena = &g_stage.candidate_arena;
  g_phys_contacts.work_block = new (stage_carve<phys_gjk_state>(1, 16)) phys_gjk_state;
  g_stage.query_records = stage_carve<prop_query_record>(phys_stage_max_query_records, 4);
  g_stage.query_list = stage_carve<prop_query_record*>(phys_stage_max_query_records, 4);
  // 2. The collector's pulse buffer, empty lists, an empty candidate tree.
  g_stage.builder->pulse_buffer = phys_world_get_pulse_sum_buffer();
  g_phys_contacts.collector = g_stage.builder;
  g_phys_contacts.pairs_first = g_phys_contacts.pairs_last = nullptr;
  g_phys_contacts.prop_pairs = nullptr;
  phys_work_slots_clear();
  g_phys_contacts.request_count = 0;
  g_phys_candidates.arena = &g_stage.arena;
  phys_candidates_clear();
  g_stage.item_base = 0;

  // 3. Capsule actors stand where their followers were pushed to.
  for (int32_t i = 0; i < follower_count(); ++i) kinematic_follower_write_position(follower_at(i));

  // 4. Ragdolls.
  g_stage.ragdoll_counter = 0;
  run_batch(g_phys_ragdoll_batch, g_ragdoll_count, ragdoll_spread_rule);
  g_stage.item_base += static_cast<uint32_t>(g_ragdoll_count);
  g_phys_stage_stats.started += phys_run_start_requests();
  follower_make_requested();

  // 5. Props; then again over the bodies the requests started, so they join
  // this sub-step.
  int32_t first = 0;
  for (int32_t end = g_phys_body_records.count(); end > first; end = g_phys_body_records.count()) {
    prop_batch(first, end);
    first = end;
    g_phys_stage_stats.started += phys_run_start_requests();
    follower_make_requested();
  }

  // 6, 7. The pairs among props and between ragdolls and props. When the
  // last sub-step's pair queries went to the workers, they are told now that
  // this one's are coming: a worker asleep since its last job would reach
  // them 35-45 us after they are queued (a third of the capacity scene's
  // pair step), one told now watches for them by then.
  if (g_stage.pairs_spread && jobs_enabled) jq_expect_jobs();
  prop_pair_pass();
  for (int32_t i = 0; i < g_ragdoll_count; ++i) ragdoll_against_props(g_ragdolls[i]);

  // 8. The engine's collision step, in the order of the inline run.
  phys_contacts_sort();
  const int32_t tests_before = g_phys_stage_stats.pair_tests;
  for (phys_pair_test* t = g_phys_contacts.pairs_first; t != nullptr;
       t = reinterpret_cast<phys_pair_test*>(t->pair.next))
    ++g_phys_stage_stats.pair_tests;
  collide_pairs(g_phys_contacts.pairs_first, g_phys_stage_stats.pair_tests - tests_before);

  // 9-11. Events.
  for (phys_prop_pair* p = g_phys_contacts.prop_pairs; p != nullptr; p = p->next) {
    ++g_phys_stage_stats.prop_pairs;
    pair_event_raise(*p);
  }
  for (int32_t i = 0; i < g_ragdoll_count; ++i) ragdoll_contact_event_pass(g_ragdolls[i]);
  prop_contact_event_pass();

  // 12. Nothing of the sub-step outlives it.
  g_phys_contacts.work_block = nullptr;
  g_phys_contacts.collector = nullptr;
  g_phys_contacts.pairs_first = g_phys_contacts.pairs_last = nullptr;
  g_phys_contacts.prop_pairs = nullptr;
  g_phys_candidates.arena = nullptr;
  phys_candidates_clear();
  g_stage.builder = nullptr;
  g_stage.query_records = nullptr;
  g_stage.query_list = nullptr;
  g_stage.arena = phys_scratch_arena{};
}
