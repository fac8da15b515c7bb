#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "ai/combat/brain/cpu_combat_script.h"
#include "ai/combat/brain/cpu_combat_test_support.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/data/core_ai_resource.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/strings/mstring.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_values.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"

namespace {

using brain_test::h;
using brain_test::recorded;

class CpuCombatModule : public brain_test::fixture {};

// A fresh brain: the 27 numbers (24 and 25 at -1), nothing bound, in the
// frame pass 0 only.
TEST_F(CpuCombatModule, starts_with_the_number_array_unbound_and_in_pass_zero) {
  brain_test::fighter& f = add("f");
  cpu_combat_inode* b = f.brain;
  ASSERT_NE(b->get_script_data(), nullptr);
  for (uint32_t i = 0; i < cpu_script_number::count; ++i)
    EXPECT_EQ(b->script_number(i), i == 24 || i == 25 ? -1.0f : 0.0f) << "element " << i;
  EXPECT_EQ(b->script_number(cpu_script_number::count), 0.0f) << "past the end reads 0";
  for (int32_t c : b->callbacks) EXPECT_EQ(c, -1);
  EXPECT_TRUE(module_pass_set_contains(0, b));
  EXPECT_FALSE(module_pass_set_contains(1, b));
  EXPECT_TRUE(b->wants_frame(0));
}

// Binding makes one instance named after the fighter and the object, runs
// its constructor and finds the callbacks by signature.
TEST_F(CpuCombatModule, binding_names_the_instance_and_finds_callbacks_by_signature) {
  brain_test::fighter& f = add("f");
  f.bind(cpu_combat_kit_fighter);
  cpu_combat_inode* b = f.brain;
  ASSERT_NE(b->script_instance_handle, 0u);
  script_instance* inst = script_instance_from_handle(b->script_instance_handle);
  ASSERT_NE(inst, nullptr);
  char name[64];
  std::snprintf(name, sizeof name, "0x%08x_%s", f.a.id, cpu_combat_kit_fighter);
  EXPECT_EQ(inst->name_hash, h(name));
  EXPECT_EQ(recorded(), std::vector<float>{cpu_combat_kit_mark::constructed});
  const uint32_t found[] = {cpu_combat_callback::frame_advance, cpu_combat_callback::allow_dodge,
                            cpu_combat_callback::allow_counter_attack, cpu_combat_callback::log_hit,
                            cpu_combat_callback::fill_attack_chain, cpu_combat_callback::add_incoming_attack,
                            cpu_combat_callback::begin_attack, cpu_combat_callback::finish_attack};
  for (uint32_t i : found) EXPECT_GE(b->callbacks[i], 0) << cpu_combat_callback_signatures[i];
  EXPECT_EQ(b->callbacks[cpu_combat_callback::fill_attack_chain + attack_chain_kind::dodge], -1);
  EXPECT_EQ(b->callbacks[cpu_combat_callback::update_movement], -1);
  EXPECT_EQ(references(), 1);
}

// A change of the object alone rebinds and keeps the executable's hold; a
// change of the executable releases it; death unbinds at once.
TEST_F(CpuCombatModule, rebinds_on_a_parameter_change_and_unbinds_on_death) {
  brain_test::fighter& f = add("f");
  f.bind(cpu_combat_kit_fighter);
  cpu_combat_inode* b = f.brain;
  const uint32_t first = b->script_instance_handle;
  b->bind_script();
  EXPECT_EQ(b->script_instance_handle, first) << "unchanged parameters keep the binding";

  b->params().set_string(h("script_obj"), cpu_combat_kit_keeper);
  b->bind_script();
  EXPECT_NE(b->script_instance_handle, first);
  EXPECT_EQ(script_instance_from_handle(first), nullptr) << "the old instance is ended";
  EXPECT_EQ(references(), 1) << "the executable stays held once";
  EXPECT_EQ(b->callbacks[cpu_combat_callback::frame_advance], -1) << "keeper has no frame callback";

  f.a.core->alive = 0;
  b->bind_script();
  EXPECT_EQ(b->script_instance_handle, 0u);
  EXPECT_EQ(b->script_exe_hash, 0u);
  EXPECT_EQ(b->callbacks[cpu_combat_callback::fill_attack_chain], -1);
  EXPECT_EQ(references(), 0);

  // Alive again, the same parameters bind anew.
  f.a.core->alive = 1;
  b->bind_script();
  EXPECT_NE(b->script_instance_handle, 0u);
  EXPECT_EQ(references(), 1);
}

// An object the executable lacks (or an executable that is not there)
// clears both parameters, so the binding is not retried every frame.
TEST_F(CpuCombatModule, a_missing_object_or_executable_clears_both_parameters) {
  struct row {
    const char* exe;
    const char* obj;
  };
  const row rows[] = {{cpu_combat_kit_executable, "no_such_object"}, {"no_such_exe", cpu_combat_kit_fighter}};
  for (const row& r : rows) {
    brain_test::fighter f("f");
    f.brain->params().set_string(h("script_exe"), r.exe);
    f.brain->params().set_string(h("script_obj"), r.obj);
    f.brain->bind_script();
    EXPECT_EQ(f.brain->script_instance_handle, 0u) << r.exe << " " << r.obj;
    EXPECT_STREQ(f.brain->params().get_string(h("script_exe"), "?", nullptr), "");
    EXPECT_STREQ(f.brain->params().get_string(h("script_obj"), "?", nullptr), "");
    EXPECT_EQ(references(), 0);
  }
}

// The frame runs the script, which asks for an attack; with the script not
// active (no attack state, no combat) the request is erased in the same
// frame. While an attack state runs, it stands.
TEST_F(CpuCombatModule, an_attack_request_made_while_the_script_is_inactive_is_erased) {
  brain_test::fighter& f = add("f");
  f.bind(cpu_combat_kit_fighter);
  cpu_combat_inode* b = f.brain;
  brain_test::forget_calls();
  b->frame_advance(0.1f);
  EXPECT_EQ(recorded(), std::vector<float>{cpu_combat_kit_mark::frame});
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 0.0f);
  EXPECT_EQ(b->script_number(cpu_script_number::attack_request), 0.0f);

