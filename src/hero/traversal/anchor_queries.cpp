/*
 * Searches the world around a point for anchors and picks poles, web positions and electrical
 * objects from what it finds. A search takes a stamp buffer, sends a visitor through
 * hero_world().visit_entities, and the visitor unpacks conglomerates and adds nearest points to an
 * anchor_candidate_list. The list is then sorted, and the pickers walk it from the cheapest entry,
 * applying their own tests. Several pickers keep their list in a function static, so a picker must
 * not be re-entered while it runs. Line checks also go through hero_world(), so a replaced service
 * changes the results here.
 */
#include "hero/traversal/anchor_queries.h"

#include <cfloat>
#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity.h"
#include "entity/model/entity_math.h"
#include "entity/model/measures/entity_position.h"
#include "entity/searches/entity_query.h"
#include "hero/traversal/anchor_candidates.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/collision/subdivision/subdivision_walk.h"

bool anchor_default_line_check(const vector3d& from, const vector3d& to, vector3d* hit_point) {
  line_info line(from, to);
  const bool hit = line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                                        local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  // The hit point is written on a hit and left untouched otherwise, so callers must look at the
  // return value first.
  if (hit && hit_point != nullptr) *hit_point = line.hit_position;
  // The line is a local, so it has to leave the check list before the function returns.
  line.remove_from_check_list();
  return hit;
}

// Only entities that block the AI's sight: a point the static geometry
// offers lies on its own piece, so a line of sight ending there would always
// be stopped by the very building it is on.
uint32_t anchor_default_gather_blockers(const vector3d& min, const vector3d& max, anchor_blocker* out,
                                        uint32_t capacity) {
  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_segment(
      pool, min, max, anchor_blocker_entity_filter(), local_collision::static_filter_reject_all(), local_collision_query{});
  // Blockers beyond the capacity are dropped without notice; a return value equal to capacity may
  // mean there were more.
  uint32_t n = 0;
  for (local_collision_primitive* p = head; p != nullptr && n < capacity; p = p->next)
    out[n++] = anchor_blocker{p->object, p->clone, p->kind};
  // The primitives belong to the pool, so what is needed from them is copied out before they are
  // released.
  local_collision_release(pool, &head);
  return n;
}

// Rebuilds a primitive from the three fields kept by the gathering step, with the rest zeroed, so
// a blocker can be tested after the query's own primitives are gone.
bool anchor_default_blocker_hits(const anchor_blocker& b, const vector3d& from, const vector3d& to) {
  local_collision_primitive p{};
  p.object = b.object;
  p.clone = b.clone;
  p.kind = b.kind;
  local_collision_segment segment{};
  segment.start = from;
  segment.end = to;
  return local_collision_test_segment(&p, segment, false);
}

// Without a world only the dynamic entity grid is walked; the game adds
// the districts' entities, where their anchor markers are filed.
void anchor_default_visit_entities(const vector3d& c, float r, subdivision_visitor& v) {
  subdivision_visit_sphere_box(the_entity_grid(), c, r, v, 0);
}

