/*
 * Keeps a crawler's gravity, wall-standing mark and goal in step with the surface it is on. Each
 * frame the actor's up vector decides the standing interface's wall bit, and that bit together
 * with in_transition decides gravity. A new goal is first snapped to a nearby surface and then
 * either replaces the recorded one, perhaps with a reset request for the layer's graph, or is
 * dropped as too small a move. The free functions at the end serve path walking: they take any
 * layer, even null, and read or write its parameters and state bits, with defaults where a layer
 * lacks them.
 */
#include "ai/locomotion/crawl/crawl_layer_inode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/swift/swift_surface_layer_inode.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {
constexpr uint32_t crawl_layer_module_kind = 19;
constexpr int32_t crawl_layer_type = 2;

// Set while a scene animation holds the actor, and while its animation
// takes part in a sync link with another entity's: the layer leaves its
// gravity alone.
constexpr uint32_t flags2_scene_held = 0x40000;
constexpr uint32_t flags2_sync_linked = 0x20000;
// The standing interface's mark of an actor standing on a wall.
constexpr uint32_t standing_on_wall = standing_interface::flag_adv_standing;

// How far around a goal the surface it lies on is looked for, and how far
// off that surface the destination is kept.
constexpr float destination_search_radius = 10.0f;
constexpr float destination_lift = 0.25f;
// A goal on the same kind of surface moved by less than half the goto
// radius, within these bounds, is ignored while a goto runs.
constexpr float least_goal_move = 0.5f;
constexpr float most_goal_move = 3.0f;
constexpr float same_surface_dot = 0.9f;
constexpr float close_radius = 0.25f;

enum surface_class { floor_surface, wall_surface, ceiling_surface };
// Sorts a unit normal or up vector by its y. Both limits are exclusive, so exactly 0.7 or -0.7 is
// still a wall; a floor may tilt up to about 45 degrees.
surface_class classify(float y) {
  if (y > 0.7f) return floor_surface;
  if (static_cast<double>(y) < static_cast<double>(-0.7f)) return ceiling_surface;
  return wall_surface;
}

// An actor without a placement counts as upright, which leaves it on the ordinary ground rules.
bool upright(const actor* a) { return a == nullptr || a->world_po == nullptr || a->world_po->m[1][1] > 0.7f; }

vector3d unit_up(const loco_inode& layer) {
  vector3d u;
  layer.get_up_vector(u);
  u.normalize();
  return u;
}

// The point a crawler aims for, off the surface along its normal: a floor hit at y = 0 gives y =
// 0.25, a ceiling hit at y = 9 gives y = 8.75.
vector3d kept_off(const line_info& line) {
  return vector3d_add_scaled(line.hit_position, line.hit_normal, destination_lift);
}

// The standing interface's wall bit follows the actor's uprightness.
void mark_wall_standing(standing_interface* si, bool is_upright) {
  if (is_upright)
    si->flags &= ~standing_on_wall;
  else
    si->flags |= standing_on_wall;
}

}  // namespace

// The module slot may hold a layer of another class, so the class is checked before the cast; a
// null core, an empty slot or another class gives null.
crawl_layer_inode* find_crawl_layer(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(crawl_layer_module_kind) : nullptr;
  return module != nullptr && module->is_a(crawl_layer_inode::mash_class_hash)
             ? static_cast<crawl_layer_inode*>(module)
             : nullptr;
}

void bind_crawl_layer_inode_mash_class() { mash_bind_class<crawl_layer_inode>(); }

// The base runs first; then both line checks and the transition flags start clean, so no surface
// change or reset request is carried in from loaded data.
void crawl_layer_inode::post_unmash() {
  loco_inode::post_unmash();
  transition_line.reset();
  destination_line.reset();
  in_transition = 0;
  transition_outer_edge = 0;
  transition_second_surface = 0;
  upright_landing = 0;
  goto_reset_pending = 0;
  transition_started = 0;
  params().set_int(mash_name_hash("loco_inode_type"), crawl_layer_type);
}

