/*
 * Puts a player interface to rest for one frame and holds three independent helpers for angles,
 * switch reach and ground height. The idle reset first writes to the owner's animation node, then
 * clears the input objects reached through the interface. The helpers work from their arguments
 * alone, except that the ground probe also asks the world when its line hits nothing.
 */
#include "hero/player_interface/player_interface_queries.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/switch_obj_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

void player_interface_idle_frame(player_interface& pi) {
  entity_base* owner = pi.owner;
  if (ai_core* core = ai_core_of(owner)) {
    info_node* module = core->get_inode(10);
    // The class hash check is what makes the static_cast below valid. When it fails, only the
    // animation step is skipped and the input resets still run.
    if (module != nullptr && module->is_a(als_inode::mash_class_hash) && owner->world_po != nullptr) {
      als_inode* als = static_cast<als_inode*>(module);
      const matrix4x4& m = *owner->world_po;
      als->set_vector_param(143, vector3d{m.m[2][0], m.m[2][1], m.m[2][2]}, 0);
      als->set_float_param(0, 0.0f, 0);
    }
  }
  for (uint32_t i = 0; i < player_base_controls; ++i)
    if (game_control* c = pi.get_base_control(static_cast<int32_t>(i))) c->clear_sample_state();
  for (game_axis* axis : pi.game_axes)
    if (axis != nullptr) axis->reset();
  for (uint32_t i = 0; i < player_logical_controls; ++i)
    if (game_control* c = pi.get_logical_control(static_cast<int32_t>(i))) c->clear_sample_state();
  for (player_axis_control* control : pi.axis_controls)
    if (control != nullptr) control->reset();
  challenge_detectors_idle_reset();
}

void angle_with_sin_cos::set(float a) {
  angle = a;
  cosine = static_cast<float>(std::cos(static_cast<double>(a)));
  sine = static_cast<float>(std::sin(static_cast<double>(a)));
}

bool switch_reach_filter(void* context, entity_base* e, uint32_t, uint32_t, float threshold) {
  generic_interface* g = e != nullptr ? entity_get_interface(e, interface_type_switch_obj) : nullptr;
  if (g == nullptr) return false;
  // Negating the less-than lets equality pass: with a threshold of 2.0, a radius mod of 2.0 is
  // accepted and 1.5 refused.
  return !(static_cast<const switch_obj_interface*>(g)->radius_mod < threshold);
}

float probe_ground_height(const vector3d& position, float depth, const region* r) {
  {
    // The line leaves the pending list with its destructor, before the
    // answer.
    line_info line(position, vector3d(position.x, position.y - depth, position.z));
    // The hit height must be read inside this scope, while the line still exists. From y 10 with
    // depth 4, the line ends at y 6.
    if (line.check_collision(
            local_collision::shared_entfilter(local_collision::shared_entfilter_entity_lineseg),
            local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test)))
      return line.hit_position.y;
  }
  // This fallback is not limited by depth, so its height can lie below the line's end.
  return r != nullptr ? hero_world().region_ground_height(r) : 0.0f;
}
