#include "anim/ik/crawl_ik.h"

// TODO(anim): the crawl IK's state, surface tracking and pass. Until it lands
// a crawl never finds a surface: prepare refuses every frame, so its callers
// place the crawler themselves.
void crawl_ik_begin(entity_base* owner, als::animation_logic_system* system, uint32_t layer_id) {
  (void)owner;
  (void)system;
  (void)layer_id;
}

void crawl_ik_end(entity_base* owner) { (void)owner; }

bool crawl_ik_prepare_frame(entity_base* owner, als::state_machine* layer) {
  (void)owner;
  (void)layer;
  return false;
}

void crawl_ik_move(entity_base* owner, float dt, const vector3d& old_position, matrix4x4& delta,
                   const matrix4x4& new_world) {
  (void)owner;
  (void)dt;
  (void)old_position;
  (void)delta;
  (void)new_world;
}
