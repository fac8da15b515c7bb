#include "physics/collision/queries/local_collision_query.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>

#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/model/entity.h"
#include "entity/searches/entity_query.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/entities/filters/entity_bounds_tests.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "physics/collision_frame.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/sweep/trajectory_support.h"

namespace {

// The calling thread's chain of live pools (nothing reads it but the pools).
thread_local primitive_list_t* pools_of_thread = nullptr;

// Static leaves are gathered from the regions within this of the shape.
constexpr float region_margin = 20.0f;

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }

void push(primitive_list_t& pool, local_collision_primitive** head, void* object, entity_base* clone, uint8_t kind) {
  local_collision_primitive* p = pool.take();
  if (p == nullptr) return;
  p->object = object;
  p->clone = clone;
  p->kind = kind;
  p->trajectory = nullptr;
  p->next = *head;
  *head = p;
}

// The world transform an entity primitive is tested at, with a trajectory
// record and a time: the record's transform at that time.
void primitive_test_transform(const local_collision_primitive& p, const float* time, matrix4x4& out) {
  if (p.trajectory != nullptr && time != nullptr) {
    trajectory_candidate_transform_at(static_cast<const trajectory_record*>(p.trajectory), *time, out);
    return;
  }
  local_collision_primitive_transform(p, out);
}

entity_base* entity_of(const local_collision_primitive& p) { return static_cast<entity_base*>(p.object); }

}  // namespace

// ---- the pool ----

struct primitive_list_t::block {
  block* next;
  local_collision_primitive elements[elements_per_block];
};

primitive_list_t::primitive_list_t() {
  next_of_thread_ = pools_of_thread;
  pools_of_thread = this;
}

primitive_list_t::~primitive_list_t() {
  empty();
  for (primitive_list_t** link = &pools_of_thread; *link != nullptr; link = &(*link)->next_of_thread_) {
    if (*link == this) {
      *link = next_of_thread_;
      break;
    }
  }
}

local_collision_primitive* primitive_list_t::take() {
  local_collision_primitive* p;
  if (inline_used_ < inline_capacity) {
    p = &inline_[inline_used_++];
  } else {
    if (free_list_ == nullptr && (may_grow_ || block_chain_ == nullptr)) {
      auto* b = static_cast<block*>(std::malloc(sizeof(block)));
      if (b != nullptr) {
        b->next = block_chain_;
        block_chain_ = b;
        ++block_count_;
        for (uint32_t i = elements_per_block; i-- > 0;) {
          b->elements[i].next = free_list_;
          free_list_ = &b->elements[i];
        }
      }
    }
    if (free_list_ == nullptr) return nullptr;
    p = free_list_;
    free_list_ = p->next;
    ++live_count_;
  }
  std::memset(p, 0, sizeof(*p));
  return p;
}

void primitive_list_t::give_back(local_collision_primitive* p) {
  if (p == nullptr) return;
  if (p >= inline_ && p < inline_ + inline_capacity) {
    // Only the last one handed out can go back; the others wait for empty().
    if (inline_used_ != 0 && p == &inline_[inline_used_ - 1]) --inline_used_;
    return;
  }
  p->next = free_list_;
  free_list_ = p;
  if (live_count_ != 0) --live_count_;
}

void primitive_list_t::empty() {
  while (block_chain_ != nullptr) {
    block* next = block_chain_->next;
    std::free(block_chain_);
    block_chain_ = next;
  }
  free_list_ = nullptr;
  block_count_ = 0;
  live_count_ = 0;
  inline_used_ = 0;
}

// ---- the visitors ----

namespace local_collision {

class entity_local_collision_visitor final : public subdivision_visitor {
 public:
  // `own_walk`: as for the terrain visitor below, the walk is the whole of
  // its slot's walk.
  entity_local_collision_visitor(local_collision_primitive** head, const entfilter_base* filter,
                                 local_collision_query* query, primitive_list_t* pool, bool own_walk)
      : head_(head), filter_(filter), query_(query), pool_(pool), own_walk_(own_walk) {}

