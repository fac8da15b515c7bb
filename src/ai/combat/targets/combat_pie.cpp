/*
 * Spreads fighters around a shared target in rings cut into angular slices, so that each has its
 * own sector to stand in. Joining finds or makes the target's pie in a process-wide list and fills
 * its rings from the inside; the last member to leave deletes it. Once a frame the pie recomputes
 * its centre and axes, shifts members between its surface and ground sides and between
 * neighbouring rings, then deals out slices again where they no longer fit. Memberships answer
 * position queries from that state. One recursive lock guards the list and the pies; the brain's
 * functions take their module lock before it.
 */
#include "ai/combat/targets/combat_pie.h"

#include <algorithm>
#include <cmath>

#include "ai/combat/targets/pie_sector.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/loco_inode.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"

namespace {

// Splits walls from ceilings for a target that isn't flat: an up vector with y of 0 counts as a
// wall, one with y of -0.9 doesn't.
constexpr float flat_up = 0.7f;
constexpr float floor_probe_depth = 31.0f;
// An outer radius large enough that a sector built with it tests in effect the angle alone.
constexpr float no_ring_band = 10000.0f;

using pie_guard = std::lock_guard<std::recursive_mutex>;

// The process-wide list: made with the first pie, gone with the last.
std::vector<combat_pie*>* g_pies = nullptr;

const vector3d up_axis(0.0f, 1.0f, 0.0f);
const vector3d forward_axis(0.0f, 0.0f, 1.0f);

using combat_detail::position_of;
using combat_detail::resolve;

entity_base* actor_of(const pie_membership* m) {
  return m != nullptr && m->module != nullptr ? m->module->get_actor() : nullptr;
}

// The unit direction from c to the member's actor; zero on c itself.
vector3d direction_from(const vector3d& c, const pie_membership* m) {
  return vector3d_unit(vector3d_sub(position_of(actor_of(m)), c));
}

// b made orthogonal to the unit a and normalised (a itself turned a quarter
// when the two are parallel).
vector3d orthogonal_to(const vector3d& b, const vector3d& a) {
  // Expects a to be of unit length. When b is nearly parallel to it the projection all but
  // vanishes and can't be normalised, so a cross product stands in. The helper axis is up unless a
  // is itself close to vertical, where that product would vanish too: for a = (0, 1, 0) the
  // forward axis is used and the result lies along x.
  vector3d out = plane_project(b, a);
  if (out.length_squared() < 1e-8f) out = vector3d_cross(a, std::fabs(a.y) < 0.9f ? up_axis : forward_axis);
  return vector3d_unit(out);
}

bool keeps_to_ground(const pie_membership* m) { return pie_actor_keeps_to_ground(actor_of(m)); }

// Writes out on a miss as well, so the caller gets a usable centre either way. From y = 100, a
// level floor at 80 gives 81, one normal above the hit; with no floor the line ends at 69 and the
// result is 70.
bool floor_probe(const vector3d& from, vector3d& out) {
  line_info line(from, vector3d_sub(from, vector3d(0.0f, floor_probe_depth, 0.0f)));
  const bool hit =
      line.check_collision(local_collision::shared_entfilter(local_collision::shared_entfilter_entity_no_capsules),
                           local_collision::shared_static_filter(local_collision::shared_static_filter_line_segment_test));
  line.remove_from_check_list();
  if (hit && line.collided != 0)
    out = vector3d_add(line.hit_position, line.hit_normal);
  else
    out = vector3d_add(line.end, up_axis);
  return hit;
}

}  // namespace

// Built on first use, which the language makes thread-safe. It has to be recursive because holders
// call functions that lock again: join_pie calls find_pie_of_target, and leave_pie calls
// remove_member.
std::recursive_mutex& combat_pie_lock() {
  static std::recursive_mutex lock;
  return lock;
}

// An actor without an AI core or a locomotion layer counts as grounded.
bool pie_actor_keeps_to_ground(const entity_base* actor_entity) {
  ai_core* core = actor_entity != nullptr ? ai_core_of(const_cast<entity_base*>(actor_entity)) : nullptr;
  const loco_inode* layer = core != nullptr ? core->locomotion_layer : nullptr;
  return layer == nullptr || layer->keeps_to_ground();
}

