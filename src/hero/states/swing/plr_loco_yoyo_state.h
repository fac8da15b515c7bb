#pragma once
// The hero hanging from one web fixed above him and bouncing on it like a
// yoyo. The physical interface's pendulum swings him; the state only
// shortens or lengthens the web as he climbs with the stick, pulls him
// towards the anchor when he snaps the web, turns him with the stick and
// aims the animation. He leaves by jumping or dropping off, by landing on a
// floor he reaches, by attaching to a ceiling or a wall, or by a dodge; a
// ranged switch hit is played without leaving.
//
// The web is the second hand's line of the player interface, fastened at
// activation to the hit the yoyo's upward probe left in the zip record.

#include <cstdint>

#include "ai/framework/states/enhanced_state.h"

struct web_line;

class plr_loco_yoyo_state : public enhanced_state {
  MASH_CLASS(plr_loco_yoyo_state, "plr_loco_yoyo_state", enhanced_state)

 public:
  plr_loco_yoyo_state() : can_attack(0), can_crawl(0), entering(0), can_dodge(0) {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Hero state 11.
  virtual void register_state_id();
  // Which of the attack, crawl and dodge exits the node routes, asked in
  // that order.
  virtual void cache_exit_capabilities();

  // The climb rate for a vertical stick value: |u| u 10 (positive away from
  // the anchor).
  static float climb_rate(float stick);
  // The animation rate while climbing at k: 0.4 + 0.6 |k / 10| towards the
  // anchor, 1 away from it.
  static float climb_anim_rate(float k);

  uint8_t can_attack;
  uint8_t can_crawl;
  uint8_t entering;
  uint8_t can_dodge;

 private:
  // The second hand's line while it is fastened (null otherwise).
  web_line* hanging_web() const;
};
static_assert(sizeof(plr_loco_yoyo_state) == 68);
