// The move and face variants: a state picks one by name to say which
// animation signals bound the move and face windows, which channel the game
// may correct, how fast, and what happens once the windows have closed. Most
// differ from move_and_face only in their signal lists, their modes and the
// caps initialize reads from the state.
//
//   class                        windows open / close at             modes (move; face)
//   no_anim_movement             the animation cycle                 after: hold both
//   wall_recover                 ROTATE_ / TRANSLATE_, MOVE_         after: compensate both
//   combat (+ move/face only)    ROTATE_, TRANSLATE_, MOVE_; closed  caps 25 (50 for the hero)
//                                by the first ATTACK or ATTACK_BEGIN
//   combat ..._with_attack       as combat, carried through attacks
//   action (+ move/face only)    open at once, closed at ANIM_ACTION combat caps
//   signal (+ move/face only)    ROTATE_, TRANSLATE_, MOVE_          combat caps
//   constant (+ move/face only)  never close: each update carries    caps 5 units/s, TURN_RATE or 720
//                                the owner the whole remaining way   degrees/s
//   crawl_transition             open at once, closed at MOVE_END    no caps; the target is fixed
//   dvx_crawl_transition         ROTATE_, TRANSLATE_, MOVE_; the     no caps; the target is fixed,
//                                move window closes at MOVE_BEGIN    the animation moves by default
#pragma once

#include "anim/mocomp/movement/move_and_face/move_and_face.h"

