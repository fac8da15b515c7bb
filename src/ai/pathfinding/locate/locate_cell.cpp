/*
 * Turns a point into a navmesh cell by trying cheap knowledge first and searching wider only when
 * that fails. ai_path_locate_cell picks its hints by mode, tests the hint cell and its neighbours,
 * lets the path location's cached cells compete with the result, and then falls back to a navmesh
 * or region search. The cache and its timers live in the path_location_inode, so a search made for
 * one caller changes when path_location_relocate may search next. The geometric walks go from cell
 * to cell over edges close to the point and stay local that way.
 */
#include "ai/pathfinding/locate/locate_cell.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/locate/projected_segments.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/ai_path.h"
#include "entity/actor/actor.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/model/services/game_state.h"

namespace {

// Keys of the module's parameters, hashed at compile time. path_location_find_cell sets the
// current timer back to the full one, and path_location_relocate counts it down.
constexpr uint32_t cache_type = mash_name_hash("cache_type");
constexpr uint32_t full_relocate_timer = mash_name_hash("full_relocate_timer");
constexpr uint32_t current_full_relocate_timer = mash_name_hash("current_full_relocate_timer");

// How far from a found cell a point may lie and still be taken: floors and
// ceilings carry a walker far above them, walls only a few units.
constexpr float level_accept_limit = 600.0f;
constexpr float wall_accept_limit = 5.0f;
// Added to the distance stored with a hint cell, so that a cell once taken from further off is
// taken again: a wall cell stored with allowance 20 is accepted up to 25 instead of 5.
constexpr float allowance_margin = 5.0f;
constexpr float point_check_reach = 10.0f;  // half the probe along a wall
constexpr float open_edge_near = 1.0f;
constexpr float failed_check_delay = 0.5f;

std::atomic<uint32_t> goal_reuse_misses{0};

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d add(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d scale(const vector3d& a, float s) { return vector3d(a.x * s, a.y * s, a.z * s); }
float length(const vector3d& v) { return std::sqrt(vector3d_length_squared(v)); }

// A cell whose data may be read: usable (a damaged cell's vertices are
// never read), with a navmesh in a loaded region.
bool data_loaded(const navmesh_cell* cell) {
  // The order matters: each null test guards the pointer that the next test follows. A cell
  // without a navmesh, or whose navmesh has no region, counts as not loaded.
  return cell != nullptr && cell->usable() && cell->owner != nullptr && cell->owner->owner_region != nullptr &&
         ai_world().pf_is_loaded(cell->owner->owner_region);
}

// A null region gives a null graph, so callers pass the result of a region lookup straight in and
// test once.
const ai_pf_region_graph* graph_of(const region* r) {
  return r != nullptr ? static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r)) : nullptr;
}

bool owner_is_hero(const path_location_inode* module) {
  const actor* a = module->get_actor();
  return a != nullptr && a->is_hero();
}

const info_node* owner_crawl_layer(const path_location_inode* module) {
  return module->owner_path != nullptr ? module->owner_path->crawl_layer : nullptr;
}

// Whether the edge a-b lies within `limit` of the point as the walks
// measure it: the nearest edge point in the plane that drops the reference
// axis, then the offset to the point without its component along the
// reference normal. Every walk measures dozens of edges, so the plane and
// the point's plane coordinates are worked out once per walk.
class edge_reach {
 public:
  // Axis 0 keeps y and z, axis 1 keeps x and z, axis 2 keeps x and y. A negative limit is stored
  // as -1, which no squared length can meet, so nothing is within reach; plain squaring would turn
  // -3 into a reach of 3.
  edge_reach(const vector3d& point, int32_t axis, const vector3d& normal, float limit)
      : point_(point),
        normal_(normal),
        u_(axis == 0 ? 1 : 0),
        v_(axis == 2 ? 1 : 2),
        pu_(vector_axis_component(point, u_)),
        pv_(vector_axis_component(point, v_)),
        limit_sq_(limit >= 0.0f ? limit * limit : -1.0f) {}

