#pragma once
// The layer of actors that cross the city both on foot and by leaps. Where a
// navigation-mesh route reaches the destination the actor walks it;
// elsewhere it follows a route through a path graph whose links say how each
// hop is made (a jump, a jump off an edge, a wall jump or a zip). The layer
// machine ("hybrid_layer") plans in its calculation state, which asks
// choose_next_leg for the leg to run next; the goto, jump and zip states
// carry the leg out and come back to the calculation (hybrid_states.h).
//
// The layer's frame runs every AI frame whether or not it is the active
// layer: while any goto of the actor runs it moves the route on, publishes
// the facing it keeps to the animation and the current target to the core's
// "next_waypoint".

#include <cstddef>
#include <cstdint>

#include "ai/locomotion/jump/jump_layer_inode.h"
#include "core/math/vector3d.h"

class loco_nugget;
struct hybrid_layer_route;
struct path_graph;

// The kinds of hop a jump leg makes; the animation reads them as
// "JUMP_TYPE".
namespace hybrid_jump_kind {
inline constexpr int32_t jump = 0;  // a jump, or a jump off an edge
inline constexpr int32_t zip = 1;
inline constexpr int32_t wall_jump = 2;
}  // namespace hybrid_jump_kind

class hybrid_layer_inode : public jump_layer_inode {
  MASH_CLASS_GLUE(hybrid_layer_inode, "hybrid_layer_inode", jump_layer_inode)

 public:
  // A layer made at run time: its route made, the rest as after loading.
  hybrid_layer_inode();
  // The loaded route word is the saving program's pointer: never kept.
  explicit hybrid_layer_inode(mash_in_place_t t) : jump_layer_inode(t) { route = nullptr; }
  ~hybrid_layer_inode() override;

  // The jump layer's set-up, then: flags clear, a route (made once, emptied
  // after), no graph, no nugget, jump kind 0, facing (0, 0, 1) and up
  // (0, 1, 0), the three points zero.
  void post_unmash() override;
  // The route deleted, then the jump layer's release.
  void release_members() override;
  bool registers_for_pass(uint32_t pass) const override { return true; }
  bool wants_frame(uint32_t pass) const override { return true; }
  // While a goto of the actor runs (locomotion result 106): the route's
  // progress, DESIRED_FORWARD_VECTOR and DESIRED_UP_VECTOR from the kept
  // facing, the core's "next_waypoint", and the position remembered. None of
  // the base layer's stuck or repath upkeep runs here.
  void frame_advance(float dt) override;
  // The base's binding, the graph bound, the route reset, the position
  // remembered and a plan asked for.
  void set_owner(ai_core* core) override;
  void make_active() override { activate_walking_layer(); }
  // "hybrid_layer".
  resource_key get_machine_id() const override;
  // Airborne while a hybrid jump is under way.
  bool flies() const override { return airborne != 0; }
  // A destination farther than half the goto radius (kept within 0.5 to
  // 3.0) from the last one asks for a new plan; then the base's.
  void set_destination(const vector3d& point) override;

  // ---- the layer's own operations ----
  virtual void set_airborne(bool on) { airborne = on ? 1 : 0; }
  // The current waypoint moves on when the actor reached it (within the
  // goto radius, heights left out under 1 unit apart, or passed it since
  // the last frame); waypoint_reached is raised when the route still has a
  // waypoint and its index changed.
  virtual void update_path_progress(float dt);
  // The graph named by "path_graph_name" (empty or "none": no graph). A
  // graph of that name that is not loaded leaves the binding as it was.
  virtual void bind_path_graph();
  virtual path_graph* get_path_graph() const { return graph; }
  // 0 jump or edge, 1 zip, 2 wall jump.
  virtual void set_jump_kind(int32_t kind) { jump_kind = kind; }
  virtual int32_t get_jump_kind() const { return jump_kind; }
  // No target, nugget or jump kind; direct. Answers 0.
  virtual int32_t reset_route();
  // A route through the graph from the actor to the final destination,
  // following the graph's links. True (and direct cleared, no plan pending)
  // when one was found.
  virtual bool compute_graph_route();
  // The current waypoint while a graph route is followed, else the final
  // destination; also kept in current_target.
  virtual vector3d get_current_target();
  // The exit code of the next leg: EXIT_WITH_JUMP or EXIT_WITH_ZIP by the
  // link's nugget, a straight leg (the pathed goto, or the straight one for
  // a direct request) without one; the first hop is walked only when the
  // navigation mesh reaches it on the same level. 106 for a link that is not
  // a multi-mode nugget, a nugget of an unknown kind, or no route at all.
  virtual uint32_t choose_next_leg();
  virtual void get_desired_forward(vector3d& out) const { out = desired_forward; }
  virtual void set_desired_forward(float x, float y, float z) { desired_forward = vector3d(x, y, z); }
  virtual void get_desired_up(vector3d& out) const { out = desired_up; }
  virtual void set_desired_up(float x, float y, float z) { desired_up = vector3d(x, y, z); }
  virtual bool is_direct() const { return direct != 0; }
  virtual void set_direct(bool on) { direct = on ? 1 : 0; }
  // The surface normal of the hop being made (world up without one).
  virtual void get_leg_normal(vector3d& out) const;
  // The flag of the hop's nugget (false without one).
  virtual bool get_leg_nugget_flag() const;

  loco_nugget* get_current_nugget() const { return current_nugget; }
  hybrid_layer_route* get_route() const { return route; }

  uint8_t waypoint_reached;  // the route moved on in the last progress update
  uint8_t replan;            // the route is to be planned again
  uint8_t direct;            // no graph route: straight at the final destination
  uint8_t airborne;
  int32_t jump_kind;
  path_graph* graph;          // bound, not owned
  hybrid_layer_route* route;  // owned
  vector3d desired_forward;
  vector3d desired_up;
  vector3d last_position;
  vector3d last_destination;
  vector3d current_target;
  loco_nugget* current_nugget;  // the hop being made (in the graph), or null

 private:
  // EXIT_WITH_NON_PATHED_GOTO for a direct request, else
  // EXIT_WITH_PATHED_GOTO.
  uint32_t straight_leg() const;
  bool follows_graph_route() const;
};
static_assert(offsetof(hybrid_layer_inode, waypoint_reached) == 216);
static_assert(offsetof(hybrid_layer_inode, jump_kind) == 220);
static_assert(offsetof(hybrid_layer_inode, route) == 228);
static_assert(offsetof(hybrid_layer_inode, desired_forward) == 232);
static_assert(offsetof(hybrid_layer_inode, current_nugget) == 292);
static_assert(sizeof(hybrid_layer_inode) == 296);

// The actor's hybrid layer (module kind 33), or null.
hybrid_layer_inode* find_hybrid_layer(ai_core* core);
// The module as a hybrid layer, or null.
hybrid_layer_inode* as_hybrid_layer(info_node* module);

// Binds the layer and its states to the class registry and the state
// factory (with the AI's state classes).
void bind_hybrid_layer_classes();
