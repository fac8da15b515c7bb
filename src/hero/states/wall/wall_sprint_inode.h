#pragma once
// The hero's wall-sprint module: everything a wall sprint keeps between
// frames and between its states. The sprint and its transition states, the
// wall-sprint motion compensator (through the `wall_sprint` service table)
// and the hero's player interface all read and write it; it never takes a
// frame of its own. Module kind 6 of the hero's ai_core, loaded in place
// with the core's module block, so the layout is fixed.
//
// Several callers know the same words under older names; those are kept as
// accessors below so each reads as its caller thinks of it.

#include <cstddef>
#include <cstdint>

#include "ai/framework/actor_core/info_node.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class wall_sprint_inode : public info_node {
  MASH_CLASS_GLUE(wall_sprint_inode, "wall_sprint_inode", info_node)

 public:
  // Run-time construction: flag cleared, the three frames identity.
  wall_sprint_inode();
  explicit wall_sprint_inode(mash_in_place_t t) : info_node(t) {}
  ~wall_sprint_inode() override;

  // The base's, then the timer, the four transition floats, the wall angle,
  // the speed, the flag and both transition kinds zeroed (the jump type and
  // the entry countdown keep their loaded values).
  void post_unmash() override;

  // Wanted sprint speed and acceleration by |wall angle|, read off the
  // owner's player interface (tuning record, attach surface, mode lock).
  virtual float get_target_speed() const;
  virtual float get_acceleration() const;
  virtual float get_wall_angle() const { return wall_angle; }
  virtual int32_t get_jump_type() const { return jump_type; }
  virtual void set_jump_type(int32_t type) { jump_type = type; }

  // Frame setters: x row = unit(up x forward), y row = up, z row = forward
  // (both stored as passed, not re-orthogonalised), w of every row 0; the
  // position row zero for the wall frame, the point for the other two.
  void set_wall_frame(const vector3d& forward, const vector3d& up);
  void set_transition_start_frame(const vector3d& forward, const vector3d& up, const vector3d& point);
  void set_transition_end_frame(const vector3d& forward, const vector3d& up, const vector3d& point);
  void set_transition_kind(int32_t kind) { transition_kind = kind; }
  // Stores the point as web anchor `index` (0 or 1) and returns that entry.
  vector3d& set_transition_point(const vector3d& point, int32_t index);

  // The same operations under the names the set-ups, the jump choice and
  // the cameras use.
  float get_sprint_word() const { return wall_angle; }
  int32_t get_mode() const { return jump_type; }
  void set_mode(int32_t mode) { jump_type = mode; }
  void set_sprint_frame(const vector3d& forward, const vector3d& up) { set_wall_frame(forward, up); }
  void set_start_frame(const vector3d& forward, const vector3d& up, const vector3d& position) {
    set_transition_start_frame(forward, up, position);
  }
  void set_end_frame(const vector3d& forward, const vector3d& up, const vector3d& position) {
    set_transition_end_frame(forward, up, position);
  }
  void set_transition_type(int32_t type) { transition_kind = type; }
  int32_t get_transition_type() const { return transition_kind; }
  vector3d& set_contact_point(const vector3d& point, int32_t index) { return set_transition_point(point, index); }
  matrix4x4* get_sprint_frame() { return &wall_frame; }
  matrix4x4* get_start_frame() { return &transition_start_frame; }
  matrix4x4* get_end_frame() { return &transition_end_frame; }
  float progress() const { return transition_timer; }

  // ---- the record ----
  float transition_timer;         // runs while the transition state plays ("progress")
  float transition_floats[4];     // zeroed with the timer and at sprint start
  float wall_angle;               // degrees in the wall plane: 0 up, +-90 across, +-180 down
  float speed;                    // units per second
  uint8_t flag;                   // cleared at construction and loading; unread
  float dash_timer;               // seconds; DASH_ACTIVE while above 0
  int32_t jump_type;              // 0..8, the wall-sprint jump type ("mode")
  int32_t entry_countdown;        // 9 at sprint start, down one a frame ("sprint kind")
  int32_t transition_kind;        // why following ended / which transition ("transition type")
  int32_t previous_transition_kind;  // the kind that ended last ("transition word")
  matrix4x4 wall_frame;           // side, up (surface normal), forward, zero ("sprint frame")
  matrix4x4 transition_start_frame;  // same rows, start point in the position row
  matrix4x4 transition_end_frame;    // same rows, end point in the position row
  vector3d middle_point;          // out from a corner, on the path ("approach point")
  vector3d web_anchor_points[2];  // web-line targets ("contact points")
  int32_t web_hand_selector;      // 0 / 1 by corner turn, 2 for some tops ("contact mode")
};
// 332 bytes of fields; the base's 8-byte alignment rounds the object up to 336.
static_assert(sizeof(wall_sprint_inode) == 336);
static_assert(offsetof(wall_sprint_inode, transition_timer) == 48);
static_assert(offsetof(wall_sprint_inode, flag) == 76);
static_assert(offsetof(wall_sprint_inode, dash_timer) == 80);
static_assert(offsetof(wall_sprint_inode, transition_kind) == 92);
static_assert(offsetof(wall_sprint_inode, wall_frame) == 100);
static_assert(offsetof(wall_sprint_inode, transition_start_frame) == 164);
static_assert(offsetof(wall_sprint_inode, transition_end_frame) == 228);
static_assert(offsetof(wall_sprint_inode, middle_point) == 292);
static_assert(offsetof(wall_sprint_inode, web_anchor_points) == 304);
static_assert(offsetof(wall_sprint_inode, web_hand_selector) == 328);

// The owner actor's wall-sprint module: bit 6 of its core's first module
// mask; null for an actor without a core or without the module.
wall_sprint_inode* find_wall_sprint_inode(actor* owner);

// Binds the class to the registry (world start-up).
void bind_wall_sprint_inode_mash_class();
// The compensator's wall-sprint answers from the module, set in the hero's
// table (als_owner) that the app's mocomp answers install whole.
struct als_owner_services;
void wall_sprint_inode_answers(als_owner_services& s);
