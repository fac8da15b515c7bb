/*
 * Checks the reaction transitions against real actors, interfaces and events. A typical test
 * builds a subject, gives it the interfaces and routes the case needs, evaluates the transition,
 * then raises hits or sets fields and compares condition and get_exit_code with the expected
 * result. Most tests run a table of rows with a fresh subject per row, so no hit count or binding
 * carries over. The wall splat tests add a static wall and animation definitions, and the last
 * test raises hits from several threads while the main thread polls.
 */
#include "ai/transitions/reaction_transitions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "ai/framework/ai_framework_nodes.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/transitions/transition_test_support.h"
#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "core/math/matrix4x4.h"
#include "entity/events/event.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_data/als_writer.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_services.h"
#include "physics/collision/static_world/static_world_test_support.h"

namespace {

using transition_test::subject;

uint32_t h(const char* s) { return compute_string_hash(s); }

// A hit as the damage path describes it: reaction kind, the ground
// reaction's level, the push.
damage_info hit(int32_t kind, int32_t level = 1, vector3d push = vector3d(0.0f, 0.0f, 1.0f)) {
  damage_info d;
  d.damage_kind = kind;
  // The level is signed but the record holds an unsigned word, so -1 is stored as 0xFFFFFFFF and
  // has to come back as -1 when hit_react_level reads it.
  d.reaction_b.word = static_cast<uint32_t>(level);
  d.direction = push;
  d.damage = 5;
  return d;
}

// The event lives on the stack. That is enough because the callbacks run inside the raise and copy
// the description, and it is why tests can check the count on the very next line.
void raise_hit(actor& a, const damage_info& d) {
  damage_event ev(string_hash("DAMAGED"), false);
  ev.info = d;
  a.raise_event_object(&ev);
}

// Base of the test cases here. The AI callback counts a hit only if the recipient's handle
// resolves to an entity, so the victims need the entity world that the parent fixture sets up.
class ReactionTransitions : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
  }
};

// The damaged transition is kept by every state of an actor with a damage
// interface, whatever the state routes; the callback goes at detach.
TEST_F(ReactionTransitions, DamagedListensFromEvaluateToDetach) {
  subject s;
  // Routes nothing. The successful evaluate further down therefore shows that keeping this
  // transition depends on the damage interface and not on the routes.
  auto none = s.state({});
  damaged_default_state_trans without;
  EXPECT_FALSE(without.evaluate(none.get())) << "no damage interface";
  // The evaluate above failed but had already started listening, so the callback still has to be
  // removed.
  without.detach(none.get());

  s.add_damage(50);
  damaged_default_state_trans t;
  ASSERT_TRUE(t.evaluate(none.get()));
  EXPECT_NE(t.listener.callback_id, 0u);
  raise_hit(s.a, hit(0));
  EXPECT_EQ(t.listener.count, 1u);
  t.detach(none.get());
  EXPECT_EQ(t.listener.callback_id, 0u);
  raise_hit(s.a, hit(0));
  // Detach removes the callback and leaves the count as it was, so 1 here means the second hit did
  // not arrive.
  EXPECT_EQ(t.listener.count, 1u) << "not listening after detach";
}

// Three hits before a poll end the state once, with the last hit kept.
TEST_F(ReactionTransitions, ThreeHitsInOneFrameMakeOneExitWithTheLastHitKept) {
  subject s;
  damage_interface* d = s.add_damage(50);
  auto st = s.state({EXIT_WITH_DAMAGED});
  damaged_default_state_trans t;
  ASSERT_TRUE(t.evaluate(st.get()));
  for (int i = 1; i <= 3; ++i) {
    damage_info one = hit(0);
    // The x position numbers the hits 1, 2 and 3, so the kept damage shows which of them survived.
    one.position = vector3d(static_cast<float>(i), 0.0f, 0.0f);
    raise_hit(s.a, one);
  }
  ASSERT_TRUE(t.condition(st.get(), 0.033f));
  EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{EXIT_WITH_DAMAGED});
  ASSERT_NE(d->kept_damage, nullptr);
  EXPECT_EQ(d->kept_damage->position.x, 3.0f);
  // The first poll set the count from 3 to 0; a poll that took one hit at a time would fire again
  // here.
  EXPECT_FALSE(t.condition(st.get(), 0.033f)) << "all three were taken at once";
  t.detach(st.get());
}