  bool within(const vector3d& a, const vector3d& b) const {
    const float au = vector_axis_component(a, u_), av = vector_axis_component(a, v_);
    const float eu = vector_axis_component(b, u_) - au, ev = vector_axis_component(b, v_) - av;
    const float length_sq = eu * eu + ev * ev;
    // An edge that has no length in the plane gives t 0, which measures to a and avoids the
    // division by zero.
    float t = length_sq > 0.0f ? ((pu_ - au) * eu + (pv_ - av) * ev) / length_sq : 0.0f;
    // Clamping keeps the nearest point on the edge itself: for an edge from (0,0) to (4,0) and a
    // point at (6,3), t is 24/16 = 1.5 and becomes 1, the end b.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    vector3d d(point_.x - (a.x + (b.x - a.x) * t), point_.y - (a.y + (b.y - a.y) * t),
               point_.z - (a.z + (b.z - a.z) * t));
    // What remains is the offset along the surface; height above it does not count. This removes
    // the whole normal part only for a normal of unit length.
    d = sub(d, scale(normal_, vector3d_dot(d, normal_)));
    return vector3d_length_squared(d) <= limit_sq_;
  }

 private:
  vector3d point_, normal_;
  // These must stay declared before pu_ and pv_: members are initialised in declaration order, and
  // the initialisers of those two read u_ and v_.
  int32_t u_, v_;
  float pu_, pv_;
  float limit_sq_;
};

// What a location names, split by kind.
struct location_hints {
  region* region_hint = nullptr;
  navmesh* navmesh_hint = nullptr;
  navmesh_cell* cell_hint = nullptr;
};
// At most one hint comes out set, and a kind not listed here leaves all three null. The cast
// relies on the kind alone, so a location's pointer and kind must be written together.
location_hints hints_of(const ai_path_location& l) {
  location_hints h;
  switch (l.kind) {
    case ai_path_location_region: h.region_hint = static_cast<region*>(l.where); break;
    case ai_path_location_navmesh: h.navmesh_hint = static_cast<navmesh*>(l.where); break;
    case ai_path_location_cell: h.cell_hint = static_cast<navmesh_cell*>(l.where); break;
    default: break;
  }
  return h;
}

// The cells of one walk: a stack of cells to take and the cells taken. A
// walk near a point meets a handful of cells, so both live on the stack of
// the caller until they outgrow it.
class cell_walk {
 public:
  // A cell may be pushed more than once, by each neighbour that leads to it before it is taken.
  // The walks therefore ask taken() again after pop() and skip the repeats.
  explicit cell_walk(navmesh_cell* first) { push(first); }
  bool empty() const { return pending_.empty(); }
  // The stack must not be empty: back() would take count_ - 1 of an unsigned 0.
  navmesh_cell* pop() {
    navmesh_cell* c = pending_.back();
    pending_.pop_back();
    return c;
  }
  void push(navmesh_cell* c) { pending_.push_back(c); }
  // A linear search, cheap for the handful of cells a walk normally meets; the walks' cell limit
  // bounds its cost.
  bool taken(const navmesh_cell* c) const {
    for (uint32_t i = 0; i < taken_.size(); ++i)
      if (taken_[i] == c) return true;
    return false;
  }
  void take(navmesh_cell* c) { taken_.push_back(c); }

 private:
  // A vector that keeps its first entries inline.
  class small_list {
   public:
    bool empty() const { return count_ == 0; }
    uint32_t size() const { return count_; }
    // The first 48 entries, 0 to 47, are inline; entry 48 is spill_[0].
    navmesh_cell* operator[](uint32_t i) const { return i < inline_room ? inline_[i] : spill_[i - inline_room]; }
    navmesh_cell*& back() { return count_ <= inline_room ? inline_[count_ - 1] : spill_.back(); }
    void push_back(navmesh_cell* c) {
      if (count_ < inline_room)
        inline_[count_] = c;
      else
        spill_.push_back(c);
      ++count_;
    }
    // The test needs the count before it drops: at 49 the last entry lies in spill_ and must go
    // there too, at 48 it is inline and spill_ is already empty.
    void pop_back() {
      if (count_ > inline_room) spill_.pop_back();
      --count_;
    }

   private:
    static constexpr uint32_t inline_room = 48;
    // Left uninitialised; only entries below count_ hold a cell.
    navmesh_cell* inline_[inline_room];
    std::vector<navmesh_cell*> spill_;
    uint32_t count_ = 0;
  };
  small_list pending_, taken_;
};

}  // namespace

uint32_t locate_goal_reuse_misses() { return goal_reuse_misses.load(); }

