#include "ai/pathfinding/ai_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_kinds.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "ai/framework/ai_job_types.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/probes/surface_queries.h"
#include "ai/pathfinding/path_request.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/locks/recursive_lock.h"
#include "core/math/geometry/segment_geometry.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"

// The live paths: a doubly linked list through the paths themselves, in
// the order they were made, and its lock. Paths are made and destroyed on
// any thread; the world frame walks the list.
struct ai_path_registry {
  recursive_lock lock{};
  ai_path* first = nullptr;
  ai_path* last = nullptr;
  uint32_t count = 0;

  void add(ai_path* p) {
    recursive_lock_guard held(&lock);
    p->registry_prev_ = last;
    p->registry_next_ = nullptr;
    if (last != nullptr)
      last->registry_next_ = p;
    else
      first = p;
    last = p;
    ++count;
  }
  void remove(ai_path* p) {
    recursive_lock_guard held(&lock);
    if (p->registry_prev_ != nullptr)
      p->registry_prev_->registry_next_ = p->registry_next_;
    else
      first = p->registry_next_;
    if (p->registry_next_ != nullptr)
      p->registry_next_->registry_prev_ = p->registry_prev_;
    else
      last = p->registry_prev_;
    p->registry_prev_ = p->registry_next_ = nullptr;
    --count;
  }
  template <class F>
  void each(F&& f) {
    recursive_lock_guard held(&lock);
    for (ai_path* p = first; p != nullptr; p = p->registry_next_) f(p);
  }
};

namespace {

constinit ai_path_registry registry;

const vector3d zero(0.0f, 0.0f, 0.0f);

const region* region_of_navmesh(const navmesh* mesh) { return mesh != nullptr ? mesh->owner_region : nullptr; }
const region* region_of_cell(const navmesh_cell* cell) {
  return cell != nullptr ? region_of_navmesh(cell->owner) : nullptr;
}

const region* region_of(const ai_path_location& l) {
  switch (l.kind) {
    case ai_path_location_region: return static_cast<const region*>(l.where);
    case ai_path_location_navmesh: return region_of_navmesh(static_cast<const navmesh*>(l.where));
    case ai_path_location_cell: return region_of_cell(static_cast<const navmesh_cell*>(l.where));
    default: return nullptr;
  }
}

bool region_loaded(const region* r) { return ai_world().pf_is_loaded(r); }

// v with its part along the unit up taken away, normalised (zero stays zero).
vector3d unit_within_surface(const vector3d& v, const vector3d& up) { return vector3d_unit(plane_project(v, up)); }

constexpr uint32_t full_relocate_timer_name = mash_name_hash("full_relocate_timer");

// How far above or below its cell the start of a straight-line probe may lie.
constexpr float straight_line_start_reach = 1.5f;
// The most cells in a row a surface walker's step passes over while they
// turn away from the surface being changed onto.
constexpr int surface_refusal_limit = 101;
// The most cells the width test of a straight-line probe looks at; a line
// that needs more is not known to be clear.
constexpr size_t straight_line_width_cells = 1024;

// Whether the line from start to target keeps `radius` clear on either side
// of the open edges of the start cell's surface (an edge without a usable
// neighbour turned the same way). Only what lies beside the line counts:
// the part of an edge behind the start or past the target is cut off, so a
// walker standing by a wall can still see down a corridor. The cells are
// taken from the start cell outwards, over the edges within the radius.
bool line_keeps_width(const navmesh_cell* start_cell, const vector3d& start, const vector3d& target, float radius) {
  const vector3d d = vector3d_sub(target, start);
  const float dd = vector3d_dot(d, d);
  if (radius <= 0.0f || dd <= 0.0f) return true;
  vector3d reference;
  cell_surface_normal(start_cell, &reference, false);
  const float r2 = radius * radius;
  std::vector<const navmesh_cell*> cells{start_cell};
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells.size() > straight_line_width_cells) return false;
    const navmesh_cell* c = cells[i];
    for (uint32_t e = 0; e < 3; ++e) {
      vector3d a = c->owner->cell_vertex(c, e), b = c->owner->cell_vertex(c, (e + 1) % 3);
      // Cut the edge to the slab between the planes across the line at its
      // two ends.
      const float fa = vector3d_dot(vector3d_sub(a, start), d) / dd;
      const float fb = vector3d_dot(vector3d_sub(b, start), d) / dd;
      float u0 = 0.0f, u1 = 1.0f;
      if (fa == fb) {
        if (fa < 0.0f || fa > 1.0f) continue;
      } else {
        float lo = (0.0f - fa) / (fb - fa), hi = (1.0f - fa) / (fb - fa);
        if (lo > hi) std::swap(lo, hi);
        u0 = std::max(u0, lo);
        u1 = std::min(u1, hi);
        if (u0 > u1) continue;
      }
      const vector3d ab = vector3d_sub(b, a);
      const vector3d a_cut = vector3d_add_scaled(a, ab, u0), b_cut = vector3d_add_scaled(a, ab, u1);
      float s = 0.0f, t = 0.0f;
      segment_segment_closest_params(start, target, a_cut, b_cut, s, t);
      const vector3d on_line = vector3d_add_scaled(start, d, s);
      const vector3d on_edge = vector3d_add_scaled(a_cut, vector3d_sub(b_cut, a_cut), t);
      if (vector3d_length_squared(vector3d_sub(on_line, on_edge)) >= r2) continue;
      const navmesh_cell* next = c->neighbor[e];
      vector3d n;
      if (next != nullptr && next->owner != nullptr && next->usable()) cell_surface_normal(next, &n, false);
      if (next == nullptr || next->owner == nullptr || !next->usable() || vector3d_dot(n, reference) < 0.7f)
        return false;
      if (std::find(cells.begin(), cells.end(), next) == cells.end()) cells.push_back(next);
    }
  }
  return true;
}

