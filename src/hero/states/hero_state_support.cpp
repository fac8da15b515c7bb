#include "hero/states/hero_state_support.h"

#include <cstring>

#include "ai/core/ai_core.h"
#include "ai/core/enhanced_state.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/als_state_machine.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/carry_actions.h"
#include "hero/player_interface/game_control.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing/standing_interface.h"
#include "physics/collision/collision_filters.h"
#include "physics/collision/line_info.h"

namespace hero_state {

quellan_dvx_player_interface* player_of(actor* a) {
  player_interface* pi = a != nullptr ? player_interface_of(a) : nullptr;
  return pi != nullptr ? quellan_dvx_cast(pi) : nullptr;
}

physical_interface* physical_of(actor* a) { return a != nullptr ? find_physical_interface(a) : nullptr; }

standing_interface* standing_of(actor* a) { return a != nullptr ? find_standing_interface(a) : nullptr; }

als_inode* als_of(const enhanced_state& s) {
  ai_core* core = s.get_ai_core();
  info_node* module = core != nullptr ? core->get_inode(10) : nullptr;
  return module != nullptr && module->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(module) : nullptr;
}

namespace {
thread_local const state_refs* current_refs = nullptr;

const state_refs* refs_of(const enhanced_state& s) {
  return current_refs != nullptr && current_refs->state == &s ? current_refs : nullptr;
}
}  // namespace

frame_refs_scope::frame_refs_scope(const enhanced_state& s) : saved_(current_refs) {
  refs_.state = &s;
  refs_.a = s.get_actor();
  refs_.pi = player_of(refs_.a);
  refs_.ph = physical_of(refs_.a);
  refs_.si = standing_of(refs_.a);
  refs_.als = als_of(s);
  refs_.layer0 = refs_.als != nullptr ? refs_.als->get_layer_machine(0) : nullptr;
  current_refs = &refs_;
}

frame_refs_scope::~frame_refs_scope() { current_refs = saved_; }

quellan_dvx_player_interface* player_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  return r != nullptr ? r->pi : player_of(s.get_actor());
}
physical_interface* physical_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  return r != nullptr ? r->ph : physical_of(s.get_actor());
}
standing_interface* standing_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  return r != nullptr ? r->si : standing_of(s.get_actor());
}
als_inode* als_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  return r != nullptr ? r->als : als_of(s);
}

als::state_machine* als_layer0_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  if (r != nullptr) return r->layer0;
  als_inode* als = als_of(s);
  return als != nullptr ? als->get_layer_machine(0) : nullptr;
}

float als_float_param(const enhanced_state& s, uint32_t name, float fallback) {
  const state_refs* r = refs_of(s);
  if (r == nullptr) {
    const als_inode* als = als_of(s);
    return als != nullptr ? als->get_float_param_or_default(name, 0, fallback, nullptr) : fallback;
  }
  return r->layer0 != nullptr ? r->layer0->get_float_param_or_default(name, fallback, nullptr) : fallback;
}

int32_t als_int_param(const enhanced_state& s, uint32_t name, int32_t fallback) {
  const state_refs* r = refs_of(s);
  if (r == nullptr) {
    const als_inode* als = als_of(s);
    return als != nullptr ? als->get_int_param(name, 0, fallback, nullptr) : fallback;
  }
  return r->layer0 != nullptr ? r->layer0->get_int_param_or_default(name, fallback, nullptr) : fallback;
}

bool carrying_for(const enhanced_state& s) {
  const state_refs* r = refs_of(s);
  if (r == nullptr) {
    const quellan_dvx_player_interface* pi = player_of(s.get_actor());
    return pi != nullptr && player_interface_is_carrying(*pi);
  }
  if (r->carrying < 0) r->carrying = r->pi != nullptr && player_interface_is_carrying(*r->pi) ? 1 : 0;
  return r->carrying != 0;
}

vector3d row(const actor* a, int r) {
  if (a == nullptr || a->world_po == nullptr) {
    return vector3d(r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f);
  }
  const float* m = a->world_po->m[r];
  return vector3d(m[0], m[1], m[2]);
}

game_control* command(quellan_dvx_player_interface* pi, uint32_t index) {
  if (pi == nullptr || pi->logical_controls == nullptr || index >= player_logical_controls) return nullptr;
  return &pi->logical_controls[index];
}

bool freshly_pressed(const game_control* c, bool pulse) {
  if (c == nullptr) return false;
  if ((c->flags & (game_control::flag_disabled | game_control::flag_disabled_2)) != 0) return false;
  const uint16_t mask =
      pulse ? (game_control::flag_pressed | game_control::flag_let_go_early) : game_control::flag_pressed;
  return (c->flags & mask) != 0;
}

bool is_down(const game_control* c) { return c != nullptr && c->is_down(false); }

float move_magnitude(quellan_dvx_player_interface* pi) {
  if (pi == nullptr || pi->axis_controls[0] == nullptr) return 0.0f;
  float m = 0.0f;
  std::memcpy(&m, reinterpret_cast<const uint8_t*>(pi->axis_controls[0]) + player_axis_magnitude_offset, sizeof m);
  return m;
}

vector3d move_direction(quellan_dvx_player_interface* pi) {
  if (pi == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return *pi->get_movement_direction();
}

bool probe(const vector3d& from, const vector3d& to, line_info* out) {
  line_info local;
  line_info& line = out != nullptr ? *out : local;
  line.clear_collision();
  line.start = from;
  line.end = to;
  const bool hit = line.check_collision(
      local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
      local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  line.remove_from_check_list();
  return hit;
}

void set_float(als_inode* als, uint32_t id, float value) {
  if (als != nullptr) als->set_float_param(id, value, 0);
}

void set_vector(als_inode* als, uint32_t id, const vector3d& value) {
  if (als != nullptr) als->set_vector_param(id, value, 0);
}

}  // namespace hero_state