// What an AI actor and the hero count: the level is the ground reaction's
// (the damage path's second record), the hero counts any other event
// raised under the name.
TEST_F(ReactionTransitions, AiAndHeroCountHitsByTheirOwnRules) {
  struct row {
    const char* what;
    bool hero;
    int kind;  // 0: a plain event, 1: a damage event
    int32_t ground_level;
    int32_t other_level;
    bool counted;
  } rows[] = {
      {"ai, a hit", false, 1, 0, 0, true},
      {"ai, level -1", false, 1, -1, 0, false},
      {"ai, the other record's level is not read", false, 1, -1, 5, false},
      {"ai, a plain event", false, 0, 0, 0, false},
      {"hero, a hit", true, 1, 0, 0, true},
      {"hero, level -1 (his threshold)", true, 1, -1, 0, false},
      {"hero, a plain event counts", true, 0, 0, 0, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    subject s;
    s.add_damage(50);
    // Has to be in place before evaluate, which looks for a player interface once and picks the
    // callback accordingly.
    if (r.hero) s.add(new player_interface());
    auto st = s.state({EXIT_WITH_DAMAGED});
    damaged_default_state_trans t;
    ASSERT_TRUE(t.evaluate(st.get()));
    if (r.kind == 1) {
      // Kind 3 plays no part in the counting: the callbacks look at the level alone, and the kind
      // matters only for the exit code.
      damage_info d = hit(3, r.ground_level);
      // In the row with ground level -1 this record holds 5. Reading the wrong record would see 5
      // > -1 and count the hit, so the row would fail.
      d.reaction_a.word = static_cast<uint32_t>(r.other_level);
      raise_hit(s.a, d);
    } else {
      // A plain event carries no damage description. The AI callback needs one to count, while the
      // hero's counts the event for lack of one.
      s.a.raise_event(h("DAMAGED"));
    }
    EXPECT_EQ(t.condition(st.get(), 0.033f), r.counted);
    t.detach(st.get());
  }
}

// A plain event resets the stored description: its kind 0 then gives 18.
TEST_F(ReactionTransitions, APlainEventResetsTheStoredHitToItsDefaults) {
  subject s;
  damage_interface* d = s.add_damage(50);
  s.add(new player_interface());
  // The exploded route is there to expose a leftover hit: if kind 4 survived the plain event, the
  // code would be EXIT_WITH_EXPLODED and not EXIT_WITH_DAMAGED.
  auto st = s.state({EXIT_WITH_DAMAGED, EXIT_WITH_EXPLODED});
  damaged_default_state_trans t;
  ASSERT_TRUE(t.evaluate(st.get()));
  raise_hit(s.a, hit(4));
  // Brings the count to 2 and replaces the explosion with a default description, which is what the
  // poll then keeps.
  s.a.raise_event(h("DAMAGED"));
  ASSERT_TRUE(t.condition(st.get(), 0.033f));
  EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{EXIT_WITH_DAMAGED});
  EXPECT_EQ(d->kept_damage->damage_kind, 0);
  t.detach(st.get());
}

// With hit reactions off the hits are counted and dropped: nothing is kept.
TEST_F(ReactionTransitions, HitsWhileHitReactionsAreOffAreDropped) {
  subject s;
  damage_interface* d = s.add_damage(50);
  // The switch is read at each poll and not at evaluate, so the test can turn it back on below
  // without evaluating again.
  s.a.core->params.set_int(h("enable_hit_reacts"), 0);
  auto st = s.state({EXIT_WITH_DAMAGED});
  damaged_default_state_trans t;
  ASSERT_TRUE(t.evaluate(st.get()));
  raise_hit(s.a, hit(0));
  EXPECT_FALSE(t.condition(st.get(), 0.033f));
  EXPECT_EQ(d->kept_damage, nullptr);
  s.a.core->params.set_int(h("enable_hit_reacts"), 1);
  // The count is cleared before the switch is looked at, so turning reactions back on finds
  // nothing pending.
  EXPECT_FALSE(t.condition(st.get(), 0.033f)) << "the dropped hit does not come back";
  t.detach(st.get());
}

