#include "ai/framework/states/bases/attack_enabled_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/combat/hits/attack_hit_effects_test_support.h"
#include "ai/combat/hits/attack_hit_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/als_variable_names.h"
#include "fixtures/support/debug_capture.h"
#include "hero/states/ground/plr_loco_standing_state.h"
#include "interfaces/physical/physical_interface.h"

namespace {

using namespace attack_test;

// The hits that reached their effects, counted by the effects they started.
hit_effects_test::recording_effects* effects = nullptr;
uint32_t effects_played() { return effects != nullptr ? effects->count_on(nullptr) : 0u; }

// The velocity after the next physics step: the pending change applied.
vector3d next_velocity(physical_interface* ph) {
  vector3d v;
  ph->get_velocity(v);
  return vector3d_add(v, ph->pending_velocity_change);
}

// A volume of radius 0.5 in world axes 2 ahead along +x: on fighter 1,
// who stands 2 along +x from fighter 0.
std::vector<std::vector<uint8_t>> on_fighter_1() { return {volume(2, vector3d(2.0f, 0.0f, 0.0f), 0.5f)}; }

// The frame numbers in which the state's window was open after its frame.
struct window_trace {
  std::vector<int> open_frames;
  std::vector<int> hit_frames;
};

window_trace run(rig& r, int frames) {
  window_trace t;
  auto* s = static_cast<attack_enabled_state*>(r.state.get());
  for (int f = 0; f < frames; ++f) {
    const uint32_t before = effects_played();
    r.frame();
    if (s->attacking) t.open_frames.push_back(f);
    if (effects_played() != before) t.hit_frames.push_back(f);
  }
  return t;
}

class AttackEnabledState : public fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    recorder.emplace();
    effects = &*recorder;
  }
  void TearDown() override {
    effects = nullptr;
    recorder.reset();
    fixture::TearDown();
  }
  std::optional<hit_effects_test::recording_effects> recorder;
};

TEST_F(AttackEnabledState, ActivationSubscribesAndDeactivationUndoesIt) {
  rig r({});
  ASSERT_TRUE(r.ok());
  attack_enabled_state* s = r.enter();
  ASSERT_NE(s, nullptr);
  entity_base* self = r.attacker()->entity;
  for (const char* name : {"ATTACK_BEGIN", "ATTACK_END", "ATTACK"}) EXPECT_TRUE(self->has_callbacks(h(name))) << name;
  ASSERT_NE(s->hit_list, nullptr);
  EXPECT_EQ(s->look_spring.value, 0.5f);
  EXPECT_EQ(s->jump_exit_vector.y, 1.0f);
  s->deactivate(nullptr);
  for (const char* name : {"ATTACK_BEGIN", "ATTACK_END", "ATTACK"}) EXPECT_FALSE(self->has_callbacks(h(name))) << name;
  EXPECT_EQ(s->hit_list, nullptr);
  r.state.reset();
}

// Begin at 0.2 s and end at 0.4 s of a 0.6 s clip: the window opens by the
// begin event, hits once, and closes the frame after the end event arrives.
TEST_F(AttackEnabledState, AWindowOpensByEventHitsOnceAndClosesTheFrameAfterItsEnd) {
  rig r({attack_anim("Swipe", 0.6f, {{"ATTACK_BEGIN", 0.2f}, {"ATTACK_END", 0.4f}}, on_fighter_1())});
  ASSERT_TRUE(r.ok());
  ASSERT_NE(r.enter(), nullptr);
  r.play("Swipe");
  const int32_t before = r.hit_points(1);
  const window_trace t = run(r, 18);
  ASSERT_FALSE(t.open_frames.empty());
  EXPECT_EQ(t.hit_frames.size(), 1u);
  EXPECT_LT(r.hit_points(1), before);
  EXPECT_EQ(r.fighter(1)->damage->last_damage.damage, 10);
  // The begin event comes in the frame covering 0.2 s and the end in the
  // one covering 0.4 s; the window stays open through that frame.
  const int first = t.open_frames.front(), last = t.open_frames.back();
  EXPECT_NEAR(first, 5, 1);
  EXPECT_NEAR(last - first, 6, 1);
  EXPECT_EQ(static_cast<int>(t.open_frames.size()), last - first + 1) << "one window";
}

