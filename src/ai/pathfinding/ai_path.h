#pragma once
// One actor's (or one script's) navigation path: the request and its result
// at the three levels of the pathfinding data (regions, navmeshes, cells),
// the point to walk to now and the state of following it. Routes are
// consumed from the back: the next region, navmesh or cell stands last.
//
// Every path lives in one process-wide registry of live paths from its
// construction to its destruction. Once a frame the world checks that each
// working path's next regions are still loaded, and when a region unloads
// every path that uses it is invalidated, so that no path hands out cells of
// freed data. A path reports through its status (0 OK, 1 failed) and its
// message; a failed path has no more points until a new request.

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

struct region;
struct navmesh;
struct navmesh_cell;
class entity_base;
class info_node;

// What a location names.
inline constexpr uint32_t ai_path_location_none = 0;
inline constexpr uint32_t ai_path_location_region = 1;
inline constexpr uint32_t ai_path_location_navmesh = 2;
inline constexpr uint32_t ai_path_location_cell = 3;

struct ai_path_location {
  void* where;
  uint32_t kind;  // ai_path_location_*
};

inline constexpr uint32_t ai_path_status_ok = 0;
inline constexpr uint32_t ai_path_status_failed = 1;

// Request flag set when a region the path uses unloads.
inline constexpr uint32_t ai_path_request_invalidated = 0x10;
// Request flags that are no change the path's user must act on.
inline constexpr uint32_t ai_path_quiet_request_flags = 0x3700;

// The longest message a path keeps, its terminator included.
inline constexpr uint32_t ai_path_message_room = 2048;

inline constexpr const char* ai_path_regions_not_loaded_message =
    "One or more of the necessary regions on our path is not loaded.";
inline constexpr const char* ai_path_invalidated_message = "One or more navmeshes were invalidated for this path.";

// The layer a path is walked with (its layer kind).
inline constexpr uint8_t ai_path_layer_none = 0;
inline constexpr uint8_t ai_path_layer_surface = 1;  // crawling on surfaces
inline constexpr uint8_t ai_path_layer_flight = 2;   // flying

// Traversal flag: cells other than floors may be used (the flight layer
// always adds it).
inline constexpr uint32_t ai_path_traversal_any_surface = 0x04;
// Request flags: the owner was missing; the goal came from a cached goal cell.
inline constexpr uint32_t ai_path_request_no_owner = 0x800;
inline constexpr uint32_t ai_path_request_goal_cell = 0x1000;

// The clearance a flying walker keeps.
inline constexpr float ai_path_flight_clearance = 2.5f;

struct ai_path {
 public:
  // Empty routes, status 0 with "OK", every point zero, the up vectors
  // world up; then registered.
  ai_path();
  // Unregistered first: no walk of the registry meets a path being freed.
  ~ai_path();
  ai_path(const ai_path&) = delete;
  ai_path& operator=(const ai_path&) = delete;

