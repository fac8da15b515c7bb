/*
 * Checks the senses against small hand-built worlds with GoogleTest. The fixture installs a
 * service table whose lambdas read the g_ globals, so a test steers the services by assigning
 * those variables. The tests fill numbered target slots on an owner actor, build senses that name
 * those slots, and run them on the owner's controller. One large table covers true and false
 * cases, a second test removes the installed table to reach the default services, and the last two
 * cover threat capacity and the type numbers with class names.
 */
#include "ai/slim/classes/senses/slim_identity_senses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/targets/ai_simple_target.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/damage/hits/damage_info.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using slim_test::slim_actor;

// Differs from a plain actor only in answering true to is_vehicle, which is all that
// slim_is_target_vehicle_sense asks of an actor.
class car_actor : public actor {
 public:
  car_actor() : actor(string_hash("car"), 0) {}
  bool is_vehicle() const override { return true; }
};

// Makes the suit a plain field. It starts false, so with this interface the red suit check is true
// and the CHECK_IF_RARURORED one is false.
class black_suit_player : public player_interface {
 public:
  bool is_in_black_mode() const override { return black; }
  bool black = false;
};

// Creates the interface table only if the entity has none, so interfaces already added are kept.
// The returned pointer lets a test name the interface as g_prop or store damage in it.
damage_interface* add_damage(entity_base& e, int32_t hit_points) {
  if (e.interfaces == nullptr) e.interfaces = new entity_interface_table();
  auto* d = new damage_interface();
  interface_table_insert(e.interfaces, d);
  d->hit_points.minimum = -100;
  d->hit_points.maximum = 100;
  d->hit_points.current = hit_points;
  return d;
}

// Expects up_y within -1 to 1, as the square root below has no real result outside that. Only row
// 1 is rewritten, which is enough because slim_on_ground_sense reads nothing but element [1][1].
void tilt_up_row_to(entity_base& e, float up_y) {
  // Turned about x so that row 1 has the wanted y.
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, vector3d(1.0f, 0.0f, 0.0f), 0.0f);
  // Keeps row 1 at unit length: for 0.8 this is the root of 1 - 0.64, about 0.6, and 0.64 + 0.36 =
  // 1.
  const float s = std::sqrt(1.0f - up_y * up_y);
  m.m[1][0] = 0.0f;
  m.m[1][1] = up_y;
  m.m[1][2] = s;
  e.set_abs_po(m);
}

// The lambdas set up below capture nothing and read these globals when called, so a test can
// change an answer after SetUp just by assigning here.
uint32_t g_hero = 0;
damage_interface* g_prop = nullptr;
entity_base* g_attacker = nullptr;
// Handle of the one entity that counts as being attacked. The lambda ignores which core is asking,
// so attacker and attacked are told apart by the sense, not by the service.
uint32_t g_listed = 0;

class IdentitySenses : public slim_test::slim_world {
 protected:
  void SetUp() override {
    slim_test::slim_world::SetUp();
    install_actor_ai_services();
    ai_set_hero_handle_source([] { return g_hero; });
    // Starts from a copy of the current table and replaces five entries, so the others, such as
    // is_offscreen and player_velocity, keep working as they were.
    ai_damage_services s = ai_damage();
    s.has_prop_record = [](damage_interface* d) { return d == g_prop; };
    s.damage_attacker = [](damage_interface*) { return g_attacker; };
    s.combat_state_has_target = [](ai_core*, uint32_t handle) { return handle == g_listed; };
    s.webcast_state = [](player_interface* pi) { return static_cast<uint32_t>(pi->state_id == 7 ? 1 : 0); };
    s.is_on_wall = [](entity_base* e) { return e->is_hero(); };
    identity.emplace(ai_damage, s);
  }
  // Undoes SetUp in reverse: the service table goes first and the base world last. The globals are
  // cleared because they outlive the fixture and would carry handles and pointers to destroyed
  // objects into the next test.
  void TearDown() override {
    identity.reset();
    ai_set_hero_handle_source(nullptr);
    destroy_hero_target();
    g_hero = 0;
    g_prop = nullptr;
    g_attacker = nullptr;
    g_listed = 0;
    slim_test::slim_world::TearDown();
  }
  // Optional so that a test can drop the installed table before its end; the reset in TearDown
  // then does nothing.
  std::optional<scoped_install<ai_damage_services>> identity;
};

struct row {
  std::string what;
  std::unique_ptr<slim::slim_sense> sense;
  bool expected;
};