  b->state_word |= cpu_combat_state_bits::attack_running;
  b->frame_advance(0.1f);
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 1.0f);
  EXPECT_EQ(b->script_number(cpu_script_number::attack_request), 1.0f);
  EXPECT_TRUE(b->has_attack_request());
  EXPECT_EQ(b->clear_attack_requests(), 106u);
  EXPECT_FALSE(b->has_attack_request());
}

// The frame's bookkeeping: timer down by dt, 24 and 25 back to -1, the
// flag bits published, the grapple cooldown down while above 0 only (the
// last step may leave it below 0, where it stays).
TEST_F(CpuCombatModule, frame_runs_the_timer_publishes_flags_and_the_grapple_cooldown_stops_below_zero) {
  brain_test::fighter& f = add("f");
  cpu_combat_inode* b = f.brain;
  b->set_script_number(cpu_script_number::attack_timer, 1.0f);
  b->set_move_value_a(3.0f);
  b->set_move_value_b(4.0f);
  b->state_word = (1u << 4) | (1u << 3) | (1u << 9) | (1u << 10) | (1u << 2) | (1u << 5) | (1u << 8);
  b->set_global_grapple_cooldown(0.25f);
  b->frame_advance(0.2f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.8f);
  EXPECT_EQ(b->script_number(24), -1.0f);
  EXPECT_EQ(b->script_number(25), -1.0f);
  const float expected[][2] = {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {12, 0}, {13, 1},
                               {14, 1}, {15, 0}, {16, 1}, {17, 0}, {19, 0}, {23, -1}};
  for (const auto& e : expected)
    EXPECT_EQ(b->script_number(static_cast<uint32_t>(e[0])), e[1]) << "element " << e[0];
  EXPECT_FLOAT_EQ(b->get_global_grapple_cooldown(), 0.05f);
  b->frame_advance(0.2f);
  EXPECT_FLOAT_EQ(b->get_global_grapple_cooldown(), -0.15f);
  b->frame_advance(0.2f);
  EXPECT_FLOAT_EQ(b->get_global_grapple_cooldown(), -0.15f) << "below 0 it stays";
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.4f);

  // A disabled AI runs no timer.
  f.a.core->disable_count = 1;
  b->frame_advance(0.2f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.4f);
  f.a.core->disable_count = 0;
}

