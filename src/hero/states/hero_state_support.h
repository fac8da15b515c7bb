#pragma once
// What the hero's ground states share: their actor's interfaces and ALS
// module (found once a frame, and kept while nothing they came from
// changed), the rows of its world transform, the
// vector arithmetic of their probes and the one probe form they use (entity
// colliders that are not capsules, and static geometry under the
// line-segment test).

#include <cstdint>

#include "ai/locomotion/als_inode.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"

namespace als {
class state_machine;
}
class enhanced_state;
class game_control;
class player_jump_info;
class quellan_dvx_player_interface;
class standing_interface;
struct ai_core;
struct line_info;
struct matrix4x4;
struct physical_interface;

namespace hero_state {

quellan_dvx_player_interface* player_of(actor* a);
physical_interface* physical_of(actor* a);
standing_interface* standing_of(actor* a);
// The ALS module (kind 10) of the actor's AI core, or null.
als_inode* als_of(const enhanced_state& s);

// A state's actor's interfaces and ALS module, found once for one frame of
// the state: while a scope lives (on the AI job's thread that runs the
// frame), the *_for lookups of that state answer from it; otherwise, and for
// any other state, they look afresh. The scope reuses what the last scope on
// its thread found while the actor, its interface table, the table's
// generation, the AI core and the core's module generation are all the
// same; an interface or module added or removed in between is looked up
// afresh. The ALS layer 0's machine is found anew by every scope.
struct state_refs {
  const enhanced_state* state = nullptr;
  actor* a = nullptr;
  quellan_dvx_player_interface* pi = nullptr;
  physical_interface* ph = nullptr;
  standing_interface* si = nullptr;
  als_inode* als = nullptr;
  als::state_machine* layer0 = nullptr;  // the ALS layer 0's machine
  mutable int8_t carrying = -1;         // asked once a frame: -1 not yet asked
};
class frame_refs_scope {
 public:
  explicit frame_refs_scope(const enhanced_state& s);
  ~frame_refs_scope();
  frame_refs_scope(const frame_refs_scope&) = delete;
  frame_refs_scope& operator=(const frame_refs_scope&) = delete;