// The cached senses supply compute, not evaluate, so they are called through it directly and the
// answer comes from the code under test.
bool run(const slim::slim_sense& s, slim::slim_generic_controller* c) {
  if (auto* cached = dynamic_cast<const slim::slim_cached_sense*>(&s)) return cached->compute(c, 0, 0.0f);
  return s.evaluate(c, 0, 0.0f);
}

// The actors are declared before the targets are set, and each slot is given one role that the
// rows below refer to by number. The table then runs once with the owner's controller and once
// with none.
TEST_F(IdentitySenses, EachSenseTrueAndFalse) {
  slim_actor owner("owner");
  slim_actor ped("ped");
  ped.a.core->flags |= ai_core_flags::civilian;
  slim_actor cop("cop");
  slim_actor flagged("flagged");  // treated as a pedestrian by its flag
  flagged.basic->set_flag(866, true);
  actor hero(string_hash("hero"), 0);
  hero.flags2 |= entity_base::flags2_hero;
  hero.interfaces = new entity_interface_table();
  auto* player = new black_suit_player();
  interface_table_insert(hero.interfaces, player);
  player->state_id = 7;  // the stand-in web-cast state reads 1
  // Lets target -1 find the hero, which the first hero row relies on; slot 13 reaches the same
  // actor directly.
  g_hero = hero.handle;
  car_actor car;
  // Plain actors without an AI core, unlike the slim_actor ones. That is why slot 5 also serves
  // for the rows about a missing AI.
  actor dead(string_hash("dead"), 0), alive(string_hash("alive"), 0);
  add_damage(dead, 0);
  // This one interface serves three roles: alive at 1 hit point, the prop with a record, and the
  // damage taken by the attack target in slot 2.
  g_prop = add_damage(alive, 1);
  actor upright(string_hash("upright"), 0), leaning(string_hash("leaning"), 0);
  tilt_up_row_to(upright, 1.0f);
  // Sits exactly on the limit, so the row for slot 8 fails if the comparison in
  // slim_on_ground_sense becomes greater-or-equal.
  tilt_up_row_to(leaning, 0.8f);
  create_standing_interface_on_demand(&upright)->set_bit(standing_interface::flag_standing, true);
  create_standing_interface_on_demand(&leaning)->set_bit(standing_interface::flag_standing, true);
  actor mover(string_hash("mover"), 0), resting(string_hash("resting"), 0);
  // Length 5, from 9 + 0 + 16 = 25, which is exact in float and so can test the or-equal case.
  create_physical_interface_on_demand(&mover)->set_velocity(vector3d(3.0f, 0.0f, 4.0f));
  create_physical_interface_on_demand(&resting)->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  owner.a.set_visible(true, false);
  owner.a.set_culled(false);  // drawn this render frame
  ped.a.set_visible(false, false);

  ai_basic_inode* n = owner.basic;
  n->set_target_entity(0, &ped.a);
  n->set_target_entity(1, &cop.a);
  n->set_target_entity(2, &alive);  // the attack target
  n->set_target_location(3, vector3d(1, 2, 3));
  n->set_target_location(4, vector3d(1, 2, 3));
  n->set_target_entity(5, &dead);
  n->set_target_entity(6, &car);
  n->set_target_entity(7, &upright);
  n->set_target_entity(8, &leaning);
  n->set_target_entity(9, &mover);
  n->set_target_entity(10, &resting);
  n->set_target_entity(11, &flagged.a);
  // Differs from slot 3 in z alone, so the sense must compare the last coordinate to tell them
  // apart.
  n->set_target_location(12, vector3d(1, 2, 4));
  n->set_target_entity(13, &hero);
  // 14 and 15 empty.
  g_attacker = &owner.a;
  g_listed = cop.a.handle;

  const uint32_t self = slim::ai_target_self;
  using hero_sense = slim::slim_is_target_hero_sense;
  std::vector<row> rows;
  // Takes ownership of the raw pointer, so the senses live until the end of the test and can be
  // run again with a null controller.
  auto add = [&](std::string what, slim::slim_sense* s, bool expected) {
    rows.push_back({std::move(what), std::unique_ptr<slim::slim_sense>(s), expected});
  };
  add("has any target", new slim::slim_has_target_sense("s", 1, 0), true);
  add("has nothing in an empty slot", new slim::slim_has_target_sense("s", 14, 0), false);
  add("has a location (kind 2)", new slim::slim_has_target_sense("s", 3, 2), true);
  add("an entity is not a location", new slim::slim_has_target_sense("s", 1, 2), false);
  add("hero", new hero_sense("s", static_cast<uint32_t>(-1), hero_sense::CHECK_IF_HERO), true);
  add("hero in a slot", new hero_sense("s", 13, hero_sense::CHECK_IF_HERO), true);
  add("a cop is no hero", new hero_sense("s", 1, hero_sense::CHECK_IF_HERO), false);
  add("red suit", new hero_sense("s", 13, hero_sense::CHECK_IF_REDSUIT), true);
  add("not the black suit", new hero_sense("s", 13, hero_sense::CHECK_IF_RARURORED), false);
  add("red suit needs a player interface", new hero_sense("s", 1, hero_sense::CHECK_IF_REDSUIT), false);
  add("ped by its core", new slim::slim_is_target_ped_sense("s", 0), true);
  add("ped by its flag", new slim::slim_is_target_ped_sense("s", 11), true);
  add("a cop is no ped", new slim::slim_is_target_ped_sense("s", 1), false);
  // Slot 5 holds an actor, but one without a core, so this ends at the core test and not at the
  // target lookup.
  add("no AI, no ped", new slim::slim_is_target_ped_sense("s", 5), false);
  add("vehicle", new slim::slim_is_target_vehicle_sense("s", 6), true);
  add("a cop is no vehicle", new slim::slim_is_target_vehicle_sense("s", 1), false);
  add("prop", new slim::slim_is_target_prop_sense("s", 2), true);
  add("no prop record", new slim::slim_is_target_prop_sense("s", 5), false);
  add("dead at 0 hit points", new slim::slim_dead_sense("s", 5), true);
  add("alive at 1", new slim::slim_dead_sense("s", 2), false);
  add("no damage interface: not dead", new slim::slim_dead_sense("s", 1), false);
  add("on screen", new slim::slim_onscreen_sense("s", self), true);
  add("hidden", new slim::slim_onscreen_sense("s", 0), false);
  add("standing", new slim::slim_standing_sense("s", 7), true);
  add("no standing interface", new slim::slim_standing_sense("s", 1), false);
  add("on ground upright", new slim::slim_on_ground_sense("s", 7), true);
  add("leaning at exactly 0.8 is not on ground", new slim::slim_on_ground_sense("s", 8), false);
  // The cop has no interface table, which the sense takes as on the ground. The next row uses a
  // location, where the actor lookup fails first and the answer is false.
  add("no interface table: on ground", new slim::slim_on_ground_sense("s", 1), true);
  add("on ground needs an actor", new slim::slim_on_ground_sense("s", 3), false);
  add("on wall", new slim::slim_on_wall_sense("s", 13), true);
  add("not on wall", new slim::slim_on_wall_sense("s", 1), false);
  add("web-cast approach", new slim::slim_target_in_webcast_approach_sense("s", 13), true);
  add("web-cast needs a player interface", new slim::slim_target_in_webcast_approach_sense("s", 1), false);
  using vel = slim::slim_target_velocity_sense;
  add("moving faster than 0", new vel("s", 9, slim::float_option_var(0.0f), slim::flag_option_var(false)), true);
  add("at rest, not above 0", new vel("s", 10, slim::float_option_var(0.0f), slim::flag_option_var(false)), false);
  add("at rest, or equal", new vel("s", 10, slim::float_option_var(0.0f), slim::flag_option_var(true)), true);
  add("exactly 5, or equal", new vel("s", 9, slim::float_option_var(5.0f), slim::flag_option_var(true)), true);
  add("exactly 5, not above", new vel("s", 9, slim::float_option_var(5.0f), slim::flag_option_var(false)), false);
  // Empty slots have neither kind that can be compared, so they fall to the final true even though
  // nothing tells them apart.
  add("both empty differ", new slim::slim_diff_targets_sense("s", 14, 15), true);
  add("the same entity", new slim::slim_diff_targets_sense("s", 1, 1), false);
  add("two locations at one point", new slim::slim_diff_targets_sense("s", 3, 4), false);
  add("two locations apart", new slim::slim_diff_targets_sense("s", 3, 12), true);
  add("an entity and a location", new slim::slim_diff_targets_sense("s", 1, 3), true);
  add("attacking the cop", new slim::slim_attacking_target_sense("s", 0, 1), true);
  // The ped in slot 0 has a core, so the false comes from the owner's handle not being the listed
  // one.
  add("not attacking the owner", new slim::slim_attacking_target_sense("s", 0, self), false);
  // Slot 1 is the listed cop, so only the attacker's missing core can make this false.
  add("attacker without AI", new slim::slim_attacking_target_sense("s", 5, 1), false);
  add("damaged by the owner", new slim::slim_damaged_target_sense("s"), true);
  for (const row& r : rows) EXPECT_EQ(run(*r.sense, owner.main.get()), r.expected) << r.what;

  // The slot and its damage interface stay the same; only the attacker changes, so the comparison
  // with self alone decides.
  g_attacker = &cop.a;
  EXPECT_FALSE(run(slim::slim_damaged_target_sense("s"), owner.main.get())) << "damaged by someone else";
  g_attacker = &owner.a;
  // The attacker is still the owner, but the node no longer gives a self entity, and a null self
  // must not match. The field is put back before the next check.
  owner.a.core->alive = 0;
  EXPECT_FALSE(run(slim::slim_damaged_target_sense("s"), owner.main.get())) << "a dead owner has no self";
  owner.a.core->alive = 1;
  player->state_id = 0;
  EXPECT_FALSE(run(slim::slim_target_in_webcast_approach_sense("s", 13), owner.main.get()));
  // Without a node every sense is false.
  for (const row& r : rows)
    if (dynamic_cast<const slim::slim_diff_targets_sense*>(r.sense.get()) == nullptr) {
      // The two-target sense is left out because it answers true when there is no node. The
      // velocity rows also show that constant options can be read with a null controller.
      EXPECT_FALSE(run(*r.sense, nullptr)) << r.what;
    }
}

