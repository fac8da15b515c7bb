/*
 * Keeps a fixed table of points of interest, each a circle at a set place or following an entity,
 * and answers which of them cover a position. Adding, moving or removing a point of an announced
 * kind posts its sphere to an add queue or a remove queue. Once per frame spectacle_frame_advance
 * shrinks the points, drops finished ones, re-registers those that moved, and passes both queues
 * to spectacle_weights_update. The table, highest slot, generations and queues are all guarded by
 * spectacle_lock, which must be released before that last call.
 */
#include "ai/civilian/attraction_points.h"

#include <cmath>
#include <new>

#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

// Recursive because the functions here call each other while holding it: adding a point, for
// example, removes dead ones, which in turn updates the highest slot.
recursive_lock spectacle_lock{};

namespace {

// Null until the first spectacle_table_ensure. A null entry is a free slot, and the table owns the
// points it refers to.
spectacle_point** g_table = nullptr;
// Highest used slot, or -1 when there is none. Scans stop here, so it must be brought up to date
// whenever a point comes or the top one goes.
int32_t g_highest = -1;
// Per slot, the generation of its latest new point; it outlives the point.
uint32_t g_generation[spectacle_slot_count] = {};
spectacle_sphere_list g_remove_queue{};
spectacle_sphere_list g_add_queue{};

// The range check comes first because shifting a 32-bit value by 32 or more is undefined.
bool announced(uint32_t kind) { return kind < 32 && ((spectacle_announced_kinds >> kind) & 1u) != 0; }

// Sends the registered centre and the starting radius, not the current ones, so that a removal
// names exactly the sphere that was added even after the point has shrunk or its entity has walked
// away.
void post(const spectacle_point& p, int32_t queue) {
  spectacle_event_queue_push(p.registered_position.x, p.registered_position.y, p.registered_position.z,
                             p.start_radius, queue);
}

bool has_room(const spectacle_sphere_list& q) { return q.count < spectacle_sphere_list_capacity; }

bool near(float a, float b) { return std::fabs(a - b) <= 0.0001f; }

// Looks for a point to update before settling for the first free slot, so the whole table is
// searched. A point with an entity matches on kind and entity wherever it is; otherwise tag,
// radius and place must agree. The answer is -1 only when nothing matches and no slot is free.
int32_t find_slot(float x, float y, float z, uint32_t kind, float radius, float tag, uint32_t entity) {
  int32_t free_slot = -1;
  for (int32_t i = 0; i < spectacle_slot_count; ++i) {
    const spectacle_point* p = g_table[i];
    if (p == nullptr) {
      if (free_slot < 0) free_slot = i;
      continue;
    }
    if (p->kind != kind) continue;
    if (entity != 0) {
      if (p->entity == entity) return i;
    } else if (near(p->tag, tag) && near(p->radius, radius)) {
      const float dx = p->point.x - x, dy = p->point.y - y, dz = p->point.z - z;
      // The limit is on the squared distance, so about 0.316 units: 0.3 apart gives 0.09 and
      // matches, 0.4 gives 0.16 and does not.
      if (dx * dx + dy * dy + dz * dz <= 0.1f) return i;
    }
  }
  return free_slot;
}

// Leaves out untouched when the handle finds no entity, so callers can fall back to the point's
// fixed place.
bool entity_position(uint32_t handle, vector3d& out) {
  const entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr) return false;
  e->get_abs_position(out);
  return true;
}

// One pass over the used slots: `visit` returns false to stop.
template <typename F>
void scan(F&& visit) {
  // The caller must hold the lock. An empty table has a highest slot of -1, so the loop body never
  // runs.
  for (int32_t i = 0; i <= g_highest; ++i)
    if (const spectacle_point* p = g_table[i])
      if (!visit(*p)) return;
}

// Measures on the ground plane only, so height does not count, and the edge is included. With
// radius 10 and scale 0.5 the limit is 25, a reach of 5 units. Both at and d2 are filled in even
// when the answer is false.
bool covers(const spectacle_point& p, const vector3d& position, float scale, vector3d& at, float& d2) {
  spectacle_point_position(p, at);
  const float dx = at.x - position.x, dz = at.z - position.z;
  d2 = dx * dx + dz * dz;
  return p.radius * p.radius * scale * scale >= d2;
}