navmesh_cell* cell_locate_near(navmesh_cell* hint, const vector3d& point, float* out_distance,
                               const vector3d& direction, int32_t dmode, bool refine) {
  if (hint == nullptr) return nullptr;
  navmesh_cell* found = nullptr;
  float found_distance = 0.0f;
  float d = 0.0f;
  if (data_loaded(hint) && cell_contains_point(hint, point, &d, direction, dmode)) {
    found = hint;
    found_distance = d;
  } else {
    // The loop runs to its end, so when several neighbours hold the point, as can happen on a
    // shared edge, the later one replaces the earlier.
    for (navmesh_cell* n : hint->neighbor) {
      if (!data_loaded(n)) continue;
      if (cell_contains_point(n, point, &d, direction, dmode)) {
        found = n;
        found_distance = d;
      }
    }
  }
  // The distance goes in by value as well as by address, so writing the result cannot disturb the
  // value the refinement starts from.
  if (found != nullptr && refine)
    found = cell_refine_across_surfaces(found, found_distance, point, &found_distance, direction, dmode);
  // On a miss the caller's distance keeps its old value; callers that read it regardless must
  // initialise it.
  if (found != nullptr && out_distance != nullptr) *out_distance = found_distance;
  return found;
}

navmesh* navmesh_locate(navmesh* mesh, const vector3d& point, navmesh_cell** out_cell, const vector3d& direction,
                        int32_t dmode, float* out_distance, bool refine, bool use_mask, uint32_t mask) {
  navmesh_cell* cell = nullptr;
  const navmesh* nearest_mesh = nullptr;
  navmesh_cell* nearest_cell = nullptr;
  float value = FLT_MAX, distance = FLT_MAX;
  // On a miss the result is the nearest mesh the search reported, which need not be the one passed
  // in. A non-null return therefore does not prove that a cell holds the point.
  if (!navmesh_find_cell(mesh, point, &cell, direction, dmode, &nearest_mesh, &nearest_cell, &value, &distance,
                         use_mask, mask)) {
    if (out_cell != nullptr) *out_cell = nearest_cell;
    if (out_distance != nullptr) *out_distance = value;
    return const_cast<navmesh*>(nearest_mesh);
  }
  if (refine) cell = cell_refine_across_surfaces(cell, distance, point, &distance, direction, dmode);
  if (out_cell != nullptr) *out_cell = cell;
  if (out_distance != nullptr) *out_distance = distance;
  return mesh;
}

navmesh_cell* cell_walk_to_point(navmesh_cell* x, float limit, const vector3d& point, float* out_distance,
                                 const vector3d& direction, int32_t dmode) {
  if (!data_loaded(x)) return nullptr;
  vector3d normal;
  cell_surface_normal(x, &normal, false);
  // The plane and normal of the starting cell serve the whole walk, which works because only cells
  // with the same masked orientation are pushed.
  const edge_reach reach(point, cell_axis_index(x->orientation), normal, limit);
  cell_walk w(x);
  // Only cells newly taken count towards the limit; repeats popped off the stack are free.
  for (uint32_t taken = 0; !w.empty() && taken < locate_walk_limit;) {
    navmesh_cell* c = w.pop();
    if (w.taken(c)) continue;
    ++taken;
    w.take(c);
    float d = 0.0f;
    // The first cell that holds the point ends the walk. The order is that of a stack, last pushed
    // first, so this is not necessarily the closest cell.
    if (cell_contains_point(c, point, &d, direction, dmode)) {
      if (out_distance != nullptr) *out_distance = d;
      return c;
    }
    for (int32_t e = 0; e < 3; ++e) {
      navmesh_cell* n = c->neighbor[e];
      if (!data_loaded(n) || n->masked_orientation() != c->masked_orientation()) continue;
      if (w.taken(n)) continue;
      vector3d a, b;
      cell_edge_points(c, e, &a, &b, nullptr);
      // Crossing only edges near the point keeps the walk from spreading over the entire surface.
      if (reach.within(a, b)) w.push(n);
    }
  }
  return nullptr;
}