TEST_F(AttackEnabledState, RepeatHitsHitsInEveryFrameOfTheWindow) {
  combo_move_data_desc m = hit_move(1);
  m.set(combo_move_bits::repeat_hits);
  rig r({attack_anim("Swipe", 0.6f, {{"ATTACK_BEGIN", 0.2f}, {"ATTACK_END", 0.4f}}, on_fighter_1(), m)});
  ASSERT_TRUE(r.ok());
  ASSERT_NE(r.enter(), nullptr);
  r.play("Swipe");
  const window_trace t = run(r, 18);
  ASSERT_GT(t.open_frames.size(), 3u);
  EXPECT_EQ(t.hit_frames, t.open_frames);
}

// A lone "ATTACK" opens and closes the window in one frame: one hit.
TEST_F(AttackEnabledState, ASingleAttackEventHitsInExactlyOneFrame) {
  rig r({attack_anim("Strike", 0.6f, {{"ATTACK", 0.2f}}, on_fighter_1())});
  ASSERT_TRUE(r.ok());
  ASSERT_NE(r.enter(), nullptr);
  r.play("Strike");
  const window_trace t = run(r, 18);
  EXPECT_TRUE(t.open_frames.empty()) << "closed within the frame it opened";
  EXPECT_EQ(t.hit_frames.size(), 1u);
}

// An end that comes before the next begin means the animation plays inside
// the pair: the window is open from the first frame, with no event.
TEST_F(AttackEnabledState, AnAnimationInsideItsEventPairOpensOnItsFirstFrame) {
  rig r({attack_anim("Inside", 0.6f, {{"ATTACK_END", 0.2f}, {"ATTACK_BEGIN", 0.5f}}, on_fighter_1())});
  ASSERT_TRUE(r.ok());
  ASSERT_NE(r.enter(), nullptr);
  r.play("Inside");
  const window_trace t = run(r, 3);
  ASSERT_FALSE(t.open_frames.empty());
  EXPECT_EQ(t.open_frames.front(), 0);
  EXPECT_EQ(t.hit_frames.size(), 1u);
}

// The layer entering another state closes the window before any sweep of
// that frame; the new state has no volumes, so nothing is hit again.
TEST_F(AttackEnabledState, ANewLayerStateClosesTheWindowBeforeTheSweep) {
  combo_move_data_desc m = hit_move(1);
  m.set(combo_move_bits::repeat_hits);
  rig r({attack_anim("Swipe", 0.6f, {{"ATTACK_BEGIN", 0.05f}, {"ATTACK_END", 0.5f}}, on_fighter_1(), m),
         attack_anim("Quiet", 1.0f, {}, {})});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  r.play("Swipe");
  run(r, 4);
  ASSERT_TRUE(s->attacking);
  const int32_t hp = r.hit_points(1);
  r.play("Quiet");
  r.frame();
  EXPECT_FALSE(s->attacking);
  EXPECT_EQ(r.hit_points(1), hp);
}