  uint32_t visit(void* item) override {
    auto* e = static_cast<entity_base*>(item);
    const uint32_t slot = static_cast<uint32_t>(query_->entity_stamp_slot);
    if (!first_visit(e, slot)) return visit_go_on;
    if (accepts(e, nullptr)) push(*pool_, head_, e, nullptr, local_collision_primitive::kind_entity);

    // Whether or not the entity itself was taken, its members may be.
    entity_base* clone = nullptr;
    conglomerate* source = nullptr;
    if (e->is_dynamic_conglomerate_clone()) {
      auto* c = static_cast<dynamic_conglomerate_clone*>(e);
      source = c->source();
      clone = e;
      if (source == nullptr || source->members.count == 0 || c->collidables == nullptr) return visit_go_on;
      for (entity_base* m : *c->collidables) offer_member(m, clone, slot);
    } else if (e->is_conglomerate()) {
      source = static_cast<conglomerate*>(e);
      if (source->members.data == nullptr) return visit_go_on;
      for (uint32_t i = 0; i < source->members.count; ++i) offer_member(source->members.data[i], nullptr, slot);
    }
    return visit_go_on;
  }

 private:
  // Entities without stamp words (plain entity_base objects) are never
  // reached twice by the grid's dedup-free paths that matter; they count as
  // new every time.
  static bool stamp_is_current(const entity_base* e, uint32_t slot) {
    if (!e->is_entity()) return false;
    return static_cast<const entity*>(e)->visited_stamps[slot] == entity_query_slot_stamp(slot);
  }
  static void set_stamp(entity_base* e, uint32_t slot) {
    if (e->is_entity()) static_cast<entity*>(e)->visited_stamps[slot] = entity_query_slot_stamp(slot);
  }
  static bool stamp_first_visit(entity_base* e, uint32_t slot) {
    if (stamp_is_current(e, slot)) return false;
    set_stamp(e, slot);
    return true;
  }
  // A walk of its own remembers the entities it met in a small table of its
  // own and stamps only those met after the table filled: the stamps of all
  // the slots share a line of the entity, and the prop jobs' walks meet the
  // same entities from every processor, so each stamp passed that line
  // between them. An entity remembered here never carries this walk's
  // stamp, so both are asked.
  bool first_visit(entity_base* e, uint32_t slot) {
    if (!own_walk_ || !e->is_entity()) return stamp_first_visit(e, slot);
    const uint32_t h = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e)) * 0x9E3779B1u) >> (32 - met_bits);
    for (uint32_t i = h;; i = (i + 1) & (met_slots - 1)) {
      if (met_[i] == e) return false;
      if (met_[i] == nullptr) {
        if (met_count_ >= met_most) break;
        met_[i] = e;
        ++met_count_;
        return true;
      }
    }
    return stamp_first_visit(e, slot);
  }
  bool accepts(entity_base* e, entity_base* clone) const {
    return e->get_colgeom() != nullptr && (e->flags & entity_base::flag_collisions) != 0 &&
           (e->flags2 & local_collision_not_collidable) == 0 && filter_->accept(e, clone, query_);
  }
  // A conglomerate's member may be reached directly too: its stamp keeps it
  // once. A clone's members are its source's, shared by every clone of that
  // source and placed by each at its own transform: stamping them would
  // leave out the members of every clone but the first the walk meets. The
  // clone's own stamp already keeps its members once per query.
  void offer_member(entity_base* m, entity_base* clone, uint32_t slot) {
    if (m == nullptr || !accepts(m, clone)) return;
    if (clone == nullptr && !first_visit(m, slot)) return;
    push(*pool_, head_, m, clone, local_collision_primitive::kind_entity);
  }

  static constexpr uint32_t met_bits = 6;
  static constexpr uint32_t met_slots = 1u << met_bits;
  static constexpr uint32_t met_most = met_slots / 2;  // the probes stay short
  local_collision_primitive** head_;
  const entfilter_base* filter_;
  local_collision_query* query_;
  primitive_list_t* pool_;
  bool own_walk_;
  uint32_t met_count_ = 0;
  const entity_base* met_[met_slots] = {};
};

class terrain_local_collision_visitor final : public subdivision_visitor {
 public:
  // `own_walk`: the visitor's walk is the whole of its slot's walk (the
  // query took the slot for it), so the leaves it met are all the walk met.
  terrain_local_collision_visitor(local_collision_primitive** head, const static_colgeom_filter_base* filter,
                                  local_collision_query* query, primitive_list_t* pool, bool own_walk)
      : head_(head), filter_(filter), query_(query), pool_(pool), own_walk_(own_walk) {}

  uint32_t visit(void* leaf) override {
    if (leaf == nullptr) return visit_go_on;
    if (!first_visit(leaf)) return visit_go_on;
    if (filter_->accept(leaf, query_)) push(*pool_, head_, leaf, nullptr, local_collision_primitive::kind_static_leaf);
    return visit_go_on;
  }