navmesh_cell* cell_refine_across_surfaces(navmesh_cell* c0, float d0, const vector3d& point, float* out_distance,
                                          const vector3d& direction, int32_t dmode) {
  navmesh_cell* best = c0;
  float best_signed = d0;
  // Candidates are compared by magnitude, since a point may lie on either side of a cell, while
  // the signed distance of the winner is what goes out.
  float best_magnitude = std::fabs(d0);
  if (!data_loaded(c0)) {
    if (out_distance != nullptr) *out_distance = best_signed;
    return best;
  }
  // The reach grows with the distance to beat: a cell found at 3 allows edges up to 4 away, a cell
  // found at 0 only edges up to 1 away.
  const float limit = d0 + 1.0f;
  vector3d normal;
  cell_surface_normal(c0, &normal, false);
  const edge_reach reach(point, cell_axis_index(c0->orientation), normal, limit);
  cell_walk w(c0);
  for (uint32_t taken = 0; !w.empty() && taken < locate_walk_limit;) {
    navmesh_cell* x = w.pop();
    if (w.taken(x)) continue;
    ++taken;
    w.take(x);
    // Cells of unloaded data are never read, whichever side they lie on.
    if (!data_loaded(x)) continue;
    // A cell on another surface ends this branch: the inner walk searches that surface from here,
    // and the outer walk goes on only over the surface of c0.
    if (x != c0 && !cells_on_same_surface(c0, x)) {
      float d = 0.0f;
      navmesh_cell* r = cell_walk_to_point(x, limit, point, &d, direction, dmode);
      // Strictly closer is required, so on a tie the earlier best stays, which at first is c0.
      if (r != nullptr && best_magnitude > std::fabs(d)) {
        best = r;
        best_signed = d;
        best_magnitude = std::fabs(d);
      }
      continue;
    }
    for (int32_t e = 0; e < 3; ++e) {
      vector3d a, b;
      cell_edge_points(x, e, &a, &b, nullptr);
      if (!reach.within(a, b)) continue;
      navmesh_cell* across = x->neighbor[e];
      // An edge without a neighbour may still lead on through a connector of the navmesh. The
      // owner can be passed on here because data_loaded has shown it is not null.
      if (across == nullptr) across = navmesh_connector_target_cell(x->owner, x, e);
      if (across != nullptr && !w.taken(across)) w.push(across);
    }
  }
  if (out_distance != nullptr) *out_distance = best_signed;
  return best;
}

navmesh_cell* path_location_find_cell(path_location_inode* module, const vector3d& point, float* out_distance,
                                      bool update, const vector3d& direction, int32_t dmode, bool region_fallback,
                                      bool skip_cache) {
  if (module == nullptr) return nullptr;
  navmesh_cell* found = nullptr;
  float distance = 0.0f;
  if (!skip_cache) {
    const bool refine = crawl_layer_enable_check_neighbors(owner_crawl_layer(module));
    // The current slot is asked first and the rest follow in a circle; with four slots and slot 2
    // current, the order would be 2, 3, 0, 1. The modulo keeps any stored value in range.
    const uint32_t first = module->current_slot % path_location_inode::slot_count;
    for (uint32_t k = 0; k < path_location_inode::slot_count; ++k) {
      const uint32_t s = (first + k) % path_location_inode::slot_count;
      navmesh_cell* c = module->cells[s];
      if (c == nullptr) continue;
      if (!data_loaded(c)) {
        // Only an updating caller empties the slot; the others just pass over it.
        if (update) module->empty_slot(s);
        continue;
      }
      float d = 0.0f;
      navmesh_cell* r = cell_locate_near(c, point, &d, direction, dmode, refine);
      if (r == nullptr) continue;
      // A hit on the cached cell itself is not recorded again; only a move to a neighbour or
      // across to another surface is new to the cache. The loop ends right after, so changed slots
      // cannot upset it.
      if (update && r != c) module->record_cell(point, r, d, false);
      found = r;
      distance = d;
      break;
    }
  }
  if (found == nullptr && region_fallback) {
    param_list& p = module->params();
    // The timer restarts before the outcome is known, and even for callers that do not update the
    // cache. A failed search thus also puts off the next one from path_location_relocate, by 2
    // when no full time is set.
    p.set_float(current_full_relocate_timer, p.get_float(full_relocate_timer, 2.0f, nullptr));
    const ai_pf_region_graph* graph = graph_of(find_pathfinding_region(point));
    if (graph != nullptr) {
      float d = 0.0f;
      region_data_find_cell(graph, point, &found, direction, dmode, &d, false, 0);
      distance = d;
      if (update && found != nullptr) module->record_cell(point, found, d, false);
    }
  }
  // Written on a miss too, so the distance means something only when the returned cell is not
  // null.
  if (out_distance != nullptr) *out_distance = distance;
  return found;
}