// The brain leaves its pie when the membership no longer holds (here: no
// combat-target module in combat), even when the actor is dead.
TEST_F(CpuCombatModule, frame_leaves_the_pie_when_the_membership_no_longer_holds) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& target = add("target");
  cpu_combat_inode* b = f.brain;
  b->state_word |= cpu_combat_state_bits::pie_movement;
  ASSERT_TRUE(b->join_pie(target.handle(), 2.0f, 4.0f, 2.0f, 4.0f, 0.15f));
  ASSERT_TRUE(b->is_in_pie_of(target.handle()));
  f.a.core->alive = 0;
  b->frame_advance(0.1f);
  EXPECT_FALSE(b->is_in_pie_of(target.handle()));
  EXPECT_EQ(combat_pie_count(), 0u);
}

// Engaged through its combat-target module, the brain stays in its target's
// pie, lets the script decide outside an attack state and holds the attack
// timer while the target plays a move that freezes it; a lost target ends
// all three.
TEST_F(CpuCombatModule, an_engaged_target_keeps_the_pie_the_script_and_the_timer_freeze) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& target = add("target");
  f.bind(cpu_combat_kit_fighter);
  cpu_combat_inode* b = f.brain;
  auto* ct = static_cast<combat_target_inode*>(f.a.core->add_inode(new combat_target_inode()));
  ct->target.init(target.handle());
  ct->target_status = combat_target_inode::status_in_combat;
  f.a.core->flags |= ai_core_flags::handles_attack;
  b->state_word |= cpu_combat_state_bits::pie_movement;
  ASSERT_TRUE(b->join_pie(target.handle(), 2.0f, 4.0f, 2.0f, 4.0f, 0.15f));
  b->set_script_number(cpu_script_number::attack_timer, 1.0f);
  target.a.core->flags |= combat_detail::core_flag_ai_combat_move;

  b->frame_advance(0.2f);
  EXPECT_TRUE(b->is_in_pie_of(target.handle()));
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 1.0f);
  EXPECT_TRUE(b->has_attack_request()) << "the script's request stands";
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 1.0f) << "frozen";

  target.a.core->flags &= ~combat_detail::core_flag_ai_combat_move;
  b->frame_advance(0.2f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.8f);

  ct->target_status = combat_target_inode::status_lost;
  b->frame_advance(0.2f);
  EXPECT_FALSE(b->is_in_pie_of(target.handle()));
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 0.0f);
  EXPECT_FALSE(b->has_attack_request());
}

// The movement script runs only when bound, with dt; its movement object
// is made once.
TEST_F(CpuCombatModule, the_movement_script_runs_only_when_bound) {
  brain_test::fighter& f = add("f");
  cpu_combat_inode* b = f.brain;
  EXPECT_FALSE(b->run_update_movement(0.25f));
  f.bind(cpu_combat_kit_fighter);
  EXPECT_FALSE(b->run_update_movement(0.25f)) << "fighter has no movement callback";
  f.bind(cpu_combat_kit_keeper);
  brain_test::forget_calls();
  EXPECT_TRUE(b->run_update_movement(0.25f));
  const auto* first = b->movement;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->module, b);
  EXPECT_TRUE(b->run_update_movement(0.5f));
  EXPECT_EQ(b->movement, first);
  EXPECT_EQ(recorded(), (std::vector<float>{cpu_combat_kit_mark::movement, 0.25f, cpu_combat_kit_mark::movement, 0.5f}));
}

// Rebind empties the chain without a new owner; set_owner zeroes the four
// counters.
TEST_F(CpuCombatModule, rebind_empties_the_chain_and_set_owner_zeroes_the_counters) {
  brain_test::fighter& f = add("f");
  cpu_combat_inode* b = f.brain;
  b->add_to_counter_0(2);
  b->add_to_counter_1(3);
  EXPECT_EQ(b->script_number(0), 2.0f);
  EXPECT_EQ(b->script_number(1), 3.0f);
  b->append_attack(1, target_hit_info(f.handle()), -1);
  b->rebind();
  EXPECT_TRUE(b->attack_chain.empty());
  EXPECT_EQ(b->get_owner(), f.a.core);
  b->set_owner(f.a.core);
  EXPECT_EQ(b->script_number(0), 0.0f);
  EXPECT_EQ(b->script_number(1), 0.0f);
}