// More volumes than the arrays hold: the first eight are used and the state
// is reported once, however often it runs.
TEST_F(AttackEnabledState, NineVolumesUseTheFirstEightAndReportOnce) {
  std::vector<std::vector<uint8_t>> nine;
  for (int i = 0; i < 8; ++i) nine.push_back(volume(2, vector3d(0.0f, 10.0f + i, 0.0f), 0.1f));
  nine.push_back(volume(2, vector3d(2.0f, 0.0f, 0.0f), 0.5f));  // the ninth would hit
  rig r({attack_anim("Nine", 0.6f, {{"ATTACK", 0.1f}, {"ATTACK", 0.4f}}, nine)});
  ASSERT_TRUE(r.ok());
  ASSERT_NE(r.enter(), nullptr);
  debug_capture capture;
  r.play("Nine");
  const window_trace t = run(r, 18);
  EXPECT_TRUE(t.hit_frames.empty());
  const std::string text = capture.text();
  size_t reports = 0;
  for (size_t at = text.find("lists 9 volumes"); at != std::string::npos; at = text.find("lists 9 volumes", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << text;
}

// A window that closes, for whatever reason, launches the actor along the
// move's jump exit.
TEST_F(AttackEnabledState, AJumpExitSpeedLaunchesWhenTheWindowClosesEvenByDeactivation) {
  combo_move_data_desc m = hit_move(0);
  m.with_float("jump_exit_speed", 6.0f).with_vector("jump_exit_vector", 0.0f, 1.0f, 0.0f);
  rig r({attack_anim("Leap", 1.0f, {{"ATTACK_BEGIN", 0.05f}}, {}, m)});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  r.play("Leap");
  run(r, 4);
  ASSERT_TRUE(s->attacking);
  EXPECT_FLOAT_EQ(s->jump_exit_speed, 6.0f);
  physical_interface* ph = r.attacker()->physical;
  ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  s->deactivate(nullptr);
  EXPECT_NEAR(next_velocity(ph).y, 6.0f, 1e-4f);
  EXPECT_EQ(s->jump_exit_speed, 0.0f);
  r.state.reset();
}

// ---- the derived states ----------------------------------------------------------------------

// The AI states built on the base hit through its frame, as the bare state
// does.
TEST_F(AttackEnabledState, AiStatesBuiltOnTheBaseHitThroughItsFrame) {
  for (const char* cls : {"biped_idle_state", "generic_loco_state"}) {
    SCOPED_TRACE(cls);
    recorder->played.clear();
    // The idle plays the swipe as its idle animation, so its first frame
    // does not ask the layer away from it.
    const std::string graph = std::string(">attack: class=") + cls + " hash:als_category=Swipe\n";
    rig r({attack_anim("Swipe", 0.6f, {{"ATTACK_BEGIN", 0.2f}, {"ATTACK_END", 0.4f}}, on_fighter_1())}, {},
          graph.c_str());
    ASSERT_TRUE(r.ok());
    attack_enabled_state* s = r.enter();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->is_a(h(cls)));
    r.play("Swipe");
    const window_trace t = run(r, 18);
    EXPECT_EQ(t.hit_frames.size(), 1u);
    EXPECT_EQ(r.fighter(1)->damage->last_damage.damage, 10);
  }
}

// The hero's standing state: his idle animation strikes once a loop at the
// arena's enemy, through the base frame the state runs.
TEST_F(AttackEnabledState, TheHerosStandingStateHitsThroughTheBaseFrame) {
  std::vector<hero_als_state> states = hero_als_states();
  ASSERT_EQ(states.front().state, "Idle_Walk_Run");
  const vector3d enemy = hero_arena_layout::enemy_at;
  states.front().clip.events.push_back({"ATTACK", 0.3f});
  states.front().attack_volumes.push_back(volume(2, enemy, 0.5f));
  states.front().combo_move = hit_move(7);
  ai_team_set_hates(0, 1);
  hero_ground_test::ground_rig rig({"standing"}, {}, states);
  ASSERT_TRUE(rig.ok());
  rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  ASSERT_NE(rig.enter<plr_loco_standing_state>("standing"), nullptr);
  const uint32_t before = effects->count_on(rig.hero->entity);
  for (int f = 0; f < 20; ++f) rig.frame();
  EXPECT_EQ(effects->count_on(rig.hero->entity) - before, 1u) << "one hit: his hit effect";
  EXPECT_EQ(damage_interface_of(rig.arena->enemy)->last_damage.damage, 7);
  rig.leave();
}

// ---- feedback ----------------------------------------------------------------------------------

// The up vector of a wall recovery: the wall normal within 1.5 of the wall
// point, pointing from the point to the actor from 2 on, blended between.
TEST_F(AttackEnabledState, WallRecoveryTurnsTheUpVectorByTheDistanceToTheWallPoint) {
  std::vector<als_param_desc> params = {als_param_desc::of_int("wall_recovery", 1)};
  hero_als_state anim = attack_anim("Recover", 1.0f, {}, {}, std::nullopt);
  anim.params = params;
  rig r({anim});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  r.play("Recover");
  r.frame();
  ai_core* core = r.attacker()->ai;
  const vector3d here = r.position(0);
  const vector3d normal(0.0f, 0.0f, -1.0f);
  struct row {
    float distance;
    vector3d up;
  };
  const float t = (1.75f - 1.5f) / 0.5f;
  const vector3d mixed = vector3d_unit(vector3d(0.0f, t, -(1.0f - t)));
  for (const row& c : {row{1.0f, normal}, row{1.75f, mixed}, row{2.5f, vector3d(0.0f, 1.0f, 0.0f)}}) {
    SCOPED_TRACE(c.distance);
    core->wall_point = vector3d(here.x, here.y - c.distance, here.z);
    core->wall_normal = normal;
    s->update_recovery_vectors(r.layer());
    als::state_machine* m = r.layer().get_layer_machine(0);
    const vector3d up = m->vector_variable(als_var::DESIRED_UP_VECTOR);
    EXPECT_NEAR(up.x, c.up.x, 1e-4f);
    EXPECT_NEAR(up.y, c.up.y, 1e-4f);
    EXPECT_NEAR(up.z, c.up.z, 1e-4f);
    const vector3d dest = m->vector_variable(als_var::DESIRED_DESTINATION);
    EXPECT_NEAR(dest.y, here.y - c.distance, 1e-4f);
    EXPECT_EQ(m->vector_variable(als_var::DESIRED_FORWARD_VECTOR).y, 1.0f);
  }
}

// A roof recovery heads for the corner lowered by the layer's offset, faces
// into the roof's normal and keeps world up while near the corner.
TEST_F(AttackEnabledState, RoofRecoveryAimsBelowTheCornerAndIntoTheRoof) {
  hero_als_state anim = attack_anim("Roof", 1.0f, {}, {}, std::nullopt);
  anim.params = {als_param_desc::of_int("roof_recovery", 1), als_param_desc::of_float("roof_corner_height_offset", 0.5f)};
  rig r({anim});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  r.play("Roof");
  r.frame();
  ai_core* core = r.attacker()->ai;
  const vector3d here = r.position(0);
  core->rooftop_point = vector3d(here.x, here.y + 1.5f, here.z + 0.5f);
  core->rooftop_normal = vector3d(0.0f, 0.0f, -1.0f);
  s->update_recovery_vectors(r.layer());
  als::state_machine* m = r.layer().get_layer_machine(0);
  const vector3d dest = m->vector_variable(als_var::DESIRED_DESTINATION);
  EXPECT_NEAR(dest.y, here.y + 1.0f, 1e-4f);
  EXPECT_NEAR(dest.z, here.z + 0.5f, 1e-4f);
  EXPECT_NEAR(m->vector_variable(als_var::DESIRED_FORWARD_VECTOR).z, 1.0f, 1e-4f);
  EXPECT_NEAR(m->vector_variable(als_var::DESIRED_UP_VECTOR).y, 1.0f, 1e-4f);
}

// An AI actor flagged for a wall recovery is put on the wall point once,
// only when it already stands within 45.57 degrees of the wall normal; the
// flag is cleared either way.
TEST_F(AttackEnabledState, AnAiWallRecoverySnapsOnlyWhenStandingAlongTheNormal) {
  rig r({});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  ai_core* core = r.attacker()->ai;
  const uint32_t active = h("wall_recovery_active");
  struct row {
    vector3d normal;
    bool snaps;
  };
  for (const row& c : {row{vector3d(0.0f, 1.0f, 0.0f), true}, row{vector3d(0.0f, 0.69f, 0.7236f), false},
                       row{vector3d(0.0f, 0.71f, 0.7042f), true}}) {
    SCOPED_TRACE(c.normal.y);
    r.place(0, vector3d(-3.0f, 0.0f, 0.0f));
    core->wall_point = vector3d(-3.0f, 4.0f, 1.0f);
    core->wall_normal = c.normal;
    core->params.set_int(active, 1);
    ASSERT_EQ(core->params.get_int(active, 7, nullptr), 1);
    s->update_recovery_vectors(r.layer());
    EXPECT_EQ(core->params.get_int(active, 7, nullptr), 0);
    EXPECT_EQ(r.attacker()->entity->world_po->m[3][1], c.snaps ? 4.0f : 0.0f);
  }
}

TEST_F(AttackEnabledState, WithoutATargetTheLookBlendSettlesLevel) {
  rig r({});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  s->look_spring.value = 0.9f;
  s->look_spring.reset_pending = 0;
  for (int i = 0; i < 90; ++i) s->update_look_blend(1.0f / 30.0f);
  EXPECT_NEAR(s->look_spring.value, 0.5f, 1e-3f);
  EXPECT_NEAR(r.layer().get_layer_machine(0)->number_variable(als_var::META_LINEAR_BLEND_AMOUNT_5), 0.5f, 1e-3f);
}

// The hero looks at his primary look target: straight above him the blend
// goes to 0 (up); without "meta_type_v_look" it stays level.
TEST_F(AttackEnabledState, TheHerosLookBlendFollowsHisLookTargetUpward) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vertical look" : "no vertical look");
    std::vector<hero_als_state> states = hero_als_states();
    if (vertical) states.front().params.push_back(als_param_desc::of_int("meta_type_v_look", 1));
    hero_ground_test::ground_rig rig({"standing"}, {}, states);
    ASSERT_TRUE(rig.ok());
    rig.place(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    auto* s = rig.enter<plr_loco_standing_state>("standing");
    ASSERT_NE(s, nullptr);
    entity_base* enemy = rig.arena->enemy;
    enemy->set_abs_position(vector3d(0.0f, 10.0f, 0.0f));
    vector3d at;
    enemy->get_abs_position(at);
    ASSERT_EQ(at.y, 10.0f);
    rig.hero->player->actor_target = enemy->handle;
    for (int i = 0; i < 90; ++i) s->update_look_blend(1.0f / 30.0f);
    EXPECT_NEAR(s->look_spring.value, vertical ? 0.0f : 0.5f, 0.02f);
    rig.hero->player->actor_target = 0;
    rig.leave();
  }
}

