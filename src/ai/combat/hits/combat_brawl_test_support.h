#pragma once
// A brawl for the tests and the benchmark of crowded fights: the combat
// kit's fighters in facing pairs, each pair far from the others, run by the
// AI frame (each fighter's core ticks its own machine in its own job). A
// fighter of a pair fights in a combat state that plays the kit's window
// move over and over at the other, all of one gang that hates its own; with both_attack the two of a pair fight each other,
// else the second is a dummy that only defends. Every fighter's combat brain
// is a fake one answering dodges and blocks by its pair (pair p: the second
// dodges when p % 4 == 1, blocks when p % 4 == 2) and recording the notices.
// With attack_enabled the fighters run attack-enabled states instead and
// play the kit's jab whenever they stand idle.
//
// Needs the entity world of a test fixture or of the benchmark's scope; the
// brawl installs the AI services and the AI defence while it lives.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/combat/hits/attack_hit.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/framework/ai_frame.h"
#include "ai/framework/ai_schedulers.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "core/base/service_table.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "physics/collision/entities/entity_grid.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "render/entity_draw/camera_render_globals.h"
#include "ai/framework/combat/combo_move_data.h"
#include "entity/actor/actor_services.h"

namespace combat_brawl {

// Asks for the kit's window move at the start and whenever the layer is
// back in the ready pose.
class brawl_state : public combat_state {
  MASH_CLASS(brawl_state, "combat_brawl_state", combat_state)

 public:
  brawl_state() {}
  int32_t get_initial_move_request(int32_t*) override {
    return static_cast<int32_t>(combat_kit_layout::window_kind);
  }
  int32_t choose_move_request(float, int32_t*) override {
    return static_cast<int32_t>(combat_kit_layout::window_kind);
  }
};

// Every exit comes back to the fight.
inline constexpr const char* graph_text = ">brawl: class=combat_brawl_state always=brawl\n";
inline constexpr const char* attack_enabled_graph_text = ">brawl: class=attack_enabled_state always=brawl\n";

struct options {
  uint32_t pairs = 16;
  bool both_attack = true;
  // Enough for 600 frames of hits of 10.
  int32_t hit_points = 1000000;
  // The fighters run attack-enabled states and play the jab instead.
  bool attack_enabled = false;
};

class brawl {
 public:
  explicit brawl(const options& o) : opts(o) {
    install_actor_ai_services();
    ai_team_relations_init();
    ai_team_set_hates(ai_team::TEAM_GANG_D, ai_team::TEAM_GANG_D);
    camera_globals_reset();
    ai_strategy_queue().entries.clear();
    ai_tactics_queue().entries.clear();
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    if (!bind_test_state_class<brawl_state>() && create_state_from_hash(brawl_state::mash_class_hash) == nullptr)
      return;
    interfaces_ai_services d = interfaces_ai();
    d.try_dodge = &ai_defence_try_dodge;
    d.try_block = &ai_defence_try_block;
    defence = std::make_unique<scoped_install<interfaces_ai_services>>(interfaces_ai, d);
    combat_kit_options k;
    k.fighters = 2 * o.pairs;
    k.pairs = true;
    k.brains = true;
    k.hit_points = o.hit_points;
    k.brain = [this](uint32_t i) {
      auto* b = new ai_test::fake_cpu_combat_inode();
      const uint32_t pair = i / 2;
      if (i % 2 == 1) {
        b->dodges = pair % 4 == 1;
        b->blocks = pair % 4 == 2;
      }
      brains.push_back(b);
      return b;
    };
    kit = std::make_unique<combat_kit>(k);
    if (!kit->ok()) return;
    pack = std::make_unique<hero_ground_test::graph_pack>(o.attack_enabled ? attack_enabled_graph_text : graph_text);
    if (!pack->loaded) return;
    for (uint32_t i = 0; i < kit->fighters.size(); ++i) {
      ai_core* core = kit->fighters[i].body->ai;
      // In one region and filed in the entity grid, so the radius queries
      // of the strikes meet them.
      entity_base* e = kit->fighters[i].body->entity;
      e->flags |= entity_base::flag_visible;
      static_cast<entity*>(e)->add_region(&home);
      // One gang, which hates its own.
      core->team = ai_team::TEAM_GANG_D;
      core->link_into_active_list();
      if (i % 2 == 1 && !o.both_attack) continue;
      machines.push_back(std::make_unique<state_machine>(core, pack->graph(), pack->key()));
      core->base_machine = machines.back().get();
    }
    stand();
    ok = brains.size() == kit->fighters.size();
  }