// The swift layers by module kind.
constexpr uint32_t ai_module_kind_swift_surface_layer = 37;
constexpr uint32_t ai_module_kind_swift_flight_layer = 40;
// The slim module's slots that name the actor being followed.
constexpr int32_t ai_followed_target_slot = 20;
constexpr int32_t ai_followed_target_slot_second = 21;

}  // namespace

ai_path::ai_path()
    : status(ai_path_status_ok),
      registry_prev_(nullptr),
      registry_next_(nullptr) {
  set_status(ai_path_status_ok, "OK");
  start_point = segment_goal = current_point = crawl_probe_point = landing_point = next_point = level_goal_point =
      zero;
  transition_point = target_point = goal = zero;
  portal[0] = portal[1] = zero;
  surface_up = cell_test_up = heading = world_up;
  clearance = -1.0f;
  spare_float = -1.0f;
  simple_stepping = 1;
  cell_test_mode = 1;
  corridor_index[0] = corridor_index[1] = -1;
  steering_flags[0] = steering_flags[1] = 1;
  steering_flags[2] = steering_flags[3] = steering_flags[4] = 0;
  tolerance = second_tolerance = 0.0f;
  owner = 0;
  traversal_flags = request_flags = 0;
  crawl_layer = path_location = nullptr;
  layer_kind = 0;
  current_cell_allowance = goal_cell_allowance = 0.0f;
  spare_byte = 0;
  surface_up_on_walls = 0;
  spare_word = spare_word2 = 0;
  goal_location = target_location = {nullptr, ai_path_location_none};
  current_cell = steering_cell = first_transition_cell = second_transition_cell = nullptr;
  transition_code = 0;
  goal_time = 0;
  point_kind = 0;
  point_kind_valid = fresh_leg = on_leg = goal_overwritten = 0;
  overwritten_goal = zero;
  // Registered last: a region unloading on another thread walks the
  // registry and reads these fields.
  registry.add(this);
}

ai_path::~ai_path() {
  registry.remove(this);
  // The module must not keep reading the crawl layer of a path that is gone.
  if (path_location != nullptr) path_location_forget_owner_path(path_location, this);
}

void ai_path::clear_routes(bool including_regions) {
  navmesh_route.clear();
  cell_route.clear();
  if (including_regions) region_route.clear();
}

void ai_path::set_status(uint32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  set_status_v(code, format, args);
  va_end(args);
}

void ai_path::set_status_v(uint32_t code, const char* format, va_list args) {
  status = code;
  char text[ai_path_message_room];
  const int written = std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
  if (written < 0) text[0] = '\0';
  message = text;
}

void ai_path::set_goal_kind1(info_node* layer) {
  crawl_layer = layer;
  if (layer == nullptr) return;
  layer_kind = ai_path_layer_surface;
  traversal_flags = swift_layer_state_word(layer);
}

