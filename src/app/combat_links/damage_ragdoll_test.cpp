// A blow through the victim's damage interface ending in its ragdoll: the
// damage path raises DAMAGED, the AI's damaged transition hears it and keeps
// the hit, and the wounded reaction it leads to knocks the victim over into
// the physics world as a ragdoll built from its own skeleton.

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/names/state_exit_code.h"
#include "ai/states/reactions/wounded_state.h"
#include "ai/transitions/reaction_transitions.h"
#include "ai/transitions/transition_test_support.h"
#include "core/base/process_flags.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "physics/engine/phys_test_world.h"
#include "physics/game/physics_substep_stage.h"
#include "physics/game/physics_world.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "physics/game/ragdoll/ragdoll_test_support.h"
#include "resources/classes/register_mash_classes.h"

namespace {

// The fixture builds one victim by hand on a mannequin entity: an AI core and state machine, 100
// hit points, a physical interface and a physics world to fall into. SetUp also replaces
// process-wide state (the job switch, the physical interface's services), so it saves the old
// values first and TearDown puts them back for later tests.
class DamageRagdoll : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    saved_jobs_ = jobs_enabled;
    jobs_enabled = false;
    saved_services_ = phys_interface_hooks();
    phys_interface_hooks.install(physical_interface_physics_services());
    // Cleared here as well as in TearDown, so the test's count of exactly one ragdoll takes in
    // none from before.
    ragdolls_reset();
    world_ = std::make_unique<phys_test::scoped_world>(phys_test::game_info());
    phys_world_set_substep_callback(&physics_substep_collide);
    body = man_.load({}, {0, 0, 0});
    // A fatal failure here leaves SetUp at once and skips the test body, but TearDown still runs;
    // that is why it checks body and pi for null.
    ASSERT_NE(body, nullptr);
    body->flags |= entity_base::flag_visible;
    // The victim's own AI, as a loaded character has.
    core_ = std::make_unique<ai_core>();
    core_->owner = body;
    core_->team = 5;
    holder_.core = core_.get();
    // The body holds a bare pointer into the fixture, which TearDown clears before the core is
    // destroyed.
    body->ai_holder = &holder_;
    machine_ = std::make_unique<state_machine>(core_.get(), nullptr, resource_key());
    damage = create_damage_interface_on_demand(body);
    damage->hit_points.reset(100, 0, 1000);
    damage->overkill.current = 0;  // spent: the blow pushes instead of adding overkill
    pi = create_physical_interface_on_demand(body);
    pi->mass = 1.0f;
    attacker = std::make_unique<ai_test::ai_actor>("thug", 6);
  }
  void TearDown() override {
    // The ragdoll is stopped first, while the body and the physics world it runs in still exist.
    if (pi != nullptr) pi->stop_biped_physics(true);
    attacker.reset();
    // The machine was built on the core's raw pointer, so it goes before the core.
    machine_.reset();
    if (body != nullptr) body->ai_holder = nullptr;
    core_.reset();
    ragdolls_reset();
    world_.reset();
    man_.release();
    phys_interface_hooks.install(saved_services_);
    jobs_enabled = saved_jobs_;
    world_fixture::TearDown();
  }
  // A blow of the attacker's: the ground reaction of a level, pushing +x.
  int32_t blow(int32_t points, int32_t ground_level) {
    const vector3d at(0, 1, 0), dir(1, 0, 0);
    // The level goes into the ground record only; the air record stays at zero.
    quat3_record air(0u, 0.0f), ground(static_cast<uint32_t>(ground_level), 0.0f);
    return damage->receive_damage(attacker.get(), nullptr, points, 0.0f, 0, 0, &air, &ground, at, dir, 0,
                                  string_hash(), at, damage_zone_none, 0, nullptr, 0);
  }

  ragdoll_test::mannequin man_;
  std::unique_ptr<phys_test::scoped_world> world_;
  ::ai_holder holder_{};
  std::unique_ptr<ai_core> core_;
  std::unique_ptr<state_machine> machine_;
  conglomerate* body = nullptr;
  damage_interface* damage = nullptr;
  physical_interface* pi = nullptr;
  std::unique_ptr<ai_test::ai_actor> attacker;
  bool saved_jobs_ = false;
  phys_interface_services saved_services_{};
};

TEST_F(DamageRagdoll, AGroundBlowKnocksTheVictimOverIntoItsRagdoll) {
  transition_test::routed_state idle(machine_.get(), {EXIT_WITH_DAMAGED});
  damaged_default_state_trans damaged;
  // This has to come before the blow: evaluating starts the listening, and a DAMAGED raised
  // earlier would find no listener.
  ASSERT_TRUE(damaged.evaluate(&idle)) << "the victim's state listens for its damage";

  blow(10, 4);
  // The blow of 10 counts as 5, so 100 becomes 95.
  EXPECT_EQ(damage->hit_points.current, 95) << "halved between two characters neither of them the hero";
  ASSERT_TRUE(damaged.condition(&idle, 0.033f)) << "the blow was heard";
  ASSERT_EQ(damaged.get_exit_code(&idle), uint32_t{EXIT_WITH_DAMAGED});
  ASSERT_NE(damage->kept_damage, nullptr);
  EXPECT_EQ(damage->kept_damage->attacker, attacker->handle);
  // Checked before the reaction starts, so that the running flag seen afterwards can only come
  // from activating the wounded state.
  EXPECT_FALSE(pi->flags & physical_interface::flag_biped_running) << "no ragdoll before the reaction";

  wounded_state wounded;
  // The state is entered directly; the exit code checked above is not routed through the machine.
  wounded.activate(machine_.get(), nullptr, nullptr, 0);
  EXPECT_TRUE(pi->flags & physical_interface::flag_biped_running);
  ASSERT_NE(pi->get_biped_physics(), nullptr) << "the ragdoll runs on the victim's skeleton";
  EXPECT_EQ(g_ragdolls.count(), 1);
  wounded.deactivate(nullptr);
  // Ends the listening begun by evaluate while both locals are still alive.
  damaged.detach(&idle);
}

}  // namespace
