/*
 * Forwards requests to the process-wide mixer, with the kind as parameter index and the strength
 * as weight. The manager holds no state of its own, so a handle is the mixer's id and means
 * something only together with its kind.
 */
#include "render/postprocess/requests/post_process_request_manager.h"

#include "render/postprocess/requests/post_process_mixer.h"

uint32_t post_process_request_manager::add(uint32_t kind, float strength, entity_handle owner, float value,
                                           const float position[4]) {
  post_process_mixer& mixer = post_process_mixer_get();
  const uint32_t handle = mixer.add_request(kind, value, owner, position);
  // The mixer adds requests at weight 0, so the strength has to follow as a second step.
  if (handle != 0) mixer.set_weight(kind, strength, handle);
  return handle;
}

void post_process_request_manager::set_strength(uint32_t kind, uint32_t handle, float strength) {
  post_process_mixer_get().set_weight(kind, strength, handle);
}

void post_process_request_manager::remove(uint32_t kind, uint32_t handle) {
  post_process_mixer_get().remove_request(kind, handle);
}

uint32_t post_process_request_manager::active_count(uint32_t kind) const {
  // The table is indexed directly below, without the mixer's own range check.
  if (kind >= post_process_mixer::parameter_count) return 0;
  return post_process_mixer_get().parameters[kind].active;
}

post_process_request_manager& post_process_request_manager::instance() {
  static post_process_request_manager manager;
  return manager;
}