// Answers with the first covering point in slot order, which need not be the nearest. The outputs
// are optional and stay as they were when nothing is found.
template <typename Kinds>
bool find_first(const vector3d& position, float scale, Kinds&& kinds, vector3d* out_position, uint32_t* out_kind) {
  recursive_lock_guard held(&spectacle_lock);
  spectacle_table_ensure();
  bool found = false;
  scan([&](const spectacle_point& p) {
    vector3d at;
    float d2;
    // The kind is tested first, which spares the entity lookup for points that cannot match;
    // returning true moves on to the next slot.
    if (!kinds(p.kind) || !covers(p, position, scale, at, d2)) return true;
    if (out_position != nullptr) *out_position = at;
    if (out_kind != nullptr) *out_kind = p.kind;
    found = true;
    return false;
  });
  return found;
}

bool watchable(uint32_t kind) { return kind == 1 || kind == 3; }

}  // namespace

// Posting the removal here means that a point of an announced kind reports its sphere whichever
// function removes it.
spectacle_point::~spectacle_point() {
  if (announced(kind)) post(*this, 0);
}

void spectacle_table_ensure() {
  recursive_lock_guard held(&spectacle_lock);
  if (g_table != nullptr) return;
  g_table = static_cast<spectacle_point**>(heap_alloc(sizeof(spectacle_point*) * spectacle_slot_count));
  // Free slots are recognised by null, so each entry is set before the table is used.
  for (int32_t i = 0; i < spectacle_slot_count; ++i) g_table[i] = nullptr;
  g_highest = -1;
}

int32_t spectacle_highest_slot() {
  recursive_lock_guard held(&spectacle_lock);
  return g_highest;
}

const spectacle_point* spectacle_point_at(int32_t slot) {
  recursive_lock_guard held(&spectacle_lock);
  if (g_table == nullptr || slot < 0 || slot >= spectacle_slot_count) return nullptr;
  return g_table[slot];
}

void spectacle_update_highest() {
  recursive_lock_guard held(&spectacle_lock);
  spectacle_table_ensure();
  g_highest = -1;
  for (int32_t i = spectacle_slot_count - 1; i >= 0; --i)
    if (g_table[i] != nullptr) {
      g_highest = i;
      break;
    }
}

// Adds a point or updates the matching one, and returns its slot, or -1 when the table is full.
// Points whose entity has gone are cleared first, which may free a slot.
int32_t spectacle_add_point_of_interest(float x, float y, float z, uint32_t kind, float radius, float tag,
                                        uint32_t entity, float shrink) {
  recursive_lock_guard held(&spectacle_lock);
  spectacle_table_ensure();
  spectacle_remove_dead();
  const int32_t slot = find_slot(x, y, z, kind, radius, tag, entity);
  if (slot < 0) return -1;
  spectacle_point* p = g_table[slot];
  if (p == nullptr) {
    p = new (heap_alloc(sizeof(spectacle_point))) spectacle_point();
    // Only a new point gets a new generation; an update keeps the old one, so callers' references
    // to it still hold. After the mask wraps the number to 0 it becomes 1, because 0 stands for an
    // empty slot.
    uint32_t& generation = g_generation[slot];
    generation = (generation + 1) & spectacle_generation_mask;
    if (generation == 0) generation = 1;
  } else if (announced(p->kind)) {
    // Has to come before the fields are overwritten, since it posts the old centre and radius.
    post(*p, 0);
  }
  p->point = vector3d(x, y, z);
  // Forced to zero or below so that the frame step can simply add it: both 2 and -2 are stored as
  // -2.
  p->shrink_rate = -std::fabs(shrink);
  p->radius = radius;
  p->start_radius = radius;
  p->kind = kind;
  p->tag = tag;
  p->slot = slot;
  p->entity = entity;
  // A followed entity's present position is the one registered; the given coordinates serve when
  // there is no entity to find.
  if (!entity_position(entity, p->registered_position)) p->registered_position = p->point;
  g_table[slot] = p;
  spectacle_update_highest();
  if (announced(kind)) post(*p, 1);
  return slot;
}

