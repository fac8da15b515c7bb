#include "ai/states/reactions/death_state.h"

#include <gtest/gtest.h>

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_interface_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/tentacle_interface.h"
#include "fixtures/anim_graphs/reaction_strength_kit.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "physics/game/ragdoll/ragdoll.h"

namespace {

using namespace reaction_test;

constexpr float frame = 1.0f / 30.0f;

class Death : public rig {
 protected:
  using probe = with_transitions<death_state>;
  void SetUp() override {
    rig::SetUp();
    damage = give_damage(0, 0);
    als.base.current = h("Death");
  }
  uint8_t alpha() const { return static_cast<uint8_t>(body->get_render_color() >> 24); }
  damage_interface* damage = nullptr;
};

TEST(DeathFadeAlpha, the_fraction_maps_to_an_alpha_clamped_at_both_ends) {
  struct row {
    float a;
    uint8_t alpha;
  } rows[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 127}, {2.0f / 3.0f, 170}, {1.0f, 255}, {1.5f, 255}};
  for (const row& r : rows) EXPECT_EQ(death_fade_alpha(r.a), r.alpha) << r.a;
}

// With no fade delay and a fade of 0.75 s: FADING_OUT on the frame the
// dying ends, the fade from the next frame on, the alpha falling linearly to
// 0, then hidden, and FADED_OUT one frame later.
TEST_F(Death, the_fade_timeline_from_the_end_of_the_dying_to_faded_out) {
  put_core_params(reaction_strength_kit::death_param_values({}));
  body->set_render_color(0xFF336699u);
  body->set_visible(true, false);
  event_count fading(body->handle, event_id::FADING_OUT);
  event_count overkilled(body->handle, event_id::OVERKILLED);
  event_count faded(body->handle, event_id::FADED_OUT);
  probe s;
  bind(s);
  EXPECT_EQ(body->core->state_category, 4u) << "a dying actor's category";
  EXPECT_EQ(s.frame_advance(frame), NO_EXIT);
  EXPECT_EQ(s.phase, death_phase::dying) << "the animation still plays";
  als.base.time_left = 0.001f;
  EXPECT_EQ(s.frame_advance(frame), NO_EXIT);
  EXPECT_EQ(s.phase, death_phase::waiting);
  EXPECT_EQ(fading.n(), 1u);
  EXPECT_EQ(s.frame_advance(frame), NO_EXIT);
  EXPECT_EQ(s.phase, death_phase::fading);
  EXPECT_EQ(overkilled.n(), 1u) << "the overkill points were used up";
  EXPECT_EQ(alpha(), 255) << "the fade starts after this frame";
  const uint8_t expected[] = {170, 85};
  for (uint8_t a : expected) {
    EXPECT_EQ(s.frame_advance(0.25f), NO_EXIT);
    EXPECT_EQ(alpha(), a);
    EXPECT_EQ(body->get_render_color() & 0x00FFFFFFu, 0x336699u) << "the colour itself is kept";
  }
  EXPECT_TRUE(body->is_visible_now());
  EXPECT_EQ(s.frame_advance(0.25f), NO_EXIT);
  EXPECT_EQ(s.phase, death_phase::faded);
  EXPECT_FALSE(body->is_visible_now());
  EXPECT_EQ(faded.n(), 0u);
  EXPECT_EQ(s.frame_advance(frame), NO_EXIT);
  EXPECT_EQ(faded.n(), 1u);
  EXPECT_EQ(s.phase, death_phase::hidden);
  EXPECT_FALSE(body->is_request_suspended()) << "hidden from the frame after FADED_OUT";
  EXPECT_EQ(s.frame_advance(frame), NO_EXIT) << "it stays hidden until the machine leaves it";
  EXPECT_TRUE(body->is_request_suspended());
  EXPECT_TRUE(body->is_suspended());
  EXPECT_EQ(fading.n() + overkilled.n() + faded.n(), 3u);
  s.deactivate(nullptr);
  EXPECT_FALSE(body->is_request_suspended()) << "leaving the death shows the body again";
  EXPECT_FALSE(body->is_suspended());
}

