// Fighters for the tests of the combat commands and senses, on the slim
// test world: slim actors placed by coordinates in teams, each with a
// combat-target module (a member of team 0 gets an engagement list), a
// combat brain that records its chain requests and a damage interface; the
// hero (team 0, the hero mark); and a weapon module built in code over
// stood-in weapon entities. And declarations written as behaviour text,
// built by the real builder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/teams/team_lists.h"
#include "ai/weapons/ai_weapon_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"
#include "interfaces/damage/damage_interface.h"

namespace slim_test {

// A combat brain that keeps every chain request before serving it.
class recording_brain : public cpu_combat_inode {
 public:
  struct request {
    combat_target_inode* ct;
    bool reset;
    int32_t kind;
    entity_handle target;
    bool keep_empty;
    size_t chain_before;  // the chain's length when asked
  };
  bool fill_attack_chain(combat_target_inode* ct, bool reset, int32_t kind, entity_handle target,
                         bool keep_empty) override {
    requests.push_back({ct, reset, kind, target, keep_empty, attack_chain.size()});
    return cpu_combat_inode::fill_attack_chain(ct, reset, kind, target, keep_empty);
  }
  std::vector<request> requests;
};

struct fighter : slim_actor {
  explicit fighter(const char* name) : slim_actor(name) {}
  combat_target_inode* ct = nullptr;
  recording_brain* brain = nullptr;
  damage_interface* damage = nullptr;
};

inline uint32_t g_hero_handle = 0;

class fighters_world : public slim_world {
 protected:
  void SetUp() override {
    slim_world::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    for (uint32_t a = 0; a < 20; ++a)
      for (uint32_t b = 0; b < 20; ++b) {
        ai_team_clear_hates(a, b);
        ai_team_clear_likes(a, b);
      }
    ai_set_hero_handle_source([] { return g_hero_handle; });
  }
  void TearDown() override {
    fighters.clear();
    weapons.reset();
    ai_set_hero_handle_source(nullptr);
    destroy_hero_target();
    g_hero_handle = 0;
    ai_team_relations_init();
    slim_world::TearDown();
  }

  // An alive fighter of the team at (x, 0, z), 25 hit points within
  // [-100, 100].
  fighter* add(const char* name, uint32_t team, float x, float z = 0.0f) {
    fighters.push_back(std::make_unique<fighter>(name));
    fighter* f = fighters.back().get();
    f->a.core->team = team;
    f->a.core->alive = 1;
    f->a.flags |= entity_base::flag_visible;
    f->a.set_abs_position(vector3d(x, 0.0f, z));
    f->ct = static_cast<combat_target_inode*>(f->a.core->add_inode(new combat_target_inode()));
    f->brain = static_cast<recording_brain*>(f->a.core->add_inode(new recording_brain()));
    if (f->a.interfaces == nullptr) f->a.interfaces = new entity_interface_table();
    f->damage = new damage_interface();
    interface_table_insert(f->a.interfaces, f->damage);
    f->damage->owner = &f->a;
    f->damage->hit_points.minimum = -100;
    f->damage->hit_points.maximum = 100;
    f->damage->hit_points.current = 25;
    return f;
  }
  fighter* hero_at(float x, float z = 0.0f) {
    fighter* h = add("hero", 0, x, z);
    h->a.flags2 |= entity_base::flags2_hero;
    g_hero_handle = h->a.handle;
    destroy_hero_target();
    return h;
  }
  static void ready() { ai_team_lists().rebuild(); }

  // A weapon module built in code on the fighter: one stood-in weapon
  // entity per name, held by the fighter in hand 0, category i, enabled;
  // the node names them in its weapon slots 0, 1, ... ("" leaves a slot
  // unnamed and gives it no weapon).
  ai_weapon_inode* arm(fighter* f, const std::vector<const char*>& slot_names) {
    if (weapons == nullptr) weapons = std::make_unique<ai_weapon_test::weapons_scope>();
    auto* module = new ai_weapon_inode();
    static const char* const slot_params[] = {"weapon_name_00", "weapon_name_01", "weapon_name_02",
                                              "weapon_name_03"};
    for (uint32_t i = 0; i < slot_names.size() && i < 4; ++i) {
      if (slot_names[i][0] == '\0') continue;
      f->basic->params().set_string(compute_string_hash(slot_params[i]), slot_names[i]);
      ai_weapon_test::fake_weapon w;
      w.holder = f->a.handle;
      entity* e = weapons->arms.add(w);
      ai_weapon_entry* entry = ai_weapon_test::make_entry(compute_string_hash(slot_names[i]), 0, i, 0);
      entry->entity = e->handle;
      entry->enabled = 1;
      EXPECT_TRUE(module->add_entry(entry, true));
    }
    EXPECT_EQ(f->a.core->add_inode(module), module);
    return module;
  }

  std::vector<std::unique_ptr<fighter>> fighters;
  std::unique_ptr<ai_weapon_test::weapons_scope> weapons;
};

// Declarations in behaviour text, after the runtime's enumerations and the
// ones behaviour files declare for themselves, built by the real builder for
// as long as this lives; what they reported stays in debug_capture::text().
class built_text : public slim_build_test::built_text {
 public:
  static constexpr const char* behaviour_enums =
      "enum eWithinRange { WITHIN_RANGE_3D, WITHIN_RANGE_HORIZ_ONLY, WITHIN_RANGE_VERT_ONLY };\n"
      "enum eModFloatOperation { MOD_FLOAT_ADD, MOD_FLOAT_SET };\n";
  explicit built_text(const std::string& declarations)
      : slim_build_test::built_text(declarations, "built_text", behaviour_enums) {}
};

}  // namespace slim_test