// With nothing installed the senses ask the game itself: the render frame's
// drawing stamp, the player interface's web-cast word and smoothed velocity,
// the attacker of the damage the interface keeps.
TEST_F(IdentitySenses, TheDefaultsAskTheEntityAndItsInterfaces) {
  // Destroying the scoped install removes the fixture's lambdas, so the g_ service answers no
  // longer count in this test.
  identity.reset();
  slim_actor owner("owner");
  slim_actor drawn("drawn");
  slim_actor hidden("hidden");
  drawn.a.set_culled(false);
  hidden.a.set_culled(true);
  actor hero(string_hash("hero"), 0);
  hero.flags2 |= entity_base::flags2_hero;
  hero.interfaces = new entity_interface_table();
  auto* player = new black_suit_player();
  interface_table_insert(hero.interfaces, player);
  // The body is at rest while the player interface holds a speed of 5, so the rows below can tell
  // which of the two the sense reads.
  create_physical_interface_on_demand(&hero)->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
  player->average_velocity = vector3d(0.0f, 3.0f, 4.0f);
  actor struck(string_hash("struck"), 0);
  damage_interface* d = add_damage(struck, 50);

  ai_basic_inode* n = owner.basic;
  n->set_target_entity(0, &drawn.a);
  n->set_target_entity(1, &hidden.a);
  // Must be slot 2, the only one slim_damaged_target_sense looks at.
  n->set_target_entity(2, &struck);
  n->set_target_entity(13, &hero);
  auto* c = owner.main.get();
  EXPECT_TRUE(run(slim::slim_onscreen_sense("s", 0), c));
  EXPECT_FALSE(run(slim::slim_onscreen_sense("s", 1), c));
  // A base player interface runs no web-cast.
  EXPECT_FALSE(run(slim::slim_target_in_webcast_approach_sense("s", 13), c));
  using vel = slim::slim_target_velocity_sense;
  // The average velocity (0, 3, 4) has length exactly 5, so it passes with or-equal set and fails
  // without it on the next check.
  EXPECT_TRUE(run(vel("s", 13, slim::float_option_var(5.0f), slim::flag_option_var(true)), c))
      << "the hero's speed is the player interface's 5, not the body's 0";
  EXPECT_FALSE(run(vel("s", 13, slim::float_option_var(5.0f), slim::flag_option_var(false)), c));
  EXPECT_FALSE(run(slim::slim_damaged_target_sense("s"), c)) << "no damage kept";
  damage_info kept{};
  kept.attacker = owner.a.handle;
  // The attacker is stored as a handle, and the default service has to turn it back into the
  // owner's entity for the comparison with self to hold.
  d->keep_damage(kept);
  EXPECT_TRUE(run(slim::slim_damaged_target_sense("s"), c));
  kept.attacker = hidden.a.handle;
  // Keeping a second damage must replace the first attacker in the answer, or the sense would
  // still see the owner.
  d->keep_damage(kept);
  EXPECT_FALSE(run(slim::slim_damaged_target_sense("s"), c)) << "damaged by someone else";
  // A core outside any combat state attacks nobody.
  EXPECT_EQ(drawn.a.core->get_combat_state(), nullptr);
  EXPECT_FALSE(run(slim::slim_attacking_target_sense("s", 0, 1), c));
}

