/*
 * Keeps the live paths on one locked list and walks it to fail or detach them when regions or path
 * location modules go. A path registers itself once its fields are set and leaves the list before
 * it is torn down. Failure travels through status: the frame check and the unload notice set it,
 * and has_more_points then answers false even if routes still hold entries. Cell, navmesh and
 * region pointers are borrowed from the region data, so they must be dropped when that data
 * unloads.
 */
#include "ai/pathfinding/path/ai_path.h"

#include <algorithm>
#include <cstdio>

#include "ai/core/ai_core.h"
#include "ai/framework/ai_job_types.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "core/locks/recursive_lock.h"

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
  // The path must be on the list. One that is not has two null neighbours, so first and last would
  // both be emptied and count lowered.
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
  // The callback runs with the lock held and must not destroy the path it is given, because the
  // next pointer is read after it returns.
  template <class F>
  void each(F&& f) {
    recursive_lock_guard held(&lock);
    for (ai_path* p = first; p != nullptr; p = p->registry_next_) f(p);
  }
};

namespace {

// Constant initialisation makes the registry ready before any constructor of a static object runs,
// so a path may be made that early.
constinit ai_path_registry registry;

const vector3d zero(0.0f, 0.0f, 0.0f);
const vector3d world_up(0.0f, 1.0f, 0.0f);

const region* region_of_navmesh(const navmesh* mesh) { return mesh != nullptr ? mesh->owner_region : nullptr; }
const region* region_of_cell(const navmesh_cell* cell) {
  return cell != nullptr ? region_of_navmesh(cell->owner) : nullptr;
}

// The kind alone decides what the pointer is cast to, so the two must be set together. A cell
// leads to its navmesh and from there to the region; a null on the way gives null.
const region* region_of(const ai_path_location& l) {
  switch (l.kind) {
    case ai_path_location_region: return static_cast<const region*>(l.where);
    case ai_path_location_navmesh: return region_of_navmesh(static_cast<const navmesh*>(l.where));
    case ai_path_location_cell: return region_of_cell(static_cast<const navmesh_cell*>(l.where));
    default: return nullptr;
  }
}

bool region_loaded(const region* r) { return pf_regions().is_loaded(r); }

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
  // Not above 0, so get_clearance falls back to 5 x second_tolerance: 0 for a new path, 2.5 once
  // that tolerance is 0.5.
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
  spare_word = spare_word2 = 0;
  goal_location = target_location = {nullptr, ai_path_location_none};
  current_cell = steering_cell = first_transition_cell = second_transition_cell = nullptr;
  transition_code = 0;
  goal_time = 0;
  goal_object = nullptr;
  goal_kind = ai_path_goal_none;
  goal_word = 0;
  goal_direction = zero;
  goal_flag = 0;
  // Registered last: a region unloading on another thread walks the
  // registry and reads these fields.
  registry.add(this);
}

ai_path::~ai_path() {
  // Taking the lock also makes this wait for a walk under way on another thread.
  registry.remove(this);
  // The module must not keep reading the crawl layer of a path that is gone.
  if (path_location != nullptr) path_location_forget_owner_path(path_location, this);
}

// needed_regions is left alone either way, so ai_path_check_all goes on testing its last entry.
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
  // The text is built in a local buffer, so an argument pointing into the current message is read
  // before the message is replaced.
  char text[ai_path_message_room];
  const int written = std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
  // Negative means an encoding error, which leaves no text to rely on. Text that is too long gives
  // a positive count and is merely cut.
  if (written < 0) text[0] = '\0';
  message = text;
}

void ai_path::set_goal_kind1(ai_path_goal* object) {
  goal_object = object;
  // The kind and word keep their earlier values, but both getters return goal_object and so answer
  // null.
  if (object == nullptr) return;
  goal_kind = ai_path_goal_kind1;
  goal_word = object->word;
}

void ai_path::set_goal_kind2(ai_path_goal* object) {
  goal_object = object;
  if (object == nullptr) return;
  goal_kind = ai_path_goal_kind2;
  // A word of 0x3 is kept as 0x7; the goal object itself is not changed.
  goal_word = object->word | 0x4u;
  goal_direction = world_up;
  goal_flag = 1;
  clearance = 2.5f;
}

bool ai_path::has_more_points() const {
  if (status != ai_path_status_ok) return false;
  return !region_route.empty() || !navmesh_route.empty() || !cell_route.empty();
}

void ai_path::advance_to_goal() {
  segment_goal = goal;
  target_location = goal_location;
  steering_flags[0] = steering_flags[1] = 1;
  steering_flags[2] = steering_flags[3] = steering_flags[4] = 0;
}

bool ai_path::uses_region(const region* r) const {
  // region_of gives null for an empty location, so without this test a null region would match
  // every path that has one.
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
  // Done before the test below, since the module's cached cells may lie in the region even when
  // the path itself does not use it.
  if (path_location != nullptr) path_location_forget_region_cells(path_location, r);
  // Must come before the clearing, because it reads the very locations, cells and routes that are
  // emptied further down.
  if (!uses_region(r)) return;
  // 0x10 lies outside the quiet mask 0x3700, so has_pending_change turns true and the path's user
  // learns of the loss.
  request_flags |= ai_path_request_invalidated;
  set_status(ai_path_status_failed, "%s", ai_path_invalidated_message);
  clear_routes(false);
  goal_location = target_location = {nullptr, ai_path_location_none};
  goal_time = 0;
  current_cell = steering_cell = first_transition_cell = second_transition_cell = nullptr;
}

void ai_path_check_all() {
  registry.each([](ai_path* p) {
    // A path that has already failed keeps its first message, such as the one set when its region
    // unloaded.
    if (p->status != ai_path_status_ok) return;
    // Only the next region of each list: the request keeps the rest loaded
    // as it goes.
    const bool missing = (!p->needed_regions.empty() && !region_loaded(p->needed_regions.back())) ||
                         (!p->region_route.empty() && !region_loaded(p->region_route.back()));
    // Only the status and message change here; routes and cells stay, unlike in
    // on_region_unloaded.
    if (missing) p->set_status(ai_path_status_failed, "%s", ai_path_regions_not_loaded_message);
  });
}

void ai_path_on_region_unloaded(const region* r) {
  // Held over both steps, so no path comes or goes between the walk and the hero's module. The
  // walk takes the lock again, which is why it has to be recursive.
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
  // The walk cannot stop early, so found keeps an earlier match. The argument is compared but not
  // read, so it may name a path that is already gone.
  registry.each([&](ai_path* p) { found = found || p == path; });
  return found;
}

// The reverse of the path destructor's notice: here the module goes first, and each path naming it
// drops its pointer so that it will not call into it later.
void ai_path_forget_path_location(const info_node* path_location) {
  registry.each([path_location](ai_path* p) {
    if (p->path_location == path_location) p->path_location = nullptr;
  });
}

void path_location_forget_region_cells(info_node* path_location, const region* unloading) {
  // A node for which as_path_location gives null is left as it is.
  if (path_location_inode* module = as_path_location(path_location)) module->forget_region(unloading);
}