  // Empties the navmesh and cell routes, and the region route when asked;
  // the vectors keep their storage.
  void clear_routes(bool including_regions);
  // The code and the printf-formatted message, cut to 2047 characters.
  void set_status(uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void set_status_v(uint32_t code, const char* format, va_list args);
  // False once failed; else whether any route holds an entry.
  bool has_more_points() const;
  bool has_failed() const { return status != ai_path_status_ok; }
  // A request flag other than the quiet ones is set.
  bool has_pending_change() const { return (request_flags & ~ai_path_quiet_request_flags) != 0; }
  // The goal becomes the segment goal and the goal location the target
  // location; the first two steering flags set, the other three cleared.
  void advance_to_goal();
  // The layer half of bind_owner. Kind 1, a surface layer: the crawl layer
  // is the module and the traversal flags its state word. Kind 2, a flight
  // layer: the same with 0x04 added, the cell tests along world up in mode
  // 1 and a clearance of 2.5. A null module is stored alone.
  void set_goal_kind1(info_node* layer);
  void set_goal_kind2(info_node* layer);
  // The crawl layer when the path is walked with that kind, else null.
  info_node* get_goal_kind1() const { return layer_kind == ai_path_layer_surface ? crawl_layer : nullptr; }
  info_node* get_goal_kind2() const { return layer_kind == ai_path_layer_flight ? crawl_layer : nullptr; }
  // TODO(ai): the target entity by the requested target's kind, and the
  // setters of the current, pending and third positions: the path search's
  // requested-target records are not known.
  // The current target becomes the cell (a target location of kind cell);
  // null clears both.
  void set_current_target(navmesh_cell* cell) {
    target_location = cell != nullptr ? ai_path_location{cell, ai_path_location_cell}
                                      : ai_path_location{nullptr, ai_path_location_none};
  }
  // The clearance when set (above 0), else 5 x the second tolerance.
  float get_clearance() const { return clearance > 0.0f ? clearance : 5.0f * second_tolerance; }

  // ---- Goal, target and owner.
  // The target the walker steers to; direct sets steering flag 4. The
  // heading becomes the unit direction from `from` to the point with its
  // part along the cell-test up removed (zero when nothing is left).
  void set_target_point(const vector3d& point, const vector3d& from, bool direct);
  // The same with the target's height brought toward the goal's height at
  // a slope of at most one half from `from`.
  void set_target_point_sloped(const vector3d& from, vector3d target, bool direct);
  // The direction from the point to the target point, within the surface,
  // lies within the heading's cone (dot at least 0.7).
  bool is_heading_toward_target(const vector3d& point) const;
  // A cell: the goal location, its allowance and, stamped, the frame it was
  // set in. Null clears the goal location and its time.
  void set_goal_cell(navmesh_cell* cell, float allowance, bool stamp);
  // A region: the goal location (its time kept). Null clears both.
  void set_goal_region(region* r);
  // The goal point, unless the goal was given as a cell (request flag
  // 0x1000); the target follows it while steering to the target.
  void set_goal_point(const vector3d& point, const vector3d& from);
  // The request binds its owner: its path location module, and the swift
  // layer it walks with (the flight layer before the surface layer). Null
  // sets request flag 0x800; an entity without AI changes nothing.
  void bind_owner(entity_base* owner_entity);
  // Before a new request: no current, steering or first transition cell
  // (the second one kept under steering flag 5), the path location's cache
  // emptied, no target location, the cell tests along world up in mode 0.
  void reset_steering();
  // The path location module of the actor the owner follows (its slim
  // module's target slot 20, else 21), or null.
  info_node* get_followed_path_location() const;

  // ---- Following the route (one point at a time).
  // The scripts' ai_path natives walk a path through has_more_points and
  // get_next_point too.
  // Hands out the next point: the crossing into the next cell, or the end
  // of the stretch when the cell route runs out. The cell stepped through
  // becomes the current cell (at a region's border, the cell beyond it), so
  // the next stage starts where the walker is. Unchanged once nothing is
  // left to step.
  vector3d& get_next_point(vector3d& out, const vector3d& position);
  // The next cell off the route, without look-ahead.
  navmesh_cell* step_simple();
  // The next cell off the route, skipping those a straight line from the
  // next point crosses (at most seven a call).
  navmesh_cell* step_look_ahead(const vector3d& position);
  // Drops the cells the walker already stands on; the steering cell is the
  // next one.
  void prime_current_cell(const vector3d& position);
  // Drops cells up to the cell (true), stage by stage; false when the
  // points run out first.
  bool skip_to_cell(const navmesh_cell* cell);
  // Skips to the cell, then over the cells of its surface: the last of them
  // stays on the route and is answered.
  navmesh_cell* skip_to_surface_end(const navmesh_cell* cell);
  // Steers the walker on: through the region's exit edge, else through the
  // cell corridor, else straight at the segment goal.
  void update_steering(const vector3d& position, bool first_call);
  // In the exit cell of a region: the target one unit beyond the exit edge
  // toward the goal.
  bool aim_at_exit_edge(const vector3d& position);
  // The end of the cell route being walked: the segment goal on the last
  // navmesh, the crossing into the next navmesh, or the region's exit edge.
  vector3d end_of_cell_route(const navmesh_cell* last, const vector3d& position) const;

  // ---- Steering through the corridor of cells.
  // Narrows a window through the portals ahead and steers at the point
  // where the line toward the segment goal passes it; the window's ends
  // (left, right) are written out.
  void steer_through_corridor(const vector3d& position, vector3d* left, vector3d* right);

  // ---- Crawling and flying over surfaces.
  // The surface change from one cell to the next as a transition code
  // (0 to 12); with both cells null, the current cell and the second
  // transition cell. Without `out_code` the path's transition code is
  // written and its surface up becomes the next cell's normal. Answers the
  // side vector of the change (zero for code 0).
  vector3d classify_transition(const navmesh_cell* from, const navmesh_cell* to, uint32_t* out_code);
  // The point on the current surface from which the crawler makes the
  // change into `to`; e1-e2 is their shared edge already pulled in by the
  // clearance, `inner` from's vertex opposite it. Writes the transition code
  // and, for a crawl layer, the turn direction.
  vector3d find_transition_point(const vector3d& position, const navmesh_cell* from, const navmesh_cell* to,
                                 const vector3d& e1, const vector3d& e2, const vector3d& inner);
  // Whether the candidate cell offers the crawler a landing point and a
  // take-off point on its own surface for a superleap toward the target;
  // the outputs are written only on success.
  bool find_jump_to_cell(const vector3d& start, const navmesh_cell* from, const vector3d& target,
                         const vector3d& reference_normal, vector3d* take_off, vector3d* landing,
                         const navmesh_cell* candidate);
  // A crawler that can leap straight onto the goal's surface in another
  // navmesh is set up for the leap (transition code 10): no route is needed.
  // The path request tries it before it searches a route.
  bool try_crawl_shortcut(const vector3d& start);
  // Looks along the cell route for the first turn onto another surface and
  // sets the path up for it: code, transition point, segment goal, the
  // probe point on the far surface and the second transition cell.
  bool detect_surface_change(const vector3d& position);
  // The crawler's probe point on the far surface of a change; always false.
  bool place_crawl_probe(const vector3d& position, const vector3d& edge_point, const vector3d& transition,
                         const vector3d& n0, const vector3d& n1, const navmesh_cell* cur, const navmesh_cell* next,
                         uint32_t code);
  // A flying walker steers across the surface change ahead, or keeps its
  // height on a floor; corridor points a and b come from the corridor.
  void steer_flight_layer(const vector3d& position, const vector3d& a, const vector3d& b);
  // A flier's goal cell: the cell of the next navmesh under the target
  // point, within 10, becomes its current cell.
  void snap_flight_goal();
  // The per-frame updates of surface and flying walkers: 0 updated, 1 lost
  // (plan again), 2 nothing to follow. The surface walker's position may be
  // moved onto the new surface.
  // The swift locomotion state and the teleporting layer's ground variant
  // call the surface walker every frame, the fast flyer the flying walker.
  // TODO(ai): the swift surface and flight layers take the arrival test, but
  // which of their steps asks it, and what they do with its answer, is not
  // known, so nothing calls it yet.
  int32_t update_surface_walker(vector3d& position);
  int32_t update_flying_walker(const vector3d& position);
  // 2 when the walker stands on its goal (the point dropped onto the goal
  // cell's plane when asked), else 0.
  int32_t has_reached_goal_on_surface(const vector3d& position, const vector3d& corridor_point,
                                      vector3d* out_point);

  // Whether anything the path holds lies in the region: its goal or target
  // location, its current, steering or transition cells, its region route,
  // the first navmesh of its navmesh route or the first cell of its cell
  // route.
  bool uses_region(const region* r) const;
  // The region unloads: the path location forgets cells of unloaded
  // regions; a path that uses the region fails (request flag 0x10), loses
  // its navmesh and cell routes (the region route stays) and forgets every
  // cell and location it held.
  void on_region_unloaded(const region* r);

  // ---- fields, in order ----
  std::vector<region*> region_route;
  std::vector<region*> needed_regions;  // kept by the request; the check tests its back too
  std::vector<navmesh*> navmesh_route;
  std::vector<navmesh_cell*> cell_route;  // the back is the cell the walker stands on
  vector3d start_point;
  vector3d segment_goal;
  vector3d current_point;
  vector3d crawl_probe_point;
  vector3d landing_point;
  vector3d next_point;
  vector3d level_goal_point;
  float tolerance;
  float second_tolerance;
  float clearance;  // -1: not set
  uint32_t owner;   // entity handle, 0 for a bare request
  uint32_t status;  // ai_path_status_*
  mString message;
  uint8_t simple_stepping;
  uint32_t traversal_flags;
  uint32_t request_flags;
  info_node* crawl_layer;
  info_node* path_location;
  uint8_t layer_kind;  // 0 none, 1 crawling on surfaces, 2 flying
  float current_cell_allowance;
  float goal_cell_allowance;
  uint8_t spare_byte;
  uint32_t spare_word;
  ai_path_location goal_location;
  ai_path_location target_location;
  vector3d surface_up;
  // The surface layer's up is followed on walls: the approach to a current
  // point is taken within the surface it gives rather than the cell-test up.
  uint8_t surface_up_on_walls;
  vector3d transition_point;
  vector3d target_point;
  vector3d goal;
  navmesh_cell* current_cell;
  navmesh_cell* steering_cell;
  navmesh_cell* first_transition_cell;
  navmesh_cell* second_transition_cell;
  uint32_t transition_code;
  float spare_float;
  uint32_t goal_time;
  uint8_t steering_flags[5];
  int32_t corridor_index[2];
  vector3d cell_test_up;
  uint32_t cell_test_mode;
  vector3d heading;
  vector3d portal[2];
  uint32_t spare_word2;  // cleared with spare_word; what it holds is not known, nothing reads it

  // ---- The entry points the locomotion layers and goto states call ----
  // Thin forms over the fields above. Where route following, locating or
  // the search do the real work, the body is provisional and marked.
  // Request-flag bits they read.
  static constexpr uint32_t flag_not_following_a = 0x20;
  static constexpr uint32_t flag_not_following_b = 0x800;
  static constexpr uint32_t flag_goal_is_cell = 0x1000;
  static constexpr uint32_t flag_on_hold = 1u << 20;

  // A request flag other than the quiet ones is set.
  bool has_error_status() const { return has_pending_change(); }
  // Neither 0x20 nor 0x800 is set.
  bool is_following() const { return (request_flags & (flag_not_following_a | flag_not_following_b)) == 0; }
  // The point to head for from `position`.
  vector3d get_current_point(const vector3d& position);
  // The current point's kind while its kind is valid, else 0 (10: a leap).
  uint32_t get_point_kind() const { return point_kind_valid ? point_kind : 0; }
  // Moves past the current point.
  void advance(const vector3d& position);
  // The surface walker's step past the point it just handled (`from`): 0
  // with the next point current (its kind no longer valid), 1 when the
  // route is used up, 2 when the request cannot go on (on hold, or no
  // current cell or goal to search from). While the surface layer changes
  // surface, cells whose normal disagrees (dot below 0.7) with the layer's
  // point surface normal are stepped past, and `from` becomes the layer's
  // transition attach point.
  int32_t advance_on_surface(const vector3d& from);
  // Status bit 0x100 of the request flags.
  bool has_partial_status() const { return (request_flags & 0x100) != 0; }
  // The current point (its kind valid when `kind_valid`), approached from
  // `from`: the heading becomes the unit direction to it with its part
  // along the up removed (the surface up while it is followed on walls,
  // else the cell-test up).
  void set_current_point(const vector3d& point, const vector3d& from, bool kind_valid);
  // Unless the goal is a cell: a fresh leg re-sets the current point; the
  // goal is stored.
  void set_goal(const vector3d& point, const vector3d& from);
  void set_goal_point(const vector3d& point);
  void set_leg_start(const vector3d& point) { start_point = point; }
  // The leg starts again at the goal (advance_to_goal): fresh leg and leg
  // flags set.
  void restart_leg();
  // 2 while the request is on hold; else how the destination fits the
  // current route (anything else: ask for a new path).
  int32_t retarget(const vector3d& destination, const vector3d& from, vector3d* out);
  // The goal lies within `tolerance` of the point, aware of the last cell
  // of the route (ai_path_goal_within).
  bool goal_matches(const vector3d& point, float tolerance) const;
  bool goal_within(const vector3d& point, float tolerance) const;
  // Locates the start and the goal in the navigation data (the start cell
  // becomes the current cell); false when the start is off it.
  bool locate_endpoints(const vector3d& start);
  // The straight line from start to target stays on the surface of the
  // navmesh cell under the start (within 1.5 of it), keeping the path's
  // clearance from the surface's open edges beside it; false off the data.
  bool probe_straight_line(const vector3d& start, const vector3d& target);
  // The goal cannot be reached (the request failed).
  bool is_goal_unreachable() const { return has_failed(); }
  // The request replaced its goal; `out` gets the replacement.
  bool is_goal_overwritten(vector3d* out) const;
  void set_goal_overwritten(const vector3d& replacement);
  void clear_goal_overwritten() { goal_overwritten = 0; }

  uint32_t point_kind;
  uint8_t point_kind_valid;
  uint8_t fresh_leg;
  uint8_t on_leg;
  uint8_t goal_overwritten;
  vector3d overwritten_goal;

 private:
  ai_path* registry_prev_;
  ai_path* registry_next_;
  friend struct ai_path_registry;
};

// A stand-in for the route following, for tests and the locomotion kit:
// while one is installed, whether points remain, the current point and the
// advance past it are its answers for every path (a scripted route of
// straight segments). Null (the default): the path's own.
struct ai_path_follow_stand_in {
  bool (*has_points)(const ai_path& path);
  vector3d (*current_point)(ai_path& path, const vector3d& position);
  void (*advance)(ai_path& path, const vector3d& position);
};
extern const ai_path_follow_stand_in* ai_path_follow_handler;

// Starts a path request from `start` to `goal` for the actor of the
// handle (0 for a bare request): the region, navmesh and cell routes go
// into `path`. The locomotion layers pass 0 for `reserved` and 0 or their
// option. While `compute_path_handler` is set (tests, the locomotion kit)
// it does the work instead. False when the request failed (the path's
// status and message say why).
bool compute_path(ai_path& path, uint32_t actor_handle, const vector3d& start, const vector3d& goal,
                  uint32_t reserved, uint32_t option);
using compute_path_fn = bool (*)(ai_path& path, uint32_t actor_handle, const vector3d& start, const vector3d& goal,
                                 uint32_t reserved, uint32_t option);
extern compute_path_fn compute_path_handler;

// The world frame's check, once a frame: each registered path whose status
// is 0 fails with "One or more of the necessary regions on our path is not
// loaded." when the last region of its needed regions, or else of its
// region route, is not loaded. Only the last entry of each list is looked at.
void ai_path_check_all();
// The region streaming's notice, after the region's dynamic objects are
// freed: every registered path in order, then the hero's path location.
void ai_path_on_region_unloaded(const region* r);

// The registry's size and membership (tests and the debug menus).
uint32_t ai_path_registry_count();
bool ai_path_registry_holds(const ai_path* path);

// A path location module that goes: no live path keeps pointing at it.
void ai_path_forget_path_location(const info_node* path_location);
// The module's cache emptied: current slot 0, every slot without a cell.
void path_location_clear_slots(info_node* path_location);

// The region a location lies in (its own, its navmesh's or its cell's), or
// null.
const region* ai_path_region_of(const ai_path_location& location);

// The module's "full_relocate_timer" parameter, 2.0 when absent.
float get_full_relocate_timer(const info_node* module);

// The path location module drops from its three cached cells every cell
// without a navmesh, in a region that is not loaded, or in the unloading
// region.
void path_location_forget_region_cells(info_node* path_location, const region* unloading);