// ---- the pie ---------------------------------------------------------------------------------

combat_pie::combat_pie(entity_handle target_handle)
    : target(target_handle), centre(0.0f, 0.0f, 0.0f), ground_centre(0.0f, 0.0f, 0.0f) {
  // These defaults stay in force if the target doesn't resolve, as update_geometry then leaves the
  // axes alone.
  for (int side = 0; side < 2; ++side) {
    facing[side] = forward_axis;
    normal[side] = up_axis;
  }
  // Done here so that a member asking for its centre or sector right after joining needn't wait
  // for the next frame.
  update_geometry(0.0001f);
}

// The pie owns its rings but not the memberships, which live inside the brains. They are only
// unhooked, so that none keeps a pointer to a deleted pie.
combat_pie::~combat_pie() {
  for (auto& side : rings) {
    for (pie_ring* r : side) {
      for (pie_membership* m : r->members) {
        m->pie = nullptr;
        m->side = pie_side::none;
      }
      delete r;
    }
    side.clear();
  }
}

// With the target on a wall, the ground side can use only the half in front of that wall; its
// facing is then the wall's normal, made level.
bool combat_pie::half_circle(int32_t side) const {
  return side == pie_side::ground && vector3d_is_level(normal[pie_side::surface]);
}

// Counted from ring 0 outwards, a full circle holds 4, 8, 12 and so on; a half circle holds 2, 4,
// 9, 12, since the 3i + 3 rule starts at ring 2.
uint32_t combat_pie::ring_capacity(int32_t side, uint32_t i) const {
  if (half_circle(side)) return i == 0 ? 2u : i == 1 ? 4u : 3u * i + 3u;
  return 4u * i + 4u;
}

// Describes the slice by angle only. Callers that care about distance replace the radii through
// ring_band, and they set the buffer themselves, because both belong to the member and not to the
// pie.
pie_sector combat_pie::sector(int32_t side, uint32_t slice, uint32_t count) const {
  pie_sector s;
  s.centre = side_centre(side);
  s.normal = normal[side];
  s.facing = facing[side];
  s.slice = slice;
  s.slice_count = count;
  s.inner_radius = 0.0f;
  s.outer_radius = no_ring_band;
  s.half_circle = half_circle(side);
  return s;
}