void ai_path::set_goal_kind2(info_node* layer) {
  crawl_layer = layer;
  if (layer == nullptr) return;
  layer_kind = ai_path_layer_flight;
  traversal_flags = swift_layer_state_word(layer) | ai_path_traversal_any_surface;
  cell_test_up = world_up;
  cell_test_mode = 1;
  clearance = ai_path_flight_clearance;
}

bool ai_path::has_more_points() const {
  if (status != ai_path_status_ok) return false;
  if (ai_path_follow_handler != nullptr) return ai_path_follow_handler->has_points(*this);
  return !region_route.empty() || !navmesh_route.empty() || !cell_route.empty();
}

void ai_path::advance_to_goal() {
  segment_goal = goal;
  target_location = goal_location;
  steering_flags[0] = steering_flags[1] = 1;
  steering_flags[2] = steering_flags[3] = steering_flags[4] = 0;
}

void ai_path::set_target_point(const vector3d& point, const vector3d& from, bool direct) {
  target_point = point;
  steering_flags[3] = direct ? 1 : 0;
  heading = unit_within_surface(vector3d_sub(point, from), cell_test_up);
}

void ai_path::set_target_point_sloped(const vector3d& from, vector3d target, bool direct) {
  const float dx = target.x - from.x, dz = target.z - from.z;
  const float half = std::sqrt(dx * dx + dz * dz) * 0.5f;
  const float g = goal.y;
  target.y = from.y > g ? std::max(g, from.y - half) : std::min(g, from.y + half);
  set_target_point(target, from, direct);
}

bool ai_path::is_heading_toward_target(const vector3d& point) const {
  // The unit direction first, then its part along the up taken away: a
  // target far above or below counts as less ahead.
  const vector3d toward = plane_project(vector3d_unit(vector3d_sub(target_point, point)), cell_test_up);
  return vector3d_dot(toward, heading) >= 0.7f;
}

void ai_path::set_goal_cell(navmesh_cell* cell, float allowance, bool stamp) {
  if (cell == nullptr) {
    goal_location = {nullptr, ai_path_location_none};
    goal_time = 0;
    return;
  }
  goal_location = {cell, ai_path_location_cell};
  goal_cell_allowance = allowance;
  if (stamp) goal_time = game_frame();
}

void ai_path::set_goal_region(region* r) {
  if (r == nullptr) {
    goal_location = {nullptr, ai_path_location_none};
    goal_time = 0;
    return;
  }
  goal_location = {r, ai_path_location_region};
}

void ai_path::set_goal_point(const vector3d& point, const vector3d& from) {
  if ((request_flags & ai_path_request_goal_cell) != 0) return;
  if (steering_flags[1] != 0) set_target_point(point, from, false);
  goal_time = 0;
  goal = point;
}

void ai_path::bind_owner(entity_base* owner_entity) {
  if (owner_entity == nullptr) {
    request_flags |= ai_path_request_no_owner;
    return;
  }
  ai_core* core = ai_core_of(owner_entity);
  if (core == nullptr) return;
  path_location = core->path_location;
  if (path_location != nullptr) path_location_set_owner_path(path_location, this);
  traversal_flags = 0;
  if (info_node* flight = core->get_inode(ai_module_kind_swift_flight_layer))
    set_goal_kind2(flight);
  else if (info_node* surface = core->get_inode(ai_module_kind_swift_surface_layer))
    set_goal_kind1(surface);
}

void ai_path::reset_steering() {
  current_cell = steering_cell = first_transition_cell = nullptr;
  if (steering_flags[4] == 0) second_transition_cell = nullptr;
  if (path_location != nullptr) path_location_clear_slots(path_location);
  target_location = {nullptr, ai_path_location_none};
  cell_test_up = world_up;
  cell_test_mode = 0;
}

info_node* ai_path::get_followed_path_location() const {
  entity_base* self = entity_base_from_handle(owner);
  if (self == nullptr || ai_core_of(self) == nullptr) return nullptr;
  if (!ai_is_slim_actor(self)) return nullptr;
  ai_basic_inode* slim = ai_get_basic_inode(self);
  if (slim == nullptr) return nullptr;
  entity_base* followed = nullptr;
  for (int32_t slot : {ai_followed_target_slot, ai_followed_target_slot_second})
    if (slim->target_is_actor(slot)) {
      followed = slim->get_target_entity(slot);
      break;
    }
  const ai_core* core = followed != nullptr ? ai_core_of(followed) : nullptr;
  return core != nullptr ? core->path_location : nullptr;
}