// The exit code by reaction kind, carrying, "allow_explode" and what the
// state routes.
TEST_F(ReactionTransitions, ExitCodeByReactionKind) {
  struct row {
    const char* what;
    int kind;
    int32_t level;
    bool carrying;
    int allow_explode;
    bool routes_exploded;
    bool routes_damaged;
    uint32_t code;
  } rows[] = {
      {"no reaction 2", 2, 1, false, 1, true, true, NO_EXIT},
      {"no reaction 6", 6, 1, false, 1, true, true, NO_EXIT},
      {"explosion", 4, 1, false, 1, true, true, EXIT_WITH_EXPLODED},
      {"explosion while carrying", 4, 1, true, 1, true, true, EXIT_WITH_DAMAGED},
      {"explosion, allow_explode 0", 4, 1, false, 0, true, true, EXIT_WITH_DAMAGED},
      {"explosion, no exploded route", 4, 1, false, 1, false, true, EXIT_WITH_DAMAGED},
      {"graded hit, no wall", 3, 0, false, 1, true, true, EXIT_WITH_DAMAGED},
      {"graded hit at level -1", 3, -1, false, 1, true, true, NO_EXIT},
      {"kind 0", 0, 1, false, 1, true, true, EXIT_WITH_DAMAGED},
      {"kind 9", 9, 1, false, 1, true, true, EXIT_WITH_DAMAGED},
      {"a plain hit the state does not route", 0, 1, false, 1, true, false, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    subject s;
    s.add_damage(50);
    // Set in each row, so the fallback of 1 for a missing parameter is not what these rows
    // exercise.
    s.a.core->params.set_int(h("allow_explode"), r.allow_explode);
    std_carry_inode* carry = new std_carry_inode();
    ASSERT_EQ(s.a.core->add_inode(carry), carry);
    std_carry_inode other;
    // One linked node is enough to make the actor count as carrying, which turns the explosion
    // into a plain damaged exit.
    if (r.carrying) carry->link_actor(&other);
    auto st = s.state({});
    if (r.routes_damaged) st->route(EXIT_WITH_DAMAGED);
    if (r.routes_exploded) st->route(EXIT_WITH_EXPLODED);
    damaged_default_state_trans t;
    ASSERT_TRUE(t.evaluate(st.get()));
    // Writes the stored hit directly, without an event or a poll. A level -1 hit would not be
    // counted by the callback, yet get_exit_code has its own rule for it that needs testing.
    t.info = hit(r.kind, r.level);
    EXPECT_EQ(t.get_exit_code(st.get()), r.code);
    // The linked node is a local that is destroyed before the subject whose core holds the carry
    // node, so the link must go first.
    if (r.carrying) carry->drop_all();
    t.detach(st.get());
  }
}

// ---- the wall splat ----

// An upright actor at the origin, standing, an animation layer that knows
// "Wall_Splat", and a wall whose face is the plane z = 1.5 facing -z.
class WallSplat : public ReactionTransitions {
 protected:
  // Builds two animation definitions that differ in a single state, so a row that swaps one for
  // the other changes nothing but whether Wall_Splat is known.
  void SetUp() override {
    ReactionTransitions::SetUp();
    als_bind_definition_classes();
    als_definition_desc desc;
    als_state_desc idle;
    idle.name = "Idle";
    idle.category = "Ground";
    idle.flags = als::INITIAL_STATE;
    idle.anim_name = "Idle_A";
    als_state_desc splat = idle;
    splat.name = "Wall_Splat";
    // The copy of idle brought the initial flag along; clearing it leaves Idle as the one initial
    // state.
    splat.flags = 0;
    splat.anim_name = "Wall_Splat_A";
    desc.base.states = {idle, splat};
    desc.base.categories = {als_category_desc{"Ground"}};
    no_splat_desc = desc;
    no_splat_desc.base.states = {idle};
    with_splat = std::make_unique<als_loaded_definition>(als_write_definition(desc));
    without_splat = std::make_unique<als_loaded_definition>(als_write_definition(no_splat_desc));
    // The box spans x from -10 to 10 and y from -1 to 5, so the probe at height 0.25 meets it at
    // each angle in the table. At 40 degrees the probe still ends at z = 2 * cos(40) = 1.53, just
    // past the face at 1.5, so that row fails on the angle and not on a miss.
    wall = std::make_unique<static_world_test::loaded_world>(std::vector<static_box_leaf_desc>{
        static_world_test::box_leaf(vector3d(-10.0f, -1.0f, 1.5f), vector3d(10.0f, 5.0f, 3.0f))});
  }
  void TearDown() override {
    // The wall and the definitions are released before the parent fixture tears its world down,
    // the reverse of the order in SetUp.
    wall.reset();
    with_splat.reset();
    without_splat.reset();
    ReactionTransitions::TearDown();
  }

  als_definition_desc no_splat_desc;
  std::unique_ptr<als_loaded_definition> with_splat;
  std::unique_ptr<als_loaded_definition> without_splat;
  std::unique_ptr<static_world_test::loaded_world> wall;
};

// The first two rows pass each check; the others change one condition apiece and must fall back to
// EXIT_WITH_DAMAGED. That route is present in each row, so a failed splat shows as 18 and not as
// no exit.
TEST_F(WallSplat, EachStepOfTheTestMustPass) {
  ASSERT_TRUE(wall->ok());
  ASSERT_NE(with_splat->definition, nullptr);
  ASSERT_NE(without_splat->definition, nullptr);
  const float deg = 3.14159265f / 180.0f;
  struct row {
    const char* what;
    float push_degrees;  // from +z toward +x
    bool tilted;
    uint32_t standing_flags;
    bool ragdoll;
    bool routes_splat;
    bool knows_splat;
    // At -1 the probe ends at z = 1, half a unit short of the wall.
    float actor_z;
    uint32_t code;
  } rows[] = {
      {"straight into the wall 1.5 behind", 0.0f, false, 0x3, false, true, true, 0.0f, EXIT_WITH_WALL_SPLAT},
      {"at 29 degrees", 29.0f, false, 0x3, false, true, true, 0.0f, EXIT_WITH_WALL_SPLAT},
      {"at 31 degrees", 31.0f, false, 0x3, false, true, true, 0.0f, EXIT_WITH_DAMAGED},
      {"at 40 degrees", 40.0f, false, 0x3, false, true, true, 0.0f, EXIT_WITH_DAMAGED},
      {"tipped over", 0.0f, true, 0x3, false, true, true, 0.0f, EXIT_WITH_DAMAGED},
      {"in the air", 0.0f, false, 0x1, false, true, true, 0.0f, EXIT_WITH_DAMAGED},
      {"ragdolled", 0.0f, false, 0x3, true, true, true, 0.0f, EXIT_WITH_DAMAGED},
      {"no splat route", 0.0f, false, 0x3, false, false, true, 0.0f, EXIT_WITH_DAMAGED},
      {"no Wall_Splat animation state", 0.0f, false, 0x3, false, true, false, 0.0f, EXIT_WITH_DAMAGED},
      {"the wall beyond the probe", 0.0f, false, 0x3, false, true, true, -1.0f, EXIT_WITH_DAMAGED},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    subject s;
    s.add_damage(50);
    s.add_standing(r.standing_flags);
    s.add_physical(r.ragdoll ? physical_interface::flag_biped_running : 0);
    matrix4x4 po;
    // The tilted up vector normalizes to a y of about 0.51, some 59 degrees off vertical. It has
    // no z part, so it stays at right angles to the +z facing.
    const vector3d up = r.tilted ? vector3d_unit(vector3d(1.0f, 0.6f, 0.0f)) : vector3d(0.0f, 1.0f, 0.0f);
    po.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), up, vector3d(0.0f, 0.0f, r.actor_z));
    s.a.set_abs_po(po);
    als::animation_logic_system system;
    als_loaded_definition& als = r.knows_splat ? *with_splat : *without_splat;
    system.definition = als.definition;
    als::base_state_machine base(&system);
    system.base = &base;
    base.init_started(&system, als.definition->base);
    als_inode* anim = new als_inode();
    ASSERT_EQ(s.a.core->add_inode(anim), anim);
    anim->system = &system;  // after binding, which looks for the actor's own
    auto st = s.state({EXIT_WITH_DAMAGED});
    if (r.routes_splat) st->route(EXIT_WITH_WALL_SPLAT);
    damaged_default_state_trans t;
    ASSERT_TRUE(t.evaluate(st.get()));
    // The push has unit length, as the probe and the angle test expect. Against the wall normal
    // (0, 0, -1) the dot product is -cos(angle): -0.875 at 29 degrees is below -0.866 and passes,
    // -0.857 at 31 degrees does not.
    t.info = hit(3, 1, vector3d(std::sin(r.push_degrees * deg), 0.0f, std::cos(r.push_degrees * deg)));
    EXPECT_EQ(t.get_exit_code(st.get()), r.code);
    t.detach(st.get());
    // The animation system is a local that goes away before the subject and its nodes, so the node
    // must not keep pointing at it.
    anim->system = nullptr;
  }
}

