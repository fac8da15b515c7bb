#include "ai/locomotion/crawl/crawl_goto_states.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "ai/transitions/default_state_transitions.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_math.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t loco_inode_param = mash_name_hash("loco_inode");
constexpr float floor_like_y = 0.7f;
constexpr float ceiling_like_y = -0.7f;
// The crawl layer keeps its destination this far off the surface found.
constexpr float destination_offset = 0.25f;
// Intermediate destinations lie this far off the surface they are on.
constexpr float leg_offset = 0.1f;
// The surface probe under a crawl goto's target reaches this far beyond
// the actor's scale.
constexpr float target_probe_reach = 2.0f;
// How far the ceiling planner looks for a wall, and how far beyond the
// point below the ceiling it heads when there is none.
constexpr float wall_search_radius = 20.0f;
constexpr float no_wall_overshoot = 50.0f;
// The ceiling planner's line ends this far behind the wall it found.
constexpr float behind_wall = 3.0f;
// How far the wall planner looks straight down for the floor.
constexpr float floor_search_depth = 100.0f;
constexpr float no_direction = 0.0001f;

enum class surface_class { floor, wall, ceiling };

surface_class class_of(const vector3d& n) {
  if (n.y > floor_like_y) return surface_class::floor;
  if (n.y < ceiling_like_y) return surface_class::ceiling;
  return surface_class::wall;
}

vector3d off_surface(const line_info& line, float distance) {
  return vector3d_add_scaled(line.hit_position, line.hit_normal, distance);
}

// Casts the line with the crawl probes' filters; true on a hit.
bool cast(line_info& line, const vector3d& from, const vector3d& to) {
  line.clear_collision();
  line.start = from;
  line.end = to;
  return crawl_line_check(line) && line.collided != 0;
}

// The point just off what the cast hit, else the line's end.
vector3d leg_end(const line_info& line) { return line.collided != 0 ? off_surface(line, leg_offset) : line.end; }

// The layer's own route, not the crawl layer's surface-snapping setter.
void set_leg(crawl_layer_inode& layer, const vector3d& point) { layer.loco_inode::set_destination(point); }

loco_inode* crawl_or_named_layer(enhanced_state& state, loco_inode* named) {
  if (node_hash(state.get_node(), loco_inode_param) != 0) return named;
  return find_crawl_layer(state.get_ai_core());
}

}  // namespace

bool crawl_goto_corner_tests(crawl_layer_inode& layer, const vector3d& target) {
  actor* a = layer.get_actor();
  if (a == nullptr || a->world_po == nullptr) return false;
  const vector3d to_target = vector3d_sub(target, po_axis(*a->world_po, 3));
  if (!(vector3d_dot(to_target, po_axis(*a->world_po, 2)) > 0.0f)) return false;
  const bool clip = !entity_is_upright(a);
  return layer.try_internal_corner(clip, false, false) || layer.try_external_corner(clip, false, false);
}

// ---- the goto states ----

loco_inode* crawl_goto_state::get_loco_inode() {
  return crawl_or_named_layer(*this, generic_loco_state::get_loco_inode());
}

void crawl_goto_state::collect_required_inodes(std::vector<uint32_t>& list) {
  nonpathed_goto_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
}

uint32_t crawl_goto_state::frame_advance(float dt) {
  const uint32_t code = nonpathed_goto_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  crawl_layer_inode* crawl = find_crawl_layer(get_ai_core());
  const actor* a = get_actor();
  if (crawl == nullptr || a == nullptr || a->world_po == nullptr) return code;
  const vector3d target = get_current_target();
  if (crawl_goto_corner_tests(*crawl, target)) return EXIT_WITH_TRANSITION;
  // The surface under the target, along the actor's own down.
  const float reach = render_scale_of(a).z + target_probe_reach;
  line_info probe;
  cast(probe, target, vector3d_add_scaled(target, po_axis(*a->world_po, 1), -reach));
  probe.remove_from_check_list();
  crawl->transition_line = probe;
  return code;
}

loco_inode* crawl_ground_nonpathed_goto_state::get_loco_inode() {
  return crawl_or_named_layer(*this, generic_loco_state::get_loco_inode());
}

void crawl_ground_nonpathed_goto_state::collect_required_inodes(std::vector<uint32_t>& list) {
  nonpathed_goto_state::collect_required_inodes(list);
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
}

uint32_t crawl_ground_nonpathed_goto_state::frame_advance(float dt) {
  const uint32_t code = nonpathed_goto_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  crawl_layer_inode* crawl = find_crawl_layer(get_ai_core());
  if (crawl != nullptr && crawl_goto_corner_tests(*crawl, get_current_target())) return EXIT_WITH_TRANSITION;
  return code;
}

loco_inode* crawl_ground_pathed_goto_state::get_loco_inode() {
  return crawl_or_named_layer(*this, generic_loco_state::get_loco_inode());
}

uint32_t crawl_ground_pathed_goto_state::frame_advance(float dt) {
  const uint32_t code = pathed_goto_state::frame_advance(dt);
  crawl_layer_inode* crawl = find_crawl_layer(get_ai_core());
  if (crawl != nullptr && crawl_goto_corner_tests(*crawl, get_current_target())) return EXIT_WITH_TRANSITION;
  return code;
}

// ---- planning ----

void crawl_calculate_path_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
}