// Both line checks leave the check list before the base releases its members, so the list keeps no
// entry for a line of a released layer.
void crawl_layer_inode::release_members() {
  transition_line.remove_from_check_list();
  destination_line.remove_from_check_list();
  loco_inode::release_members();
}

resource_key crawl_layer_inode::get_machine_id() const {
  static const resource_key key(mash_name_hash("crawl_layer"), loco_graph_resource_type);
  return key;
}

void crawl_layer_inode::frame_advance(float dt) {
  loco_inode::frame_advance(dt);
  actor* a = get_actor();
  if (a == nullptr) return;
  // Returning here leaves the wall bit as well as gravity as they were.
  if ((a->flags2 & (flags2_scene_held | flags2_sync_linked)) != 0 || flies()) return;
  const bool is_upright = upright(a);
  physical_interface* physical = find_physical_interface(a);
  if (standing_interface* si = find_standing_interface(a)) {
    mark_wall_standing(si, is_upright);
    // Reads the bit written just above, so the order matters: on a wall, up.y = 0 sets the bit and
    // gravity goes off. During a transition it stays off even when the actor is upright.
    if (physical != nullptr) physical->set_gravity_enabled((si->flags & standing_on_wall) == 0 && !in_transition);
  } else if (physical != nullptr) {
    physical->set_gravity_enabled(is_upright && !in_transition);
  }
}

// Sets the wall bit and gravity at once from the current pose, so the layer does not wait for its
// first frame_advance to hold an actor that is already on a wall.
void crawl_layer_inode::make_active() {
  reset_state();
  flatten_arrival = 0;
  locomotion_state_name = string_hash("Idle_Walk_Run");
  actor* a = get_actor();
  if (a == nullptr) return;
  const bool is_upright = upright(a);
  if (standing_interface* si = find_standing_interface(a)) {
    mark_wall_standing(si, is_upright);
    si->flags |= standing_interface::flag_allow_manage;
  }
  if (physical_interface* physical = find_physical_interface(a)) physical->set_gravity_enabled(is_upright);
}

void crawl_layer_inode::set_destination(const vector3d& point) {
  // The old point and normal are taken before destination_line can be overwritten; the comparisons
  // below need them.
  const vector3d old_point = kept_off(destination_line);
  const vector3d old_normal = destination_line.hit_normal;

  line_info line;
  const vector3d down = vector3d_scale(unit_up(*this), -1.0f);
  // With no surface in reach the goal is treated as lying on a floor: (3, 5, 0) becomes the
  // destination (3, 5.25, 0).
  if (!find_best_surface_pos(point, destination_search_radius, &line, down, false, false))
    line.set_hit(point, vector3d(0.0f, 1.0f, 0.0f), 0);
  const vector3d new_point = kept_off(line);

  // Any result other than no-exit means that no goto is running, so there is nothing to protect
  // and the goal is taken however little it moved.
  goto_reset_pending = owner == nullptr || owner->locomotion_result != ai_no_exit_code;
  bool replace = goto_reset_pending != 0;
  if (!replace) {
    // A dot product below 0.9 is a turn of more than about 26 degrees. The running leg was planned
    // for the old surface, so the graph has to plan again.
    if (vector3d_dot(old_normal, line.hit_normal) < same_surface_dot) {
      goto_reset_pending = 1;
      replace = true;
    } else {
      // A goto radius of 4 ignores moves up to 2. The close radius of 0.25 would give 0.125 and is
      // raised to 0.5, while a radius of 10 is held at 3.
      const float threshold = std::clamp(get_goto_radius() * 0.5f, least_goal_move, most_goal_move);
      replace = vector3d_sub(new_point, old_point).length() > threshold;
    }
  }
  if (replace) {
    // The copy brings the local line's queued mark along; it is cleared because the member itself
    // was not queued by this search.
    destination_line = line;
    destination_line.queued = 0;
    // The base version is named explicitly: an unqualified call would enter this override again
    // and repeat the surface search.
    loco_inode::set_destination(kept_off(destination_line));
  }
  // The local line ends with this call, so it must leave the check list on every path, whether the
  // goal was replaced or not.
  line.remove_from_check_list();
}