 private:
  // A walk of its own remembers its first few leaves itself and stamps only
  // the ones after them. A line check usually meets one or two leaves, and
  // the big ones (a floor, a road) are met by every probe of every job: the
  // stamp words share the leaf's first line with what every test reads, so
  // stamping them would pass that line between the processors with each
  // probe. A leaf remembered here never carries this walk's stamp, so both
  // are asked.
  bool first_visit(void* leaf) {
    if (!own_walk_) return leaf_node_first_visit(leaf, static_cast<uint32_t>(query_->static_traversal_slot));
    for (uint32_t i = 0; i < met_count_; ++i)
      if (met_[i] == leaf) return false;
    if (met_count_ < met_capacity) {
      met_[met_count_++] = leaf;
      return true;
    }
    return leaf_node_first_visit(leaf, static_cast<uint32_t>(query_->static_traversal_slot));
  }

  static constexpr uint32_t met_capacity = 8;
  local_collision_primitive** head_;
  const static_colgeom_filter_base* filter_;
  local_collision_query* query_;
  primitive_list_t* pool_;
  bool own_walk_;
  uint32_t met_count_ = 0;
  const void* met_[met_capacity];
};

}  // namespace local_collision

using local_collision::entity_local_collision_visitor;
using local_collision::terrain_local_collision_visitor;

// ---- the two halves ----

namespace {

// A slot the query holds already is used as it is; otherwise one is taken
// for the walk and given back after it, the field set to -1 again.
template <int32_t local_collision_query::*field, uint32_t count, uint32_t (*begin)(bool),
          void (*end)(uint32_t, bool)>
struct slot_scope {
  local_collision_query& query;
  bool taken = false;
  explicit slot_scope(local_collision_query& q) : query(q) {
    if (query.*field < 0 || query.*field >= static_cast<int32_t>(count)) {
      query.*field = static_cast<int32_t>(begin(false));
      taken = true;
    }
  }
  ~slot_scope() {
    if (!taken) return;
    end(static_cast<uint32_t>(query.*field), false);
    query.*field = -1;
  }
};
using entity_slot_scope = slot_scope<&local_collision_query::entity_stamp_slot, entity_query_slot_count,
                                     entity_query_buffer_acquire, entity_query_buffer_release>;
using static_slot_scope = slot_scope<&local_collision_query::static_traversal_slot, subdivision_slot_count,
                                     subdivision_visit_begin, subdivision_visit_end>;

void gather_entities_segment(primitive_list_t& pool, local_collision_primitive** head,
                             const local_collision::entfilter_base* filter, local_collision_query& query) {
  if (filter == nullptr || filter == local_collision::entfilter_reject_all()) return;
  entity_slot_scope slot(query);
  entity_local_collision_visitor visitor(head, filter, &query, &pool, slot.taken);
  // The grid's walk with the visitor's own (final) visit inline: a crowd
  // puts many entities in every box, and a call through the visitor's table
  // for each cost more than the visit.
  entity_grid& grid = the_entity_grid();
  const striped_read_guard hold(grid.lock);
  grid.each_in_box(query.segment_start, query.segment_end, [&visitor](entity_base* e) { visitor.visit(e); });
}

void gather_entities_sphere(primitive_list_t& pool, local_collision_primitive** head,
                            const local_collision::entfilter_base* filter, local_collision_query& query) {
  if (filter == nullptr || filter == local_collision::entfilter_reject_all()) return;
  entity_slot_scope slot(query);
  entity_local_collision_visitor visitor(head, filter, &query, &pool, slot.taken);
  // As for the segment.
  entity_grid_each_in_sphere_box(the_entity_grid(), query.sphere_centre, query.radius,
                                 [&visitor](entity_base* e) { visitor.visit(e); });
}

// Runs the terrain visitor over the static trees of the selected regions,
// the box from lo to hi.
void visit_region_trees(const region_hit_list& regions, const vector3d& lo, const vector3d& hi,
                        terrain_local_collision_visitor& visitor) {
  for (int32_t i = 0; i < regions.count; ++i) {
    const void* root = region_records().static_root(regions.regions[i]);
    if (root != nullptr) static_colgeom_root_visit_segment(root, lo, hi, visitor);
  }
}

void gather_statics_segment(primitive_list_t& pool, local_collision_primitive** head,
                            const local_collision::static_colgeom_filter_base* filter, local_collision_query& query) {
  if (filter == nullptr || filter == local_collision::static_filter_reject_all()) return;
  static_slot_scope slot(query);
  region_hit_list regions;
  regions.count = 0;
  subdivision_visit_segment(query.segment_start, query.segment_end, regions,
                            vector3d(region_margin, region_margin, region_margin));
  terrain_local_collision_visitor visitor(head, filter, &query, &pool, slot.taken);
  visit_region_trees(regions, query.segment_start, query.segment_end, visitor);
}

void gather_statics_sphere(primitive_list_t& pool, local_collision_primitive** head,
                           const local_collision::static_colgeom_filter_base* filter, local_collision_query& query) {
  if (filter == nullptr || filter == local_collision::static_filter_reject_all()) return;
  static_slot_scope slot(query);
  region_hit_list regions;
  regions.count = 0;
  subdivision_traverse_sphere(query.sphere_centre, std::max(query.radius, region_margin), regions);
  const vector3d& c = query.sphere_centre;
  const float r = query.radius;
  terrain_local_collision_visitor visitor(head, filter, &query, &pool, slot.taken);
  visit_region_trees(regions, vector3d(c.x - r, c.y - r, c.z - r), vector3d(c.x + r, c.y + r, c.z + r), visitor);
}

uint32_t static_walks_in_flight() {
  uint32_t n = 0;
  for (uint32_t slot = 0; slot < subdivision_slot_count; ++slot) n += subdivision_slot_users(slot);
  return n;
}

}  // namespace

