// A real hit of an attack-enabled state on the hero, with the combat
// states' services as the app installs them and the AI's dodge and block
// answers: his own guard decides.

#include <gtest/gtest.h>

#include <optional>

#include "ai/combat/hits/attack_hit.h"
#include "ai/combat/hits/attack_hit_effects_test_support.h"
#include "ai/combat/hits/attack_hit_test_support.h"
#include "app/combat_links/combat_state_link.h"
#include "audio/game_sound_objects.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/player/player_interface.h"

namespace {

using namespace attack_test;

class HeroGuardHit : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    effects.emplace();
    install_combat_state_services();
    interfaces_ai_services ai = interfaces_ai();
    ai_damage_defence_answers(ai);
    defence.emplace(interfaces_ai, ai);
    sound_object_calls_clear();
  }
  void TearDown() override {
    defence.reset();
    remove_combat_state_services();
    effects.reset();
    fixture::TearDown();
  }
  std::optional<scoped_install<interfaces_ai_services>> defence;
  // Fighter 0 fights fighter 1 through a state playing the move's animation.
  std::unique_ptr<rig> make(const combo_move_data_desc& move) {
    combat_kit_options o;
    o.combo_and_sound = true;
    auto r = std::make_unique<rig>(
        std::vector<hero_als_state>{attack_anim("Hit", 1.0f, {}, {volume(2, vector3d(2, 0, 0), 0.5f)}, move)}, o);
    if (!r->ok()) return r;
    r->play("Hit");
    r->kit->frame();
    state = r->enter();
    return r;
  }
  bool hit(rig& r) {
    return state->apply_hit(r.fighter(1)->entity, combo_move_data_of(r.layer().get_combo_move_data(0)), r.layer(),
                            vector3d());
  }
  static bool posted(const char* name) {
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post && c.name == h(name)) return true;
    return false;
  }
  // Fighter 1 made the hero, with the hero's own player interface.
  quellan_dvx_player_interface* make_hero(rig& r) {
    entity_base* e = r.fighter(1)->entity;
    e->set_hero(true);
    auto* pi = static_cast<quellan_dvx_player_interface*>(interface_table_get_or_create(
        e, interface_type_player, [] { return static_cast<generic_interface*>(new quellan_dvx_player_interface()); }));
    if (pi != nullptr) pi->owner = e;
    return pi;
  }

  std::optional<hit_effects_test::recording_effects> effects;
  attack_enabled_state* state = nullptr;
};

// While his guard is up the hit plays "block", takes no hit points and is
// recorded as the attack he blocked (the attacker to counter, the move's
// damage); with his guard down the same hit lands and ends the block chain.
TEST_F(HeroGuardHit, TheHerosGuardDecidesWhetherARealHitLands) {
  auto r = make(hit_move(12));
  ASSERT_TRUE(r->ok());
  quellan_dvx_player_interface* pi = make_hero(*r);
  ASSERT_NE(pi, nullptr);
  ASSERT_EQ(player_interface_of(r->fighter(1)->entity), pi);
  const int32_t hp = r->hit_points(1);

  pi->block_flags[0] = 1;
  hit(*r);
  EXPECT_EQ(r->hit_points(1), hp);
  EXPECT_TRUE(posted("block"));
  EXPECT_EQ(pi->block_handles[0], r->attacker()->entity->handle);
  EXPECT_EQ(pi->block_flags[2], 1) << "a block chain runs";
  EXPECT_FLOAT_EQ(pi->block_values[1], 12.0f) << "the move's damage";

  pi->block_flags[0] = 0;
  sound_object_calls_clear();
  hit(*r);
  EXPECT_LT(r->hit_points(1), hp);
  EXPECT_FALSE(posted("block"));
  EXPECT_EQ(pi->block_flags[2], 0) << "the chain ends";
  r->fighter(1)->entity->set_hero(false);
}

}  // namespace