// While actor and goal are on different kinds of surface, the goto must come within 0.25, so that
// it does not count as arrived from the floor beneath a goal on the wall. set_destination also
// uses this value, still judged by the old goal's normal.
float crawl_layer_inode::get_goto_radius() {
  vector3d up;
  get_up_vector(up);
  if (classify(up.y) != classify(destination_line.hit_normal.y)) return close_radius;
  return loco_inode::get_goto_radius();
}

float crawl_layer_inode::get_vertical_component(const vector3d& v) const { return vector3d_dot(v, unit_up(*this)); }

// Length of what remains after removing the part along the actor's own up. On a wall with up (1,
// 0, 0), the vector (3, 4, 0) has vertical component 3 and horizontal length 4.
float crawl_layer_inode::get_horizontal_length(const vector3d& v) const {
  const vector3d u = unit_up(*this);
  return vector3d_sub(v, vector3d_scale(u, vector3d_dot(v, u))).length();
}

// ---- The layer a crawling or flying path is walked with. ----

namespace {

float layer_param_float(const info_node* layer, const char* name, float fallback) {
  return layer != nullptr ? layer->params().get_float(compute_string_hash(name), fallback, nullptr) : fallback;
}
int32_t layer_param_int(const info_node* layer, const char* name, int32_t fallback) {
  return layer != nullptr ? layer->params().get_int(compute_string_hash(name), fallback, nullptr) : fallback;
}
void layer_set_int(info_node* layer, const char* name, int32_t value) {
  if (layer != nullptr) layer->params().set_int(compute_string_hash(name), value);
}

// Guards the static casts below: a layer must be a loco_inode or derive from it before its flags
// are touched.
bool is_loco_layer(const info_node* layer) {
  return layer != nullptr &&
         (layer->get_class_hash() == loco_inode::mash_class_hash || layer->derives_from(loco_inode::mash_class_hash));
}

// The surface-change kinds by transition code (index = code), as the
// parameter names spell them; null for codes without a distance of their own.
constexpr const char* transition_names[15] = {nullptr,
                                              "ground_to_wall",
                                              "wall_to_ground",
                                              "wall_to_roof",
                                              "roof_to_wall",
                                              "wall_to_wall_int",
                                              "wall_to_wall_ext",
                                              "wall_to_ceiling_internal",
                                              "ceiling_to_wall_internal",
                                              "ceiling_to_wall_external",
                                              nullptr,
                                              "wall_to_wall_ext_simple",
                                              "wall_to_ceiling_external",
                                              "ground_to_wall_simple_internal",
                                              "wall_to_ground_simple_internal"};

// Only code 1 uses the caller's default; for any other code the argument `first` has no effect.
float distance_default(uint32_t code, float first) {
  if (code == 1) return first;
  if (code == 8 || code == 9 || code == 13 || code == 14) return 1.0f;
  return 2.0f;
}

// The code must be below 15 and have a name in the table; callers check both before they get here.
float named_distance(const info_node* layer, const char* prefix, uint32_t code, float first) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%s", prefix, transition_names[code]);
  return layer_param_float(layer, name, distance_default(code, first));
}

// Drops const so that one helper serves both the reader and the writer below; the writer is itself
// given a non-const layer.
swift_surface_layer_inode* as_swift_surface_layer(const info_node* layer) {
  return layer != nullptr && layer->is_a(swift_surface_layer_inode::mash_class_hash)
             ? static_cast<swift_surface_layer_inode*>(const_cast<info_node*>(layer))
             : nullptr;
}

}  // namespace

// While the actor changes surface the path keeps to cells that agree with
// the surface of the point it last reached; any other layer walks on world up.
vector3d crawl_layer_surface_up(const info_node* layer) {
  const swift_surface_layer_inode* swift = as_swift_surface_layer(layer);
  return swift != nullptr ? swift->point_surface_normal : vector3d(0.0f, 1.0f, 0.0f);
}
void crawl_layer_set_target_surface_point(info_node* layer, const vector3d& point) {
  if (swift_surface_layer_inode* swift = as_swift_surface_layer(layer)) swift->transition_attach_point = point;
}