int32_t combat_pie::ring_index_of(int32_t side, const pie_ring* ring) const {
  const auto& list = rings[side];
  auto it = std::find(list.begin(), list.end(), ring);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// The caller holds the pie lock and has set the member's module, since the side depends on its
// actor. A fifth member of a full-circle side finds ring 0 full at 4 and goes to ring 1.
bool combat_pie::add_member(pie_membership* m) {
  const int32_t side = keeps_to_ground(m) ? pie_side::ground : pie_side::surface;
  auto& list = rings[side];
  bool placed = false;
  for (uint32_t i = 0; i < list.size() && !placed; ++i) {
    pie_ring* r = list[i];
    if (r->members.size() >= ring_capacity(side, i)) continue;
    r->members.push_back(m);
    m->pie = this;
    m->ring = i;
    m->slice = static_cast<uint32_t>(r->members.size()) - 1;
    m->side = side;
    // The slice set above is only provisional: one more member changes the width of every slice,
    // so the whole ring is dealt again.
    assign_slices(r, i, side);
    placed = true;
  }
  if (!placed) {
    pie_ring* r = new pie_ring();
    r->members.push_back(m);
    list.push_back(r);
    m->pie = this;
    m->ring = static_cast<uint32_t>(list.size()) - 1;
    m->slice = 0;
    m->side = side;
  }
  m->lifetime = pie_member_lifetime;
  return true;
}

void combat_pie::remove_member(pie_membership* m) {
  pie_guard held(combat_pie_lock());
  const int32_t side = m->side;
  if (side == pie_side::surface || side == pie_side::ground) {
    auto& list = rings[side];
    if (m->ring < list.size()) {
      pie_ring* r = list[m->ring];
      r->members.erase(std::remove(r->members.begin(), r->members.end(), m), r->members.end());
      if (r->members.empty()) {
        // Dropping a ring moves the ones outside it one index inwards, so their members' stored
        // ring numbers must follow.
        list.erase(list.begin() + m->ring);
        delete r;
        renumber_rings(side);
      } else {
        assign_slices(r, m->ring, side);
      }
    }
  }
  m->pie = nullptr;
  m->ring = 0;
  m->slice = 0;
  m->side = pie_side::none;
}

bool combat_pie::is_empty() const {
  for (const auto& side : rings)
    for (const pie_ring* r : side)
      if (!r->members.empty()) return false;
  return true;
}

// Deals slices greedily: starting from the facing, each slice takes the remaining member whose
// direction lies closest to it. Earlier slices therefore choose first, and the total turning isn't
// minimised. The member list is refilled in slice order, so afterwards a member's index equals its
// slice.
void combat_pie::assign_slices(pie_ring* ring, uint32_t ring_index, int32_t side) {
  if (ring == nullptr) return;
  std::vector<pie_membership*> work;
  work.swap(ring->members);
  const uint32_t n = static_cast<uint32_t>(work.size());
  // Must come before the step is worked out, which divides by n. It also lets callers pass a ring
  // they have just emptied.
  if (n == 0) return;
  const vector3d& c = side_centre(side);
  const vector3d& axis = normal[side];
  vector3d dir = facing[side];
  float step = 2.0f * pi / static_cast<float>(n);
  if (half_circle(side)) {
    step = pi / static_cast<float>(n);
    // Centres the slices within the half circle. With two members the step is 90 degrees, so the
    // first slice points at -45 degrees from the facing and the second at +45.
    dir = rotate_around_axis(dir, axis, step / 2.0f - pi / 2.0f);
  }
  // Each member's direction once: the choice below compares them n times.
  std::vector<vector3d> dirs(n);
  for (uint32_t i = 0; i < n; ++i) dirs[i] = direction_from(c, work[i]);
  ring->members.reserve(n);
  for (uint32_t slice = 0; slice < n; ++slice) {
    uint32_t best = 0;
    // Lower than any dot product of unit or zero vectors, so the first candidate is accepted even
    // if it stands exactly on the centre.
    float best_dot = -3.0f;
    for (uint32_t i = 0; i < work.size(); ++i) {
      const float d = vector3d_dot(dirs[i], dir);
      if (d > best_dot) {
        best_dot = d;
        best = i;
      }
    }
    pie_membership* m = work[best];
    m->slice = slice;
    m->ring = ring_index;
    m->side = side;
    ring->members.push_back(m);
    work.erase(work.begin() + best);
    // Both lists shrink together, as dirs[i] has to keep describing work[i].
    dirs.erase(dirs.begin() + best);
    dir = rotate_around_axis(dir, axis, step);
  }
}

// Moves the member that best fits the widest gap in the receiving ring. Slices aren't updated in
// either ring, so the caller has to see to the new layout. The receiving ring must already be in
// its side's list, or the member is recorded as being in ring 0.
void combat_pie::move_one_member(pie_ring* from, int32_t side_from, pie_ring* to, int32_t side_to) {
  (void)side_from;
  if (from == nullptr || to == nullptr || from->members.empty()) return;
  const vector3d& c = side_centre(side_to);
  const uint32_t n = static_cast<uint32_t>(to->members.size()) + 1;
  std::vector<vector3d> taken;
  taken.reserve(to->members.size());
  for (pie_membership* m : to->members) taken.push_back(direction_from(c, m));
  // The widest gap: the direction of n equal steps least covered by the
  // members already in `to`.
  vector3d gap = facing[side_to];
  float gap_cover = 0.0f;
  for (uint32_t j = 0; j < n; ++j) {
    const vector3d dj =
        rotate_around_axis(facing[side_to], normal[side_to], static_cast<float>(j) * 2.0f * pi / static_cast<float>(n));
    float cover = -999.0f;
    // Cover is the closeness of the nearest occupant, and the least covered direction wins. With
    // one member standing at the facing, n is 2: direction 0 has cover 1, the opposite one -1, so
    // the gap is behind. An empty ring keeps the facing.
    for (const vector3d& t : taken) cover = std::max(cover, vector3d_dot(dj, t));
    if (j == 0 || cover < gap_cover) {
      gap_cover = cover;
      gap = dj;
    }
  }
  uint32_t best = 0;
  float best_dot = -3.0f;
  for (uint32_t i = 0; i < from->members.size(); ++i) {
    const float d = vector3d_dot(direction_from(c, from->members[i]), gap);
    if (d > best_dot) {
      best_dot = d;
      best = i;
    }
  }
  pie_membership* m = from->members[best];
  from->members.erase(from->members.begin() + best);
  to->members.push_back(m);
  const int32_t index = ring_index_of(side_to, to);
  m->ring = index < 0 ? 0u : static_cast<uint32_t>(index);
  m->side = side_to;
}

void combat_pie::renumber_rings(int32_t side) {
  const auto& list = rings[side];
  for (uint32_t i = 0; i < list.size(); ++i)
    for (pie_membership* m : list[i]->members) m->ring = i;
}

void combat_pie::update_geometry(float) {
  // If the target no longer resolves, the last centre and axes are kept, and only the side changes
  // below still run.
  if (entity_base* t = resolve(target)) {
    centre = position_of(t);
    vector3d up = t->world_po != nullptr ? vector3d(t->world_po->m[1][0], t->world_po->m[1][1], t->world_po->m[1][2])
                                         : up_axis;
    up = vector3d_unit(up);
    // A zero up row can't be normalised and would leave the pie without a plane.
    if (up.length_squared() == 0.0f) up = up_axis;
    normal[pie_side::surface] = up;
    const bool flat = vector3d_points_up(up);
    const bool wall = !flat && up.y >= -flat_up;
    if (flat) {
      // Snapped to the exact vertical, so a slightly tilted target doesn't tilt the circle.
      normal[pie_side::surface] = up_axis;
      facing[pie_side::surface] = forward_axis;
    } else if (wall) {
      facing[pie_side::surface] = up_axis;  // slice 0 points up the wall
    } else {
      facing[pie_side::surface] = forward_axis;
    }
    // TODO(interfaces): a target carrying the hero mark faces its slice 0
    // along a direction an object of its player interface computes from the
    // target's and the camera's transforms; which object and its rule are not
    // known.
    facing[pie_side::surface] = orthogonal_to(facing[pie_side::surface], normal[pie_side::surface]);
    bool probed = false;
    if (flat) {
      facing[pie_side::ground] = facing[pie_side::surface];
      normal[pie_side::ground] = normal[pie_side::surface];
      const standing_interface* si = find_standing_interface(t);
      // A known floor height saves the line probe. The added 1 matches the lift that floor_probe
      // gives over a level floor.
      if (si != nullptr && si->floor_height > standing_interface::no_floor_height) {
        ground_centre = vector3d(centre.x, si->floor_height + 1.0f, centre.z);
        probed = true;
      }
    } else {
      facing[pie_side::ground] = wall ? normal[pie_side::surface] : facing[pie_side::surface];
      normal[pie_side::ground] = up_axis;
      // Levels the facing: a wall normal of (0.8, -0.6, 0) becomes (1, 0, 0).
      facing[pie_side::ground] = orthogonal_to(facing[pie_side::ground], up_axis);
    }
    if (!probed) floor_probe(centre, ground_centre);
  }
  move_sides();
}

// Needs the normals of this frame. On a flat target the surface side is merged into the ground
// side; otherwise members that don't keep to the ground move to the surface side. Arrivals all go
// into ring 0, which may exceed its capacity until frame_advance passes them outwards.
void combat_pie::move_sides() {
  auto& surface = rings[pie_side::surface];
  auto& ground = rings[pie_side::ground];
  if (!vector3d_points_up(normal[pie_side::surface])) {
    bool moved = false;
    for (uint32_t i = 0; i < ground.size(); ++i) {
      pie_ring* r = ground[i];
      bool lost = false;
      for (uint32_t k = 0; k < r->members.size();) {
        pie_membership* m = r->members[k];
        if (keeps_to_ground(m)) {
          ++k;
          continue;
        }
        if (surface.empty()) surface.push_back(new pie_ring());
        // The erase brings the next member to index k, so k advances only for members that stay.
        r->members.erase(r->members.begin() + k);
        surface.front()->members.push_back(m);
        m->ring = 0;
        m->side = pie_side::surface;
        lost = moved = true;
      }
      if (lost) assign_slices(r, i, pie_side::ground);
    }
    if (moved) assign_slices(surface.front(), 0, pie_side::surface);
    return;
  }
  if (surface.empty()) return;
  if (ground.empty()) ground.push_back(new pie_ring());
  pie_ring* first = ground.front();
  for (pie_ring* r : surface) {
    for (pie_membership* m : r->members) {
      first->members.push_back(m);
      m->ring = 0;
      m->side = pie_side::ground;
    }
    delete r;
  }
  surface.clear();
  assign_slices(first, 0, pie_side::ground);
}

// True when a slice or ring number is out of date or a member has strayed from its slice by more
// than its own angle buffer. The buffer keeps small movements from reshuffling the ring.
bool combat_pie::needs_layout(const pie_ring& ring, uint32_t index, int32_t side) const {
  const uint32_t n = static_cast<uint32_t>(ring.members.size());
  for (const pie_membership* m : ring.members) {
    if (m->slice >= n || m->ring != index) return true;
    pie_sector s = sector(side, m->slice, n);
    s.buffer = m->pie_angle_buffer_percent;
    if (!pie_sector_contains(s, position_of(actor_of(m)))) return true;
  }
  return false;
}

// The caller holds the pie lock. Rings are balanced gradually, at most one member between two
// neighbours per pass: a ring 0 of 7 with room for 4 goes to 6, 5, then 4 over three frames.
void combat_pie::frame_advance(float dt) {
  update_geometry(dt);
  for (int32_t side = 0; side < 2; ++side) {
    auto& list = rings[side];
    if (list.empty()) continue;
    for (uint32_t i = 0; i < list.size(); ++i) {
      pie_ring* r = list[i];
      // A lifetime that reaches zero doesn't remove the member here; it only makes is_expired true
      // and is_in_pie_of false.
      for (pie_membership* m : r->members) m->lifetime = std::max(0.0f, m->lifetime - dt);
      const bool relayout = needs_layout(*r, i, side);
      const uint32_t cap = ring_capacity(side, i);
      if (i + 1 < list.size()) {
        pie_ring* next = list[i + 1];
        bool moved = false;
        if (!next->members.empty() && r->members.size() < cap) {
          // The ring further out isn't dealt again here: its own turn comes next in the loop, and
          // needs_layout checks it against its new count.
          move_one_member(next, side, r, side);
          moved = true;
        } else if (r->members.size() > cap) {
          move_one_member(r, side, next, side);
          moved = true;
        }
        if (moved || relayout) assign_slices(r, i, side);
      } else if (relayout) {
        assign_slices(r, i, side);
      }
    }
    const uint32_t last = static_cast<uint32_t>(list.size()) - 1;
    if (list[last]->members.size() > ring_capacity(side, last)) {
      pie_ring* outer = new pie_ring();
      // Listed before the move, because move_one_member looks up the ring's index in this list.
      list.push_back(outer);
      move_one_member(list[last], side, outer, side);
      assign_slices(list[last], last, side);
      assign_slices(outer, last + 1, side);
    }
    const size_t before = list.size();
    // Empty rings are swept only now, as removing them earlier would shift the indices the loop
    // above relies on.
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->members.empty()) {
        delete *it;
        it = list.erase(it);
      } else {
        ++it;
      }
    }
    if (list.size() != before) renumber_rings(side);
  }
}