// Two fighters, each with a bound script, run their frames and hit each
// other from two worker threads: every call into the other fighter's brain
// is made holding no brain lock of one's own. Bounded; meant for the
// sanitizer build.
TEST_F(CpuCombatModule, a_duel_on_two_worker_threads_finishes) {
  brain_test::fighter& a = add("a");
  brain_test::fighter& b = add("b");
  // Callbacks that record nothing: the test natives' record is not made
  // for two threads.
  a.bind(cpu_combat_kit_wider);
  b.bind(cpu_combat_kit_wider);
  a.brain->state_word |= cpu_combat_state_bits::attack_running;
  b.brain->state_word |= cpu_combat_state_bits::attack_running;
  a.brain->params().set_int(h("allow_block"), 1);
  b.brain->params().set_int(h("allow_block"), 1);
  std::atomic<int> done{0};
  auto fight = [&](brain_test::fighter& self, brain_test::fighter& other) {
    for (int i = 0; i < 200; ++i) {
      self.brain->frame_advance(0.016f);
      self.brain->fill_attack_chain(nullptr, true, attack_chain_kind::plain, other.handle(), false);
      cpu_combat_inode::notify_incoming_attack(&other.a, &self.a, nullptr, 1);
      other.brain->on_hit_received(&self.a, nullptr, 0, 0, 4, 5);
      other.brain->try_block(&self.a, 1, nullptr, 0, 0, 0, 4);
      cpu_combat_inode::notify_attack_released(&other.a, &self.a, 0);
    }
    done.fetch_add(1);
  };
  std::thread t1(fight, std::ref(a), std::ref(b));
  std::thread t2(fight, std::ref(b), std::ref(a));
  t1.join();
  t2.join();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(a.brain->script_number(cpu_script_number::hits_logged), 200.0f);
  EXPECT_EQ(b.brain->script_number(cpu_script_number::hit_amount_sum), 1000.0f);
}

// The combat-target module chooses the target (as a script's desired
// target): the brain's script decides, its fill aims at that target and its
// pie stands; once the module has lost the target the brain leaves the pie,
// drops the script's request and falls back to an aimless default attack.
TEST_F(CpuCombatModule, the_brain_fights_the_target_its_combat_target_module_chose_until_it_is_lost) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& target = add("target");
  f.bind(cpu_combat_kit_fighter);
  cpu_combat_inode* b = f.brain;
  auto* ct = static_cast<combat_target_inode*>(f.a.core->add_inode(new combat_target_inode()));
  f.a.core->flags |= ai_core_flags::handles_attack;
  b->state_word |= cpu_combat_state_bits::pie_movement;

  b->frame_advance(0.1f);
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 0.0f) << "no target yet";
  EXPECT_FALSE(b->has_attack_request());

  ct->set_desired_target(target.handle());
  ASSERT_EQ(cpu_combat_ct_target(ct), target.handle());
  ASSERT_TRUE(cpu_combat_ct_in_combat(ct));
  brain_test::forget_calls();
  b->frame_advance(0.1f);
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 1.0f);
  EXPECT_TRUE(b->has_attack_request());
  // The combat idle state joins the pie of the module's target.
  ASSERT_TRUE(b->join_pie(cpu_combat_ct_target(ct), 2.0f, 4.0f, 2.0f, 4.0f, 0.15f));
  EXPECT_TRUE(b->fill_attack_chain(ct, true, attack_chain_kind::plain, 0, false));
  ASSERT_EQ(chain_of(b), (std::vector<std::pair<int32_t, int32_t>>{{0, -1}}));
  ASSERT_EQ(b->attack_chain[0]->targets.size(), 1u);
  EXPECT_EQ(b->attack_chain[0]->targets[0].handle, target.handle());
  b->frame_advance(0.1f);
  EXPECT_TRUE(b->is_in_pie_of(target.handle()));
  EXPECT_EQ(b->script_number(cpu_script_number::pie_ring), 0.0f);

  ct->set_threat_level(combat_target_inode::status_lost, false);
  b->frame_advance(0.1f);
  EXPECT_FALSE(b->is_in_pie_of(target.handle()));
  EXPECT_EQ(combat_pie_count(), 0u);
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 0.0f);
  EXPECT_FALSE(b->has_attack_request()) << "the script's request is dropped";

  ct->clear_target();
  EXPECT_TRUE(b->fill_attack_chain(ct, true, attack_chain_kind::plain, 0, false));
  ASSERT_EQ(b->attack_chain.size(), 1u);
  EXPECT_TRUE(b->attack_chain[0]->targets.empty()) << "nothing to aim at";
}

