/*
 * Stores the settings handed to each engine and answers its kind; no point is moved here, and a
 * later configure or bind call overwrites every value of the one before.
 */
#include "ai/civilians/ai_tentacle_engine.h"

int32_t ai_tentacle_swirl_strike::get_kind() const { return kind; }
int32_t ai_tentacle_slack::get_kind() const { return kind; }
int32_t ai_tentacle_dangle::get_kind() const { return kind; }
int32_t ai_tentacle_web_curly::get_kind() const { return kind; }

void ai_tentacle_swirl_strike::configure(const vector3d& target_point, float a, float b, float c) {
  target = target_point;
  values[0] = a;
  values[1] = b;
  values[2] = c;
}

void ai_tentacle_slack::configure(float a, float b, const vector3d& gravity_vector) {
  settings[0] = a;
  settings[1] = b;
  gravity = gravity_vector;
}

// The entity pointer is borrowed: the class never deletes it.
void ai_tentacle_web_curly::bind(entity_base* e) {
  entity = e;
  constants[0] = 100.0f;
  constants[1] = 8000.0f;
}