uint32_t swift_layer_state_word(const info_node* layer) {
  return is_loco_layer(layer) ? static_cast<const loco_inode*>(layer)->get_flags() : 0;
}

void swift_layer_set_state_bits(info_node* layer, uint32_t bits) {
  if (is_loco_layer(layer)) static_cast<loco_inode*>(layer)->flags |= bits;
}

void crawl_layer_set_trans_direction(info_node* layer, int32_t direction) {
  layer_set_int(layer, "horizontal_trans_direction", direction);
}

// How far before a waypoint a surface change begins: its lookahead less the distance at which a
// waypoint counts as reached. With the defaults, code 1 gives 5 - 0.5 = 4.5 and code 8 gives 1 -
// 0.5 = 0.5.
float crawl_layer_transition_distance(const info_node* layer, uint32_t code, bool with_simple) {
  const float reached = std::max(0.0f, layer_param_float(layer, "loco_reached_waypoint_distance", 0.5f));
  if (code >= 15 || transition_names[code] == nullptr) return reached;
  const bool simple = crawl_layer_has_simple_wall_external_trans(layer);
  float lookahead;
  // Codes 6 and 11 are the full and the simple form of one corner. Without the simple form, code
  // 11 falls back to the distance of code 6; with it, with_simple takes the longer of the two.
  if (code == 6 || code == 11) {
    const float ext = named_distance(layer, "loco_lookahead_", 6, 5.0f);
    const float ext_simple = named_distance(layer, "loco_lookahead_", 11, 5.0f);
    if (code == 6)
      lookahead = with_simple && simple ? std::max(ext, ext_simple) : ext;
    else
      lookahead = simple ? (with_simple ? std::max(ext_simple, ext) : ext_simple) : ext;
  } else {
    lookahead = named_distance(layer, "loco_lookahead_", code, 5.0f);
  }
  // A negative lookahead parameter switches the distance off and leaves the reached distance. One
  // merely shorter than that distance, such as 0.3 against 0.5, gives 0.5 instead of a negative
  // result.
  if (lookahead < 0.0f) return reached;
  const float result = lookahead - reached;
  return result < 0.0f ? 0.5f : result;
}

// Unlike the transition distance, a code without a name gives 0 here; code 1 defaults to 6.
float crawl_layer_finish_distance(const info_node* layer, uint32_t code) {
  if (code >= 15 || transition_names[code] == nullptr) return 0.0f;
  return named_distance(layer, "loco_finish_", code, 6.0f);
}

bool crawl_layer_enable_check_neighbors(const info_node* layer) {
  return layer_param_int(layer, "enable_check_neighbors", 1) != 0;
}

// A layer that is no loco_inode has state word 0 and so may not leap.
bool crawl_layer_may_leap(const info_node* layer) {
  const uint32_t state = swift_layer_state_word(layer);
  return (state & swift_layer_may_leap) != 0 && (state & swift_layer_leap_held) == 0;
}

int32_t crawl_layer_disallow_wall_leap(const info_node* layer) {
  return layer_param_int(layer, "locomotion_disallow_wall_leap", 0);
}

bool crawl_layer_has_simple_wall_external_trans(const info_node* layer) {
  return layer_param_int(layer, "has_simple_wall_external_trans", 0) != 0;
}

void crawl_layer_set_superleap_dest_is_ground(info_node* layer, uint8_t value) {
  layer_set_int(layer, "superleap_dest_is_ground", value);
}

void crawl_layer_set_current_leap_is_superleap(info_node* layer, uint8_t value) {
  layer_set_int(layer, "current_leap_is_superleap", value);
}

// The values are positional and must keep the field order of crawl_superleap_limits. A null layer
// gets all five defaults.
crawl_superleap_limits crawl_layer_superleap_limits(const info_node* layer) {
  return {layer_param_float(layer, "superleap_min_step_distance", 5.0f),
          layer_param_float(layer, "superleap_pre_jump_distance", 2.5f),
          layer_param_float(layer, "superleap_max_horiz_distance", 70.0f),
          layer_param_float(layer, "superleap_min_horiz_distance", 10.0f),
          layer_param_float(layer, "superleap_max_vert_distance", 30.0f)};
}