uint32_t crawl_calculate_path_state::frame_advance(float dt) {
  const uint32_t r = enhanced_state::frame_advance(dt);
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  actor* a = get_actor();
  // A graph that plans crawl legs for an actor without a crawl layer has
  // nothing to plan with.
  if (layer == nullptr || a == nullptr || a->world_po == nullptr) return r != NO_EXIT ? r : EXIT_WITH_FAILURE;

  layer->goto_reset_pending = 0;
  const line_info& goal = layer->destination_line;
  set_leg(*layer, off_surface(goal, destination_offset));

  const standing_interface* si = find_standing_interface(a);
  if (si == nullptr || !si->is_standing()) return EXIT_WITH_FALL;

  const vector3d p = po_axis(*a->world_po, 3);
  const vector3d u = po_axis(*a->world_po, 1);
  line_info line;
  line.start = p;
  line.set_hit(vector3d_add_scaled(p, u, -render_scale_of(a).z), u, 0);

  uint32_t code = r;
  const surface_class here = class_of(u);
  switch (class_of(goal.hit_normal)) {
    case surface_class::floor:
      if (here == surface_class::floor) {
        layer->flatten_arrival = 1;
        code = EXIT_WITH_PATHED_GOTO;
      } else if (here == surface_class::wall) {
        code = crawl_plan_wall_to_floor(*layer, line);
      } else {
        layer->flatten_arrival = 0;
        code = EXIT_WITH_CRAWL;
      }
      break;
    case surface_class::wall:
      if (here == surface_class::floor)
        code = crawl_plan_floor_to_wall(*layer, line);
      else if (here == surface_class::wall)
        code = crawl_plan_wall_to_wall(*layer, line);
      else
        code = crawl_plan_to_ceiling_or_wall(*layer, line);
      break;
    case surface_class::ceiling:
      if (here == surface_class::floor)
        code = crawl_plan_floor_to_ceiling(*layer, line);
      else if (here == surface_class::wall)
        code = crawl_plan_to_ceiling_or_wall(*layer, line);
      else
        code = crawl_plan_ceiling_to_ceiling(*layer, line);
      break;
  }
  line.remove_from_check_list();
  return code;
}

uint32_t crawl_plan_wall_to_wall(crawl_layer_inode& layer, line_info&) {
  layer.flatten_arrival = 1;
  return EXIT_WITH_CRAWL;
}

uint32_t crawl_plan_to_ceiling_or_wall(crawl_layer_inode& layer, line_info&) {
  layer.flatten_arrival = 0;
  return EXIT_WITH_CRAWL;
}

uint32_t crawl_plan_ceiling_to_ceiling(crawl_layer_inode& layer, line_info&) {
  layer.flatten_arrival = 1;
  return EXIT_WITH_CRAWL;
}

uint32_t crawl_plan_floor_to_wall(crawl_layer_inode& layer, line_info& line) {
  layer.flatten_arrival = 0;
  const vector3d p = line.start;
  const vector3d& b = layer.destination_line.hit_position;
  const vector3d& bn = layer.destination_line.hit_normal;
  // Level with the actor, toward a point just inside the goal's wall: the
  // actor walks to its foot, where the corner test takes it up.
  cast(line, p, vector3d(b.x - leg_offset * bn.x, p.y - leg_offset * bn.y, b.z - leg_offset * bn.z));
  set_leg(layer, leg_end(line));
  return EXIT_WITH_PATHED_GOTO;
}

uint32_t crawl_plan_floor_to_ceiling(crawl_layer_inode& layer, line_info& line) {
  layer.flatten_arrival = 0;
  const vector3d p = line.start;
  const vector3d below = vector3d_add(layer.destination_line.hit_position, layer.destination_line.hit_normal);
  vector3d d(below.x - p.x, 0.0f, below.z - p.z);
  if (d.length() <= no_direction) {
    const actor* a = layer.get_actor();
    d = a != nullptr && a->world_po != nullptr ? po_axis(*a->world_po, 2) : vector3d(0.0f, 0.0f, 1.0f);
  }
  d.normalize();
  // A wall near the point below the ceiling leads up to it: the actor heads
  // for its foot, level with itself.
  if (find_best_surface_pos(below, wall_search_radius, &line, d, true, true)) {
    vector3d end = off_surface(line, -behind_wall);
    end.y = p.y;
    cast(line, p, end);
  } else if (find_best_surface_pos(p, wall_search_radius, &line, vector3d_scale(d, -1.0f), true, true)) {
    // Else a wall behind the actor.
    set_leg(layer, off_surface(line, leg_offset));
    return EXIT_WITH_PATHED_GOTO;
  } else {
    cast(line, p, vector3d_add_scaled(vector3d(below.x, p.y, below.z), d, no_wall_overshoot));
  }
  set_leg(layer, leg_end(line));
  return EXIT_WITH_PATHED_GOTO;
}

uint32_t crawl_plan_wall_to_floor(crawl_layer_inode& layer, line_info& line) {
  if (!layer.allow_crawling()) return EXIT_WITH_FALL;
  layer.flatten_arrival = 0;
  // Straight down the wall to the floor below the actor.
  const vector3d p = line.start;
  cast(line, p, vector3d(p.x, p.y - floor_search_depth, p.z));
  set_leg(layer, leg_end(line));
  return EXIT_WITH_CRAWL;
}

void bind_crawl_goto_state_classes() {
  bind_state_class<crawl_goto_state>();
  bind_state_class<crawl_ground_nonpathed_goto_state>();
  bind_state_class<crawl_ground_pathed_goto_state>();
  bind_state_class<crawl_calculate_path_state>();
}