// A fade time changed to 0 while the actor fades has no fraction to take:
// he is faded out, not drawn at full alpha.
TEST_F(Death, a_fade_time_set_to_zero_mid_fade_gives_alpha_zero) {
  put_core_params(reaction_strength_kit::death_param_values({0.0f, 1.0f, 0, 0}));
  body->set_render_color(0xFFFFFFFFu);
  probe s;
  bind(s);
  als.base.time_left = 0.0f;
  s.frame_advance(frame);
  s.frame_advance(frame);
  ASSERT_EQ(s.phase, death_phase::fading);
  s.frame_advance(0.5f);
  EXPECT_EQ(alpha(), 127);
  body->core->params.set_float(h("death_fade_time"), 0.0f);
  s.frame_advance(frame);
  EXPECT_EQ(alpha(), 0);
  s.deactivate(nullptr);
}

// Hit points above 0 end the death in every phase; leaving gives back the
// colour, the collisions and the visibility he had.
TEST_F(Death, a_revived_actor_leaves_in_any_phase_and_gets_his_body_back) {
  put_core_params(reaction_strength_kit::death_param_values({0.0f, 0.5f, 0, 0}));
  for (uint32_t phase = death_phase::dying; phase <= death_phase::hidden; ++phase) {
    SCOPED_TRACE(phase);
    damage->hit_points.current = 0;
    body->set_render_color(0xFF102030u);
    body->set_visible(true, false);
    body->enable_collisions(1, 1);
    body->set_character_collisions(true);
    als.base.time_left = 1.0f;
    probe s;
    bind(s);
    EXPECT_EQ(body->flags & entity_base::flag_character_collisions, 0u) << "off while he dies";
    als.base.time_left = 0.0f;
    for (int i = 0; i < 20 && s.phase < phase; ++i) s.frame_advance(0.2f);
    ASSERT_EQ(s.phase, phase);
    damage->hit_points.current = 10;
    EXPECT_EQ(s.frame_advance(frame), EXIT_WITH_SUCCESS);
    s.deactivate(nullptr);
    EXPECT_EQ(body->get_render_color(), 0xFF102030u);
    EXPECT_TRUE(body->is_visible_now());
    EXPECT_NE(body->flags & entity_base::flag_collisions, 0u);
    EXPECT_NE(body->flags & entity_base::flag_character_collisions, 0u);
  }
}

// The idle base's exits leave while the actor dies or waits; from the fade
// on only a revival ends the death, and a fall never does.
TEST_F(Death, exits_of_the_idle_base_leave_only_before_the_fade_and_a_fall_never) {
  struct row {
    uint32_t phase;
    uint32_t code;
    uint32_t expected;
  } rows[] = {
      {death_phase::dying, EXIT_WITH_DAMAGED, EXIT_WITH_DAMAGED},
      {death_phase::waiting, EXIT_WITH_DAMAGED, EXIT_WITH_DAMAGED},
      {death_phase::fading, EXIT_WITH_DAMAGED, NO_EXIT},
      {death_phase::hidden, EXIT_WITH_DAMAGED, NO_EXIT},
      {death_phase::dying, EXIT_WITH_FALL, NO_EXIT},
      {death_phase::waiting, EXIT_WITH_FALL, NO_EXIT},
  };
  put_core_params(reaction_strength_kit::death_param_values({0.5f, 0.5f, 0, 0}));
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.phase) + " " + std::to_string(r.code));
    als.base.time_left = 0.0f;
    probe s;
    bind(s);
    for (int i = 0; i < 20 && s.phase < r.phase; ++i) s.frame_advance(0.2f);
    ASSERT_EQ(s.phase, r.phase);
    s.add_transition()->code = r.code;
    EXPECT_EQ(s.frame_advance(frame), r.expected);
    s.deactivate(nullptr);
  }
}