// ---- dodge and block ----

class requesting_player : public player_interface {
 public:
  // Set by the test in place of real input. Dodge and block are separate flags so that a
  // transition asking for the wrong one is noticed.
  bool dodge = false, block = false;
  bool wants_dodge(float) override { return dodge; }
  bool wants_block(float) override { return block; }
};

TEST_F(ReactionTransitions, DodgeAndBlockComeFromThePlayerOrTheCombatModule) {
  struct row {
    const char* what;
    bool player, combat;
    bool player_wants, chain_ready;
    bool kept, fires;
  } rows[] = {
      {"neither binding", false, false, false, false, false, false},
      {"the player asks", true, false, true, false, true, true},
      {"the player does not", true, false, false, false, true, false},
      {"the module's chain is ready", false, true, false, true, true, true},
      {"the module's chain is not", false, true, false, false, true, false},
      {"both: the module's chain still counts", true, true, false, true, true, true},
  };
  // Both transitions must follow the same rules, so one table serves them, with the flag choosing
  // the route, the request and the chain.
  for (bool is_block : {false, true}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(is_block ? "block: " : "dodge: ") + r.what);
      subject s;
      requesting_player* pi = r.player ? s.add(new requesting_player()) : nullptr;
      cpu_combat_inode* brain = nullptr;
      if (r.combat) {
        brain = new cpu_combat_inode();
        ASSERT_EQ(s.a.core->add_inode(brain), brain);
        if (r.chain_ready) {
          brain->append_attack(1, target_hit_info(0u), -1);
          // Only the chain under test is marked ready; a block transition that looked at the dodge
          // chain would not fire.
          brain->state_word |= is_block ? cpu_combat_state_bits::block_chain_ready
                                        : cpu_combat_state_bits::dodge_chain_ready;
        }
      }
      // A reference to one of the two flags is picked and set, and the other keeps its default of
      // false.
      if (pi != nullptr) (is_block ? pi->block : pi->dodge) = r.player_wants;
      auto st = s.state({is_block ? uint32_t{EXIT_WITH_BLOCK} : uint32_t{EXIT_WITH_DODGE}});
      auto unrouted = s.state({});
      std::unique_ptr<default_state_transition> t;
      if (is_block)
        t = std::make_unique<block_default_state_trans>();
      else
        t = std::make_unique<dodge_default_state_trans>();
      // The same transition is evaluated again on the next line with a routed state, which also
      // shows that a refusal leaves nothing behind that blocks a later evaluate.
      EXPECT_FALSE(t->evaluate(unrouted.get())) << "never kept without the route";
      EXPECT_EQ(t->evaluate(st.get()), r.kept);
      // A transition that was not kept is not polled.
      if (r.kept) {
        EXPECT_EQ(t->condition(st.get(), 0.033f), r.fires);
        EXPECT_EQ(t->get_exit_code(st.get()), is_block ? uint32_t{EXIT_WITH_BLOCK} : uint32_t{EXIT_WITH_DODGE});
      }
    }
  }
}

