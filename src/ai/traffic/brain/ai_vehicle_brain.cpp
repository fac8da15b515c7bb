/*
 * Runs a vehicle's behaviour as a stack of states that the brain owns, and turns pedal values into
 * a drive mode. Requests are queued by request_state() and become states in update_stack(), which
 * then drops the states that have ended and, if none is left, starts the default one for the
 * record's purpose. States are built on the record, which the brain points back to itself but does
 * not own.
 */
#include "ai/traffic/brain/ai_vehicle_brain.h"

#include <algorithm>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/ai_vehicle_states.h"
#include "ai/traffic/brain/follow_lane.h"
#include "ai/traffic/brain/vehicle_chase.h"
#include "ai/traffic/brain/vehicle_dodge.h"
#include "ai/traffic/brain/vehicle_slam.h"

recursive_lock collision_lock{};

// ---- controls -------------------------------------------------------------------------------

namespace {

float pedal(float value) {
  float v = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  if (v != 0.0f && v < 0.1f) v = 0.0f;
  return v;
}

}  // namespace

void vehicle_controls::set_gas_pedal(float value) { gas_pedal = pedal(value); }

void vehicle_controls::set_brake_pedal(float value) { brake_pedal = pedal(value); }

uint32_t ai_vehicle_switch_drive_mode(bool power_brake, bool reverse, float gas, float brake) {
  constexpr float e = 0.0001f;
  // The order sets the priority: the power brake hides the gas completely, and a brake beats the
  // gas, so gas 1 with brake 0.5 still brakes. Reverse counts only once the gas is what decides.
  if (power_brake) return brake > e ? vehicle_drive_power_brake : vehicle_drive_coast;
  if (brake > e) return vehicle_drive_brake;
  if (gas > e) return reverse ? vehicle_drive_reverse : vehicle_drive_forward;
  return vehicle_drive_coast;
}

int32_t ai_vehicle_default_state_kind(uint32_t effective_purpose) {
  switch (effective_purpose) {
    case vehicle_purpose_idle:
      return ai_vehicle_state_kind_idle;
    case vehicle_purpose_stop:
      return ai_vehicle_state_kind_stop;
    case vehicle_purpose_wander:
    case vehicle_purpose_go_to:
      return ai_vehicle_state_kind_follow_lane;
    case vehicle_purpose_chase:
      return ai_vehicle_state_kind_chase;
    case vehicle_purpose_script:
      return ai_vehicle_state_kind_script;
    case vehicle_purpose_slim:
      return ai_vehicle_state_kind_slim;
    default:
      // No default exists for other purposes, and callers must test for -1 before using the result
      // as an unsigned kind.
      return -1;
  }
}

// ---- the brain ------------------------------------------------------------------------------

ai_vehicle_brain::ai_vehicle_brain(ai_vehicle_record* r) : record(r) {
  // Set before update(), so that code reached from there through the record already finds this
  // brain.
  record->brain = this;
  update();
}

ai_vehicle_brain::~ai_vehicle_brain() {
  // Top first, so a state never outlives one pushed over it.
  while (!stack.empty()) {
    delete stack.back();
    stack.pop_back();
  }
  // Another brain built on the same record will have put itself here, and its pointer must stay.
  if (record->brain == this) record->brain = nullptr;
}

ai_vehicle_state* ai_vehicle_brain::create_state(uint32_t kind, ai_vehicle_state*) {
  switch (kind) {
    case ai_vehicle_state_kind_idle:
      return new ai_vehicle_state_idle(record);
    case ai_vehicle_state_kind_stop:
      return new ai_vehicle_state_stop(record);
    case ai_vehicle_state_kind_script:
      return new ai_vehicle_state_script(record);
    case ai_vehicle_state_kind_backup:
      return new ai_vehicle_state_backup(record);
    case ai_vehicle_state_kind_slim:
      return new ai_vehicle_state_slim(record);
    case ai_vehicle_state_kind_follow_lane:
      return new ai_vehicle_state_follow_lane(record);
    case ai_vehicle_state_kind_dodge:
      return new ai_vehicle_state_dodge(record);
    case ai_vehicle_state_kind_chase:
      return new ai_vehicle_state_chase(record);
    case ai_vehicle_state_kind_chase_slam:
      return new ai_vehicle_state_chase_slam(record);
    case ai_vehicle_state_kind_slam:
      return new ai_vehicle_state_slam(record);
    default:
      return nullptr;
  }
}

ai_vehicle_state* ai_vehicle_brain::push_state(uint32_t kind) {
  ai_vehicle_state* s = create_state(kind, top());
  // An unknown kind leaves the stack as it was and returns null.
  if (s != nullptr) stack.push_back(s);
  return s;
}

void ai_vehicle_brain::request_state(uint32_t kind) { pending.push_back(kind); }

void ai_vehicle_brain::update_stack() {
  // A push may request further states; those wait for the next update.
  if (!pending.empty()) {
    std::vector<uint32_t> kinds;
    // Swapping leaves pending empty and the loop on its own list, so a request made during a push
    // cannot disturb the iteration. Kinds are pushed in the order requested, and the last ends up
    // on top.
    kinds.swap(pending);
    for (uint32_t kind : kinds) push_state(kind);
  }
  // Every ended state goes, wherever it sits in the stack.
  for (size_t i = 0; i < stack.size();) {
    if (stack[i]->is_active()) {
      ++i;
      continue;
    }
    delete stack[i];
    // The next state slides into this index, so i is not advanced here.
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (!stack.empty()) return;
  const int32_t kind = ai_vehicle_default_state_kind(record->effective_purpose());
  // Without a default the stack stays empty, and the next update tries again.
  if (kind >= 0) push_state(static_cast<uint32_t>(kind));
}