TEST_F(Death, an_actor_without_a_damage_interface_leaves_at_once) {
  entity_interface_table* t = body->interfaces;
  body->interfaces = nullptr;
  delete t;
  probe s;
  bind(s);
  EXPECT_EQ(s.frame_advance(frame), EXIT_WITH_SUCCESS);
  s.deactivate(nullptr);
}

// With his ragdoll running the dying ends when the body rests: 0.5 s on a
// floor, 1 s in the air, or 10 s after the death at the latest, whatever
// the animation does.
TEST_F(Death, a_ragdolled_body_is_done_once_it_rests_or_after_ten_seconds) {
  physical_interface* ph = give_physical();
  standing_interface* si = give_standing();
  auto doll = std::make_unique<ragdoll>();
  ragdoll_physics_init(doll->physics);
  doll->physics.settled = 0;
  ph->ragdoll_ = doll.get();
  ph->flags |= physical_interface::flag_biped_running;
  struct row {
    bool on_floor;
    float rest;
    float elapsed;
    bool done;
  } rows[] = {
      {true, 0.4f, 0.0f, false}, {true, 0.6f, 0.0f, true},  {false, 0.6f, 0.0f, false},
      {false, 1.1f, 0.0f, true}, {false, 0.0f, 9.9f, false}, {false, 0.0f, 10.0f, true},
  };
  als.base.time_left = 0.0f;  // the animation would have ended
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.on_floor) + " " + std::to_string(r.rest) + " " + std::to_string(r.elapsed));
    probe s;
    bind(s);
    si->flags = r.on_floor ? standing_interface::flag_standing : 0u;
    ph->rest_timer = r.rest;
    s.countdown.remaining -= r.elapsed;
    EXPECT_EQ(s.is_dying_done(), r.done);
    s.deactivate(nullptr);
  }
  // A settled body is done at once, wherever it lies.
  probe s;
  bind(s);
  si->flags = 0;
  ph->rest_timer = 0.0f;
  doll->physics.settled = 1;
  EXPECT_TRUE(s.is_dying_done());
  s.deactivate(nullptr);
  ph->ragdoll_ = nullptr;
}

// A negative fade time turns the fade off: no alpha and no set_visible, but
// the phases run on.
// An actor that dies sitting in a car is out of it as the death starts;
// one that is not in a car keeps its car module's request.
TEST_F(Death, an_actor_dying_in_a_car_is_taken_out_at_once) {
  auto* car = new ai_car_inode();
  ASSERT_EQ(body->core->add_inode(car), car);
  car->car_state = 1;
  {
    probe s;
    bind(s);
    EXPECT_EQ(car->car_state, 1u) << "not inside: nothing changes";
    s.deactivate(nullptr);
  }
  car->in_car = 1;
  car->car_state = 2;
  probe s;
  bind(s);
  EXPECT_EQ(car->in_car, 0u);
  EXPECT_EQ(car->car_state, 0u);
}

TEST_F(Death, a_negative_fade_time_never_fades_the_actor_yet_hides_it_at_the_end) {
  put_core_params(reaction_strength_kit::death_param_values({0.0f, -1.0f, 0, 0}));
  body->set_render_color(0xFFFFFFFFu);
  body->set_visible(true, false);
  probe s;
  bind(s);
  EXPECT_FALSE(s.uses_fade());
  als.base.time_left = 0.0f;
  for (int i = 0; i < 5; ++i) s.frame_advance(frame);
  EXPECT_EQ(s.phase, death_phase::hidden);
  EXPECT_EQ(alpha(), 255);
  EXPECT_NE(body->flags & entity_base::flag_visible, 0u) << "not made invisible";
  EXPECT_TRUE(body->is_request_suspended()) << "yet hidden once it rests in the last phase";
  s.deactivate(nullptr);
  EXPECT_TRUE(body->is_visible_now());
}

}  // namespace

