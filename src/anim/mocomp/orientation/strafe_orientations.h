// Orientations that differ from the simple one in how the desired facing and
// up are chosen, or in where the frame's translation goes. The strafers face
// the desired forward while they travel the desired movement direction at the
// animation's pace; the relative orientations take the actor's own up as the
// default up (actors on walls and ceilings); the vertical orientation faces
// world up along the surface.
#pragma once

#include "anim/mocomp/orientation/simple_orientation_on_foot.h"

namespace als {

// The strafers' translation: the animation's horizontal step (or, for a
// standing animation, "movement_speed" / DESIRED_SPEED / 1 unit a second)
// carried along DESIRED_MOVEMENT_DIR at once; po keeps only its vertical
// step for the caller.
void strafe_adjust_delta(simple_orientation& mocomp, float dt, matrix4x4& po);

// The relative orientations' desired facing and up: DESIRED_FORWARD_VECTOR
// (or, for the vertical form, world up) and DESIRED_UP_VECTOR, each falling
// back to the owner's own axis; "use_x_facing" and "inverse_facing" apply.
void relative_desired_orientation(const simple_orientation& mocomp, bool vertical, vector3d& forward, vector3d& up);

class strafe_mocomp : public simple_orientation {
  MASH_CLASS(strafe_mocomp, "als::strafe_mocomp", simple_orientation)

 public:
  strafe_mocomp() {}
  void adjust_delta(float dt, matrix4x4& po) override { strafe_adjust_delta(*this, dt, po); }
};
static_assert(sizeof(strafe_mocomp) == 68);

class strafe_mocomp_on_foot : public simple_orientation_on_foot {
  MASH_CLASS(strafe_mocomp_on_foot, "als::strafe_mocomp_on_foot", simple_orientation_on_foot)

 public:
  strafe_mocomp_on_foot() {}
  void adjust_delta(float dt, matrix4x4& po) override { strafe_adjust_delta(*this, dt, po); }
};
static_assert(sizeof(strafe_mocomp_on_foot) == 76);

class relative_strafe_mocomp : public strafe_mocomp {
  MASH_CLASS(relative_strafe_mocomp, "als::relative_strafe_mocomp", strafe_mocomp)

 public:
  relative_strafe_mocomp() {}
  void get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward, vector3d& up) override {
    relative_desired_orientation(*this, false, forward, up);
  }
};
static_assert(sizeof(relative_strafe_mocomp) == 68);

class relative_strafe_mocomp_on_foot : public strafe_mocomp_on_foot {
  MASH_CLASS(relative_strafe_mocomp_on_foot, "als::relative_strafe_mocomp_on_foot", strafe_mocomp_on_foot)

 public:
  relative_strafe_mocomp_on_foot() {}
  void get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward, vector3d& up) override {
    relative_desired_orientation(*this, false, forward, up);
  }
};
static_assert(sizeof(relative_strafe_mocomp_on_foot) == 76);

class relative_orientation : public simple_orientation {
  MASH_CLASS(relative_orientation, "als::relative_orientation", simple_orientation)

 public:
  relative_orientation() {}
  void get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward, vector3d& up) override {
    relative_desired_orientation(*this, false, forward, up);
  }
};
static_assert(sizeof(relative_orientation) == 68);

class relative_orientation_on_foot : public simple_orientation_on_foot {
  MASH_CLASS(relative_orientation_on_foot, "als::relative_orientation_on_foot", simple_orientation_on_foot)

 public:
  relative_orientation_on_foot() {}
  void get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward, vector3d& up) override {
    relative_desired_orientation(*this, false, forward, up);
  }
};
static_assert(sizeof(relative_orientation_on_foot) == 76);

class vertical_orientation : public relative_orientation {
  MASH_CLASS(vertical_orientation, "als::vertical_orientation", relative_orientation)

 public:
  vertical_orientation() {}
  void get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward, vector3d& up) override {
    relative_desired_orientation(*this, true, forward, up);
  }
};
static_assert(sizeof(vertical_orientation) == 68);

}  // namespace als