void path_location_relocate(path_location_inode* module, float dt) {
  if (module == nullptr) return;
  module->relocate_countdown -= dt;
  param_list& p = module->params();
  int32_t kind = p.get_int(cache_type, 0, nullptr);
  // A hero whose type is still 0 is switched to type 1 and the choice is stored. Anyone else of
  // type 0 leaves below and gets no per-frame relocation.
  if (kind == 0 && owner_is_hero(module)) {
    kind = 1;
    p.set_int(cache_type, 1);
  }
  if (kind != 1) return;
  const actor* a = module->get_actor();
  if (a == nullptr) return;
  vector3d position;
  a->get_abs_position(position);
  // Once the timer is used up it keeps falling while cached cells still hold the position, and the
  // first miss then searches the region at once. With a full time of 2 and steps of 0.5 it passes
  // 1.5, 1, 0.5 and 0; the fifth step makes it negative.
  const float timer = p.get_float(current_full_relocate_timer, 0.0f, nullptr) - dt;
  // Must be stored before the call below, which may restart the timer; stored afterwards, it would
  // wipe out the restart.
  p.set_float(current_full_relocate_timer, timer);
  path_location_find_cell(module, position, nullptr, true, world_up, 0, timer < 0.0f, false);
}

bool path_location_point_on_navmesh(path_location_inode* module, const vector3d& point, const vector3d& direction,
                                    vector3d* out_point, int32_t dmode) {
  if (module == nullptr) return false;
  // A hero passes without any search, and out_point is left as the caller had it.
  if (owner_is_hero(module)) return true;
  float d = 0.0f;
  // The cache is not updated by this check, but the region search is allowed, so a point away from
  // the cached cells can still be found.
  navmesh_cell* c = path_location_find_cell(module, point, &d, false, direction, dmode, true, false);
  if (c == nullptr || !data_loaded(c) || d >= 1.0f) {
    module->relocate_countdown = failed_check_delay;
    return false;
  }
  if (out_point != nullptr) *out_point = point;
  const int32_t axis = cell_axis_index(c->orientation);
  // A floor or ceiling needs no edge check, and the point goes out unchanged.
  if (axis == 1) return true;
  // A wall: probe along the wall's horizontal axis for open edges near the
  // point (edges into another surface or into nothing).
  const vector3d h = axis == 0 ? vector3d(0.0f, 0.0f, 1.0f) : vector3d(1.0f, 0.0f, 0.0f);
  // The probe runs 10 to each side of the point, along z on a wall facing x and along x on the
  // other walls.
  const vector3d p0 = add(point, scale(h, point_check_reach));
  const vector3d p1 = sub(point, scale(h, point_check_reach));
  vector3d crossings[2];
  uint32_t count = 0;
  for (int32_t e = 0; e < 3 && count < 2; ++e) {
    vector3d a, b, x;
    cell_edge_points(c, e, &a, &b, nullptr);
    int32_t on_segment = 0, on_edge = 0;
    segment_crossing_projected(&x, p0, p1, a, b, axis, &on_segment, &on_edge);
    // The crossing must lie within both the probe and the cell's edge; a crossing of their
    // extensions says nothing about this cell.
    if (on_segment != projected_within || on_edge != projected_within) continue;
    if (length(sub(x, point)) > open_edge_near) continue;
    const navmesh_cell* n = c->neighbor[e];
    // An edge that leads on over the same surface is not open, since a crawler can go across it.
    if (n != nullptr && cells_on_same_surface(c, n)) continue;
    crossings[count++] = x;
  }
  // Open edges on two sides, both within 1 of the point, leave no side to move it to.
  if (count >= 2) return false;
  if (count == 1 && out_point != nullptr) {
    // The result lies one unit from the edge on the point's side: an edge crossed at 10 with the
    // point at 10.4 gives 11. A point exactly on the crossing has no direction, so the crossing
    // itself goes out.
    vector3d inward = sub(point, crossings[0]);
    const float l = length(inward);
    if (l > 0.0f) inward = scale(inward, 1.0f / l);
    *out_point = add(crossings[0], inward);
  }
  return true;
}

