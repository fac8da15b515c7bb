#include "ai/locomotion/crawl/crawl_attach.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/pathfinding/entity_orient.h"
#include "ai/transitions/default_state_transitions.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr float floor_like_y = 0.7f;
// Attached this far off the surface hit.
constexpr float attach_offset = 0.5f;
// Below this squared length a facing counts as none.
constexpr float no_facing = 0.0001f;
// Below this squared cross product a facing lies along the normal.
constexpr float along_normal = 0.01f;
constexpr uint32_t standing_wall = standing_interface::flag_adv_standing;

vector3d unit(vector3d v) {
  v.normalize();
  return v;
}

// Gravity only off a wall: the standing interface's wall flag when the
// actor has one, else its own orientation.
void gravity_from_footing(actor* a) {
  physical_interface* ph = find_physical_interface(a);
  if (ph == nullptr) return;
  standing_interface* si = find_standing_interface(a);
  ph->set_gravity_enabled(si != nullptr ? (si->flags & standing_wall) == 0 : entity_is_upright(a));
}

}  // namespace

void crawl_layer_inode::attach_to_surface(const line_info& line, const vector3d& facing) {
  actor* a = get_actor();
  if (a == nullptr || a->world_po == nullptr || line.collided == 0) return;
  // Floors count as level.
  const vector3d n = line.hit_normal.y > floor_like_y ? vector3d(0.0f, 1.0f, 0.0f) : line.hit_normal;
  const vector3d forward = po_axis(*a->world_po, 2);
  vector3d f = vector3d_length_squared(facing) < no_facing ? forward : facing;
  f = unit(f);
  if (vector3d_nearly_parallel(f, n, along_normal)) {
    f = unit(forward);
    if (vector3d_nearly_parallel(f, n, along_normal)) f = unit(po_axis(*a->world_po, 1));
  }
  matrix4x4 po;
  po.set_from_facing_up(f, n, vector3d_add_scaled(line.hit_position, n, attach_offset));
  a->set_abs_po(po);

  if (standing_interface* si = find_standing_interface(a)) {
    si->set_bit(standing_wall, !entity_is_upright(a));
    si->manage_standing(0.01f, true, -1.0f);
    if (!si->is_standing()) {
      // Nothing to stand on there: upright where it is, facing as it does.
      entity_orient_to(a, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 1.0f, 0.0f), false);
      si->set_bit(standing_wall, !entity_is_upright(a));
    }
  }
  gravity_from_footing(a);
  goto_reset_pending = 1;
}

void crawl_layer_inode::release_from_surface(const vector3d& facing) {
  actor* a = get_actor();
  if (a == nullptr) return;
  entity_orient_to(a, facing, vector3d(0.0f, 1.0f, 0.0f), false);
  if (standing_interface* si = find_standing_interface(a)) si->set_bit(standing_wall, !entity_is_upright(a));
  gravity_from_footing(a);
}

crawl_layer_inode* active_crawl_layer_of(entity_base* e) {
  ai_core* core = e != nullptr ? ai_core_of(e) : nullptr;
  crawl_layer_inode* layer = find_crawl_layer(core);
  return layer != nullptr && core->locomotion_layer == layer ? layer : nullptr;
}

bool crawl_script_attach(entity_base* e, const line_info& line, const vector3d& facing) {
  crawl_layer_inode* layer = active_crawl_layer_of(e);
  if (layer == nullptr) return false;
  layer->attach_to_surface(line, facing);
  return true;
}

bool crawl_script_release(entity_base* e, const vector3d& facing) {
  crawl_layer_inode* layer = active_crawl_layer_of(e);
  if (layer == nullptr) {
    // The hero crawls through his own states, whatever layer his AI holds.
    player_interface* pi = e != nullptr ? player_interface_of(e) : nullptr;
    if (pi == nullptr || !pi->is_crawling()) return false;
    layer = find_crawl_layer(ai_core_of(e));
    if (layer == nullptr) return false;
  }
  layer->release_from_surface(facing);
  return true;
}