namespace {

const vector3d world_up(0.0f, 1.0f, 0.0f);

// Exists from start-up (constant-initialised, before any search can run),
// gone at exit; never made on first use.
constinit const local_collision::entfilter<local_collision::entfilter_BLOCKS_AI_LOS> blocks_ai_los_filter;

bool enabled(const entity_base* e) { return (e->flags & anchor_enabled_flag) != 0; }

// Each entity once per search buffer: false when already stamped.
bool first_visit(entity_base* e, uint32_t stamp_index) {
  // Only an entity can carry a stamp; anything else passes every time it is met.
  if (!e->is_entity()) return true;
  return entity_query_visit(static_cast<entity*>(e), stamp_index);
}

bool is_anchor_flavor(const entity_base* e) {
  const uint32_t f = e->get_flavor();
  return f == entity_flavor_anchor_marker || f == entity_flavor_line_anchor;
}

// The conglomerate an entity stands for and the clone that owns its members.
conglomerate* conglomerate_of(entity_base* e, entity_base** owner) {
  *owner = nullptr;
  // The owner is set even when the clone's source is null. A null result therefore means either an
  // orphaned clone or an ordinary entity, and the caller has to tell them apart.
  if (e->is_conglomerate_clone()) {
    *owner = e;
    return static_cast<conglomerate_clone*>(e)->source();
  }
  if (e->is_conglomerate()) return static_cast<conglomerate*>(e);
  return nullptr;
}

// A scoped shared entity-search buffer.
struct search_buffer {
  // Held for the whole visit, since the visitor marks entities under this index; the destructor
  // gives it back on every way out of the scope.
  uint32_t index = entity_query_buffer_acquire(false);
  ~search_buffer() { entity_query_buffer_release(index, false); }
};

// The hero's collisions off for a search, put back as they were.
struct collisions_off {
  entity_base* e;
  bool were_on;
  // The old state is read in the initialiser, before the body switches collisions off. A null hero
  // is allowed and makes both ends do nothing.
  explicit collisions_off(entity_base* hero) : e(hero), were_on(hero != nullptr && (hero->flags & entity_base::flag_collisions) != 0) {
    if (e != nullptr) e->enable_collisions(0, 0);
  }
  // Runs on every return of a search, so the early returns inside the candidate loops need no
  // cleanup of their own.
  ~collisions_off() {
    if (e != nullptr) e->enable_collisions(were_on ? 1 : 0, 0);
  }
};

float distance_sq(const vector3d& a, const vector3d& b) { return v3_sub(a, b).length_squared(); }

}  // namespace

// The line check and the blockers are the collision system's own queries,
// below the hero: the defaults are what the game does.
const service_default_declared anchor_line_check_declared{hero_world, "line_check",
                                                          "the collision system's own line check"};
const service_default_declared anchor_gather_blockers_declared{hero_world, "gather_blockers",
                                                               "the collision system's own segment query"};
const service_default_declared anchor_blocker_hits_declared{hero_world, "blocker_hits",
                                                            "the collision system's own segment test"};

const local_collision::entfilter_base* anchor_blocker_entity_filter() { return &blocks_ai_los_filter; }

// Reduces an anchor to the point of it closest to p, in world space. A line from (0, 0, 0) to (10,
// 0, 0) with p at (2.5, 7, 0) gives parameter 0.25 and the point (2.5, 0, 0).
vector3d anchor_point_nearest(entity_base* anchor, entity_base* owner, const vector3d& p) {
  vector3d a, b;
  if (anchor->is_line_marker_base()) {
    const auto* line = static_cast<const line_marker_base*>(anchor);
    line->get_abs_end_a(a);
    line->get_abs_end_b(b);
  } else {
    // With both ends equal the segment has no length, so the parameter comes out 0 and the
    // anchor's own position is returned.
    a = b = entity_abs_position(anchor);
  }
  // The members are those of the clone's source, so the clone's transform is applied to place them
  // where the clone stands. It has to come before the projection, because p is in world space.
  if (owner != nullptr && owner->world_po != nullptr) {
    a = po_transform_point(*owner->world_po, a);
    b = po_transform_point(*owner->world_po, b);
  }
  const float t = segment_closest_param(a, b, p);
  return v3_add(a, v3_scale(v3_sub(b, a), t));
}

anchor_query_visitor::anchor_query_visitor(anchor_candidate_list* l, const vector3d& reference, const vector3d& origin,
                                           bool unflagged, anchor_occupancy_grid* g, entity_base* h, uint32_t stamp)
    : list(l), reference_point(reference), search_origin(origin), include_unflagged(unflagged ? 1 : 0), grid(g), hero(h),
      stamp_index(stamp) {}

void anchor_query_visitor::visit_anchor(entity_base* anchor, entity_base* owner) {
  const vector3d c = anchor_point_nearest(anchor, owner, reference_point);
  // A point exactly at the minimum height is kept.
  if (c.y < min_point_y) return;
  // A quarter of the squared distance: an anchor 10 away scores 25. The radius tests in the
  // pickers therefore measure the distance again instead of using the score.
  const float score = distance_sq(c, reference_point) * 0.5f * 0.5f;
  // The hero goes in as the rater, so his player interface, if he has one, supplies the weight.
  list->add_candidate(grid, c, world_up, c, score, anchor, owner, hero);
}