namespace {

// The part [t0, t1] of the segment inside the box [lo, hi] (slab test);
// false when it misses the box, or for NaN corners.
bool segment_in_box(const vector3d& start, const vector3d& d, const float lo[3], const float hi[3], float& t0,
                    float& t1) {
  const float s[3] = {start.x, start.y, start.z};
  const float v[3] = {d.x, d.y, d.z};
  t0 = 0.0f;
  t1 = 1.0f;
  for (int k = 0; k < 3; ++k) {
    if (!(lo[k] <= hi[k])) return false;
    if (v[k] == 0.0f) {
      if (!(lo[k] <= s[k] && s[k] <= hi[k])) return false;
      continue;
    }
    float a = (lo[k] - s[k]) / v[k];
    float b = (hi[k] - s[k]) / v[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (!(t0 <= t1)) return false;
  }
  return true;
}

}  // namespace

void local_collision_segment_reach(const vector3d& start, const vector3d& end, float grow,
                                   void (*reach)(float t0, float t1, void* context), void* context) {
  const vector3d d(end.x - start.x, end.y - start.y, end.z - start.z);
  float t0 = 0.0f, t1 = 0.0f;
  const active_region_entry* table = active_region_table();
  const float region_grow = region_margin + grow;
  for (uint32_t i = 0; i < active_region_count; ++i) {
    if (active_region_entry_index(table[i]) == active_region_free) continue;
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = table[i].min[k] - region_grow;
      hi[k] = table[i].max[k] + region_grow;
    }
    if (segment_in_box(start, d, lo, hi, t0, t1)) reach(t0, t1, context);
  }
  entity_grid& grid = the_entity_grid();
  const striped_read_guard hold(grid.lock);
  grid.each_in_box(vector3d(std::min(start.x, end.x) - grow, std::min(start.y, end.y) - grow,
                            std::min(start.z, end.z) - grow),
                   vector3d(std::max(start.x, end.x) + grow, std::max(start.y, end.y) + grow,
                            std::max(start.z, end.z) + grow),
                   [&](entity_base* e) {
                     vector3d min, max;
                     if (!grid.box_of(e, min, max)) return;
                     const float lo[3] = {min.x - grow, min.y - grow, min.z - grow};
                     const float hi[3] = {max.x + grow, max.y + grow, max.z + grow};
                     float a = 0.0f, b = 0.0f;
                     if (segment_in_box(start, d, lo, hi, a, b)) reach(a, b, context);
                   });
}

bool local_collision_static_half_first() { return entity_query_in_flight() >= static_walks_in_flight(); }

// ---- gather ----

namespace {

// Both halves push onto one head; which runs first only orders the list.
template <class StaticHalf, class EntityHalf>
local_collision_primitive* gather_halves(StaticHalf statics, EntityHalf entities) {
  local_collision_primitive* head = nullptr;
  if (local_collision_static_half_first()) {
    statics(&head);
    entities(&head);
  } else {
    entities(&head);
    statics(&head);
  }
  return head;
}

}  // namespace

