/*
 * Brackets one crawl between initialize and deactivate, and on each update turns the animation
 * delta into a proposed world transform for crawl_ik_move to carry out.
 */
#include "anim/mocomp/movement/ikcrawl_mocomp.h"

#include "anim/ik/crawl/crawl_ik.h"
#include "anim/mocomp/mocomp_family.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"

namespace als {

void ikcrawl_mocomp::initialize(animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  crawl_ik_begin(owner, system, layer_id);
}

void ikcrawl_mocomp::deactivate() {
  crawl_ik_end(owner);
  simple_orientation::deactivate();
}

void ikcrawl_mocomp::update(float dt) {
  // Preparing the frame comes last because it needs an owner with a world transform; a false
  // answer ends the update before anything moves.
  if (!owner || !owner->world_po || !crawl_ik_prepare_frame(owner, layer)) return;
  const matrix4x4 world = *owner->world_po;
  const vector3d old_position = po_position(world);
  matrix4x4 delta;
  delta.set_identity();
  get_animation_delta(delta);
  matrix4x4 moved;
  matrix4x4_multiply(moved, delta, world);
  // Rounding in the product would otherwise leave the rotation slightly skewed or scaled.
  matrix4x4_orthonormalize(moved);
  crawl_ik_move(owner, dt, old_position, delta, moved);
}

namespace {
constexpr motion_compensator_class_entry crawl_classes[] = {
    mocomp_entry<ikcrawl_mocomp>(),
};
}  // namespace

// The crawl IK's motion compensators.
const motion_compensator_family crawl_family = mocomp_family_of(crawl_classes);

}  // namespace als
