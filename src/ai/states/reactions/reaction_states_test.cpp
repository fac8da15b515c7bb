/*
 * Drives the wounded, exploded and wall splat states one at a time against a scripted animation
 * layer and checks exits, velocities and animation variables. The fixture loads a small state
 * graph, places one victim and swaps in damage services that record their calls. A test usually
 * keeps a hit on the victim, enters a state directly, steps it by hand and reads back what the
 * layer or the physical interface received. File-level pointers link the recording services to the
 * running fixture, so they are valid only between its SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/states/reactions/exploded_state.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/states/reactions/wall_splat_state.h"
#include "ai/states/reactions/wounded_state.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/reaction_graph_kit.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/time_interface.h"
#include "render/city/world_clock.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

uint32_t h(const char* s) { return mash_name_hash(s); }

// Layer 0 as the reactions see it: the scripted layer, with vector
// parameters too.
class reaction_layer : public als_stand_in::scripted_layer {
 public:
  reaction_layer() : scripted_layer(0) {}
  std::vector<std::pair<uint32_t, vector3d>> vectors;
  // The result is written to out and its address returned, whether the name was found or not;
  // found may be null. The first entry of a name wins, so adding the same vector again does not
  // replace it.
  vector3d* get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                        bool* found) const override {
    for (const auto& v : vectors)
      if (v.first == name) {
        if (found) *found = true;
        return &(*out = v.second);
      }
    if (found) *found = false;
    return &(*out = fallback);
  }
  // The animation state's parameters from the kit's description.
  void use(const reaction_kit::wounded_anim_params& p) {
    // The kinds are compared with those of sample descriptions made by of_int and of_float, and
    // whatever is neither is taken as a vector. Ints and floats overwrite an earlier value of the
    // same name, while vectors are appended.
    for (const als_param_desc& d : p.descriptions()) {
      if (d.kind == als_param_desc::of_int("", 0).kind)
        ints[h(d.name.c_str())] = d.i;
      else if (d.kind == als_param_desc::of_float("", 0.0f).kind)
        floats[h(d.name.c_str())] = d.f;
      else
        vectors.push_back({h(d.name.c_str()), vector3d(d.v[0], d.v[1], d.v[2])});
    }
  }
  // Searches from the newest write back, so a test sees the value the animation was left with.
  // Null means the variable was never written since the log was last cleared. The pointer leads
  // into the log itself, so it must be read before the log changes.
  const float* last_float(uint32_t id) const {
    for (auto it = float_writes.rbegin(); it != float_writes.rend(); ++it)
      if (it->first == id) return &it->second;
    return nullptr;
  }
  const vector3d* last_vector(uint32_t id) const {
    for (auto it = vector_writes.rbegin(); it != vector_writes.rend(); ++it)
      if (it->first == id) return &it->second;
    return nullptr;
  }
};

// One recorded call of the fall damage service: the speed, the least speed and the kind the state
// passed in.
struct fall_call {
  float speed;
  float least;
  int32_t kind;
};
// The service lambdas below capture nothing, so they reach the fixture's vectors through these
// pointers. SetUp points them there and TearDown nulls them.
std::vector<fall_call>* fall_calls = nullptr;
std::vector<float>* wall_angles = nullptr;
// What the replaced quick death service answers. SetUp sets it back to false, so a test that turns
// it on does not affect the next one.
bool quick_death = false;

// Starts from a copy of the services now in force and replaces three of them; the rest keep
// working as they did. The damage calls are noted but not carried out, so the victim's hit points
// stay as the test set them.
ai_damage_services recording_damage() {
  ai_damage_services s = ai_damage();
  s.apply_fall_damage = [](actor*, float speed, float least, entity_base*, int32_t kind) {
    fall_calls->push_back({speed, least, kind});
  };
  s.apply_wall_damage = [](actor*, float, float angle, float, entity_base*) { wall_angles->push_back(angle); };
  s.quick_death = [](const damage_interface*) { return quick_death; };
  return s;
}

// A reaction as a hit carries it: the level first, then a duration that matters to the stun
// variable.
quat3_record reaction(int32_t level, float duration = 0.0f) {
  quat3_record r(static_cast<uint32_t>(level), duration);
  return r;
}

// The expected numbers in the tests rest on this setup: the victim at the origin, facing +z with
// +y up, a mass of 1 and the overkill pool spent. A test that needs something else changes it
// after SetUp.
class AiReactions : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // Classes, resource handlers and AI states are registered before the pack is loaded, since
    // loading the graph and making its states depend on them.
    bind_param_mash_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    bind_ai_state_classes();
    pack_writer w;
    w.add("REACT.ASG", state_graph_resource_type, state_graph_image_from_text(reaction_kit::graph_text()));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // The pack's slot is the current resource context just while it loads. The lookup that
      // follows names the slot itself.
      resource_context_scope scope(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    graph = find_state_graph(resource_key(h("REACT"), state_graph_resource_type), &pack->slot);
    ASSERT_NE(graph, nullptr);

    victim = std::make_unique<ai_test::ai_actor>("victim");
    victim->core->owner = victim.get();
    entity_test::add_entity(&place_region, victim.get());
    inode = new als_inode();
    ASSERT_EQ(victim->core->add_inode(inode), inode);
    // The scripted layer becomes layer 0 of the system the inode uses, so what a state writes or
    // asks for through the inode can be read from the layer member.
    als.system.layers[0] = &layer;
    inode->system = &als.system;
    damage = create_damage_interface_on_demand(victim.get());
    // The overkill pool starts full; a hit's ground push needs it spent.
    damage->overkill.current = 0;
    physical = create_physical_interface_on_demand(victim.get());
    // With a mass of 1 an impulse and the velocity it gives have the same numbers, which lets the
    // tables state velocities directly.
    physical->mass = 1.0f;
    place(victim.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
    machine = std::make_unique<state_machine>(victim->core, graph, resource_key(h("REACT"), state_graph_resource_type));
    // The recording services go in last, once the actor, the graph and the machine exist. The
    // scoped install keeps the replacement in force until TearDown resets it.
    installed = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, recording_damage());
    fall_calls = &falls;
    wall_angles = &walls;
    quick_death = false;
  }
  void TearDown() override {
    // The order matters: the recording services leave before their pointers are nulled, the
    // machine goes before the actor whose core it was given, and the pack with the graph is
    // unloaded after both. The victim leaves the region before he is destroyed.
    installed.reset();
    machine.reset();
    entity_test::remove_entity(&place_region, victim.get());
    victim.reset();
    attacker.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    fall_calls = nullptr;
    wall_angles = nullptr;
    world_fixture::TearDown();
  }

  // Sets the whole world placement at once. Moving the victim with it between two frames is how
  // the tests give him a speed to measure.
  static void place(actor* a, const vector3d& facing, const vector3d& up, const vector3d& at) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    a->set_abs_po(m);
  }
  const state_graph_node* node(const char* name) const { return graph->find_node(h(name)); }
  // The hit kept as the damaged transition keeps it.
  void hit(damage_info info) { damage->keep_damage(info); }
  // Puts an attacker two units in front of the victim, looking back at him. A second call destroys
  // the earlier attacker, so the hit's handle has to be taken after the call.
  actor* make_attacker(const vector3d& velocity) {
    attacker = std::make_unique<ai_test::ai_actor>("attacker");
    place(attacker.get(), vector3d(0.0f, 0.0f, -1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 2.0f));
    physical_interface* ph = create_physical_interface_on_demand(attacker.get());
    ph->set_velocity(velocity);
    return attacker.get();
  }
  // Makes the state and activates it by hand, without a transition of the machine. The machine
  // does not know of it, so the test steps it and deactivates it itself. Previous is the node it
  // pretends to come from, null for none.
  template <class S>
  std::unique_ptr<S> enter(const char* name, const state_graph_node* previous = nullptr) {
    auto s = std::make_unique<S>();
    s->activate(machine.get(), node(name), previous, 0);
    return s;
  }

  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  state_graph* graph = nullptr;
  std::unique_ptr<ai_test::ai_actor> victim;
  std::unique_ptr<ai_test::ai_actor> attacker;
  als_stand_in::scripted_system als;
  reaction_layer layer;
  als_inode* inode = nullptr;
  damage_interface* damage = nullptr;
  physical_interface* physical = nullptr;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<scoped_install<ai_damage_services>> installed;
  // The storage behind fall_calls and wall_angles. It is new for each test, as gtest makes a fresh
  // fixture object every time.
  std::vector<fall_call> falls;
  std::vector<float> walls;
};

TEST_F(AiReactions, TheFactoryMakesTheThreeReactions) {
  for (const char* name : {"wounded_state", "exploded_state", "wall_splat_state"}) {
    std::unique_ptr<enhanced_state> s(create_state_from_hash(h(name)));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->get_class_hash(), h(name));
  }
  std::unique_ptr<enhanced_state> w(create_state_from_hash(h("wounded_state")));
  EXPECT_EQ(w->get_category(), 3u);
  std::unique_ptr<enhanced_state> e(create_state_from_hash(h("exploded_state")));
  // The blast reaction must also answer as a fall, since it is built on that class.
  EXPECT_TRUE(e->is_a(h("fall_state")));
}

// The push of a ground reaction on an actor whose ragdoll already runs:
// his velocity becomes the level's impulse, H the horizontal push and U the
// attacker's up.
TEST_F(AiReactions, TheGroundReactionImpulseFollowsTheHitReactLevel) {
  // Expected is H and U, each scaled by the level's factors. Level 5 is 0.5 along H and 1.1 along
  // U, so (0.5, 1.1, 0); levels 10 and 25 push along H alone.
  struct row {
    int32_t level;
    vector3d expected;
  };
  // Push along +x: H = (1, 0, 0), U = (0, 1, 0).
  const row rows[] = {
      {0, {0.85f, 0.85f, 0.0f}}, {2, {1.0f, 0.85f, 0.0f}}, {5, {0.5f, 1.1f, 0.0f}}, {4, {1.3f, 1.3f, 0.0f}},
      {19, {1.2f, 0.85f, 0.0f}}, {10, {1.0f, 0.0f, 0.0f}}, {25, {1.0f, 0.0f, 0.0f}}};
  make_attacker(vector3d(0.0f, 0.0f, 0.0f));
  for (const row& r : rows) {
    SCOPED_TRACE(r.level);
    // Set again for each row, so that every entry finds the ragdoll running whatever the row
    // before left behind.
    physical->flags |= physical_interface::flag_biped_running;
    damage_info info;
    info.direction = vector3d(1.0f, 0.3f, 0.0f);  // its part along U is taken out
    info.reaction_b = reaction(r.level);  // the ground reaction
    info.attacker = attacker->handle;
    hit(info);
    auto s = enter<wounded_state>("wounded");
    // The push (1, 0.3, 0) less its part along U, (0, 0.3, 0), is (1, 0, 0). The 0.3 must not show
    // up here: level 10 expects a y of exactly 0.
    const vector3d v = physical->velocity;
    EXPECT_NEAR(v.x, r.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, r.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, r.expected.z, 1e-5f);
    s->deactivate(nullptr);
  }
}

TEST_F(AiReactions, AnOverkilledActorGetsNoGroundImpulse) {
  make_attacker(vector3d(0.0f, 0.0f, 0.0f));
  physical->flags |= physical_interface::flag_biped_running;
  // Starting from rest, any impulse would show. Level 4 gives (1.3, 1.3, 0) in the test above,
  // where the overkill pool is spent; here 5 points are left in it.
  physical->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  damage->overkill.current = 5;
  damage_info info;
  info.direction = vector3d(1.0f, 0.0f, 0.0f);
  info.reaction_b = reaction(4);
  info.attacker = attacker->handle;
  hit(info);
  auto s = enter<wounded_state>("wounded");
  const vector3d v = physical->velocity;
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
}

// A move with fifth-word bit 17 knocks along the attacker's motion once he
// moves faster than 1 unit/s; otherwise the victim's facing stays.
TEST_F(AiReactions, TheKnockDirectionFollowsAFastAttackersMotion) {
  struct row {
    float speed;
    vector3d knock;
  };
  // The speeds lie on either side of 1 unit/s. At 1.1 along +x the knock is -x, against the
  // motion. At 0.9 it is the victim's facing, +z; simply reversing the push would have given -z,
  // so the two cannot be confused.
  const row rows[] = {{0.9f, {0.0f, 0.0f, 1.0f}}, {1.1f, {-1.0f, 0.0f, 0.0f}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.speed);
    make_attacker(vector3d(r.speed, 0.0f, 0.0f));
    combo_move_data move;
    move.flags[4] = 1u << 17;
    damage_info info;
    info.direction = vector3d(0.0f, 0.0f, 1.0f);
    info.attacker = attacker->handle;
    info.attack = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&move));
    hit(info);
    auto s = enter<wounded_state>("wounded");
    EXPECT_NEAR(s->knock_direction.x, r.knock.x, 1e-5f);
    EXPECT_NEAR(s->knock_direction.z, r.knock.z, 1e-5f);
    s->deactivate(nullptr);
  }
}

// Without an attacking move the knock points back along the push; the
// direction the animation hears is measured in the actor's frame, 0 to 360.
TEST_F(AiReactions, ActivationTellsTheAnimationTheHitAndAsksForWounded) {
  damage_info info;
  info.direction = vector3d(-1.0f, 0.0f, 0.0f);  // knock +x: along his x axis
  // The two reactions carry different levels, 3 and 6, so a mix-up between ground and air would
  // show in the checks below.
  info.reaction_b = reaction(3, 0.75f);
  info.reaction_a = reaction(6);
  hit(info);
  auto s = enter<wounded_state>("wounded");
  ASSERT_FALSE(layer.requests.empty());
  EXPECT_EQ(layer.requests.back().name, h("Wounded"));
  EXPECT_TRUE(layer.requests.back().forced);
  // The search may return null, so the pointer is checked before the value is read.
  ASSERT_NE(layer.last_float(als_var::HIT_REACT_DIRECTION), nullptr);
  // The knock +x is a quarter turn from the facing +z, hence 90. The push itself, -x, would have
  // come out as 270, so this also shows that it was reversed.
  const float dir = *layer.last_float(als_var::HIT_REACT_DIRECTION);
  // Facing +z with up +y his x axis is +x (x = up x facing).
  EXPECT_NEAR(dir, 90.0f, 0.1f);
  EXPECT_EQ(*layer.last_float(als_var::HIT_REACT_LEVEL), 3.0f) << "the ground reaction is reaction B";
  EXPECT_EQ(*layer.last_float(als_var::AIR_HIT_REACT_LEVEL), 6.0f) << "the air reaction is reaction A";
  EXPECT_EQ(*layer.last_float(als_var::WOUNDED_STUN_DURATION), 0.75f);
  EXPECT_EQ(*layer.last_float(als_var::KNOCKBACK_SCALE), 1.0f) << "default entries (1, 0, ...) sample 1";
  s->deactivate(nullptr);
}

TEST_F(AiReactions, WithoutAKeptDamageTheDescriptionDefaultsStandIn) {
  // No kept damage: the default push (0, 0, 1) knocks back along -z.
  auto s = enter<wounded_state>("wounded");
  // The push is reversed here as well: (0, 0, 1) becomes a knock of -1 along z.
  EXPECT_NEAR(s->knock_direction.z, -1.0f, 1e-6f);
  s->deactivate(nullptr);
}

TEST_F(AiReactions, TheSpeedVarianceBlendsBetweenItsSpeeds) {
  // The value rises from 1 to 3 while the speed goes from 1 to 3, and holds outside that range.
  // Speed 2 is halfway, so it gives 2; speed 0 stays at 1 and speed 5 at 3.
  const speed_variance v{2.0f, 1.0f, 1.0f, 3.0f};
  EXPECT_FLOAT_EQ(v.value_for_speed(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(v.value_for_speed(2.0f), 2.0f);
  EXPECT_FLOAT_EQ(v.value_for_speed(5.0f), 3.0f);
  // Here both speeds are 1, so there is no range to blend over and the value jumps. Exactly 1
  // still gives the low value and anything above it the high one.
  const speed_variance step{2.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_FLOAT_EQ(step.value_for_speed(1.0f), 1.0f) << "not above low";
  EXPECT_FLOAT_EQ(step.value_for_speed(1.01f), 3.0f);
}

// Fall damage on entering an animation state: the vertical speed of the
// last frame, divided by the second time factor only strictly inside 0..1.
// A frame whose time factor is 0 measures nothing: the velocity stays.
TEST_F(AiReactions, FallDamageOnEntryUsesTheLastMeasuredSpeed) {
  reaction_kit::wounded_anim_params p;
  p.do_fall_damage_on_enter = 1;
  p.fall_damage_min = 2.0f;
  p.do_wall_damage_on_enter = 1;
  layer.use(p);
  // The layer must already play the wounded animation, or the step would take the reaction as
  // ended instead of returning NO_EXIT.
  layer.current = h("Wounded");
  auto s = enter<wounded_state>("wounded");
  // He falls 0.5 in 0.1 s: 5 units/s down.
  place(victim.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -0.5f, 0.0f));
  // The first step just measures: -0.5 over 0.1 s is -5. No animation state has been entered yet,
  // so no damage is dealt.
  EXPECT_EQ(s->frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  EXPECT_NEAR(s->velocity.y, -5.0f, 1e-4f);
  layer.state_changed = 1;
  // He has not moved since the last step, so a fresh measurement would be 0. The recorded 5 shows
  // that the damage is dealt with the earlier speed, before the velocity is measured again. It is
  // passed as a positive number although he moves down.
  EXPECT_EQ(s->frame_advance(0.1f), static_cast<uint32_t>(NO_EXIT));
  ASSERT_EQ(falls.size(), 1u);
  EXPECT_NEAR(falls[0].speed, 5.0f, 1e-4f);
  EXPECT_EQ(falls[0].least, 2.0f);
  EXPECT_EQ(falls[0].kind, 5);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(walls[0], -1.0f) << "wall damage passes angle -1";
  s->deactivate(nullptr);
}

TEST_F(AiReactions, AStoppedClockKeepsTheVelocityAndNoNanReachesTheAnimation) {
  layer.current = h("Wounded");
  auto s = enter<wounded_state>("wounded");
  place(victim.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -1.0f, 0.0f));
  // One unit down in 0.1 s gives a velocity of -10, which the next step has to keep.
  s->frame_advance(0.1f);
  const vector3d before = s->velocity;
  place(victim.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, -2.0f, 0.0f));
  // He has moved one more unit in no time at all. Dividing by this step would give infinity, so
  // the velocity is left alone while the position is still taken over; otherwise the next frame
  // would count this move too.
  s->frame_advance(0.0f);  // no unscaled time
  EXPECT_EQ(s->velocity.y, before.y);
  EXPECT_EQ(s->last_position.y, -2.0f) << "the last position still updates";
  for (const auto& w : layer.float_writes) EXPECT_TRUE(std::isfinite(w.second)) << w.first;
  // One sum covers all three parts: a NaN or an infinity in any of them makes the sum not finite.
  for (const auto& w : layer.vector_writes) EXPECT_TRUE(std::isfinite(w.second.x + w.second.y + w.second.z));
  s->deactivate(nullptr);
}

// The exits once the reaction runs: the animation leaving the category,
// airborne, the quick death.
TEST_F(AiReactions, TheWoundedExits) {
  struct row {
    const char* what;
    const char* playing;
    bool airborne;
    int32_t hit_points;
    bool quick;
    uint32_t exit;
  };
  // Death by hit points alone comes when the animation has ended; while it still plays, a dead
  // actor stays in the reaction unless the quick death service says yes. The ended rows differ in
  // what plays next, which picks the zip, the attack or the plain success exit.
  const row rows[] = {
      {"still wounded", "Wounded", false, 10, false, NO_EXIT},
      {"the animation ended", "Idle", false, 10, false, EXIT_WITH_SUCCESS},
      {"ended in a zip", "Zip_Fly", false, 10, false, EXIT_WITH_ZIP},
      {"ended in combat", "Combat", false, 10, false, EXIT_WITH_ATTACK},
      {"ended dead", "Idle", false, 0, false, EXIT_WITH_DEATH},
      {"left airborne", "Wounded", true, 10, false, EXIT_WITH_FALL},
      {"dead, no quick death", "Wounded", false, 0, false, NO_EXIT},
      {"quick death", "Wounded", false, 0, true, EXIT_WITH_DEATH},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    damage->hit_points.current = r.hit_points;
    damage->overkill.current = 0;
    quick_death = r.quick;
    standing_interface* si = create_standing_interface_on_demand(victim.get());
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->set_bit(standing_interface::flag_standing, true);
    // The reaction is entered with its own animation playing, and the row's animation is put in
    // afterwards. The step then sees the category being left, not one that never started.
    layer.current = h("Wounded");
    auto s = enter<wounded_state>("wounded");
    layer.current = h(r.playing);
    // Both bits are written again after the entry, so the step starts from the row's values
    // whatever the activation did with them. Airborne is simply the standing bit cleared.
    si->set_bit(standing_interface::flag_allow_manage, true);
    si->set_bit(standing_interface::flag_standing, !r.airborne);
    EXPECT_EQ(s->frame_advance(0.1f), r.exit);
    s->deactivate(nullptr);
  }
}

// Once the ragdoll has run 1.5 s in the reaction it ends: in a fall while
// the ragdoll still moves, in success once it rests.
TEST_F(AiReactions, ARagdollRunOfOnePointFiveSecondsEndsTheReaction) {
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "resting" : "moving");
    // The physical interface borrows this record, which lives for one pass of the loop.
    reaction_kit::ragdoll_stand_in ragdoll(settled);
    layer.current = h("Wounded");
    auto s = enter<wounded_state>("wounded");
    physical->flags |= physical_interface::flag_biped_running;
    physical->ragdoll_ = ragdoll.record();
    // The time adds up over the steps: 1.49 s is not enough, and 0.01 s more reaches 1.5.
    EXPECT_EQ(s->frame_advance(1.49f), static_cast<uint32_t>(NO_EXIT));
    EXPECT_EQ(s->frame_advance(0.01f), settled ? static_cast<uint32_t>(EXIT_WITH_SUCCESS)
                                               : static_cast<uint32_t>(EXIT_WITH_FALL));
    physical->flags &= ~physical_interface::flag_biped_running;
    physical->ragdoll_ = nullptr;
    s->deactivate(nullptr);
  }
}

// ---- exploded ----

// An actor blown up while sitting in a car is out of it as the blast starts.
TEST_F(AiReactions, AnActorBlownUpInACarIsTakenOutAtOnce) {
  auto* car = new ai_car_inode();
  ASSERT_EQ(victim->core->add_inode(car), car);
  car->in_car = 1;
  car->car_state = 2;
  // No hit is kept in this test, so the activation returns before the push. The car is left all
  // the same, because that step comes before the damage is looked at.
  auto e = enter<exploded_state>("exploded");
  EXPECT_EQ(car->in_car, 0u);
  EXPECT_EQ(car->car_state, 0u);
  e->deactivate(nullptr);
}

TEST_F(AiReactions, TheBlastLaunch) {
  struct row {
    const char* what;
    int32_t kind;
    vector3d impulse;
    vector3d direction;
    vector3d expected;
  };
  // In the second row the push (0, -0.5, 2) loses its height and becomes (0, 0, 1), which gives 8
  // along z with 13 up. The third row carries an impulse as well, to show that it is ignored for
  // another kind of hit.
  const row rows[] = {
      {"explosion impulse", 4, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f}},
      {"no impulse: 8 along, 13 up", 4, {0.0f, 0.0f, 0.0f}, {0.0f, -0.5f, 2.0f}, {0.0f, 13.0f, 8.0f}},
      {"not an explosion: straight up", 3, {1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    damage_info info;
    info.damage_kind = r.kind;
    info.third_vector = r.impulse;
    info.direction = r.direction;
    const vector3d v = exploded_state::launch_velocity(info);
    EXPECT_NEAR(v.x, r.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, r.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, r.expected.z, 1e-5f);
  }
}

TEST_F(AiReactions, AfterTheHerosJumpTheThrownActorKeepsHisVelocity) {
  damage_info info;
  info.damage_kind = 4;
  info.third_vector = vector3d(0.0f, 20.0f, 0.0f);
  hit(info);
  state_graph_node jump;
  // The class hash is what the blast state compares to recognise the jump, so a node made by hand
  // is enough.
  jump.class_hash = h("plr_loco_jump_fly_state");
  const struct {
    const state_graph_node* previous;
    // After the jump the 3 up is kept and the impulse is not applied. Without a previous node the
    // 3 is cancelled first, so the result is 20 and not 23.
    float expected_y;
  } rows[] = {{&jump, 3.0f}, {nullptr, 20.0f}};
  for (const auto& r : rows) {
    physical->set_velocity(vector3d(0.0f, 3.0f, 0.0f));
    auto s = enter<exploded_state>("exploded", r.previous);
    vector3d v;
    physical->get_velocity(v);
    // A push can still be waiting in the pending change and not yet be part of the velocity, so
    // their sum is compared.
    EXPECT_NEAR(v.y + physical->pending_velocity_change.y, r.expected_y, 1e-4f)
        << (r.previous ? "after a jump" : "no previous node");
    s->deactivate(nullptr);
  }
}

// ---- wall splat ----

// No wall in the world: the probe misses and a wall half a unit behind him
// stands in, facing as he does; the animation is steered out from it.
TEST_F(AiReactions, AMissedProbeMakesAWallBehindTheActor) {
  damage_info info;
  info.direction = vector3d(0.0f, 0.0f, -1.0f);
  hit(info);
  auto s = enter<wall_splat_state>("wall_splat");
  // He stands at the origin facing +z, so half a unit behind him is z = -0.5, and a wall facing as
  // he does has the normal +z.
  EXPECT_NEAR(s->wall_probe.hit_position.z, -0.5f, 1e-5f);
  EXPECT_NEAR(s->wall_probe.hit_normal.z, 1.0f, 1e-5f);
  EXPECT_NEAR(s->splat_direction.z, 1.0f, 1e-5f);
  s->update_als_variables(inode);
  ASSERT_NE(layer.last_vector(als_var::DESIRED_DESTINATION), nullptr);
  // Half a unit out from the wall at -0.5 is z = 0, his own place.
  EXPECT_NEAR(layer.last_vector(als_var::DESIRED_DESTINATION)->z, 0.0f, 1e-5f);
  EXPECT_NEAR(layer.last_vector(als_var::DESIRED_FORWARD_VECTOR)->z, 1.0f, 1e-5f);
  // The idle family's own variable first: no goto runs, so no speed.
  victim->core->locomotion_result = EXIT_WITH_SUCCESS;
  // The log is emptied so that the speed found next can come only from the following update.
  layer.float_writes.clear();
  s->update_als_variables(inode);
  ASSERT_NE(layer.last_float(als_var::DESIRED_SPEED), nullptr);
  EXPECT_EQ(*layer.last_float(als_var::DESIRED_SPEED), 0.0f);
  // The frame feeds them through the idle base.
  layer.vector_writes.clear();
  // The vector log has just been cleared, so a forward vector found after this step was written by
  // the step itself.
  s->frame_advance(0.1f);
  EXPECT_NE(layer.last_vector(als_var::DESIRED_FORWARD_VECTOR), nullptr);
  s->deactivate(nullptr);
}

// A wall whose normal makes 29 degrees with the reversed push is kept; at 31
// degrees the made-up wall behind the actor stands in.
TEST_F(AiReactions, TheProbedWallMustFaceThePushWithinThirtyDegrees) {
  // A wall across the actor's back, its face at z = -1 looking +z.
  static_world_test::loaded_world wall({static_world_test::box_leaf(vector3d(-20, -5, -3), vector3d(20, 5, -1))},
                                       60.0f);
  struct row {
    float degrees;
    bool kept;
  };
  for (const row& r : {row{29.0f, true}, row{31.0f, false}}) {
    SCOPED_TRACE(r.degrees);
    // In radians for the sine and cosine. The push reversed is (-sin a, 0, cos a), and its angle
    // to the wall's normal +z is exactly a, so the row's degrees are the angle being tested.
    const float a = r.degrees * 3.14159265f / 180.0f;
    damage_info info;
    info.direction = vector3d(std::sin(a), 0.0f, -std::cos(a));
    hit(info);
    auto s = enter<wall_splat_state>("wall_splat");
    if (r.kept) {
      // The real face lies at -1 and the made-up wall at -0.5, so the position tells which of the
      // two was used.
      EXPECT_NEAR(s->wall_probe.hit_position.z, -1.0f, 1e-4f);
      EXPECT_NEAR(s->wall_probe.hit_normal.z, 1.0f, 1e-4f);
    } else {
      EXPECT_NEAR(s->wall_probe.hit_position.z, -0.5f, 1e-5f) << "half a unit behind him";
    }
    s->deactivate(nullptr);
  }
}

// A thrown actor that lands dead dies instead of landing (once the landing
// has played); the splat that ends with the actor dead dies too.
TEST_F(AiReactions, ADeadActorLeavesTheBlastAndTheSplatByDeath) {
  struct row {
    int32_t hit_points;
    uint32_t exploded_exit;
    uint32_t splat_exit;
  };
  standing_interface* si = create_standing_interface_on_demand(victim.get());
  // The rows differ in hit points alone: 10 leaves the fall's landing exit and the splat's success
  // in place, 0 turns both into death.
  for (const row& r : {row{10, EXIT_WITH_LAND, EXIT_WITH_SUCCESS}, row{0, EXIT_WITH_DEATH, EXIT_WITH_DEATH}}) {
    SCOPED_TRACE(r.hit_points);
    damage->hit_points.current = r.hit_points;
    auto e = enter<exploded_state>("exploded");
    // Set after the entry, so that the first step finds him on the ground and begins the landing.
    si->set_bit(standing_interface::flag_standing, true);
    EXPECT_EQ(e->frame_advance(0.1f), uint32_t{NO_EXIT}) << "the landing starts";
    // On the second step the fall reports its landing. With 0 hit points the blast state replaces
    // that by death, which needs the test graph to route the death exit.
    EXPECT_EQ(e->frame_advance(0.1f), r.exploded_exit);
    e->deactivate(nullptr);
    auto w = enter<wall_splat_state>("wall_splat");
    EXPECT_EQ(w->frame_advance(0.1f), r.splat_exit);
    w->deactivate(nullptr);
  }
}

// The fall speed of an entry is divided by the game's second time factor
// only strictly between 0 and 1.
TEST_F(AiReactions, TheFallSpeedIsDividedByTheSecondTimeFactorOnlyInsideZeroToOne) {
  static world_clock clock;
  // A copy of the current game state with just the clock exchanged; the scoped install puts it in
  // force for the length of this test.
  game_state_record world = g_game_state;
  world.clock = &clock;
  scoped_game_state installed_clock(world);
  reaction_kit::wounded_anim_params p;
  p.do_fall_damage_on_enter = 1;
  layer.use(p);
  struct row {
    float factor;
    float speed;
  };
  // With 0.5 the speed 5 becomes 5 / 0.5 = 10. With 0 the division is left out, where it would
  // give infinity, and with 1 the speed stays 5.
  for (const row& r : {row{0.0f, 5.0f}, row{0.5f, 10.0f}, row{1.0f, 5.0f}}) {
    SCOPED_TRACE(r.factor);
    clock.dilation = r.factor;
    falls.clear();
    layer.current = h("Wounded");
    // The pass before left this at 1. It is cleared before the entry and raised again afterwards,
    // so the animation state counts as entered in the step being tested.
    layer.state_changed = 0;
    auto s = enter<wounded_state>("wounded");
    // The velocity is written directly, so the actor need not be moved: the entry damage uses the
    // stored value before this step measures a new one.
    s->velocity = vector3d(0.0f, -5.0f, 0.0f);  // the last frame's
    layer.state_changed = 1;
    s->frame_advance(0.1f);
    ASSERT_EQ(falls.size(), 1u);
    EXPECT_NEAR(falls[0].speed, r.speed, 1e-4f);
    s->deactivate(nullptr);
  }
}

// The facing the animation is asked to turn to, by "WOUNDED_DIR", for a
// knock along the actor's x axis (he faces +z).
TEST_F(AiReactions, WoundedDirChoosesTheDesiredFacing) {
  struct row {
    int32_t dir;
    vector3d forward;
  };
  // With -1 he keeps his facing, +z. 0 turns him along the knock, +x, and 2 against it, -x; the
  // value 7 gives the same as 0.
  const row rows[] = {{-1, {0.0f, 0.0f, 1.0f}}, {0, {1.0f, 0.0f, 0.0f}}, {2, {-1.0f, 0.0f, 0.0f}},
                      {7, {1.0f, 0.0f, 0.0f}}};
  auto s = enter<wounded_state>("wounded");
  // The knock is set by hand after the entry, so the rows do not depend on how the activation
  // works it out from a hit.
  s->knock_direction = vector3d(1.0f, 0.0f, 0.0f);
  for (const row& r : rows) {
    SCOPED_TRACE(r.dir);
    // The parameter is read again at each update, so one entered state serves all the rows.
    layer.ints[h("WOUNDED_DIR")] = r.dir;
    s->update_als_variables(inode);
    // The log keeps growing from row to row, and the newest entry is the one this row's update
    // wrote.
    const vector3d* f = layer.last_vector(als_var::DESIRED_FORWARD_VECTOR);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->x, r.forward.x, 1e-5f);
    EXPECT_NEAR(f->z, r.forward.z, 1e-5f);
  }
  s->deactivate(nullptr);
}

}  // namespace