// A jump attack with only a full slowdown cancels the velocity; a move
// with none of the three values changes nothing.
TEST_F(AttackEnabledState, AJumpAttackWithOnlyAFullSlowdownCancelsTheVelocity) {
  combo_move_data_desc slow = hit_move(0);
  slow.with_float("jump_attack_slowdown_pct", 1.0f);
  rig r({attack_anim("Slow", 1.0f, {}, {}, slow), attack_anim("Still", 1.0f, {}, {}, hit_move(0))});
  ASSERT_TRUE(r.ok());
  auto* s = r.enter();
  ASSERT_NE(s, nullptr);
  physical_interface* ph = r.attacker()->physical;
  const auto move_now = [&r] { return combo_move_data_of(r.layer().get_combo_move_data(0)); };
  EXPECT_FALSE(s->apply_jump_attack_motion(nullptr, 0.0f));
  r.play("Still");
  r.kit->frame();
  ASSERT_NE(move_now(), nullptr);
  ph->set_velocity(vector3d(3.0f, 2.0f, -1.0f));
  EXPECT_FALSE(s->apply_jump_attack_motion(move_now(), 0.0f)) << "nothing to change";
  r.play("Slow");
  r.kit->frame();
  ph->set_velocity(vector3d(3.0f, 2.0f, -1.0f));
  ASSERT_TRUE(s->apply_jump_attack_motion(move_now(), 0.0f));
  const vector3d v = next_velocity(ph);
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  EXPECT_NEAR(v.z, 0.0f, 1e-4f);
}

}  // namespace
