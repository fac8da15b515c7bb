#include "physics/engine/constraints/phys_actuator.h"

namespace {

inline vector4 row_of(const matrix4x4& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2], 0.0f}; }

}  // namespace

void rbc_angular_actuator_build_rows(rbc_angular_actuator* c, phys_solver_context& context, float h) {
  for (phys_pulse_sum& p : c->pulse) p.impulse *= rbc_angular_actuator_fade;
  if (c->enabled == 0) return;
  rigid_body* a = c->a;
  rigid_body* b = c->b;
  const float limit = c->max_torque * h * c->torque_scale;
  vector4 drive[3], axes_b[3];
  for (int i = 0; i < 3; ++i) {
    drive[i] = phys_v_to_world(a->pose, row_of(c->drive, i));
    axes_b[i] = row_of(b->pose, i);
  }
  const vector4 w = phys_v_to_world(a->pose, c->target_angular_velocity);
  // Row i aligns B's axis i with drive axis i, measured about drive axis
  // i + 1. The target uses the axis as given: an exchanged row negates its
  // axis and its velocity together, so the meaning stays.
  for (int i = 0; i < 3; ++i) {
    const vector4& axis = drive[(i + 1) % 3];
    solver_angular_row* row = solver_add_angular_row(context, a, drive[i], b, axes_b[i], axis, &c->pulse[i]);
    if (row == nullptr) continue;
    row->lo = -limit;
    row->hi = limit;
    row->bias = 0.0f;
    row->s = 0.0f;
    row->e = -solver_angular_row_error(row) / h - phys_v_dot(axis, w);
  }
}

void rbc_angular_actuator_advance_target(rbc_angular_actuator* c, float h) {
  matrix4x4 turn;
  phys_rotation_from_angular_velocity(turn, c->target_angular_velocity, h, 1000.0f);
  float rows[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      rows[i][j] = c->drive.m[i][0] * turn.m[0][j] + c->drive.m[i][1] * turn.m[1][j] + c->drive.m[i][2] * turn.m[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c->drive.m[i][j] = rows[i][j];
}