// ---- stunned and death ----

TEST_F(ReactionTransitions, StunnedFiresOnTheGroundOutOfTheRagdoll) {
  struct row {
    const char* what;
    int32_t hp;
    bool stun_record;
    bool stunned_flag;
    // 0x3 carries both bits the condition demands. 0x1 and 0x2 each lack one, so either must hold
    // the stun back.
    int standing;  // -1: no standing interface, else its flags
    bool ragdoll;
    bool fires;
  } rows[] = {
      {"at the stun hit points, standing", 10, true, false, 0x3, false, true},
      {"above them with the stunned flag", 40, true, true, 0x3, false, true},
      {"above them without the flag", 40, true, false, 0x3, false, false},
      {"no stun record", 10, false, true, 0x3, false, false},
      {"dead", 0, true, true, 0x3, false, false},
      {"airborne", 10, true, false, 0x1, false, false},
      {"not managed", 10, true, false, 0x2, false, false},
      {"ragdolled", 10, true, false, 0x3, true, false},
      {"no standing interface", 10, true, false, -1, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    subject s;
    damage_interface* d = s.add_damage(r.hp);
    // The first number is the stun hit points: a row with 10 hit points is stunned by them alone,
    // while one with 40 needs the stunned flag as well.
    stun_info stun{10, 50, 2.0f, 0.0f};
    if (r.stun_record) d->stun = &stun;
    d->set_flags(damage_interface::flag_stunned, r.stunned_flag);
    if (r.standing >= 0) s.add_standing(static_cast<uint32_t>(r.standing));
    s.add_physical(r.ragdoll ? physical_interface::flag_biped_running : 0);
    auto st = s.state({EXIT_WITH_STUNNED});
    stunned_default_state_trans t;
    // Must succeed even for the airborne and ragdolled rows: those circumstances are judged by
    // condition at each poll and do not decide whether the transition is kept.
    ASSERT_TRUE(t.evaluate(st.get()));
    EXPECT_EQ(t.condition(st.get(), 0.033f), r.fires);
    EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{EXIT_WITH_STUNNED});
    // The record is a local of this loop body and is destroyed before the subject, so the
    // interface must let go of it.
    d->stun = nullptr;
  }
}