namespace {

// Through a machine on the kit's graph: the dead actor fades, and once he is
// revived the graph takes him back to his idle with his body restored.
TEST_F(Death, a_machine_on_the_graph_leaves_the_death_for_the_idle_on_revival) {
  hero_ground_test::bind_rig_classes();
  hero_ground_test::graph_pack pack(reaction_strength_kit::graph_text("dead"));
  ASSERT_TRUE(pack.loaded);
  state_machine m(body->core, pack.graph(), pack.key());
  body->set_render_color(0xFF808080u);
  als.base.time_left = 0.0f;
  for (int i = 0; i < 4; ++i) m.tick(0.25f);
  ASSERT_NE(m.get_current_state(), nullptr);
  ASSERT_EQ(m.get_current_state()->get_class_hash(), h("death_state"));
  EXPECT_LT(alpha(), 255) << "fading";
  damage->hit_points.current = 20;
  m.tick(frame);
  ASSERT_NE(m.get_current_state(), nullptr);
  EXPECT_EQ(m.get_current_state()->get_class_hash(), h("biped_idle_state"));
  EXPECT_EQ(body->get_render_color(), 0xFF808080u);
  EXPECT_EQ(body->core->state_category, 1u) << "an idle actor, no longer a dying one";
}

}  // namespace

namespace {

std::vector<ise_effect_request> g_death_effect_requests;
std::vector<vector3d> g_death_effect_places;

// As the fade starts, the actor's effects stop and "death_effect" is played
// in the world at his position, once: it must outlive the body it came from.
// His tentacles are told to withdraw at the same moment.
TEST_F(Death, the_fade_plays_the_death_effect_in_the_world_where_the_body_lies) {
  const entity_interface_services saved = entity_interfaces();
  entity_interface_services fx = saved;
  fx.ise_request = [](entity_base*, const ise_effect_request& r) {
    g_death_effect_requests.push_back(r);
    if (const matrix4x4* po = r.offset_po; po != nullptr)
      g_death_effect_places.push_back(vector3d(po->m[3][0], po->m[3][1], po->m[3][2]));
    return 1u;
  };
  entity_interfaces.install(fx);
  g_death_effect_requests.clear();
  g_death_effect_places.clear();
  put_core_params(reaction_strength_kit::death_param_values({}));
  ASSERT_NE(create_ise_interface_on_demand(body.get()), nullptr);
  auto* tentacles = new tentacle_interface();
  interface_table_insert(table(), tentacles);
  body->set_abs_position(vector3d(4.0f, 5.0f, 6.0f));
  probe s;
  bind(s);
  als.base.time_left = 0.0f;
  s.frame_advance(frame);
  EXPECT_TRUE(g_death_effect_requests.empty()) << "nothing before the fade";
  EXPECT_EQ(tentacles->retract, 0);
  s.frame_advance(frame);
  ASSERT_EQ(s.phase, death_phase::fading);
  EXPECT_EQ(tentacles->retract, 1);
  for (int i = 0; i < 4; ++i) s.frame_advance(0.25f);
  ASSERT_EQ(g_death_effect_requests.size(), 1u);
  const ise_effect_request& r = g_death_effect_requests[0];
  EXPECT_EQ(r.name.value, h("death_effect"));
  EXPECT_EQ(r.redirect_to_world, 1u);
  ASSERT_EQ(g_death_effect_places.size(), 1u);
  EXPECT_EQ(g_death_effect_places[0].x, 4.0f);
  EXPECT_EQ(g_death_effect_places[0].y, 5.0f);
  EXPECT_EQ(g_death_effect_places[0].z, 6.0f);
  g_death_effect_requests.clear();
  s.deactivate(nullptr);
  entity_interfaces.install(saved);
}

}  // namespace