int32_t spectacle_remove_point_of_interest(int32_t slot) {
  recursive_lock_guard held(&spectacle_lock);
  if (slot < 0 || slot >= spectacle_slot_count || g_table == nullptr || g_table[slot] == nullptr) return -1;
  spectacle_point* p = g_table[slot];
  // The slot is emptied before the point is destroyed. The point was built with placement new in
  // heap memory, so destructor and heap_free are called separately.
  g_table[slot] = nullptr;
  p->~spectacle_point();
  heap_free(p);
  // Only losing the top point can change the highest slot, so the search is skipped for the
  // others.
  if (slot == g_highest) spectacle_update_highest();
  return slot;
}

// An empty slot answers 0, although its last generation is still stored for the next point to
// count on from.
uint32_t spectacle_slot_generation(int32_t slot) {
  recursive_lock_guard held(&spectacle_lock);
  if (slot < 0 || slot >= spectacle_slot_count || g_table == nullptr || g_table[slot] == nullptr) return 0;
  return g_generation[slot];
}

// Lets a caller remove only the point it added. If slot 4 was handed out with generation 7 and has
// since been reused as 8, asking with 7 returns -1 and leaves the newer point alone. The lock
// spans both the check and the removal.
int32_t spectacle_remove_point_of_generation(int32_t slot, uint32_t generation) {
  recursive_lock_guard held(&spectacle_lock);
  if (generation == 0 || spectacle_slot_generation(slot) != generation) return -1;
  return spectacle_remove_point_of_interest(slot);
}

void spectacle_remove_dead() {
  recursive_lock_guard held(&spectacle_lock);
  if (g_table == nullptr) return;
  // A removal may lower g_highest during the loop; the bound is read again each time round, and
  // the slots above it are empty.
  for (int32_t i = 0; i <= g_highest; ++i) {
    const spectacle_point* p = g_table[i];
    if (p != nullptr && p->entity != 0 && entity_from_handle(p->entity) == nullptr)
      spectacle_remove_point_of_interest(i);
  }
}

void spectacle_table_clear() {
  recursive_lock_guard held(&spectacle_lock);
  if (g_table != nullptr)
    for (int32_t i = 0; i < spectacle_slot_count; ++i) spectacle_remove_point_of_interest(i);
  // Emptied after the removals, because destroying points posts to the remove queue and those
  // posts are to be dropped as well. The table itself stays allocated.
  g_remove_queue.count = 0;
  g_add_queue.count = 0;
}

void spectacle_point_position(const spectacle_point& p, vector3d& out) {
  if (p.entity == 0 || !entity_position(p.entity, out)) out = p.point;
}

bool spectacle_point_contains(const vector3d& position, uint32_t kind) {
  return find_first(position, 1.0f, [kind](uint32_t k) { return k == kind; }, nullptr, nullptr);
}

bool spectacle_find_watchable(const vector3d& position, float scale, vector3d* out_position, uint32_t* out_kind) {
  return find_first(position, scale, watchable, out_position, out_kind);
}

bool spectacle_find_kind_4_5(const vector3d& position, float scale, vector3d* out_position, uint32_t* out_kind) {
  return find_first(position, scale, [](uint32_t k) { return k == 4 || k == 5; }, out_position, out_kind);
}

bool spectacle_average_watchable(const vector3d& position, float scale, vector3d* out_average,
                                 uint32_t* out_kind, uint32_t* out_count, uint32_t* out_entity) {
  recursive_lock_guard held(&spectacle_lock);
  spectacle_table_ensure();
  vector3d sum(0, 0, 0);
  uint32_t count = 0, kind = 0, entity = 0;
  scan([&](const spectacle_point& p) {
    vector3d at;
    float d2;
    if (watchable(p.kind) && covers(p, position, scale, at, d2)) {
      sum = vector3d_add(sum, at);
      ++count;
      // Kind and entity are overwritten at each match, so the caller gets those of the last
      // covering point in slot order, while the position is the mean of them all.
      kind = p.kind;
      entity = p.entity;
    }
    return true;
  });
  if (count == 0) return false;
  // Two points at x 0 and x 4 give x 2. The count cannot be zero here because of the return above.
  if (out_average != nullptr) *out_average = vector3d_scale(sum, 1.0f / static_cast<float>(count));
  if (out_kind != nullptr) *out_kind = kind;
  if (out_count != nullptr) *out_count = count;
  if (out_entity != nullptr) *out_entity = entity;
  return true;
}