local_collision_primitive* local_collision_query_segment(primitive_list_t& pool, const vector3d& start,
                                                         const vector3d& end,
                                                         const local_collision::entfilter_base* entity_filter,
                                                         const local_collision::static_colgeom_filter_base* static_filter,
                                                         local_collision_query query) {
  query.segment_start = start;
  query.segment_end = end;
  query.flags |= local_collision_query::flag_segment;
  return gather_halves([&](local_collision_primitive** head) { gather_statics_segment(pool, head, static_filter, query); },
                       [&](local_collision_primitive** head) { gather_entities_segment(pool, head, entity_filter, query); });
}

local_collision_primitive* local_collision_query_sphere(primitive_list_t& pool, const vector3d& centre, float radius,
                                                        const local_collision::entfilter_base* entity_filter,
                                                        const local_collision::static_colgeom_filter_base* static_filter,
                                                        local_collision_query query) {
  query.sphere_centre = centre;
  query.radius = radius;
  query.flags |= local_collision_query::flag_sphere;
  return gather_halves([&](local_collision_primitive** head) { gather_statics_sphere(pool, head, static_filter, query); },
                       [&](local_collision_primitive** head) { gather_entities_sphere(pool, head, entity_filter, query); });
}

// ---- tests ----

void local_collision_primitive_transform(const local_collision_primitive& p, matrix4x4& out) {
  const entity_base* e = entity_of(p);
  if (e == nullptr) {
    out.set_identity();
    return;
  }
  local_collision::entity_query_transform(e, p.clone, out);
}

namespace {

void fill_hit(local_collision_hit* hit, const local_collision_primitive& p, const vector3d& point,
              const vector3d& normal, float distance) {
  hit->zero0 = 0;
  hit->zero1 = 0;
  hit->distance = distance;
  hit->point = point;
  hit->normal = normal;
  hit->is_entity = p.kind == local_collision_primitive::kind_entity ? 1 : 0;
  hit->object = p.object;
  if (hit->is_entity) hit->clone = p.clone;
}

}  // namespace

bool local_collision_test_segment(local_collision_primitive* head, local_collision_segment& segment,
                                  bool start_inside, float* out_distance, const float* time,
                                  local_collision_hit* hit) {
  const vector3d start = segment.start;
  vector3d end = segment.end;
  vector3d normal = collision_zero_vector;
  local_collision_primitive* found = nullptr;
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    vector3d point, n;
    bool touched;
    if (p->kind == local_collision_primitive::kind_static_leaf) {
      touched = subdivision_methods_of(p->object).segment_test(p->object, start, end, point, n, nullptr, start_inside);
    } else {
      matrix4x4 m;
      primitive_test_transform(*p, time, m);
      touched = colgeom_segment_test(start, end, entity_of(*p), m, point, n);
    }
    if (!touched) continue;
    end = point;  // the rest of the list is tested against the shorter segment
    normal = n;
    found = p;
  }
  if (found == nullptr) {
    segment.hit = 0;
    return false;
  }
  segment.hit = 1;
  segment.hit_object = nullptr;
  segment.hit_normal = normal;
  segment.hit_point = end;
  const float distance = sub(end, start).length();
  if (out_distance != nullptr) *out_distance = distance;
  if (hit != nullptr) {
    fill_hit(hit, *found, end, normal, distance);
    if (found->kind == local_collision_primitive::kind_entity)
      segment.hit_object = found->clone != nullptr ? found->clone : found->object;
  }
  return true;
}

bool local_collision_test_sphere(local_collision_primitive* head, const vector3d& centre, float radius,
                                 vector3d& out_point, vector3d& out_normal, local_collision_hit* hit) {
  float best = FLT_MAX;
  vector3d best_point = collision_zero_vector, best_normal = collision_zero_vector;
  local_collision_primitive* found = nullptr;
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    vector3d point = collision_zero_vector, normal = collision_zero_vector;
    float depth = 0.0f;
    bool touched;
    if (p->kind == local_collision_primitive::kind_static_leaf) {
      // Each leaf kind fills the depth by its own convention; they are
      // compared as they come.
      touched = subdivision_methods_of(p->object).sphere_test(p->object, centre, radius, point, normal, &depth);
    } else {
      matrix4x4 m;
      local_collision_primitive_transform(*p, m);
      touched = colgeom_sphere_test(centre, radius, entity_of(*p), point, normal, &m);
      if (touched) depth = vector3d_dot(normal, sub(centre, point)) - radius;
    }
    if (touched && depth < best) {
      best = depth;
      best_point = point;
      best_normal = normal;
      found = p;
    }
  }
  if (found == nullptr) return false;
  out_point = best_point;
  out_normal = best_normal;
  if (hit != nullptr) fill_hit(hit, *found, best_point, best_normal, best);
  return true;
}

