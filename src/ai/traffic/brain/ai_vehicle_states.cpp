/*
 * Each frame a state here writes the drive mode, and in some cases the pedals and steering, into
 * its controls. Apart from idle, a state does nothing while inactive. A purpose change makes a
 * state end itself when the record no longer suits it, while back-up ends on any such change and
 * also on its own timer.
 */
#include "ai/traffic/brain/ai_vehicle_states.h"

#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/traffic/brain/ai_vehicle_record.h"
#include "entity/kinds/vehicle.h"

namespace {

void clear_stuck(ai_vehicle_record& r) {
  r.stuck_time = 0.0f;
  r.stuck_count = 0;
}

// A held record fits no purpose, so idle, script and slim end under a hold even if their purpose
// is unchanged.
bool fits(const ai_vehicle_record& r, uint32_t purpose) { return r.held == 0 && r.purpose == purpose; }

}  // namespace

// ---- idle -----------------------------------------------------------------------------------

void ai_vehicle_state_idle::frame_advance(float) {
  // Runs whether or not active: it is the fallback of the stack.
  clear_stuck(*record);
  controls.set(vehicle_drive_brake, 0.0f, 0.0f, 0.1f);
}

void ai_vehicle_state_idle::on_purpose_changed() {
  if (!fits(*record, vehicle_purpose_idle)) end();
}

// ---- stop -----------------------------------------------------------------------------------

void ai_vehicle_state_stop::frame_advance(float) {
  if (!is_active()) return;
  clear_stuck(*record);
  // Standing still it lets go of the brake (no brake lights).
  if (record->speed < 0.0001f)
    controls.set(vehicle_drive_coast, 0.0f, 0.0f, 0.0f);
  else
    controls.set(vehicle_drive_brake, 0.0f, 0.0f, 1.0f);
}

void ai_vehicle_state_stop::on_purpose_changed() {
  // Unlike the other states, stop survives a hold whatever the purpose: held with purpose wander,
  // it stays.
  if (record->held == 0 && record->purpose != vehicle_purpose_stop) end();
}

// ---- script ---------------------------------------------------------------------------------

void ai_vehicle_state_script::frame_advance(float) {
  if (!is_active()) return;
  controls.drive_mode =
      ai_vehicle_switch_drive_mode(power_brake != 0, reverse != 0, controls.gas_pedal, controls.brake_pedal);
}

void ai_vehicle_state_script::on_purpose_changed() {
  if (!fits(*record, vehicle_purpose_script)) end();
}

// ---- slim -----------------------------------------------------------------------------------

ai_vehicle_state_slim::ai_vehicle_state_slim(ai_vehicle_record* r)
    : ai_vehicle_state(r),
      controller(new slim::slim_vehicle_controller("", r->owner, 0, nullptr)) {
  // The controller keeps a plain pointer to the record, so the record must outlive it.
  controller->host = r;
}

ai_vehicle_state_slim::~ai_vehicle_state_slim() {
  controller->reset_and_clear_machine();
  delete controller;
}

void ai_vehicle_state_slim::frame_advance(float dt) {
  if (!is_active()) return;
  machine = slim::find_machine_by_name("base_vehicle_brain");
  controller->set_machine(machine);
  // The controller runs before the drive mode is chosen, so pedals it changes count in the same
  // frame.
  controller->step(dt, 0);
  controller->frame_update(dt);
  controls.drive_mode =
      ai_vehicle_switch_drive_mode(power_brake != 0, reverse != 0, controls.gas_pedal, controls.brake_pedal);
}

void ai_vehicle_state_slim::on_purpose_changed() {
  if (!fits(*record, vehicle_purpose_slim)) end();
}

// ---- back-up --------------------------------------------------------------------------------

ai_vehicle_state_backup::ai_vehicle_state_backup(ai_vehicle_record* r) : ai_vehicle_state(r) {
  start = r->position();
  r->backup_origin = start;
  controls.set(vehicle_drive_reverse, 0.0f, 0.0f, 0.0f);
}

void ai_vehicle_state_backup::frame_advance(float dt) {
  if (!is_active()) return;
  age += dt;
  // From 0 the first small step is lifted to 0.1; after 1.7 s the pedal is near 0.27, or 0.67 for
  // an aggressive vehicle.
  controls.gas_pedal = record->ramp_pedal(dt, controls.gas_pedal);
  controls.steering = 0.0f;
  controls.brake_pedal = 0.0f;
  // The distance is compared squared (16 * 16 = 256). Nothing here sets reverse again, so the
  // switch is final: 16 m reached at 1.0 s leaves 1.2 s of pulling forward.
  if (age >= 1.7f || vector3d_sub(record->position(), start).length_squared() > 256.0f)
    controls.drive_mode = vehicle_drive_forward;
  if (age >= 2.2f) end();
}