bool spectacle_find_nearest_kind_6(const vector3d& position, float scale, vector3d* out_position,
                                   uint32_t* out_entity) {
  recursive_lock_guard held(&spectacle_lock);
  spectacle_table_ensure();
  const spectacle_point* best = nullptr;
  vector3d best_at(0, 0, 0);
  float best_d2 = 0.0f;
  scan([&](const spectacle_point& p) {
    vector3d at;
    float d2;
    // The strict comparison keeps the lower slot when two points are equally near.
    if (p.kind == 6 && covers(p, position, scale, at, d2) && (best == nullptr || d2 < best_d2)) {
      best = &p;
      best_at = at;
      best_d2 = d2;
    }
    return true;
  });
  if (best == nullptr) return false;
  if (out_position != nullptr) *out_position = best_at;
  if (out_entity != nullptr) *out_entity = best->entity;
  return true;
}

void spectacle_event_queue_push(float x, float y, float z, float radius, int32_t queue) {
  recursive_lock_guard held(&spectacle_lock);
  // Anything below 1 selects the remove queue. A full queue drops the sphere without telling the
  // caller, so code that must not lose one asks has_room first.
  spectacle_sphere_list& q = queue < 1 ? g_remove_queue : g_add_queue;
  if (q.count >= spectacle_sphere_list_capacity) return;
  q.spheres[q.count++] = {vector3d(x, y, z), radius};
}

// Returned by value so that the caller can read it after the lock is released.
spectacle_sphere_list spectacle_queue_copy(int32_t queue) {
  recursive_lock_guard held(&spectacle_lock);
  return queue < 1 ? g_remove_queue : g_add_queue;
}

void spectacle_frame_advance(float dt) {
  // Both lists are large (2 KB each); they live outside the frame's stack
  // and are only touched by the main thread's frame.
  static spectacle_sphere_list added, removed;
  {
    recursive_lock_guard held(&spectacle_lock);
    spectacle_table_ensure();
    for (int32_t i = 0; i <= g_highest; ++i) {
      spectacle_point* p = g_table[i];
      if (p == nullptr) continue;
      // The rate is never positive: radius 10 with rate -2 and a dt of 0.5 becomes 9. A rate of 0
      // leaves the size alone, and a point that reaches 0 is finished.
      p->radius += p->shrink_rate * dt;
      if (p->radius < 0.0f) p->radius = 0.0f;
      bool gone = p->radius <= 0.0f;
      if (!gone && p->entity != 0) {
        const actor* followed = actor_from_handle(p->entity);
        // An entity that is no actor has no life to lose, so it ends the point only by
        // disappearing; an actor also ends it by dying.
        gone = entity_from_handle(p->entity) == nullptr || (followed != nullptr && !followed->is_alive());
      }
      const bool counted = announced(p->kind);
      if (gone) {
        // A removal that cannot be queued would leave the lanes counting
        // the point for ever: it stays one more frame and tries again.
        if (!counted || has_room(g_remove_queue)) spectacle_remove_point_of_interest(i);
        continue;
      }
      if (!counted) continue;
      vector3d at;
      spectacle_point_position(*p, at);
      const float dx = at.x - p->registered_position.x, dy = at.y - p->registered_position.y,
                  dz = at.z - p->registered_position.z;
      // Small movements are not reported. With a starting radius of 8 the point must be more than
      // 4 units from its registered centre, height included, before it is counted again.
      const float half = p->start_radius * 0.5f;
      if (dx * dx + dy * dy + dz * dz <= half * half) continue;
      // Moved on: counted again where it is now. The removal and the
      // addition go together or not at all; when either queue is full the
      // old centre stays registered and the move is tried next frame.
      if (!has_room(g_remove_queue) || !has_room(g_add_queue)) continue;
      post(*p, 0);
      p->registered_position = at;
      post(*p, 1);
    }
    // Copied and emptied under one lock, so that no sphere is lost or sent twice; posts made after
    // the release wait for the next frame.
    added = g_add_queue;
    removed = g_remove_queue;
    g_add_queue.count = 0;
    g_remove_queue.count = 0;
  }
  // The lanes take the region search lock, which road queries hold while
  // they ask whether a spectacle point holds a place: never both at once.
  if (added.count != 0 || removed.count != 0) spectacle_weights_update(added, removed);
}
