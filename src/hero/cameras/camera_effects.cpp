#include "hero/cameras/camera_effects.h"

#include <cstring>

camera_effect_record::camera_effect_record() { memset(static_cast<void*>(this), 0, sizeof(*this)); }

void camera_effect_apply(camera_effect_record& record, camera* target, float dt) { record.elapsed += dt; }

camera_effect_manager::camera_effect_manager() : lock{}, key_counter(0) {}

void camera_effect_manager::frame(camera* target, float dt) {
  recursive_lock_guard guard(&lock);
  for (camera_effect_record& record : records) {
    if (record.key == 0) continue;
    if (record.duration > 0.0f && record.elapsed > record.duration) record.key = 0;
    camera_effect_apply(record, target, dt);
  }
}