// The amounts are worked through the rule that current level plus added threat may not go above
// the capacity. Each step changes one condition, so the expectations depend on the order of the
// lines.
TEST_F(IdentitySenses, ThreatCapacity) {
  slim_actor owner("owner");
  slim_actor hero("hero");
  hero.a.flags2 |= entity_base::flags2_hero;
  // Has an AI core but gets no combat-target node, the case that answers false; the plain actor
  // near the end has no core and answers true.
  slim_actor bystander("bystander");
  auto* own_node = static_cast<combat_target_inode*>(owner.a.core->add_inode(new combat_target_inode()));
  auto* hero_node = static_cast<combat_target_inode*>(hero.a.core->add_inode(new combat_target_inode()));
  owner.basic->set_target_entity(2, &hero.a);
  owner.basic->set_target_entity(3, &bystander.a);
  using sense = slim::slim_target_has_threat_capacity_sense;
  const sense defaults("s", 2, slim::ai_target_self, slim::float_option_var(0.0f));
  const sense one("s", 2, slim::ai_target_self, slim::float_option_var(1.0f));
  const sense one_on_bystander("s", 3, slim::ai_target_self, slim::float_option_var(1.0f));
  hero_node->params().set_int(string_hash("current_threat_level").value, 2);
  hero_node->params().set_int(string_hash("threat_capacity").value, 2);
  // True although the hero is already full at 2 of 2, because an amount of 0 never reaches the
  // capacity test.
  EXPECT_TRUE(defaults.evaluate(owner.main.get(), 0, 0.0f));
  EXPECT_FALSE(one.evaluate(owner.main.get(), 0, 0.0f)) << "2 + 1 is above 2";
  EXPECT_FALSE(one_on_bystander.evaluate(owner.main.get(), 0, 0.0f)) << "AI without a combat-target module";
  hero_node->add_hostile(own_node);
  EXPECT_TRUE(one.evaluate(owner.main.get(), 0, 0.0f)) << "already on the hero's hostile list";
  // Taken off the list again so that the next expectation rests on the numbers alone: 1 + 1 = 2,
  // which is not above 2.
  hero_node->remove_hostile(own_node);
  hero_node->params().set_int(string_hash("current_threat_level").value, 1);
  EXPECT_TRUE(one.evaluate(owner.main.get(), 0, 0.0f));
  hero.a.flags2 &= ~entity_base::flags2_hero;
  // With 5 + 1 far above 2 the capacity test would refuse, so a true answer shows that it is
  // skipped for a target that is not the hero.
  hero_node->params().set_int(string_hash("current_threat_level").value, 5);
  EXPECT_TRUE(one.evaluate(owner.main.get(), 0, 0.0f)) << "only the hero's capacity counts";
  // An actor without AI takes any threat.
  actor plain(string_hash("plain"), 0);
  owner.basic->set_target_entity(4, &plain);
  EXPECT_TRUE(sense("s", 4, slim::ai_target_self, slim::float_option_var(1.0f)).evaluate(owner.main.get(), 0, 0.0f));
  // A location gives no entity, which is tested before the amount, so even zero threat answers
  // false here.
  owner.basic->set_target_location(5, vector3d(0, 0, 0));
  EXPECT_FALSE(sense("s", 5, slim::ai_target_self, slim::float_option_var(0.0f)).evaluate(owner.main.get(), 0, 0.0f));
}