bool ai_path::uses_region(const region* r) const {
  if (r == nullptr) return false;
  if (region_of(goal_location) == r || region_of(target_location) == r) return true;
  for (const navmesh_cell* c : {current_cell, steering_cell, first_transition_cell, second_transition_cell})
    if (region_of_cell(c) == r) return true;
  if (std::find(region_route.begin(), region_route.end(), r) != region_route.end()) return true;
  if (!navmesh_route.empty() && region_of_navmesh(navmesh_route.front()) == r) return true;
  if (!cell_route.empty() && region_of_cell(cell_route.front()) == r) return true;
  return false;
}

void ai_path::on_region_unloaded(const region* r) {
  if (path_location != nullptr) path_location_forget_region_cells(path_location, r);
  if (!uses_region(r)) return;
  request_flags |= ai_path_request_invalidated;
  set_status(ai_path_status_failed, "%s", ai_path_invalidated_message);
  clear_routes(false);
  goal_location = target_location = {nullptr, ai_path_location_none};
  goal_time = 0;
  current_cell = steering_cell = first_transition_cell = second_transition_cell = nullptr;
}

void ai_path_check_all() {
  registry.each([](ai_path* p) {
    if (p->status != ai_path_status_ok) return;
    // Only the next region of each list: the request keeps the rest loaded
    // as it goes.
    const bool missing = (!p->needed_regions.empty() && !region_loaded(p->needed_regions.back())) ||
                         (!p->region_route.empty() && !region_loaded(p->region_route.back()));
    if (missing) p->set_status(ai_path_status_failed, "%s", ai_path_regions_not_loaded_message);
  });
}

void ai_path_on_region_unloaded(const region* r) {
  recursive_lock_guard held(&registry.lock);
  registry.each([r](ai_path* p) { p->on_region_unloaded(r); });
  const ai_core* hero = ai_hero_core();
  if (hero != nullptr && hero->path_location != nullptr) path_location_forget_region_cells(hero->path_location, r);
}

uint32_t ai_path_registry_count() {
  recursive_lock_guard held(&registry.lock);
  return registry.count;
}

bool ai_path_registry_holds(const ai_path* path) {
  bool found = false;
  registry.each([&](ai_path* p) { found = found || p == path; });
  return found;
}

void path_location_clear_slots(info_node* path_location) {
  path_location_inode* module = as_path_location(path_location);
  if (module == nullptr) return;
  for (uint32_t slot = 0; slot < path_location_inode::slot_count; ++slot) module->empty_slot(slot);
  module->current_slot = 0;
}

const region* ai_path_region_of(const ai_path_location& location) { return region_of(location); }

float get_full_relocate_timer(const info_node* module) {
  return module != nullptr ? module->params().get_float(full_relocate_timer_name, 2.0f, nullptr) : 2.0f;
}

void ai_path_forget_path_location(const info_node* path_location) {
  registry.each([path_location](ai_path* p) {
    if (p->path_location == path_location) p->path_location = nullptr;
  });
}

void path_location_forget_region_cells(info_node* path_location, const region* unloading) {
  if (path_location_inode* module = as_path_location(path_location)) module->forget_region(unloading);
}

// ---- the locomotion entry points ---------------------------------------------------------------

const ai_path_follow_stand_in* ai_path_follow_handler = nullptr;

vector3d ai_path::get_current_point(const vector3d& position) {
  if (ai_path_follow_handler != nullptr) return ai_path_follow_handler->current_point(*this, position);
  // The point the stepping handed out last (the request hands out the
  // first); the goal once the routes are used up.
  return has_more_points() ? next_point : goal;
}

void ai_path::advance(const vector3d& position) {
  if (ai_path_follow_handler != nullptr) return ai_path_follow_handler->advance(*this, position);
  // The request's stepping, so that the walk goes on as the request began it.
  vector3d next;
  get_next_point(next, position);
}