// A weapon action keeps the script from deciding and holds the attack
// timer at 0.0001 at least; without one the timer runs down again.
TEST_F(CpuCombatModule, a_busy_weapon_module_holds_the_timer_and_the_script) {
  brain_test::fighter& f = add("f");
  f.bind(cpu_combat_kit_fighter);
  cpu_combat_inode* b = f.brain;
  auto* weapon = static_cast<ai_weapon_inode*>(f.a.core->add_inode(new ai_weapon_inode()));
  ASSERT_EQ(cpu_combat_weapon_of(f.a.core), weapon);
  f.a.core->flags |= ai_core_flags::handles_attack;
  b->params().set_int(h("run_ai_script_outside_combat"), 1);
  b->set_script_number(cpu_script_number::attack_timer, -0.3f);

  weapon->busy = 1;
  b->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.0001f);
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 0.0f);
  EXPECT_FALSE(b->has_attack_request());
  b->set_script_number(cpu_script_number::attack_timer, 0.5f);
  b->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.5f) << "above the floor it stays";

  weapon->busy = 0;
  b->frame_advance(0.1f);
  EXPECT_FLOAT_EQ(b->script_number(cpu_script_number::attack_timer), 0.4f);
  EXPECT_EQ(b->script_number(cpu_script_number::script_active), 1.0f);
  EXPECT_TRUE(b->has_attack_request());
}

// A brain carried in a core AI resource's module block: constructed where it
// lies, every word of its own set up afresh whatever the pack held there,
// its settings read from its parameters; it binds and runs its script, and
// gives the script and the animation names back when the core goes.
class CpuCombatLoaded : public brain_test::fixture {
 protected:
  void SetUp() override {
    brain_test::fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    register_mash_classes();
  }
  void TearDown() override {
    cores.clear();
    if (resource != nullptr) resource->release();
    brain_test::fixture::TearDown();
  }
  // The resource read back as its handler reads it, and a core for the
  // fighter built from it.
  ai_core* core_for(brain_test::fighter& f, const core_ai_resource_desc& d) {
    image = std::make_unique<fixture_buffer>(core_ai_resource_image(d));
    mash_info info(2, image->data(), image->size(), true);
    EXPECT_TRUE(info.ok());
    resource = reinterpret_cast<core_ai_resource*>(info.take(0, 4, sizeof(core_ai_resource)));
    if (resource == nullptr) return nullptr;
    resource->unmash(info, nullptr, 0);
    EXPECT_TRUE(info.ok());
    char why[192];
    EXPECT_TRUE(resource->check_loaded(why, sizeof why)) << why;
    resource->post_load();
    cores.push_back(std::make_unique<ai_core>(resource, nullptr, &f.a));
    // As the actor's set-up does once its core is made.
    cores.back()->bind_modules();
    return cores.back().get();
  }

  std::unique_ptr<fixture_buffer> image;
  core_ai_resource* resource = nullptr;
  std::vector<std::unique_ptr<ai_core>> cores;
};