bool local_collision_test_segment_any(local_collision_primitive** head, const vector3d& start, const vector3d& end,
                                      local_collision_primitive*** out_link) {
  for (local_collision_primitive** link = head; link != nullptr && *link != nullptr; link = &(*link)->next) {
    local_collision_primitive* p = *link;
    bool touched;
    if (p->kind == local_collision_primitive::kind_static_leaf) {
      touched = subdivision_methods_of(p->object).segment_hits(p->object, start, end);
    } else {
      matrix4x4 m;
      local_collision_primitive_transform(*p, m);
      vector3d point, normal;
      touched = colgeom_segment_test(start, end, entity_of(*p), m, point, normal);
    }
    if (touched) {
      if (out_link != nullptr) *out_link = link;
      return true;
    }
  }
  if (out_link != nullptr) *out_link = nullptr;
  return false;
}

closest_points_pair_t* local_collision_gather_capsule_contacts(local_collision_primitive* head, const vector3d& a,
                                                               const vector3d& b, float radius, float time) {
  closest_points_pair_t* result = nullptr;
  closest_points_pair_t* tail = nullptr;
  const collision_capsule_shape shape{a, b, radius};
  const convex_test_capsule capsule{{a.x, a.y, a.z}, {b.x, b.y, b.z}, radius};
  for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
    const uint32_t tag = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    if (p->kind == local_collision_primitive::kind_static_leaf) {
      closest_points_pair_t contact{};
      if (!subdivision_methods_of(p->object).capsule_test(p->object, shape, &contact)) continue;
      closest_points_pair_t* record = closest_points_pair_alloc();
      if (record == nullptr) continue;
      *record = contact;
      record->spare = tag;
      record->next = result;
      result = record;
      if (tail == nullptr) tail = record;
      continue;
    }
    matrix4x4 m;
    primitive_test_transform(*p, &time, m);
    closest_points_pair_t* list = colgeom_capsule_test(capsule, entity_of(*p), m);
    if (list == nullptr) continue;
    closest_points_pair_t* last = list;
    for (closest_points_pair_t* r = list; r != nullptr; r = r->next) {
      r->spare = tag;
      last = r;
    }
    if (tail == nullptr)
      result = list;
    else
      tail->next = list;
    tail = last;
  }
  return result;
}

bool sphere_collision_check(const vector3d& centre, float radius, const local_collision::entfilter_base* entity_filter,
                            const local_collision::static_colgeom_filter_base* static_filter, vector3d& out_point,
                            vector3d& out_normal, entity_base** out_entity, void** out_static_leaf) {
  primitive_list_t pool;
  local_collision_query query;
  local_collision_primitive* head = local_collision_query_sphere(
      pool, centre, std::min(radius, local_collision_gather_radius_cap), entity_filter, static_filter, query);
  local_collision_hit hit;
  std::memset(&hit, 0, sizeof(hit));
  const bool touched = local_collision_test_sphere(head, centre, radius, out_point, out_normal, &hit);
  if (touched) {
    if (hit.is_entity == 0) {
      if (out_static_leaf != nullptr) *out_static_leaf = hit.object;
    } else if (out_entity != nullptr) {
      *out_entity = hit.clone != nullptr ? hit.clone : static_cast<entity_base*>(hit.object);
    }
  }
  local_collision_release(pool, &head);
  return touched;
}

// ---- release ----

void local_collision_release(primitive_list_t& pool, local_collision_primitive** head) {
  pool.empty();
  if (head != nullptr) *head = nullptr;
}

void local_collision_release_primitives(primitive_list_t& pool, local_collision_primitive** head) {
  if (head == nullptr) return;
  local_collision_primitive* p = *head;
  while (p != nullptr) {
    local_collision_primitive* next = p->next;
    pool.give_back(p);
    p = next;
  }
  *head = nullptr;
}

void primitive2_list_release(primitive2_list_t** head) {
  if (head == nullptr) return;
  primitive2_list_release(*head);
  *head = nullptr;
}