int32_t ai_path::advance_on_surface(const vector3d& from) {
  if (request_flags & flag_on_hold) return 2;
  if (ai_path_follow_handler == nullptr &&
      (current_cell == nullptr || goal_location.kind == ai_path_location_none))
    return 2;
  if (!has_more_points()) return 1;
  advance(from);
  // While the surface layer changes surface, a next cell turned away from
  // the surface of the point it last reached is not taken: the walk goes
  // on past it, and the point just handled is where the layer attaches for
  // its change.
  const bool changing = layer_kind == ai_path_layer_surface && crawl_layer != nullptr &&
                        (swift_layer_state_word(crawl_layer) & swift_layer_changing_surface) != 0;
  if (changing) {
    const vector3d up = crawl_layer_surface_up(crawl_layer);
    for (int refused = 0; refused < surface_refusal_limit && current_cell != nullptr; ++refused) {
      vector3d n;
      cell_surface_normal(current_cell, &n, false);
      if (vector3d_dot(n, up) >= 0.7f) break;
      crawl_layer_set_target_surface_point(crawl_layer, from);
      if (!has_more_points()) return 1;
      navmesh_cell* refused_cell = current_cell;
      advance(from);
      if (current_cell == refused_cell) break;  // the stepping made no progress
    }
  }
  current_point = get_current_point(from);
  point_kind_valid = 0;
  return 0;
}

void ai_path::set_current_point(const vector3d& point, const vector3d& from, bool kind_valid) {
  current_point = point;
  point_kind_valid = kind_valid ? 1 : 0;
  // The approach: from `from` toward the point within the surface the
  // request walks (on walls the up the surface layer keeps current).
  heading = unit_within_surface(vector3d_sub(point, from), surface_up_on_walls != 0 ? surface_up : cell_test_up);
}

void ai_path::set_goal(const vector3d& point, const vector3d& from) {
  if (request_flags & flag_goal_is_cell) return;
  if (fresh_leg) set_current_point(point, from, point_kind_valid != 0);
  goal_time = 0;
  goal = point;
}

void ai_path::set_goal_point(const vector3d& point) {
  goal = point;
  goal_time = 0;
}

void ai_path::restart_leg() {
  start_point = goal;
  advance_to_goal();
  fresh_leg = 1;
  on_leg = 1;
}

int32_t ai_path::retarget(const vector3d& destination, const vector3d& from, vector3d* out) {
  if (request_flags & flag_on_hold) return 2;
  // TODO(pathfinding): how a new destination is fitted into the current
  // route is not known; the callers ask for a new path on any answer but 2,
  // so every destination asks for one.
  (void)from;
  if (out != nullptr) *out = destination;
  return 1;
}

bool ai_path::goal_matches(const vector3d& point, float tolerance) const {
  return ai_path_goal_within(*this, point, tolerance);
}

bool ai_path::goal_within(const vector3d& point, float tolerance) const {
  return ai_path_goal_within(*this, point, tolerance);
}

bool ai_path::locate_endpoints(const vector3d& start) {
  start_point = start;
  region* start_region = nullptr;
  region* goal_region = nullptr;
  navmesh_cell* start_cell = nullptr;
  navmesh_cell* goal_cell = nullptr;
  ai_path_locate_start(this, start, &start_region, &goal_region, &start_cell, &goal_cell);
  return start_cell != nullptr;
}

bool ai_path::probe_straight_line(const vector3d& start, const vector3d& target) {
  const region* r = find_pathfinding_region(start);
  const auto* graph =
      r != nullptr ? static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r)) : nullptr;
  if (graph == nullptr) return false;
  navmesh_cell* cell = nullptr;
  float d = 0.0f;
  if (region_data_find_cell(graph, start, &cell, world_up, 0, &d, false, 0) == nullptr || cell == nullptr ||
      std::fabs(d) > straight_line_start_reach)
    return false;
  // The line first, then the path's radius (its clearance) on either side.
  return walk_cells_toward_point(start, target, cell, world_up, 0, nullptr) &&
         line_keeps_width(cell, start, target, get_clearance());
}

bool ai_path::is_goal_overwritten(vector3d* out) const {
  if (!goal_overwritten) return false;
  if (out != nullptr) *out = overwritten_goal;
  return true;
}

void ai_path::set_goal_overwritten(const vector3d& replacement) {
  overwritten_goal = replacement;
  goal_overwritten = 1;
}

compute_path_fn compute_path_handler = nullptr;

bool compute_path(ai_path& path, uint32_t actor_handle, const vector3d& start, const vector3d& goal, uint32_t reserved,
                  uint32_t option) {
  if (compute_path_handler != nullptr) return compute_path_handler(path, actor_handle, start, goal, reserved, option);
  path_request_compute(path, actor_handle, start, goal, static_cast<uint8_t>(reserved), static_cast<uint8_t>(option));
  return !path.has_failed();
}