navmesh* ai_path_locate_cell(ai_path* path, uint32_t mode, const vector3d& point, navmesh_cell* hint_cell,
                             navmesh_cell** out_cell, const vector3d& direction, int32_t dmode, float* out_distance,
                             bool use_mask, uint32_t mask) {
  // 1: the hints of the first mode that applies.
  location_hints hints;
  float allowance = 0.0f;
  path_location_inode* module = nullptr;
  navmesh_cell* reused = nullptr;
  // The modes exclude each other in the order hint, start, target, goal: with start and goal bits
  // both set, this is a start. With none set there are no hints, and the region search decides.
  const bool start_mode = (mode & locate_hint) == 0 && (mode & locate_start) != 0;
  const bool target_mode = (mode & (locate_hint | locate_start)) == 0 && (mode & locate_target) != 0;
  const bool goal_mode = (mode & (locate_hint | locate_start | locate_target)) == 0 && (mode & locate_goal) != 0;
  if ((mode & locate_hint) != 0) {
    hints.cell_hint = hint_cell;
  } else if (start_mode) {
    hints.cell_hint = path->current_cell;
    allowance = path->current_cell_allowance;
    module = as_path_location(path->path_location);
  } else if (target_mode) {
    hints = hints_of(path->target_location);
  } else if (goal_mode) {
    allowance = path->goal_cell_allowance;
    module = as_path_location(path->get_followed_path_location());
    hints = hints_of(path->goal_location);
    // This frame's goal cell is handed out early, but the locate still runs to its end and
    // normally overwrites it; the cell is remembered to count such replacements at the end.
    if (hints.cell_hint != nullptr && (mode & locate_no_reuse) == 0 &&
        path->goal_time == game_frame()) {
      if (out_cell != nullptr) *out_cell = hints.cell_hint;
      reused = hints.cell_hint;
    }
  }
  navmesh_cell* hint = hints.cell_hint;

  // 2: the hint and its neighbours.
  navmesh_cell* found = nullptr;
  float distance = 0.0f;
  // Stays true when the hint gives nothing, so false means one thing only: a cell was found but
  // lies too far off.
  bool acceptable = true;
  const bool refine = crawl_layer_enable_check_neighbors(path->crawl_layer);
  if (hint != nullptr) {
    found = cell_locate_near(hint, point, &distance, direction, dmode, refine);
    if (found != nullptr) {
      float limit = (found->orientation & (cell_orient_floor | cell_orient_ceiling)) != 0 ? level_accept_limit
                                                                                        : wall_accept_limit;
      // The allowance belongs to the hint cell it was stored with; a neighbour has to meet the
      // plain limit.
      if (found == hint) limit = std::max(limit, allowance + allowance_margin);
      acceptable = distance <= limit;
    }
  }
  // 3: the path location's cache.
  bool module_found = false;
  if (module != nullptr) {
    float d2 = 0.0f;
    navmesh_cell* candidate =
        path_location_find_cell(module, point, &d2, start_mode, direction, dmode, false, false);
    module_found = candidate != nullptr;
    // A cached cell wins over a missing, rejected or more distant one and has no limit of its own
    // to meet.
    if (candidate != nullptr && (found == nullptr || !acceptable || distance > d2)) {
      found = candidate;
      distance = d2;
      acceptable = true;
    }
  }
  // 4: an acceptable cell decides; else a navmesh hint is searched.
  navmesh* mesh = nullptr;
  // A rejected cell leaves mesh null, which is what sends the request on to the region search.
  if (found != nullptr && acceptable) {
    mesh = found->owner;
  } else if (hints.navmesh_hint != nullptr && found == nullptr) {
    mesh = navmesh_locate(hints.navmesh_hint, point, &found, direction, dmode, &distance, refine, use_mask, mask);
  }
  // 5: what the cache did not find, it learns.
  if (start_mode && found != nullptr && module != nullptr && !module_found)
    module->record_cell(point, found, distance, false);
  // 6: the region search.
  region* found_region = nullptr;
  if (mesh == nullptr) {
    region* r = hints.region_hint;
    // found_region is set only when the region comes from the point and not from a hint; the store
    // step below uses that to fall back to a region as goal.
    if (r == nullptr) r = found_region = find_pathfinding_region(point);
    const ai_pf_region_graph* graph = graph_of(r);
    if (graph != nullptr) mesh = region_data_find_cell(graph, point, &found, direction, dmode, &distance, use_mask, mask);
    // A cell judged too far that nothing replaced is no answer.
    if (mesh == nullptr && !acceptable) found = nullptr;
  }
  // 7: a cached goal cell nearer than anything found stays the goal.
  if (goal_mode && hint != nullptr && hint != found && data_loaded(hint)) {
    const float d = cell_distance_to_point(hint, point, nullptr);
    // The old goal cell no longer holds the point, or it would normally have been found again, so
    // the flag tells the path that its goal comes from the cache.
    if (found == nullptr || distance > d) {
      path->request_flags |= path_request_goal_from_cache;
      found = hint;
      distance = d;
      mesh = hint->owner;
    }
  }
  // 8: stored back.
  bool write_cell = true;
  if ((mode & locate_store) != 0) {
    if (start_mode) {
      // A miss is stored as well: the current cell becomes null, so the next start has no hint
      // cell and relies on the cache and the region.
      path->current_cell = found;
      path->current_cell_allowance = distance;
      if (module != nullptr && found != nullptr) module->record_cell(point, found, distance, false);
    } else if (target_mode) {
      if (found != nullptr) {
        path->target_location = {found, ai_path_location_cell};
      } else {
        path->target_location = {nullptr, ai_path_location_none};
        write_cell = false;
      }
    } else if (goal_mode) {
      // Cleared first, so that a miss leaves no allowance behind from an earlier goal cell.
      path->goal_cell_allowance = 0.0f;
      if (found != nullptr) {
        path->set_goal_cell(found, distance, true);
      } else {
        if (found_region != nullptr) {
          path->goal_location = {found_region, ai_path_location_region};
        } else {
          path->goal_location = {nullptr, ai_path_location_none};
          path->goal_time = 0;
        }
        write_cell = false;
      }
    }
  }
  // 9: the answer.
  if (out_cell != nullptr && write_cell) *out_cell = found;
  if (out_distance != nullptr) *out_distance = distance;
  if (reused != nullptr && reused != found) goal_reuse_misses.fetch_add(1);
  return mesh;
}