// The lock is released on return, so a caller that goes on to use the pointer must hold it around
// the call, as join_pie does.
combat_pie* find_pie_of_target(entity_handle target) {
  pie_guard held(combat_pie_lock());
  if (g_pies == nullptr) return nullptr;
  for (combat_pie* p : *g_pies)
    if (p->target == target) return p;
  return nullptr;
}

void update_all_pies(float dt) {
  pie_guard held(combat_pie_lock());
  if (g_pies == nullptr) return;
  for (combat_pie* p : *g_pies) p->frame_advance(dt);
}

uint32_t combat_pie_count() {
  pie_guard held(combat_pie_lock());
  return g_pies != nullptr ? static_cast<uint32_t>(g_pies->size()) : 0u;
}

// ---- the membership ----------------------------------------------------------------------------

bool pie_membership::is_in_pie() const { return pie != nullptr; }

// A member outside any pie isn't expired. One inside is when its time has run out or its target no
// longer resolves.
bool pie_membership::is_expired() const {
  pie_guard held(combat_pie_lock());
  if (pie == nullptr) return false;
  return !(lifetime > 0.0f) || resolve(pie->target) == nullptr;
}

vector3d pie_membership::actor_position() const { return position_of(actor_of(this)); }

// Ring 0 has its own limits; further rings repeat every pie_max_ring_dist, with a gap of
// pie_min_ring_dist before each. With limits 2 and 4 and ring distances 1 and 3, the bands are 2
// to 4, 5 to 7 and 8 to 10.
void pie_membership::ring_band(uint32_t r, float& inner, float& outer) const {
  if (r == 0) {
    inner = pie_min_dist;
    outer = pie_max_dist;
    return;
  }
  const float k = static_cast<float>(r);
  inner = pie_max_dist + pie_min_ring_dist + (k - 1.0f) * pie_max_ring_dist;
  outer = pie_max_dist + k * pie_max_ring_dist;
}