  ~brawl() {
    the_entity_grid().clear();
    if (kit != nullptr)
      for (combat_kit::fighter& f : kit->fighters) {
        f.body->ai->base_machine = nullptr;
        static_cast<entity*>(f.body->entity)->remove_region(&home);
      }
    for (std::unique_ptr<state_machine>& m : machines)
      if (enhanced_state* s = m->get_current_state()) s->deactivate(nullptr);
    machines.clear();
    kit.reset();
    pack.reset();
    defence.reset();
    ai_strategy_queue().entries.clear();
    ai_tactics_queue().entries.clear();
    ai_team_lists().rebuild();
    ai_team_relations_init();
    actor_ai.reset();
    interfaces_ai.reset();
  }
  brawl(const brawl&) = delete;
  brawl& operator=(const brawl&) = delete;

  // One frame: the fighters stand and are filed where they stand, their
  // logic plays on (prepare), then the AI frame.
  void frame(float dt) {
    prepare(dt);
    ai_frame_advance(dt);
  }
  void prepare(float dt) {
    stand();
    if (opts.attack_enabled) {
      static const uint32_t ready = string_hash(combat_kit_layout::ready).value;
      static const uint32_t idle = string_hash("Idle_Walk_Run").value;
      for (uint32_t i = 0; i < kit->fighters.size(); ++i)
        if (kit->fighters[i].als->state() == ready || kit->fighters[i].als->state() == idle)
          kit->play(i, combat_kit_layout::jab);
    }
    kit->frame(dt);
  }

  // Hits that landed, over every fighter (the victims' notices).
  size_t hits() const {
    size_t n = 0;
    for (const ai_test::fake_cpu_combat_inode* b : brains) n += b->count("on_hit_received");
    return n;
  }
  // The damage fighter i's brain heard dealt to it, summed.
  int64_t damage_heard(uint32_t i) const {
    int64_t sum = 0;
    for (const ai_test::fake_cpu_combat_inode::call& c : brains[i]->calls)
      if (c.name == "on_hit_received" && c.values.size() == 4) sum += static_cast<int64_t>(c.values[3]);
    return sum;
  }
  int32_t hit_points(uint32_t i) const { return damage_interface_of(kit->fighters[i].body->entity)->hit_points.current; }

  // Per fighter: its hit points, what its brain heard, by kind, its
  // animation state and where it stands (the position's exact bits).
  std::string digest() const {
    std::string out;
    char buffer[160];
    for (uint32_t i = 0; i < brains.size(); ++i) {
      vector3d at;
      kit->fighters[i].body->entity->get_abs_position(at);
      uint32_t bits[3];
      std::memcpy(&bits[0], &at.x, 4);
      std::memcpy(&bits[1], &at.y, 4);
      std::memcpy(&bits[2], &at.z, 4);
      std::snprintf(buffer, sizeof buffer, "%u:%d/%zu/%zu/%zu/%08x@%08x,%08x,%08x ", i, hit_points(i),
                    brains[i]->count("on_hit_received"), brains[i]->count("try_dodge"), brains[i]->count("try_block"),
                    kit->fighters[i].als->state(), bits[0], bits[1], bits[2]);
      out += buffer;
    }
    return out;
  }

  options opts;
  bool ok = false;
  std::unique_ptr<scoped_install<interfaces_ai_services>> defence;
  std::unique_ptr<combat_kit> kit;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::vector<std::unique_ptr<state_machine>> machines;
  std::vector<ai_test::fake_cpu_combat_inode*> brains;  // owned by the cores

 private:
  void stand() {
    for (combat_kit::fighter& f : kit->fighters) {
      f.body->standing->flags |= standing_interface::flag_allow_manage | standing_interface::flag_standing;
      vector3d at;
      f.body->entity->get_abs_position(at);
      the_entity_grid().place(f.body->entity, vector3d(at.x - 0.5f, at.y, at.z - 0.5f),
                              vector3d(at.x + 0.5f, at.y + 2.0f, at.z + 0.5f));
    }
  }
  test_district home;
};

}  // namespace combat_brawl
