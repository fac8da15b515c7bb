#pragma once
// How a crawler gets to a goal that may lie on another kind of surface than
// the one it stands on. A crawl layer's graph alternates three kinds of
// state: crawl_calculate_path_state compares the actor's surface with the
// goal's, puts an intermediate destination on the layer and answers the
// leg to run (EXIT_WITH_PATHED_GOTO along the ground with the pathfinder,
// EXIT_WITH_CRAWL straight over surfaces, EXIT_WITH_FALL with no footing or
// no crawling allowed); the goto states run that leg and break off with
// EXIT_WITH_TRANSITION as soon as a corner test of the crawl layer starts a
// transition; the crawl transition state carries the actor over, and the
// graph plans again. The layer's reset request (a goal moved onto another
// kind of surface, a script attach) sends the graph back to planning
// through crawl_reset_default_state_trans.

#include <cstdint>
#include <vector>

#include "ai/locomotion/walking/goto_states.h"

class crawl_layer_inode;
struct line_info;

// The straight crawl over any surface. Without a transition it also keeps,
// in the layer's corner probe, the surface under its current target.
class crawl_goto_state : public nonpathed_goto_state {
  MASH_CLASS(crawl_goto_state, "crawl_goto_state", nonpathed_goto_state)

 public:
  crawl_goto_state() {}
  // The node's "loco_inode" layer, else the crawl layer.
  loco_inode* get_loco_inode() override;
  // The straight goto's frame; while it runs and the target lies ahead,
  // the corner tests (clip when not upright) may answer
  // EXIT_WITH_TRANSITION.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(crawl_goto_state) == 368);

// The straight walk along the ground, with the same corner tests.
class crawl_ground_nonpathed_goto_state : public nonpathed_goto_state {
  MASH_CLASS(crawl_ground_nonpathed_goto_state, "crawl_ground_nonpathed_goto_state", nonpathed_goto_state)

 public:
  crawl_ground_nonpathed_goto_state() {}
  loco_inode* get_loco_inode() override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(crawl_ground_nonpathed_goto_state) == 368);

// The pathed walk along the ground; its corner tests run whatever the
// pathed goto answered, and a transition takes the place of that answer.
class crawl_ground_pathed_goto_state : public pathed_goto_state {
  MASH_CLASS(crawl_ground_pathed_goto_state, "crawl_ground_pathed_goto_state", pathed_goto_state)

 public:
  crawl_ground_pathed_goto_state() {}
  loco_inode* get_loco_inode() override;
  uint32_t frame_advance(float dt) override;
};
static_assert(sizeof(crawl_ground_pathed_goto_state) == 372);

// Plans the next leg in its first frame and ends with its answer.
class crawl_calculate_path_state : public enhanced_state {
  MASH_CLASS(crawl_calculate_path_state, "crawl_calculate_path_state", enhanced_state)

 public:
  crawl_calculate_path_state() {}
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(crawl_calculate_path_state) == 64);

// The corner tests of a crawl goto frame: while `target` lies ahead of the
// actor, the inner and then the outer test of the layer (clip when the actor
// is not upright); true when one started a transition.
bool crawl_goto_corner_tests(crawl_layer_inode& layer, const vector3d& target);

// The planners of crawl_calculate_path_state, by the classes of the actor's
// and the goal's surfaces. `line` describes the actor's surface: its start
// is the actor's position; the planners reuse it for their casts. Each may
// set the layer's flatten_arrival and its destination (the layer's own
// route, not its surface-snapping setter) and answers the exit code of the
// leg.
uint32_t crawl_plan_wall_to_wall(crawl_layer_inode& layer, line_info& line);
uint32_t crawl_plan_to_ceiling_or_wall(crawl_layer_inode& layer, line_info& line);
uint32_t crawl_plan_ceiling_to_ceiling(crawl_layer_inode& layer, line_info& line);
uint32_t crawl_plan_floor_to_wall(crawl_layer_inode& layer, line_info& line);
uint32_t crawl_plan_floor_to_ceiling(crawl_layer_inode& layer, line_info& line);
uint32_t crawl_plan_wall_to_floor(crawl_layer_inode& layer, line_info& line);

// Binds the four classes to the class registry and the state factory.
void bind_crawl_goto_state_classes();