entity_handle pie_membership::get_pie_target() const {
  pie_guard held(combat_pie_lock());
  return pie != nullptr ? pie->target : 0;
}

// Without a pie the actor's own position serves as the centre, read after the lock is released.
vector3d pie_membership::get_pie_center() const {
  {
    pie_guard held(combat_pie_lock());
    if (pie != nullptr && side != pie_side::none) return pie->side_centre(side);
  }
  return actor_position();
}

vector3d pie_membership::get_pie_normal() const {
  pie_guard held(combat_pie_lock());
  return pie != nullptr && side != pie_side::none ? pie->normal[side] : up_axis;
}

vector3d pie_membership::get_pie_facing() const {
  pie_guard held(combat_pie_lock());
  return pie != nullptr && side != pie_side::none ? pie->facing[side] : forward_axis;
}

float pie_membership::get_pie_min_dist() const {
  pie_guard held(combat_pie_lock());
  if (pie == nullptr) return 2.0f;
  float inner, outer;
  ring_band(ring, inner, outer);
  return inner;
}

float pie_membership::get_pie_max_dist() const {
  pie_guard held(combat_pie_lock());
  if (pie == nullptr) return 8.0f;
  float inner, outer;
  ring_band(ring, inner, outer);
  return outer;
}

uint32_t pie_membership::get_pie_num_rings() const {
  pie_guard held(combat_pie_lock());
  if (pie == nullptr || side == pie_side::none) return 1;
  return static_cast<uint32_t>(pie->rings[side].size());
}