namespace als {

// The constructors of a variant: the identity and the base's two flags only.
#define MOVE_AND_FACE_VARIANT_CONSTRUCTORS(X, BASE) \
 public:                                            \
  X() {}                                            \
  explicit X(mash_in_place_t t) : BASE(t) {}

// Once a window has closed its channel holds: the owner stays where and how
// it stands (the root motion is undone) and its velocity is cancelled.
class move_and_face_no_anim_movement : public move_and_face {
  MASH_CLASS_GLUE(move_and_face_no_anim_movement, "als::move_and_face_no_anim_movement", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(move_and_face_no_anim_movement, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

// Gets an actor back on its feet against a wall: corrected inside and after
// its windows, at "movement_speed" (20) and "turn_rate" (1000 degrees/s),
// optionally at the constant "force_move_speed" and "force_turn_rate".
class wall_recover_move_and_face : public move_and_face {
  MASH_CLASS_GLUE(wall_recover_move_and_face, "als::wall_recover_move_and_face", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(wall_recover_move_and_face, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void set_end_signals() override;
  void set_start_signals() override;
};

// Combat moves: the windows end at the first attack signal; capped at
// "movement_speed" (25, 50 for the hero) and "turn_rate" (no cap).
class combat_move_and_face : public move_and_face {
  MASH_CLASS_GLUE(combat_move_and_face, "als::combat_move_and_face", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(combat_move_and_face, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void set_end_signals() override;
  void set_start_signals() override;
};

class combat_move_only : public combat_move_and_face {
  MASH_CLASS_GLUE(combat_move_only, "als::combat_move_only", combat_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(combat_move_only, combat_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

class combat_face_only : public combat_move_and_face {
  MASH_CLASS_GLUE(combat_face_only, "als::combat_face_only", combat_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(combat_face_only, combat_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

// As combat_move_and_face, but the correction is carried through the attack.
class combat_move_and_face_with_attack : public combat_move_and_face {
  MASH_CLASS_GLUE(combat_move_and_face_with_attack, "als::combat_move_and_face_with_attack", combat_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(combat_move_and_face_with_attack, combat_move_and_face)
  void set_end_signals() override;
  void set_start_signals() override;
};

class combat_face_only_with_attack : public combat_move_and_face_with_attack {
  MASH_CLASS_GLUE(combat_face_only_with_attack, "als::combat_face_only_with_attack",
                  combat_move_and_face_with_attack)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(combat_face_only_with_attack, combat_move_and_face_with_attack)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

// Corrects from the first update until the animation's ANIM_ACTION.
class action_move_and_face : public move_and_face {
  MASH_CLASS_GLUE(action_move_and_face, "als::action_move_and_face", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(action_move_and_face, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void set_end_signals() override;
};

class action_move_only : public action_move_and_face {
  MASH_CLASS_GLUE(action_move_only, "als::action_move_only", action_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(action_move_only, action_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

class action_face_only : public action_move_and_face {
  MASH_CLASS_GLUE(action_face_only, "als::action_face_only", action_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(action_face_only, action_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

// Windows between the animation's ROTATE_/TRANSLATE_/MOVE_ BEGIN and END.
class signal_move_and_face : public move_and_face {
  MASH_CLASS_GLUE(signal_move_and_face, "als::signal_move_and_face", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(signal_move_and_face, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void set_end_signals() override;
  void set_start_signals() override;
};

class signal_move_only : public signal_move_and_face {
  MASH_CLASS_GLUE(signal_move_only, "als::signal_move_only", signal_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(signal_move_only, signal_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

class signal_face_only : public signal_move_and_face {
  MASH_CLASS_GLUE(signal_face_only, "als::signal_face_only", signal_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(signal_face_only, signal_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

// Windows that never close: both are refilled to 0.0002 at the start of every
// update, so each update carries the owner the whole remaining way within
// the caps, and every update that runs raises ANIM_DEST_REACHED.
class constant_move_and_face : public move_and_face {
  MASH_CLASS_GLUE(constant_move_and_face, "als::constant_move_and_face", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(constant_move_and_face, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  void compute_window_ends() override;
  void refresh_windows() override;
};

class constant_move_only : public constant_move_and_face {
  MASH_CLASS_GLUE(constant_move_only, "als::constant_move_only", constant_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(constant_move_only, constant_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

class constant_face_only : public constant_move_and_face {
  MASH_CLASS_GLUE(constant_face_only, "als::constant_face_only", constant_move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(constant_face_only, constant_move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
};

// The crawl transitions carry a crawler from one surface onto the next while
// the transition animation plays. Where the body ends up (a point set off the
// new surface) and how it is turned (a forward and an up from the surface
// data the crawl logic leaves in the variables) is worked out once, at
// initialize; the desired variables are not read again, so the target stays
// put while the windows carry the body there.
//
// The reads of the desired variables that initialize and every update make
// only keep the fixed target in force.
#define CRAWL_TRANSITION_FIXED_TARGET                               \
  void read_desired_destination() override { has_destination = 1; } \
  void read_desired_forward() override { has_desired_forward = 1; } \
  void read_desired_up() override {}

// crawl_transition: the destination is ATTACH_POINT (else the crawl point the
// player interface keeps, else where the owner stands) set off along the
// attach normal by "wall_offset" (0.4) and along the owner's up by
// "vert_wall_offset" (0); "use_instant_facing" turns the owner at once.
class crawl_transition : public move_and_face {
  MASH_CLASS_GLUE(crawl_transition, "als::crawl_transition", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(crawl_transition, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  CRAWL_TRANSITION_FIXED_TARGET
  void set_end_signals() override;

  float wall_offset;  // the destination's distance from the surface along its normal
};
static_assert(sizeof(crawl_transition) == sizeof(move_and_face) + 4);

// dvx_crawl_transition: by default snaps the facing to the attach normal and
// the desired forward, then leaves position and orientation to the
// animation; the state's switches hand each channel back to compensation,
// toward ATTACH_POINT raised by "dest_point_up_offset" along the new up.
class dvx_crawl_transition : public move_and_face {
  MASH_CLASS_GLUE(dvx_crawl_transition, "als::dvx_crawl_transition", move_and_face)
  MOVE_AND_FACE_VARIANT_CONSTRUCTORS(dvx_crawl_transition, move_and_face)
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  CRAWL_TRANSITION_FIXED_TARGET
  void set_end_signals() override;
  void set_start_signals() override;
};

static_assert(sizeof(constant_face_only) == sizeof(move_and_face));
static_assert(sizeof(dvx_crawl_transition) == sizeof(move_and_face));

}  // namespace als
