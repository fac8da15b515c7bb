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

// The object a request's goal names; its first word is copied into the
// path. TODO(ai): the goal objects the path search hands over.
struct ai_path_goal {
  uint32_t word;
};

inline constexpr uint32_t ai_path_goal_none = 0;
inline constexpr uint32_t ai_path_goal_kind1 = 1;
inline constexpr uint32_t ai_path_goal_kind2 = 2;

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
  // The goal object: kind 1 keeps the object's word; kind 2 keeps it with
  // bit 2 added, the direction up, the goal flag set and a clearance of
  // 2.5. A null object is stored alone.
  void set_goal_kind1(ai_path_goal* object);
  void set_goal_kind2(ai_path_goal* object);
  // The object when the goal is of that kind, else null.
  ai_path_goal* get_goal_kind1() const { return goal_kind == ai_path_goal_kind1 ? goal_object : nullptr; }
  ai_path_goal* get_goal_kind2() const { return goal_kind == ai_path_goal_kind2 ? goal_object : nullptr; }
  // TODO(ai): the target entity by the requested target's kind, and the
  // setters of the current, pending and third positions, come with the
  // requested-target records of the path search.
  // The current target becomes the cell (a target location of kind cell);
  // null clears both.
  void set_current_target(navmesh_cell* cell) {
    target_location = cell != nullptr ? ai_path_location{cell, ai_path_location_cell}
                                      : ai_path_location{nullptr, ai_path_location_none};
  }
  // The clearance when set (above 0), else 5 x the second tolerance.
  float get_clearance() const { return clearance > 0.0f ? clearance : 5.0f * second_tolerance; }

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
  uint32_t spare_word2;
  ai_path_goal* goal_object;
  uint32_t goal_kind;  // ai_path_goal_*
  uint32_t goal_word;
  vector3d goal_direction;
  uint8_t goal_flag;

 private:
  ai_path* registry_prev_;
  ai_path* registry_next_;
  friend struct ai_path_registry;
};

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

// The path location module drops from its three cached cells every cell
// without a navmesh, in a region that is not loaded, or in the unloading
// region.
void path_location_forget_region_cells(info_node* path_location, const region* unloading);