TEST_F(CpuCombatLoaded, a_brain_from_a_core_resource_is_set_up_afresh_and_fights) {
  brain_test::fighter& f = add("f");
  brain_test::fighter& target = add("target");
  const uint32_t strings_before = mString::live_count();
  cpu_combat_module_settings s;
  s.script_exe = cpu_combat_kit_executable;
  s.script_obj = cpu_combat_kit_fighter;
  s.allow_block = 1;
  s.global_grapple_cooldown = 0.5f;
  s.pie_min_dist = 3.0f;
  s.dodge_anim_name = "stale_dodge";
  s.block_anim_name = "stale_block";
  core_ai_resource_desc d;
  d.modules = {cpu_combat_inode_desc(s)};
  ai_core* core = core_for(f, d);
  ASSERT_NE(core, nullptr);
  cpu_combat_inode* b = ai_cpu_combat_of(core);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->get_kind(), ai_inode_cpu_combat);
  EXPECT_EQ(b->get_size(), 304u);
  EXPECT_EQ(b->get_owner(), core);

  // The pack's 0xDD words are gone.
  EXPECT_EQ(b->state_word, 0u);
  EXPECT_TRUE(b->attack_chain.empty());
  EXPECT_TRUE(b->incoming_attacks.empty());
  EXPECT_STREQ(b->get_dodge_anim_name(), "");
  EXPECT_STREQ(b->get_block_anim_name(), "");
  EXPECT_EQ(b->get_dodge_type(), -1);
  EXPECT_EQ(b->get_block_type(), -1);
  EXPECT_EQ(b->move_value, 0u);
  EXPECT_EQ(b->pie_member.pie, nullptr);
  EXPECT_EQ(b->pie_member.module, b);
  EXPECT_EQ(b->pie_member.side, pie_side::none);
  EXPECT_EQ(b->pie_member.pie_min_dist, 2.0f);
  EXPECT_EQ(b->movement, nullptr);
  EXPECT_EQ(b->script_instance_handle, 0u);
  EXPECT_EQ(b->script_exe_hash, 0u);
  for (int32_t c : b->callbacks) EXPECT_EQ(c, -1);
  EXPECT_EQ(b->module_lock.owner, 0u);
  EXPECT_EQ(b->attack_request, 0u);
  EXPECT_EQ(b->current_target, 0u);
  EXPECT_EQ(b->chain_size, 0);
  EXPECT_EQ(b->defence_flags, 0u);
  EXPECT_EQ(b->evaded_attacker, 0u);
  ASSERT_NE(b->get_script_data(), nullptr);
  for (uint32_t i = 0; i < cpu_script_number::count; ++i)
    EXPECT_EQ(b->script_number(i), i == 24 || i == 25 ? -1.0f : 0.0f) << "element " << i;
  EXPECT_TRUE(module_pass_set_contains(0, b));

  // The designers' settings.
  EXPECT_EQ(b->params().get_int(h("allow_block"), 0, nullptr), 1);
  EXPECT_EQ(b->params().get_float(h("pie_min_dist"), 0.0f, nullptr), 3.0f);
  EXPECT_FLOAT_EQ(b->get_global_grapple_cooldown(), 0.5f);

  // The first frame binds the script named by the settings and runs it.
  b->frame_advance(0.1f);
  EXPECT_NE(b->script_instance_handle, 0u);
  EXPECT_EQ(references(), 1);
  EXPECT_EQ(recorded(), (std::vector<float>{cpu_combat_kit_mark::constructed, cpu_combat_kit_mark::frame}));
  EXPECT_FLOAT_EQ(b->get_global_grapple_cooldown(), 0.4f);
  EXPECT_TRUE(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, target.handle(), false));
  EXPECT_EQ(chain_of(b), (std::vector<std::pair<int32_t, int32_t>>{{0, -1}}));
  b->set_dodge_anim_name("Dodge_Left");

  cores.clear();
  EXPECT_EQ(references(), 0) << "the executable goes with the core";
  EXPECT_EQ(mString::live_count(), strings_before);
}

// A brain written without its two names (a stream that ends where they
// should be) damages the block: the core reports it and runs with no
// modules rather than with a brain read from the wrong bytes.
TEST_F(CpuCombatLoaded, a_brain_whose_names_are_missing_leaves_the_core_without_modules) {
  brain_test::fighter& f = add("f");
  ai_module_desc cut = cpu_combat_inode_desc();
  cut.stream_tail = nullptr;
  core_ai_resource_desc d;
  d.modules = {cut};
  ai_core* core = core_for(f, d);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(ai_cpu_combat_of(core), nullptr);
  EXPECT_EQ(core->modules, nullptr);
}

}  // namespace