// Handles one entity from the walk and returns 0 on every path. A conglomerate or clone is
// expanded into its anchor members, each judged by its own enabled flag; the container itself is
// never offered as an anchor.
uint32_t anchor_query_visitor::visit(void* item) {
  auto* e = static_cast<entity_base*>(item);
  // The stamp comes first, so an entity filed in several places is expanded once.
  if (e == nullptr || !first_visit(e, stamp_index)) return 0;
  entity_base* owner = nullptr;
  if (conglomerate* cg = conglomerate_of(e, &owner)) {
    for (uint32_t i = 0; i < cg->members.count; ++i) {
      entity_base* m = cg->members.data[i];
      if (m != nullptr && is_anchor_flavor(m) && (include_unflagged || enabled(m))) visit_anchor(m, owner);
    }
    return 0;
  }
  if (e->is_conglomerate_clone()) return 0;  // a clone whose source is gone holds nothing
  if ((e->is_line_marker_base() || e->is_anchor_marker()) && (include_unflagged || enabled(e))) visit_anchor(e, nullptr);
  return 0;
}

electrical_anchor_query_visitor::electrical_anchor_query_visitor(anchor_candidate_list* l, const vector3d& reference,
                                                                 const vector3d& origin, anchor_occupancy_grid* g,
                                                                 entity_base* h, uint32_t stamp)
    : list(l), reference_point(reference), search_origin(origin), grid(g), hero(h), stamp_index(stamp) {}

void add_electrical_anchor_candidate(electrical_anchor_query_visitor& v, entity_base* entity, entity_base* owner) {
  const vector3d c = anchor_point_nearest(entity, owner, v.reference_point);
  // The same quarter scale as the plain anchor search, but with no minimum height.
  const float score = distance_sq(c, v.reference_point) * 0.25f;
  v.list->add_candidate(v.grid, c, world_up, c, score, entity, owner, v.hero);
}

// Offers at most one point per electrical conglomerate. A marker with the pole tip's id wins at
// once, wherever it stands among the members; without one, the lowest enabled anchor is taken.
// Entities outside a conglomerate are ignored.
uint32_t electrical_anchor_query_visitor::visit(void* item) {
  auto* e = static_cast<entity_base*>(item);
  if (e == nullptr || !first_visit(e, stamp_index)) return 0;
  entity_base* owner = nullptr;
  conglomerate* cg = conglomerate_of(e, &owner);
  if (cg == nullptr) return 0;
  if ((cg->conglomerate_flags & conglomerate_electrical_flag) == 0 ||
      (cg->conglomerate_flags & conglomerate_excluded_flag) != 0)
    return 0;
  // Hashed on the first call that gets this far and reused afterwards.
  static const uint32_t pole_tip = compute_string_hash("PoleTip");
  entity_base* taken = nullptr;
  float lowest = FLT_MAX;
  for (uint32_t i = 0; i < cg->members.count; ++i) {
    entity_base* m = cg->members.data[i];
    if (m == nullptr) continue;
    const uint32_t flavor = m->get_flavor();
    // The enabled flag is not asked of the tip, and it replaces any anchor already taken.
    if (flavor == entity_flavor_marker && m->id == pole_tip) {
      taken = m;
      break;
    }
    if ((flavor == entity_flavor_anchor_marker || flavor == entity_flavor_line_anchor) && enabled(m)) {
      const float y = entity_abs_position(m).y;
      // The strict comparison leaves the earlier member in place when two share a height.
      if (y < lowest) {
        lowest = y;
        taken = m;
      }
    }
  }
  if (taken != nullptr) add_electrical_anchor_candidate(*this, taken, owner);
  return 0;
}

bool swing_anchor_static_colgeom_filter_t::accept(void* leaf, const local_collision_query*) const {
  // This test also stamps the leaf, so it runs first: a leaf turned down by a later test is not
  // examined again under the same slot.
  if (!leaf_node_first_visit(leaf, stamp_slot)) return false;
  if ((static_leaf_flags(leaf) & 0x80) != 0) return false;
  return subdivision_methods_of(leaf).sphere_overlaps(leaf, centre, radius);
}