// Gives 1 outside a pie, but 0 if the stored ring index isn't in the list.
uint32_t pie_membership::get_pie_num_slices() const {
  pie_guard held(combat_pie_lock());
  if (pie == nullptr || side == pie_side::none) return 1;
  const auto& list = pie->rings[side];
  return ring < list.size() ? static_cast<uint32_t>(list[ring]->members.size()) : 0u;
}

// A null position means the actor's own. Ignoring the band keeps the wide default radii, so only
// the angle decides.
bool pie_membership::pos_inside_pie_slice(const vector3d* position, bool ignore_band) const {
  const vector3d at = position != nullptr ? *position : actor_position();
  pie_guard held(combat_pie_lock());
  if (pie == nullptr || side == pie_side::none) return false;
  const auto& list = pie->rings[side];
  const uint32_t n = ring < list.size() ? static_cast<uint32_t>(list[ring]->members.size()) : 0u;
  pie_sector s = pie->sector(side, slice, n);
  if (!ignore_band) ring_band(ring, s.inner_radius, s.outer_radius);
  s.buffer = pie_angle_buffer_percent;
  return pie_sector_contains(s, at);
}

// Picks a point within the member's slice and ring band, leaving the plane only for actors that
// fly. Without a pie it returns the current position, so the actor has nowhere new to go.
vector3d pie_membership::get_new_pie_pos() const {
  entity_base* a = actor_of(this);
  ai_core* core = a != nullptr ? ai_core_of(a) : nullptr;
  const bool flies = core != nullptr && core->locomotion_layer != nullptr && core->locomotion_layer->flies();
  {
    pie_guard held(combat_pie_lock());
    if (pie != nullptr && side != pie_side::none) {
      const auto& list = pie->rings[side];
      const uint32_t n = ring < list.size() ? static_cast<uint32_t>(list[ring]->members.size()) : 0u;
      pie_sector s = pie->sector(side, slice, n);
      ring_band(ring, s.inner_radius, s.outer_radius);
      s.buffer = pie_angle_buffer_percent;
      s.three_d = flies;
      return pie_sector_sample(s, 1.0f);
    }
  }
  return actor_position();
}