 private:
  state_refs refs_;
  const state_refs* saved_;
};
// Drops what the scopes on this thread kept (the next scope looks afresh).
void forget_kept_lookups();
// The scope open on this thread (null outside one).
extern thread_local constinit const state_refs* current_frame_refs;
inline const state_refs* frame_refs_of(const enhanced_state& s) {
  const state_refs* r = current_frame_refs;
  return r != nullptr && r->state == &s ? r : nullptr;
}
// The look-ups outside a scope of that state.
quellan_dvx_player_interface* player_afresh(const enhanced_state& s);
physical_interface* physical_afresh(const enhanced_state& s);
standing_interface* standing_afresh(const enhanced_state& s);
als_inode* als_afresh(const enhanced_state& s);
als::state_machine* als_layer0_afresh(const enhanced_state& s);

inline quellan_dvx_player_interface* player_for(const enhanced_state& s) {
  const state_refs* r = frame_refs_of(s);
  return r != nullptr ? r->pi : player_afresh(s);
}
inline physical_interface* physical_for(const enhanced_state& s) {
  const state_refs* r = frame_refs_of(s);
  return r != nullptr ? r->ph : physical_afresh(s);
}
inline standing_interface* standing_for(const enhanced_state& s) {
  const state_refs* r = frame_refs_of(s);
  return r != nullptr ? r->si : standing_afresh(s);
}
inline als_inode* als_for(const enhanced_state& s) {
  const state_refs* r = frame_refs_of(s);
  return r != nullptr ? r->als : als_afresh(s);
}
// ALS layer 0's machine (null without the module or the layer).
inline als::state_machine* als_layer0_for(const enhanced_state& s) {
  const state_refs* r = frame_refs_of(s);
  return r != nullptr ? r->layer0 : als_layer0_afresh(s);
}
// A named parameter of ALS layer 0's current state (the fallback without
// the module, the layer or the parameter).
float als_float_param(const enhanced_state& s, uint32_t name, float fallback);
int32_t als_int_param(const enhanced_state& s, uint32_t name, int32_t fallback);
// The hero carries a person or an object.
bool carrying_for(const enhanced_state& s);

// The world transform's rows: 0 side, 1 up, 2 facing, 3 position. The
// identity's rows when the actor has no transform.
inline vector3d row(const actor* a, int r) {
  if (a == nullptr || a->world_po == nullptr) {
    return vector3d(r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f);
  }
  const float* m = a->world_po->m[r];
  return vector3d(m[0], m[1], m[2]);
}
inline vector3d position(const actor* a) { return row(a, 3); }
// The current camera's forward (z) axis; without a camera, the hero's own
// facing.
vector3d camera_forward(const actor* hero);

// The command control of that index (null without the array).
game_control* command(quellan_dvx_player_interface* pi, uint32_t index);
// Neither disable bit, and pressed this frame (or its one-frame pulse when
// `pulse` counts).
bool freshly_pressed(const game_control* c, bool pulse = true);
// The control's down state (false for null).
bool is_down(const game_control* c);

// The movement stick: its magnitude (0..1) and world direction.
float move_magnitude(quellan_dvx_player_interface* pi);
vector3d move_direction(quellan_dvx_player_interface* pi);

// The probe from `from` to `to`; true on a hit, the whole record in *out.
// The record is out of the pending list before this returns.
bool probe(const vector3d& from, const vector3d& to, line_info* out);

// A float or vector variable of ALS layer 0 (nothing without the module);
// inside a frame scope on that module, written to the layer the scope found.
// The states write several a frame, so these inline.
inline void set_float(als_inode* als, uint32_t id, float value) {
  if (als == nullptr) return;
  const state_refs* r = current_frame_refs;
  if (r != nullptr && r->als == als)
    als->set_float_param_on(r->layer0, id, value, 0);
  else
    als->set_float_param(id, value, 0);
}
inline void set_vector(als_inode* als, uint32_t id, const vector3d& value) {
  if (als == nullptr) return;
  const state_refs* r = current_frame_refs;
  if (r != nullptr && r->als == als)
    als->set_vector_param_on(r->layer0, id, value, 0);
  else
    als->set_vector_param(id, value, 0);
}

// A hit normal whose vertical part lies within [-0.7, 0.7]: a wall (above
// it a floor, below it a ceiling).
inline bool is_wall_normal(const vector3d& n) { return n.y >= -0.7f && n.y <= 0.7f; }

// a minus its component along n, normalised.
inline vector3d slide(const vector3d& a, const vector3d& n) {
  return vector3d_unit(vector3d_add_scaled(a, n, -vector3d_dot(a, n)));
}

// v turned about the unit axis by the angle (radians, right-hand rule).
vector3d rotate_about(const vector3d& v, const vector3d& axis, float angle);
// The unit direction `from` turned about the unit axis toward the unit
// direction `to`: by the angle between them, on the side of `to` seen from
// axis x from, but by no more than max_angle (radians) either way. Neither
// direction is put onto the plane across the axis first, so a `to` off that
// plane is approached, not reached.
vector3d rotate_toward(const vector3d& from, const vector3d& to, const vector3d& axis, float max_angle);

// ---- what the air states ask of the hero's neighbours ----

// The running jump's description, kept by the jump layer module (the launch
// sets it, the double jump replaces it, the end of a flight clears it with
// null); null without the module.
player_jump_info* layer_jump_info(ai_core* core);
void set_layer_jump_info(ai_core* core, player_jump_info* info);

// The sphere probe around the hero (the hero himself excluded): true on a
// contact, its point in *point.
bool sphere_touches(actor* hero, const vector3d& centre, float radius, vector3d* point);

// The damage interface's impact damage (speed, signed approach angle in
// degrees), as its wall damage with no minimum and no source: true when it
// hurt the hero; false for a hero without a damage interface.
bool apply_impact_damage(actor* hero, float speed, float angle);

// TODO(hero): the air-turn help of the next flight (a boost of 0.75 when on,
// 0 when off, and the direction it turns toward). The launch turns it on for
// the zips, zip moves and wall bounces, the end of every flight turns it off;
// how the flight's air control turns with it is not known, and the
// interface's image has no room named for it, so nothing keeps it.
inline void set_air_turn_boost(quellan_dvx_player_interface&, bool) {}
inline void set_air_turn_direction(quellan_dvx_player_interface&, const vector3d&) {}

}  // namespace hero_state
