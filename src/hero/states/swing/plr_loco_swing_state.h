#pragma once
// The hero hanging on one or two webs and swinging. The rope itself is the
// physical interface's: on entry the two web lines become its pendulums 2
// and 3. The state adds the web phases (which lines hold him), the drag of
// the swing, the exits (jump, land, fall, dodge, attack), the contact with
// walls and floors and the animation's blends and axes. A swing attack
// leaves with swing_hold set: the webs, pendulums, drag and gravity then
// stay as they are for the attack, and the next entry takes them back
// without attaching again.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"
#include "core/time/countdown_timer.h"
#include "hero/states/swing/plr_loco_swing_base_state.h"

class game_control;

class plr_loco_swing_state : public plr_loco_swing_base_state {
  MASH_CLASS(plr_loco_swing_state, "plr_loco_swing_state", plr_loco_swing_base_state)

 public:
  plr_loco_swing_state();

  // The base's step, then both timers reset.
  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The base's modules, the animation module again and the action processor.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // ---- the swing proper ----
  // While the web is taut (slack by at most 3): the velocity turned toward
  // the steer direction (beyond 15 degrees, at most 10 degrees a second,
  // same speed) and the boost button: a press gives the impulse along the
  // hero's facing, holding pushes along the steer direction; both charge
  // the swing level. forward is not read; up is the axis of the turn.
  virtual void steer_and_boost(float dt, const vector3d& forward, const vector3d& up);
  // The stick's push on the swing, seen from the camera, with the assist
  // that grows toward the bottom of the arc.
  virtual void apply_thrust(float dt);
  // The stick's world direction as the steer direction (has_steer while
  // the stick is out), tilted to suit a web that leans more than 30 degrees
  // from the camera's up axis. dt is not read.
  virtual void update_steer_direction(float dt);
  // The thrust for the camera's levelled forward and right axes, world up,
  // the stick (x, y), the scaled time s (thrust scale x dt), the web's
  // horizontal direction wh (not normalised) and the arc factor (1 at the
  // bottom, 0 at the top): the direct push along the stick plus the assist
  // across it, zero without a stick direction or a horizontal web.
  static vector3d compute_thrust(const vector3d& forward, const vector3d& right, const vector3d& up, float stick_x,
                                 float stick_y, float s, const vector3d& wh, float arc);
  // The contact with walls, floors and ceilings after the frame's physics:
  // a wall splat, the wall-hit reaction, sliding along a wall, the push off
  // it, or a jump off a floor reached after long wall contact.
  virtual uint32_t check_surface_contact(float dt);
  // How hard and at what angles a contact of that normal hit a wall at the
  // velocity the hero had before it; the values go to the animation and the
  // damage interface decides. True: the impact hurt the hero. Floors,
  // ceilings and slow contacts never count and write nothing.
  virtual bool test_wall_impact(const vector3d& normal, const vector3d& velocity);
  // The bounce off a wall: the hand away from the wall swings, the animation
  // gets the wall's angles, the roll and "Swing_Hit_Wall", a nearly head-on
  // hit turns gravity along the motion, and TD_SWING_BOUNCE is raised.
  virtual void react_to_wall_hit(float dt, const vector3d& normal);
  // The combo move the animation's current state names for a wall hit (-1:
  // none).
  virtual int32_t wall_hit_combo_move() const;

  // The swing and boost commands, and which of the dodge and attack exits
  // the node routes.
  virtual void bind_controls(uint32_t word);

  // ---- web phases ----
  // The phase from the lines already swinging: 3 both, 1 line 1, 2 line 0.
  virtual void init_web_phase();
  // The phase change with the web releases and actions it brings.
  virtual void set_web_phase(int32_t phase);
  // The swing button's phase changes, once a frame: letting go drops a
  // line (or both under the web shot's suppression), a press with one web
  // asks for the other.
  virtual void read_web_input(float dt);
  virtual void set_web_action(int32_t action);
  // The pending action: attach the current line to its anchor (or, with
  // none to be had, take the phase change back), then the web-fire wait.
  virtual void update_web_action(float dt);

  // The pending exit the hero left, the hand the animation names, the
  // reels of both lines and the web-attack request.
  virtual uint32_t update_webs(float dt);
  // The swing level's drag into the physical interface.
  void copy_swing_drag();

  int32_t previous_web_phase;
  int32_t web_phase;  // 0 none, 1 line 1, 2 line 0, 3 both
  int32_t previous_web_action;
  int32_t web_action;  // 0 none, 1 and 2 attach the current line, 3 web-fire wait
  game_control* swing_control;
  game_control* boost_control;
  countdown_timer boost_timer;
  countdown_timer web_fire_timer;
  float wall_contact_time;  // seconds of wall-hit reaction in consecutive frames
  float speed_trend;        // 0.5 steady, toward 1 speeding up, toward 0 slowing down
  vector3d last_velocity;
  vector3d steer_direction;
  uint8_t has_steer;
  uint8_t can_dodge;
  uint8_t can_attack;

 private:
  uint32_t exits(float dt);
};