// Appends to the list without clearing it, so callers reset a reused list first. The reference
// point serves as the centre of the visit and as the point scores are measured from.
void gather_anchors(anchor_candidate_list& list, const vector3d& reference, float radius, bool include_unflagged,
                    anchor_occupancy_grid* grid, entity_base* hero) {
  search_buffer buffer;
  anchor_query_visitor visitor(&list, reference, reference, include_unflagged, grid, hero, buffer.index);
  hero_world().visit_entities(reference, radius, visitor);
  // The pickers rely on this order, both to take the first match as the best and to stop early.
  list.sort_by_cost();
}

// Returns the first pole, in cost order, that passes every test; an empty record means none did.
// The result is both written to out and returned.
pole_record find_best_pole(pole_record& out, entity_base* hero, const vector3d&, float radius, float max_drop,
                           float max_rise, float min_speed) {
  out = pole_record{};
  if (hero == nullptr) return out;
  const collisions_off off(hero);
  const vector3d h = entity_abs_position(hero);
  static anchor_candidate_list list;  // main thread only; too big for the stack of a script call
  // The static still holds the previous search's candidates.
  list = anchor_candidate_list();
  gather_anchors(list, h, radius, false, nullptr, hero);
  for (uint32_t i = 0; i < list.size(); ++i) {
    const anchor_candidate& c = list[i];
    // Stopping instead of skipping is right as long as all candidates have the same weight,
    // because cost then rises with distance. A player interface with uneven factors would call for
    // continue here.
    if (distance_sq(c.point, h) > radius * radius) break;
    if (c.entity == nullptr || c.entity->is_anchor_marker() || !enabled(c.entity)) continue;
    // Handle 0 stands for a pole that no clone placed.
    pole_record r{c.entity->handle, c.owner != nullptr ? c.owner->handle : 0};
    if (!pole_is_valid(r)) continue;
    const vector3d a = pole_get_point_a(r), b = pole_get_point_b(r);
    // The target is measured from the pole's own end points, so the line check and the height
    // limits below use the spot on the pole closest to the hero.
    const vector3d target = v3_add(a, v3_scale(v3_sub(b, a), segment_closest_param(a, b, h)));
    vector3d hit;
    const hero_world_services& w = hero_world();
    if (w.line_check(h, target, &hit)) {
      // A hit this close is taken as the pole itself: 0.1 is a squared distance, so about 0.32
      // units. Anything struck earlier blocks the view and rules the pole out.
      if (distance_sq(hit, target) > 0.1f) continue;
    } else if (w.play_area_selection() < 12 && w.play_area_selection() != -1 && !w.play_area_list_empty() &&
               !w.play_area_contains(c.point)) {
      continue;
    }
    // Direction, speed and height limits apply only to a hero with a physical interface; without
    // one the pole is accepted as it stands.
    if (physical_interface* physical = find_physical_interface(hero)) {
      vector3d v;
      physical->get_velocity(v);
      const vector3d to_target = v3_sub(target, h);
      // Refuses poles behind the motion. A hero at rest gives 0 and passes, leaving the minimum
      // speed to decide.
      if (vector3d_dot(v, to_target) < 0.0f) continue;
      if (v.length() < min_speed) continue;
      // Drop and rise are separate limits: with the hero at 20 and the target at 12 the drop is 8
      // and the rise is -8.
      if (h.y - target.y > max_drop) continue;
      if (target.y - h.y > max_rise) continue;
    }
    out = r;
    return out;
  }
  return out;
}

// Works like find_best_pole but measures from a given point and looks at neither sight lines nor
// motion. A null hero is accepted: nothing is switched off and the weights stay 1.0.
pole_record find_pole_near_point(pole_record& out, entity_base* hero, const vector3d& point, float radius) {
  out = pole_record{};
  const collisions_off off(hero);
  static anchor_candidate_list list;
  list = anchor_candidate_list();
  gather_anchors(list, point, radius, false, nullptr, hero);
  for (uint32_t i = 0; i < list.size(); ++i) {
    const anchor_candidate& c = list[i];
    if (distance_sq(c.point, point) > radius * radius) break;
    if (c.entity == nullptr || c.entity->is_anchor_marker() || !enabled(c.entity)) continue;
    if (!c.entity->is_line_anchor()) continue;
    pole_record r{c.entity->handle, c.owner != nullptr ? c.owner->handle : 0};
    // The limit is a quarter of pi, 45 degrees in radians; a pole at exactly that inclination is
    // refused.
    if (pole_get_inclination(r) < 0.7853982f && pole_is_valid(r)) {
      out = r;
      return out;
    }
  }
  return out;
}