// ---- the brain's side --------------------------------------------------------------------------

void cpu_combat_inode::refresh_pie_params(float min_dist, float max_dist, float min_ring_dist, float max_ring_dist,
                                          float buffer) {
  recursive_lock_guard own(&module_lock);
  pie_member.pie_min_dist = min_dist;
  pie_member.pie_max_dist = max_dist;
  pie_member.pie_min_ring_dist = min_ring_dist;
  pie_member.pie_max_ring_dist = max_ring_dist;
  pie_member.pie_angle_buffer_percent = buffer;
  // The lifetime needs the pie lock too, because frame_advance counts it down under that lock.
  pie_guard held(combat_pie_lock());
  pie_member.lifetime = pie_member_lifetime;
}

// An expired membership doesn't count, even though its pie pointer is still set, so join_pie will
// then leave and join afresh.
bool cpu_combat_inode::is_in_pie_of(entity_handle target) const {
  recursive_lock_guard own(&module_lock);
  pie_guard held(combat_pie_lock());
  const combat_pie* p = pie_member.pie;
  return p != nullptr && pie_member.lifetime > 0.0f && resolve(p->target) != nullptr && p->target == target;
}

bool cpu_combat_inode::join_pie(entity_handle target, float min_dist, float max_dist, float min_ring_dist,
                                float max_ring_dist, float buffer) {
  recursive_lock_guard own(&module_lock);
  if (is_in_pie_of(target)) {
    refresh_pie_params(min_dist, max_dist, min_ring_dist, max_ring_dist, buffer);
    return true;
  }
  // Reached for another target or an expired membership. The old pie is left before the new target
  // is checked, so a false return means the brain is in no pie.
  leave_pie();
  if (resolve(target) == nullptr) return false;
  {
    // One hold of the lock spans search, creation and joining; otherwise two brains could each
    // make a pie for the same target.
    pie_guard held(combat_pie_lock());
    if (g_pies == nullptr) g_pies = new std::vector<combat_pie*>();
    combat_pie* p = find_pie_of_target(target);
    if (p == nullptr) {
      p = new combat_pie(target);
      g_pies->push_back(p);
    }
    // Set first, since add_member reaches the actor through it to choose the side.
    pie_member.module = this;
    p->add_member(&pie_member);
  }
  pie_member.pie_min_dist = min_dist;
  pie_member.pie_max_dist = max_dist;
  pie_member.pie_min_ring_dist = min_ring_dist;
  pie_member.pie_max_ring_dist = max_ring_dist;
  pie_member.pie_angle_buffer_percent = buffer;
  return true;
}

void cpu_combat_inode::leave_pie() {
  recursive_lock_guard own(&module_lock);
  pie_guard held(combat_pie_lock());
  combat_pie* p = pie_member.pie;
  if (p == nullptr) return;
  p->remove_member(&pie_member);
  if (!p->is_empty()) return;
  if (g_pies != nullptr) {
    // Taken off the list before it is deleted, so that no search or frame update meets a dead
    // pointer.
    g_pies->erase(std::remove(g_pies->begin(), g_pies->end(), p), g_pies->end());
    if (g_pies->empty()) {
      delete g_pies;
      // Null marks the list as absent, and the next join makes a new one.
      g_pies = nullptr;
    }
  }
  delete p;
}
