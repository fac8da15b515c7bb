#include "hero/states/wall/wall_sprint_inode.h"

#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "anim/mocomp/movement/wallsprint_mocomp.h"
#include "entity/actor/actor.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/hero_state_support.h"
#include "physics/collision/queries/line_info.h"

namespace {

constexpr uint32_t wall_sprint_module_kind = 6;
// Above this the surface the sprint started on counts as floor-like.
constexpr float floor_like_y = 0.7f;

void set_frame_rows(matrix4x4& m, const vector3d& forward, const vector3d& up, const vector3d& point) {
  const vector3d side = vector3d_unit(vector3d_cross(up, forward));
  const vector3d rows[4] = {side, up, forward, point};
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] = rows[r].x;
    m.m[r][1] = rows[r].y;
    m.m[r][2] = rows[r].z;
    m.m[r][3] = 0.0f;
  }
}

// What both getters read off the owner's player interface: the tuning
// record, whether the surface the sprint started on is floor-like and the
// script's mode lock. Null block without an owner or an interface.
struct sprint_context {
  const hero_wall_sprint_block* block = nullptr;
  bool floor_like = false;
  bool locked = false;
};

sprint_context context_of(const wall_sprint_inode& inode) {
  sprint_context c;
  quellan_dvx_player_interface* pi = hero_state::player_of(inode.get_actor());
  if (pi == nullptr) return c;
  c.block = pi->get_wall_sprint_block();
  const line_info* attach = pi->get_wall_sprint_record();
  c.floor_like = attach != nullptr && attach->hit_normal.y > floor_like_y;
  c.locked = pi->is_mode_locked();
  return c;
}

// ---- the compensator's answers ----

wall_sprint_inode* find_for_mocomp(actor* owner) { return find_wall_sprint_inode(owner); }
const matrix4x4* frame_of(wall_sprint_inode* inode) { return inode != nullptr ? inode->get_sprint_frame() : nullptr; }
// The compensator eases the hero onto the frame while the sprint's entry
// countdown runs.
int32_t blend_count_of(wall_sprint_inode* inode) { return inode != nullptr ? inode->entry_countdown : 0; }
void set_frame_of(wall_sprint_inode* inode, const vector3d& forward, const vector3d& up) {
  if (inode != nullptr) inode->set_wall_frame(forward, up);
}
int32_t mode_of(wall_sprint_inode* inode) { return inode != nullptr ? inode->get_mode() : 0; }
int32_t transition_type_of(wall_sprint_inode* inode) { return inode != nullptr ? inode->get_transition_type() : 0; }

}  // namespace

wall_sprint_inode::wall_sprint_inode()
    : transition_timer(0.0f),
      transition_floats{0.0f, 0.0f, 0.0f, 0.0f},
      wall_angle(0.0f),
      speed(0.0f),
      flag(0),
      dash_timer(0.0f),
      jump_type(0),
      entry_countdown(0),
      transition_kind(0),
      previous_transition_kind(0),
      middle_point(0.0f, 0.0f, 0.0f),
      web_anchor_points{vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f)},
      web_hand_selector(0) {
  wall_frame.set_identity();
  transition_start_frame.set_identity();
  transition_end_frame.set_identity();
}

wall_sprint_inode::~wall_sprint_inode() {}

void wall_sprint_inode::post_unmash() {
  info_node::post_unmash();
  transition_timer = 0.0f;
  for (float& f : transition_floats) f = 0.0f;
  wall_angle = 0.0f;
  speed = 0.0f;
  flag = 0;
  transition_kind = 0;
  previous_transition_kind = 0;
}

float wall_sprint_inode::get_target_speed() const {
  const sprint_context c = context_of(*this);
  if (c.block == nullptr) return 0.0f;
  const hero_wall_sprint_block& b = *c.block;
  const float a = std::fabs(wall_angle);
  float s;
  if (c.floor_like && c.locked)
    s = b.velocity;
  else if (a < 90.0f)
    s = b.velocity_up + (b.velocity - b.velocity_up) * a / 90.0f;
  else
    s = b.velocity + (b.velocity_down - b.velocity) * (a - 90.0f) / 90.0f;
  if (c.locked) s *= b.infinite_velocity_factor;
  return s;
}

float wall_sprint_inode::get_acceleration() const {
  const sprint_context c = context_of(*this);
  if (c.block == nullptr) return 0.0f;
  const hero_wall_sprint_block& b = *c.block;
  const float a = c.floor_like && c.locked ? 90.0f : std::fabs(wall_angle);
  float acc;
  // The level band is a fixed 1.0; the interpolations either side do not
  // meet it, so the acceleration jumps at 80 and 100 degrees.
  if (a >= 80.0f && a <= 100.0f)
    acc = 1.0f;
  else if (a < 90.0f)
    acc = b.accel_up + (b.accel_up_level - b.accel_up) * a / 90.0f;
  else
    acc = b.accel_down_level + (b.accel_down - b.accel_down_level) * (a - 90.0f) / 90.0f;
  if (c.locked) acc *= b.infinite_velocity_factor;
  return acc;
}

void wall_sprint_inode::set_wall_frame(const vector3d& forward, const vector3d& up) {
  set_frame_rows(wall_frame, forward, up, vector3d(0.0f, 0.0f, 0.0f));
}

void wall_sprint_inode::set_transition_start_frame(const vector3d& forward, const vector3d& up,
                                                   const vector3d& point) {
  set_frame_rows(transition_start_frame, forward, up, point);
}

void wall_sprint_inode::set_transition_end_frame(const vector3d& forward, const vector3d& up,
                                                 const vector3d& point) {
  set_frame_rows(transition_end_frame, forward, up, point);
}

vector3d& wall_sprint_inode::set_transition_point(const vector3d& point, int32_t index) {
  vector3d& slot = web_anchor_points[index == 1 ? 1 : 0];
  slot = point;
  return slot;
}

wall_sprint_inode* find_wall_sprint_inode(actor* owner) {
  ai_core* core = owner != nullptr ? owner->get_ai_core() : nullptr;
  info_node* module = core != nullptr ? core->get_inode(wall_sprint_module_kind) : nullptr;
  // A module filed under the kind is not always of this class (a stand-in
  // of a test kit answers the class's name): only the class itself counts.
  return dynamic_cast<wall_sprint_inode*>(module);
}

void bind_wall_sprint_inode_mash_class() { mash_bind_class<wall_sprint_inode>(); }

void wall_sprint_inode_answers(als_owner_services& s) {
  s.find_inode = find_for_mocomp;
  s.get_frame = frame_of;
  s.get_blend_count = blend_count_of;
  s.set_frame = set_frame_of;
  s.get_mode = mode_of;
  s.get_transition_type = transition_type_of;
}