// Probes for a surface just ahead of the hero and below him. A zero vector in out means there was
// no hit, or no hero with a transform.
vector3d find_best_wall_hang_spot(vector3d& out, entity_base* hero) {
  out = vector3d(0, 0, 0);
  if (hero == nullptr || hero->world_po == nullptr) return out;
  const matrix4x4& po = *hero->world_po;
  const vector3d start = v3_add(po_position(po), po_axis(po, 2));
  // For an upright, unscaled hero at (0, 10, 0) facing +z the probe runs from (0, 10, 1) down to
  // (0, 5, 1). It follows his own axes, so it tilts with him.
  const vector3d end = v3_sub(start, v3_scale(po_axis(po, 1), 5.0f));
  vector3d hit;
  if (hero_world().line_check(start, end, &hit)) out = hit;
  return out;
}

// Looks for an anchor well above p and in line with d, and falls back to nearby geometry when no
// anchor qualifies. Candidates are gathered around the hero, but height, distance and direction
// are measured from p.
vector3d find_best_web_subdue_position(vector3d& out, entity_base* hero, const vector3d& p, const vector3d& d,
                                       float min_alignment, float min_height, float radius) {
  out = vector3d(0, 0, 0);
  if (hero == nullptr) return out;
  const hero_world_services& w = hero_world();
  vector3d dn = d;
  dn.normalize();
  static anchor_candidate_list list;
  list = anchor_candidate_list();
  gather_anchors(list, entity_abs_position(hero), radius, false, nullptr, hero);
  vector3d best(0, 0, 0);
  // Starting from the minimum makes one comparison serve both purposes: a candidate must exceed
  // the required alignment and the best found so far.
  float best_alignment = min_alignment;
  for (uint32_t i = 0; i < list.size(); ++i) {
    const anchor_candidate& c = list[i];
    if (c.entity == nullptr || c.entity->is_anchor_marker()) continue;
    if (c.point.y - p.y <= min_height) continue;
    vector3d to = v3_sub(c.point, p);  // full three dimensions
    if (to.length() >= radius) continue;
    to.normalize();
    // Both vectors have unit length, so this is the cosine of the angle between them: 1 is
    // straight along d, 0 is square to it.
    const float alignment = vector3d_dot(to, dn);
    if (alignment <= best_alignment) continue;
    // Traced last, so a line is cast only for a candidate that would otherwise become the new
    // best.
    if (w.line_check(p, c.point, nullptr)) continue;
    best = c.point;
    best_alignment = alignment;
  }
  // The zero vector doubles as the sign that no anchor was chosen.
  if (best.x == 0.0f && best.y == 0.0f && best.z == 0.0f && hero->world_po != nullptr) {
    const vector3d raised = v3_add(p, v3_scale(po_axis(*hero->world_po, 1), min_height));
    vector3d hit;
    // If something lies between p and the raised point, the raised point itself is the answer. If
    // the way up is clear, the search goes on from there along d for one radius and takes what it
    // hits; with no hit the result stays zero.
    if (w.line_check(p, raised, nullptr)) {
      best = raised;
    } else if (w.line_check(raised, v3_add(raised, v3_scale(dn, radius)), &hit)) {
      best = hit;
    }
  }
  out = best;
  return out;
}

// Appends the handles of up to max_count electrical objects, nearest first, to whatever out
// already holds. With no hero to rate them the weights are 1.0, so objects 4 and 10 away cost 4
// and 25.
void find_electrical_swing_objects(const vector3d& centre, float radius, uint32_t max_count,
                                   std::vector<uint32_t>& out) {
  static anchor_candidate_list list;
  list = anchor_candidate_list();
  {
    // The inner scope hands the stamp buffer back as soon as the visit is over.
    search_buffer buffer;
    electrical_anchor_query_visitor visitor(&list, centre, centre, nullptr, nullptr, buffer.index);
    hero_world().visit_entities(centre, radius, visitor);
  }
  list.sort_by_cost();
  for (uint32_t i = 0; i < max_count && i < list.size(); ++i)
    if (list[i].entity != nullptr) out.push_back(list[i].entity->handle);
}
