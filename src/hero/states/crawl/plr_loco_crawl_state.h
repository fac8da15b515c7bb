#pragma once
// The hero crawling on a wall or a ceiling. Gravity is off and he is held
// on the surface whose line the interface keeps (surface_line), square to
// it; the animation plays "Crawling" with a meta blend that follows the
// stick's angle from his facing. Each frame he may stay, turn a corner
// (through the crawl transition), drop, stand up, jump, swing, zip, start a
// wall sprint, attack, dodge, evade, block, hit a switch or begin a
// strength test; the crawl layer and the animation's motion compensation
// move him along the surface.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"

class actor;
class game_control;

class plr_loco_crawl_state : public enhanced_state {
  MASH_CLASS(plr_loco_crawl_state, "plr_loco_crawl_state", enhanced_state)

 public:
  plr_loco_crawl_state();

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The animation layer, the crawl layer and the action processor.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The interface's command controls (the word is not read).
  virtual void cache_controls(uint32_t word);
  // Crawling: hero state id 2 (the changing form).
  virtual void set_player_state(actor* hero);
  // Up within 10 degrees of world up and no floor further than 1.5 below
  // (none at all counts as near).
  virtual bool is_on_level_ground();
  // The meta blend from the stick's angle to the facing; without snap it
  // follows only when the animation state asks ("update_meta_blend_value"),
  // at most "turn_rate" degrees a second.
  virtual void update_meta_blend(float dt, bool snap);

  // The desired orientation: facing kept, up along the surface normal.
  void face_surface();

  uint32_t als_state_change_callback;
  game_control* controls;  // the interface's command controls (its array); not owned
  float meta_blend;
};