TEST_F(IdentitySenses, TypesAndClassNames) {
  // Hides the row struct of the enclosing namespace inside this test; it pairs a sense with its
  // expected type number and class name.
  struct row {
    std::unique_ptr<slim::slim_sense> s;
    uint32_t type;
    const char* name;
  };
  std::vector<row> rows;
  rows.push_back({std::make_unique<slim::slim_target_velocity_sense>("v", 1, slim::float_option_var(0.0f),
                                                                     slim::flag_option_var(false)),
                  15, "slim::slim_target_velocity_sense::cname"});
  rows.push_back({std::make_unique<slim::slim_is_target_hero_sense>("h", 1, 0), 15,
                  "slim::slim_is_target_hero_sense::cname"});
  // The ped test has no get_class_name of its own, so the base's name is the expected one.
  rows.push_back({std::make_unique<slim::slim_is_target_ped_sense>("p", 1), 16, "slim::slim_sense::cname"});
  rows.push_back({std::make_unique<slim::slim_on_ground_sense>("g", 1), 8, "slim::slim_on_ground_sense::cname"});
  rows.push_back({std::make_unique<slim::slim_damaged_target_sense>("d"), 38, "slim::slim_damaged_target_sense::cname"});
  for (const row& r : rows) {
    EXPECT_EQ(r.s->sense_type, r.type) << r.name;
    EXPECT_STREQ(r.s->get_class_name(), r.name);
  }
  EXPECT_EQ(slim::slim_damaged_target_sense("d").target, 2u);
}

}  // namespace