// Covers both sides of the limit: 1 hit point does not fire, 0 does. The change is made after
// evaluate, so it also shows that the condition reads the interface live.
TEST_F(ReactionTransitions, DeathFiresAtZeroHitPoints) {
  subject s;
  damage_interface* d = s.add_damage(1);
  auto st = s.state({EXIT_WITH_DEATH});
  auto unrouted = s.state({});
  death_default_state_trans t;
  EXPECT_FALSE(t.evaluate(unrouted.get()));
  ASSERT_TRUE(t.evaluate(st.get()));
  EXPECT_FALSE(t.condition(st.get(), 0.033f));
  d->hit_points.current = 0;
  EXPECT_TRUE(t.condition(st.get(), 0.033f));
  EXPECT_EQ(t.get_exit_code(st.get()), uint32_t{EXIT_WITH_DEATH});
}

// ---- threads ----

// Attackers hit one victim from their own threads (under the damage lock,
// as the damage path raises the event) while the victim's frame polls.
// Every kept copy must be one whole hit: its fields all carry one number.
TEST_F(ReactionTransitions, HitsFromOtherThreadsAreNeverTorn) {
  subject s;
  damage_interface* d = s.add_damage(50);
  auto st = s.state({EXIT_WITH_DAMAGED});
  damaged_default_state_trans t;
  // Listening starts before the first thread and ends after the last join, so registration itself
  // does not race with the hits.
  ASSERT_TRUE(t.evaluate(st.get()));
  constexpr int attackers = 3;
  constexpr int hits_each = 400;
  std::atomic<int> running{attackers};
  std::vector<std::thread> threads;
  for (int k = 0; k < attackers; ++k) {
    threads.emplace_back([&, k] {
      for (int i = 0; i < hits_each; ++i) {
        // Gives each hit its own number: thread 0 uses 1 to 400, thread 1 uses 401 to 800 and
        // thread 2 uses 801 to 1200. Whole numbers this small are exact in a float, so the
        // equality checks below are reliable.
        const float n = static_cast<float>(k * hits_each + i + 1);
        damage_info one = hit(0);
        one.position = vector3d(n, n, n);
        one.direction = vector3d(n, n, n);
        one.damage = static_cast<int32_t>(n);
        // The callback takes the same lock again inside the raise, so this also relies on one
        // thread being able to hold it twice.
        damage_lock_scope hold;
        raise_hit(s.a, one);
      }
      running.fetch_sub(1);
    });
  }
  // Plain integers are enough, because check runs on the main thread only.
  int exits = 0, torn = 0;
  auto check = [&] {
    // The poll takes the lock itself: holding it here would hide a poll
    // that did not.
    if (!t.condition(st.get(), 0.033f)) return;
    ++exits;
    const damage_info& k = *d->kept_damage;  // written by the poll only
    const float n = static_cast<float>(k.damage);
    // A mix of two hits would combine fields with different numbers, for example a damage of 401
    // with a position of 7.
    if (k.position.x != n || k.position.y != n || k.position.z != n || k.direction.x != n || k.direction.z != n)
      ++torn;
  };
  while (running.load() > 0) check();
  // The loop above can end with hits still uncounted by a poll. Joining first and polling once
  // more collects them, and guarantees at least one exit even if the loop body did not run.
  for (std::thread& th : threads) th.join();
  check();
  EXPECT_EQ(torn, 0);
  EXPECT_GE(exits, 1);
  // Polls merge the hits that arrive between them, so the number of exits varies from run to run
  // and only its bounds can be checked: 1 to 1200.
  EXPECT_LE(exits, attackers * hits_each);
  EXPECT_FALSE(t.condition(st.get(), 0.033f)) << "the last poll took every hit left";
  t.detach(st.get());
}

}  // namespace