void ai_path_locate_start(ai_path* path, const vector3d& start, region** out_start_region, region** out_goal_region,
                          navmesh_cell** out_start_cell, navmesh_cell** out_goal_cell) {
  navmesh_cell* start_cell = nullptr;
  navmesh_cell* goal_cell = nullptr;
  // The start goes first because its region decides whether the goal needs a cell at all.
  navmesh* start_mesh = ai_path_locate_cell(path, locate_start | locate_store, start, nullptr, &start_cell,
                                            path->cell_test_up, static_cast<int32_t>(path->cell_test_mode), nullptr,
                                            false, 0);
  region* start_region = start_mesh != nullptr ? start_mesh->owner_region : nullptr;
  region* goal_region = find_pathfinding_region(path->goal);
  // Two unknown regions do not count as the same one. The goal is tested with world up and mode 0,
  // not with the path's own cell-test settings, and without reuse so that out_goal_cell comes from
  // this locate.
  if (start_region != nullptr && start_region == goal_region) {
    float d = 0.0f;
    ai_path_locate_cell(path, locate_goal | locate_store | locate_no_reuse, path->goal, nullptr, &goal_cell, world_up,
                        0, &d, false, 0);
  }
  // This also holds when the start has no region. With an unknown goal region the goal location is
  // left as it was.
  if (goal_region != nullptr && start_region != goal_region)
    path->goal_location = {goal_region, ai_path_location_region};
  if (out_start_region != nullptr) *out_start_region = start_region;
  if (out_goal_region != nullptr) *out_goal_region = goal_region;
  if (out_start_cell != nullptr) *out_start_cell = start_cell;
  if (out_goal_cell != nullptr) *out_goal_cell = goal_cell;
}

navmesh_cell* ai_path_locate_cell_with_hint(ai_path* path, const vector3d& point, navmesh_cell* hint) {
  navmesh_cell* cell = nullptr;
  // Without the store bit the path keeps its cells and locations. A null hint is allowed and leads
  // straight to the region search.
  ai_path_locate_cell(path, locate_hint, point, hint, &cell, path->cell_test_up,
                      static_cast<int32_t>(path->cell_test_mode), nullptr, false, 0);
  return cell;
}
