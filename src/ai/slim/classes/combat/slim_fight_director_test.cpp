/*
 * Runs a fight director's commands and senses on a live group of five members and checks what
 * reaches their masks, variables and target slots. The fixture builds the group anew for each
 * test. Most tests construct a command from literals, execute it under the group's controller,
 * then read the effect back from the members or from the group's node. Rows of a table share one
 * group, so a row has to restore whatever the row before it changed. The last tests build the
 * objects from machine text instead, which covers default arguments and the clamping of counts.
 * Tests that draw random numbers depend on the exact sequence of the C run time's rand.
 */
#include "ai/slim/build/slim_text_build_test_support.h"
#include "ai/slim/classes/combat/slim_fight_director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/behaviours/target_search/combat_target_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_fd_inode.h"
#include "ai/framework/fight_director.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_real_builder.h"
#include "ai/slim/classes/slim_var_commands.h"
#include "ai/slim/runtime/controller_test_support.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/teams/ai_team_relations.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "fixtures/crowd_kit/fight_group_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"
#include "interfaces/damage/damage_interface.h"

namespace {

using namespace slim;

constexpr uint32_t leader_team = 1;
constexpr uint32_t enemy_team = 6;
// Serves both as the phase mask a command is built with and as the phase it is executed in, so the
// two agree.
constexpr uint32_t update = SLIM_PHASE_UPDATE;
// A power of two, so a float holds it exactly. It is also the lowest signed 32-bit value, which is
// why the conversion to a mask gives exactly 0x80000000.
constexpr float bit31 = -2147483648.0f;

// Wraps a number as a literal option variable. One built from a string, such as "dest" further
// down, names a variable to be looked up instead.
float_option_var lit(float v) { return float_option_var(v); }

// A fight group of five members on the x axis (x = 0 .. 4) with the
// sub-group masks 0, 1, 2, 3 and bit 31; the first is the leader.
class FightDirectorClasses : public slim_test::slim_world {
 protected:
  // Member i stands at x = i and carries masks[i]. Mask 0 tells "required 0" from "required -1", 3
  // overlaps both 1 and 2, and the top bit is the one that makes a mask negative when it is read
  // as signed.
  static constexpr uint32_t masks[5] = {0u, 1u, 2u, 3u, 0x80000000u};

  // The order matters: the base world comes first, the team relations are initialised before the
  // hatred is entered, and the director exists before the writer that is constructed on it.
  void SetUp() override {
    slim_test::slim_world::SetUp();
    install_actor_ai_services();
    ai_team_relations_init();
    ai_team_set_hates(leader_team, enemy_team);
    director = std::make_unique<fight_director>();
    w = std::make_unique<fixtures::fight_group_writer>(*director);
    // A fatal failure here leaves SetUp at once, and the test body is then not run, so no test
    // works on a group without members.
    ASSERT_TRUE(w->activate("fd_classes_machine"));
    for (uint32_t i = 0; i < 5; ++i) w->member(vector3d(static_cast<float>(i), 0.0f, 0.0f), masks[i]);
    // Attack candidates are judged from the leader, so member 0 needs the team that hates
    // enemy_team; without it the target tests would find no enemy.
    w->members[0]->core->team = leader_team;
  }
  // Takes things down in the reverse order: the writer goes before the director it was built on.
  // Initialising the relations again keeps the hatred entered in SetUp from reaching later tests.
  void TearDown() override {
    w.reset();
    enemies.clear();
    director.reset();
    ai_team_relations_init();
    slim_test::slim_world::TearDown();
  }

  // The controller under which the commands act. Passing an actor's controller instead is what the
  // inertness test does.
  slim_generic_controller* fd() { return w->group->controller; }
  // The group's own node. Its variables and target slots are separate from those of the members,
  // which member_node gives.
  ai_fd_inode* fd_node() { return w->group->module; }
  // The sub-group mask is the member's group_flags field; the result is in the order of the
  // group's member list.
  std::vector<uint32_t> sub_groups() const {
    std::vector<uint32_t> out;
    for (const fight_group_member* m : w->group->members) out.push_back(m->group_flags);
    return out;
  }
  // Which members (by index) carry all of the bits.
  std::vector<int> members_with(uint32_t bits) const {
    std::vector<int> out;
    // All the bits must be present, not just one: with the initial masks members_with(2) gives 2
    // and 3, while members_with(3) gives 3 alone. Bits of 0 would list everyone.
    for (size_t i = 0; i < w->group->members.size(); ++i)
      if ((w->group->members[i]->group_flags & bits) == bits) out.push_back(static_cast<int>(i));
    return out;
  }
  // Indexes the writer's list, which the tests take to run parallel to the group's own member
  // list.
  ai_basic_inode* member_node(int i) { return w->members[i]->basic; }

  // An enemy of the leader that the candidate filter lets through, with a
  // combat-target module of that threat capacity (none for capacity < 0).
  actor* enemy(const vector3d& at, int32_t capacity, uint32_t team = enemy_team) {
    // The fixture owns the actor, and the pointer returned is good until enemies is cleared.
    // Growing the vector moves the unique_ptrs and not the actors, so pointers handed out earlier
    // stay valid.
    enemies.push_back(std::make_unique<slim_test::slim_actor>("enemy"));
    slim_test::slim_actor* s = enemies.back().get();
    s->a.core->team = team;
    // Alive, visible and hated by the leader's team are the three things the search asks of a
    // candidate, so all of them are set up here.
    s->a.core->alive = 1;
    s->a.flags |= entity_base::flag_visible;
    s->a.set_abs_position(at);
    // A table the actor already has is kept; a new one is made only when there is none to insert
    // the damage interface into.
    if (s->a.interfaces == nullptr) s->a.interfaces = new entity_interface_table();
    auto* d = new damage_interface();
    interface_table_insert(s->a.interfaces, d);
    d->owner = &s->a;
    d->hit_points.minimum = -100;
    d->hit_points.maximum = 100;
    d->hit_points.current = 10;
    // Capacity 0 still adds a module. Only a negative value leaves the actor without one, which
    // makes the search skip it however close it stands.
    if (capacity >= 0) {
      auto* ct = static_cast<combat_target_inode*>(s->a.core->add_inode(new combat_target_inode()));
      ct->set_threat_capacity(capacity);
    }
    return &s->a;
  }

  // Declared ahead of the writer so that it would also outlive it if the fields were destroyed
  // without TearDown, since fields go in reverse order of declaration.
  std::unique_ptr<fight_director> director;
  std::unique_ptr<fixtures::fight_group_writer> w;
  std::vector<std::unique_ptr<slim_test::slim_actor>> enemies;
};

TEST(FightDirectorMasks, required_and_excluded_masks) {
  // The word 0xFFFFFFFF means different things in the two masks: as required it asks for at least
  // one bit, so 0 fails and 4 passes; as excluded it is -1 and switches exclusion off. That is why
  // {4, -1, -1} passes although 4 shares a bit with the excluded mask.
  struct row {
    uint32_t sub_groups, required, excluded;
    bool passes;
  } rows[] = {
      {0u, 0u, 0xFFFFFFFFu, true},           // required 0 takes everyone
      {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, false},  // required -1 needs some sub-group
      {4u, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
      {4u, 3u, 0xFFFFFFFFu, false},
      {6u, 2u, 4u, false},            // a shared excluded bit excludes
      {6u, 2u, 1u, true},
      {6u, 2u, 0u, true},             // excluded 0 excludes nobody
      {0x80000000u, 0u, 0x80000000u, true},  // bit 31 makes the excluded mask negative
      {0x80000001u, 0u, 0x80000001u, true},
      {0x80000000u, 0x80000000u, 0xFFFFFFFFu, true},
  };
  for (const row& r : rows)
    EXPECT_EQ(fd_member_passes(r.sub_groups, r.required, r.excluded), r.passes)
        << std::hex << r.sub_groups << " R " << r.required << " X " << r.excluded;
}

TEST(FightDirectorMasks, a_mask_variable_truncates_toward_zero_as_a_two_s_complement_word) {
  // Literals are read here with a null controller. Truncation takes -1.9 to -1 and not to -2,
  // which would have left bit 0 clear; 6.9 becomes 6, that is bits 1 and 2.
  EXPECT_EQ(fd_mask_of(lit(-1.0f), nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(fd_mask_of(lit(-1.9f), nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(fd_mask_of(lit(6.9f), nullptr), 6u);
  EXPECT_EQ(fd_mask_of(lit(bit31), nullptr), 0x80000000u);
}

TEST_F(FightDirectorClasses, add_all_selects_by_the_masks) {
  struct row {
    const char* what;
    float required, excluded;
    std::vector<int> added;
  } rows[] = {
      {"R 0 takes all", 0.0f, -1.0f, {0, 1, 2, 3, 4}},
      {"R -1 skips the member in no sub-group", -1.0f, -1.0f, {1, 2, 3, 4}},
      {"R 1", 1.0f, -1.0f, {1, 3}},
      {"X 2 excludes 2 and 3", 0.0f, 2.0f, {0, 1, 4}},
      {"X with bit 31 excludes nobody", 0.0f, bit31, {0, 1, 2, 3, 4}},
      {"R bit 31", bit31, -1.0f, {4}},
      {"R -1, X 1", -1.0f, 1.0f, {2, 4}},
  };
  for (const row& r : rows) {
    // The command changes the masks, so they are put back before each row; otherwise bit 256 from
    // the row before would still be set and count as added.
    for (size_t i = 0; i < 5; ++i) w->group->members[i]->group_flags = masks[i];
    // None of the starting masks has bit 256, so afterwards it marks exactly the members this run
    // selected. For required -1 and excluded 1: member 0 has no bit and fails, members 1 and 3
    // share bit 1 and are excluded, and 2 and 4 remain.
    slim_add_actor_to_sub_group add("add", update, lit(256.0f), lit(r.required), lit(r.excluded),
                                    slim_add_actor_to_sub_group::ADD_ALL, 1.0f);
    add.execute(fd(), 0.0f, update);
    EXPECT_EQ(members_with(256u), r.added) << r.what;
  }
}

// The run time's generator from seed 1 gives 41, 18467, 6334, 26500, 19169,
// 15724, 11478, 29358, ...
TEST_F(FightDirectorClasses, add_one_takes_the_eligible_member_numbered_by_the_second_draw) {
  // The pick consumes two draws: 41 goes by and 18467 chooses. The remainder counts among the
  // eligible members and not the whole group, so 3 out of members 1 to 4 means member 4. Checking
  // the next draw pins how many numbers were taken, including none when nobody is eligible.
  struct row {
    const char* what;
    float required;
    std::vector<int> added;
    int next_draw;  // what rand gives after the command
  } rows[] = {
      {"five eligible: 18467 mod 5 = 2", 0.0f, {2}, 6334},
      {"four eligible (1..4): 18467 mod 4 = 3, the fourth of them", -1.0f, {4}, 6334},
      {"none eligible: nothing drawn", 64.0f, {}, 41},
  };
  for (const row& r : rows) {
    for (size_t i = 0; i < 5; ++i) w->group->members[i]->group_flags = masks[i];
    // Seeded again for each row, since the row before has moved the generator on. The expected
    // numbers hold for this run time's rand; another library's generator would give others.
    std::srand(1);
    slim_add_actor_to_sub_group add("add", update, lit(256.0f), lit(r.required), lit(-1.0f),
                                    slim_add_actor_to_sub_group::ADD_ONE, 1.0f);
    add.execute(fd(), 0.0f, update);
    EXPECT_EQ(members_with(256u), r.added) << r.what;
    EXPECT_EQ(std::rand(), r.next_draw) << r.what;
  }
}

TEST_F(FightDirectorClasses, add_percent_draws_once_per_eligible_member_after_the_two_first_draws) {
  // Seed 1: draws 3..7 over 32767 are 0.193, 0.809, 0.585, 0.480, 0.350,
  // then 29358. Seed 1207: 21949, 14408, 6706, 0, 29541, then 5240.
  struct row {
    // A member is added when its draw over 32767 is not above the percentage. At 0.5 the draws
    // 0.193, 0.480 and 0.350 pass, giving members 0, 3 and 4. Equality counts: with seed 1207 the
    // fourth member draws exactly 0 and is added even at percentage 0. The values 3.0 and -0.5
    // behave as 1 and 0 because the constructor clamps them.
    unsigned seed;
    float percent;
    std::vector<int> added;
    int next_draw;
  } rows[] = {
      {1, 1.0f, {0, 1, 2, 3, 4}, 29358}, {1, 0.0f, {}, 29358},   {1, 3.0f, {0, 1, 2, 3, 4}, 29358},
      {1, -0.5f, {}, 29358},             {1, 0.5f, {0, 3, 4}, 29358}, {1207, 0.0f, {3}, 5240},
  };
  for (const row& r : rows) {
    for (size_t i = 0; i < 5; ++i) w->group->members[i]->group_flags = masks[i];
    std::srand(r.seed);
    slim_add_actor_to_sub_group add("add", update, lit(256.0f), lit(0.0f), lit(-1.0f),
                                    slim_add_actor_to_sub_group::ADD_PERCENT, r.percent);
    add.execute(fd(), 0.0f, update);
    EXPECT_EQ(members_with(256u), r.added) << r.seed << " " << r.percent;
    // The count of draws does not depend on the percentage: two first, then one for each of the
    // five eligible members, even when the outcome is certain.
    EXPECT_EQ(std::rand(), r.next_draw) << "seven draws in all, seed " << r.seed << " percent " << r.percent;
  }
}

TEST_F(FightDirectorClasses, adding_known_bits_changes_nothing_and_removing_ignores_every_mask) {
  // Required 1 selects members 1 and 3. Member 1 goes from 1 to 3 while member 3 already has both
  // bits and stays at 3, so bits are merged and not summed.
  slim_add_actor_to_sub_group add("add", update, lit(3.0f), lit(1.0f), lit(-1.0f),
                                  slim_add_actor_to_sub_group::ADD_ALL, 1.0f);
  add.execute(fd(), 0.0f, update);
  EXPECT_EQ(sub_groups(), (std::vector<uint32_t>{0u, 3u, 2u, 3u, 0x80000000u}));
  // This command takes no required or excluded mask. The literal -1 becomes all 32 bits, so the
  // whole group is cleared, member 4's top bit included.
  slim_remove_actors_from_sub_group remove("remove", update, lit(-1.0f));
  remove.execute(fd(), 0.0f, update);
  EXPECT_EQ(sub_groups(), (std::vector<uint32_t>{0u, 0u, 0u, 0u, 0u}));
}

TEST_F(FightDirectorClasses, the_centroid_of_the_selected_members) {
  // Node variables are kept under the hash of their name, so this reaches the same variable as the
  // "centre" given to the command.
  const uint32_t where = compute_string_hash("centre");
  struct row {
    const char* what;
    int32_t required, excluded;
    vector3d expected;
  } rows[] = {
      {"no member selected: the zero vector", 64, -1, {0.0f, 0.0f, 0.0f}},
      {"one member", static_cast<int32_t>(0x80000000u), -1, {4.0f, 0.0f, 0.0f}},
      {"members 1 and 3", 1, -1, {2.0f, 0.0f, 0.0f}},
      {"everyone", 0, -1, {2.0f, 0.0f, 0.0f}},
  };
  // Moves member 4 off the x axis so that y and z are tested too. The average of all five is then
  // x = 10 / 5 = 2, y = 3 / 5 = 0.6 and z = -6 / 5 = -1.2, which the two lines after the next put
  // into the table.
  w->members[4]->a.set_abs_position(vector3d(4.0f, 3.0f, -6.0f));
  rows[1].expected = vector3d(4.0f, 3.0f, -6.0f);
  rows[3].expected = vector3d(2.0f, 0.6f, -1.2f);
  for (const row& r : rows) {
    // A value no row expects is stored first. With nobody selected the command must still write
    // the zero vector; leaving the variable alone would show as 9.
    fd_node()->set_vector3d_param(where, vector3d(9.0f, 9.0f, 9.0f));
    slim_set_group_centroid c("c", update, vector3d_option_var("centre"), r.required, r.excluded);
    c.execute(fd(), 0.0f, update);
    const vector3d got = fd_node()->get_vector3d_param(where);
    EXPECT_FLOAT_EQ(got.x, r.expected.x) << r.what;
    EXPECT_FLOAT_EQ(got.y, r.expected.y) << r.what;
    EXPECT_FLOAT_EQ(got.z, r.expected.z) << r.what;
  }
  // A literal destination keeps the result in the command itself.
  slim_set_group_centroid literal("c", update, vector3d_option_var(vector3d(7.0f, 7.0f, 7.0f)), 1, -1);
  literal.execute(fd(), 0.0f, update);
  // The 7 has been replaced by the mean x of members 1 and 3, (1 + 3) / 2 = 2, although execute is
  // const.
  EXPECT_FLOAT_EQ(literal.destination.value.x, 2.0f);
}


// A member's attack outcome: "E<n>" attacking enemy n, "S<n>" supporting
// it, "-" free with an empty attack slot.
std::vector<std::string> outcomes(const fixtures::fight_group_writer& w, const std::vector<actor*>& targets) {
  // The name stays "?" when the slot's target is not in the list, so an attacker with a stale or
  // empty slot reads "E?". A free member that still holds a target gets a leading "?". Neither
  // form appears in an expected row, so leftovers fail the comparison.
  std::vector<std::string> out;
  for (size_t i = 0; i < w.group->members.size(); ++i) {
    const fight_group_member* m = w.group->members[i];
    // The slot is read through the writer's member and the role through the group's record at the
    // same index, so the two lists must be in the same order.
    entity_base* t = w.members[i]->slot_target();
    std::string n = "?";
    for (size_t k = 0; k < targets.size(); ++k)
      if (targets[k] == t) n = std::to_string(k);
    out.push_back(m->engaged != 0 ? "E" + n : m->supporting != 0 ? "S" + n : t == nullptr ? "-" : "?" + n);
  }
  return out;
}

TEST_F(FightDirectorClasses, attack_targets_are_ordered_by_capacity_then_distance_and_handed_out_in_two_passes) {
  // In the first row enemies 2 and 0 have the larger capacity and 2 is nearer (20 against 50), so
  // the list is 2, 0, 1. Enemy 2 fills its three places with members 2 to 4, enemy 0 gets members
  // 0 and 1, and enemy 1 gets nobody. In the second row one member attacks each enemy, then the
  // second pass gives each one supporter and leaves member 0 free.
  struct enemy_row {
    vector3d at;
    int32_t capacity;
  };
  struct row {
    const char* what;
    std::vector<enemy_row> enemies;
    std::vector<int> order;  // enemies in the group's list
    std::vector<std::string> outcome;
  } rows[] = {
      {"capacities 3, 2, 3 at squared distances 50, 10, 20",
       {{{5.0f, 5.0f, 0.0f}, 3}, {{3.0f, 1.0f, 0.0f}, 2}, {{4.0f, 2.0f, 0.0f}, 3}},
       {2, 0, 1},
       {"E0", "E0", "E2", "E2", "E2"}},
      {"capacity 1 each: the members still free support in the second pass",
       {{{4.0f, 2.0f, 0.0f}, 1}, {{5.0f, 5.0f, 0.0f}, 1}},
       {0, 1},
       {"-", "S1", "S0", "E1", "E0"}},
      {"skipped: no combat-target module, squared distance exactly 1000, a team the leader does not hate",
       {{{4.0f, 2.0f, 0.0f}, -1}, {{30.0f, 10.0f, 0.0f}, 3}, {{1.0f, 1.0f, 0.0f}, 3}},
       {},
       {"-", "-", "-", "-", "-"}},
  };
  for (const row& r : rows) {
    // Destroys the enemies of the row before, so made has to be filled afresh. What the group
    // still holds from that row is replaced when pick runs.
    enemies.clear();
    std::vector<actor*> made;
    for (const enemy_row& e : r.enemies) made.push_back(enemy(e.at, e.capacity));
    // Applies to the last enemy of a row that expects an empty list. A new row of that kind must
    // put the enemy it wants unhated at the end.
    if (r.order.empty()) enemies.back()->a.core->team = 2;  // not hated by the leader's team
    slim_fd_set_attack_targets_command pick("pick", update, vector3d_option_var(vector3d(0.0f, 0.0f, 0.0f)));
    pick.execute(fd(), 0.0f, update);
    // Requests refer to their targets by handle, so they are turned back into indexes of this
    // row's enemies before the order is compared.
    std::vector<int> order;
    for (const fight_target_request* q : w->group->target_requests)
      for (size_t k = 0; k < made.size(); ++k)
        if (made[k]->handle == q->target) order.push_back(static_cast<int>(k));
    EXPECT_EQ(order, r.order) << r.what;
    EXPECT_EQ(outcomes(*w, made), r.outcome) << r.what;
    // The member's own flag must mirror the group's record: set for those shown as "E", clear for
    // supporters and free members.
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(w->members[i]->engage_flag(), w->group->members[i]->engaged != 0) << r.what << " member " << i;
  }
}

TEST_F(FightDirectorClasses, a_search_that_finds_nothing_clears_what_the_group_had) {
  // Squared distance 16 + 4 = 20, well within the radius, and capacity for the whole group, so the
  // first search gives the members something to lose.
  actor* e = enemy(vector3d(4.0f, 2.0f, 0.0f), 5);
  slim_fd_set_attack_targets_command pick("pick", update, vector3d_option_var(vector3d(0.0f, 0.0f, 0.0f)));
  pick.execute(fd(), 0.0f, update);
  ASSERT_EQ(w->group->target_requests.size(), 1u);
  ASSERT_EQ(w->members[4]->slot_target(), e);
  // Squared distance 1600 is beyond the limit of 1000. The second search must therefore undo the
  // requests, the slots and the engage flags left by the first.
  e->set_abs_position(vector3d(40.0f, 0.0f, 0.0f));
  pick.execute(fd(), 0.0f, update);
  EXPECT_TRUE(w->group->target_requests.empty());
  EXPECT_EQ(outcomes(*w, {}), (std::vector<std::string>{"-", "-", "-", "-", "-"}));
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(w->members[i]->engage_flag());
}

// Candidates are judged from the leader: with the leader gone the group is
// left with no attack targets rather than targets nobody vetted.
TEST_F(FightDirectorClasses, without_a_leader_the_attack_targets_are_cleared_and_none_added) {
  enemy(vector3d(4.0f, 2.0f, 0.0f), 5);
  slim_fd_set_attack_targets_command pick("pick", update, vector3d_option_var(vector3d(0.0f, 0.0f, 0.0f)));
  pick.execute(fd(), 0.0f, update);
  ASSERT_EQ(w->group->target_requests.size(), 1u);
  // Destroys the leader and leaves a null entry in the writer's list, which is why the loop below
  // starts at 1.
  w->members[0].reset();
  pick.execute(fd(), 0.0f, update);
  EXPECT_TRUE(w->group->target_requests.empty());
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(w->members[i]->slot_target(), nullptr) << i;
    EXPECT_EQ(w->group->members[i]->engaged, 0) << i;
  }
}

TEST_F(FightDirectorClasses, a_batch_runs_in_order_under_each_selected_member_s_controller) {
  // The second command reads the variable the first one writes, so running them out of order would
  // show. For member 1, x = 1 gives a = 2 and then b = 20; since x differs between the members,
  // the result also shows whose node was used.
  slim_set_float_var_command first("first", update, var_string_type("a"), "x + 1");
  slim_set_float_var_command second("second", update, var_string_type("b"), "a * 10");
  // The command only refers to this array and its commands, so they must live for as long as it is
  // executed.
  slim_command* batch[] = {&first, &second};
  const uint32_t x = compute_string_hash("x"), a = compute_string_hash("a"), b = compute_string_hash("b");
  for (int i = 0; i < 5; ++i) member_node(i)->set_float_param(x, static_cast<float>(i));
  slim_fd_run_batch_commands_on_subgroup_command run("run", update, 2, batch, lit(1.0f), lit(2.0f));
  run.execute(fd(), 0.0f, update);
  // Member 1 only: 3 has the excluded bit.
  for (int i = 0; i < 5; ++i) {
    // An absent variable is reported through the flag, which tells a member that was never touched
    // from one given the value 0.
    bool missing = false;
    const float got = member_node(i)->get_float_param(b, &missing);
    if (i == 1) {
      EXPECT_FLOAT_EQ(member_node(i)->get_float_param(a), 2.0f);
      EXPECT_FLOAT_EQ(got, 20.0f);
    } else {
      EXPECT_TRUE(missing) << i;
    }
  }
  // Everyone is selected here, so it is the count of 0 alone that stops the batch. Had it run,
  // member 0 would hold b = (0 + 1) * 10 = 10 and not -5.
  slim_fd_run_batch_commands_on_subgroup_command none("none", update, 0, batch, lit(0.0f), lit(-1.0f));
  member_node(0)->set_float_param(b, -5.0f);
  none.execute(fd(), 0.0f, update);
  EXPECT_FLOAT_EQ(member_node(0)->get_float_param(b), -5.0f);
}

TEST_F(FightDirectorClasses, float_variables_evaluated_on_the_group_are_written_into_the_selected_members) {
  const uint32_t base = compute_string_hash("base");
  const uint32_t v = compute_string_hash("v"), u = compute_string_hash("u");
  // Stored on the group's node and not on the members, so the 8 they receive can only come from
  // evaluating base * 2 on the group.
  fd_node()->set_float_param(base, 4.0f);
  slim_fd_set_float_var_on_subgroup_command one("one", update, var_string_type("v"), "base * 2", lit(2.0f),
                                                lit(-1.0f));
  one.execute(fd(), 0.0f, update);
  EXPECT_EQ(members_with(2u), (std::vector<int>{2, 3}));
  for (int i = 0; i < 5; ++i) {
    bool missing = false;
    const float got = member_node(i)->get_float_param(v, &missing);
    EXPECT_EQ(missing, i != 2 && i != 3) << i;
    if (!missing) {
      EXPECT_FLOAT_EQ(got, 8.0f) << i;
    }
  }
  // Names and expressions pair up by index. v is written a second time so that the empty
  // expression is seen to overwrite: member 2 goes from 8 to 0, while member 3, excluded by bit 1,
  // keeps its 8.
  const var_string_type names[] = {var_string_type("u"), var_string_type("v")};
  const mString texts[] = {mString("base + 1"), mString("")};
  slim_fd_set_float_vars_on_subgroup_command many("many", update, 2, names, texts, lit(0.0f), lit(1.0f));
  many.execute(fd(), 0.0f, update);
  // Members 0, 2 and 4 (1 and 3 excluded); an empty expression gives 0.
  for (int i = 0; i < 5; ++i) {
    bool missing = false;
    const float got = member_node(i)->get_float_param(u, &missing);
    EXPECT_EQ(missing, i == 1 || i == 3) << i;
    if (!missing) {
      EXPECT_FLOAT_EQ(got, 5.0f) << i;
    }
  }
  EXPECT_FLOAT_EQ(member_node(2)->get_float_param(v), 0.0f);
  EXPECT_FLOAT_EQ(member_node(3)->get_float_param(v), 8.0f);
}

TEST_F(FightDirectorClasses, a_director_target_is_copied_into_the_selected_members_slot) {
  // A location reads back as target type 2, an entity as type 1 and an empty slot as 0; the type
  // checks below rest on this.
  fd_node()->set_target_location(1, vector3d(1.0f, 2.0f, 3.0f));
  fd_node()->set_target_entity(4, &w->members[4]->a);
  struct row {
    const char* what;
    float source, destination;
    bool copied;
  } rows[] = {
      {"location", 1.0f, 5.0f, true},        {"last director slot", 4.0f, 10.0f, true},
      {"source 5", 5.0f, 5.0f, false},       {"destination 25", 1.0f, 25.0f, false},
      {"source -1", -1.0f, 5.0f, false},     {"empty source", 0.0f, 5.0f, false},
  };
  for (const row& r : rows) {
    // Targets stay on the members from row to row, so both destinations are emptied first; a copy
    // made by an earlier row would otherwise hide a failure.
    for (int i = 0; i < 5; ++i) {
      member_node(i)->clear_target(5);
      member_node(i)->clear_target(10);
    }
    slim_fd_set_target_on_subgroup_command set("set", update, lit(r.source), lit(r.destination), lit(1.0f),
                                               lit(-1.0f));
    set.execute(fd(), 0.0f, update);
    // Destination 25 is not a slot that can be read back, so slot 5 is checked to be still empty
    // instead.
    const int32_t d = r.destination < 25.0f ? static_cast<int32_t>(r.destination) : 5;
    for (int i = 0; i < 5; ++i) {
      const bool selected = i == 1 || i == 3;
      // The director's slot is read only when a copy is expected, so rows with source 5 or -1
      // never index it. Members outside the selection must stay at type 0 even in rows that copy.
      EXPECT_EQ(member_node(i)->get_target_type(d), r.copied && selected ? fd_node()->get_target_type(
                                                                               static_cast<int32_t>(r.source))
                                                                         : 0u)
          << r.what << " member " << i;
    }
  }
  slim_fd_set_target_on_subgroup_command("set", update, lit(4.0f), lit(10.0f), lit(1.0f), lit(-1.0f))
      .execute(fd(), 0.0f, update);
  // The type alone would not show which entity arrived, so the pointer is compared as well.
  EXPECT_EQ(member_node(1)->get_target_entity(10), &w->members[4]->a);
  // The member has a target of its own: emptying the director's slot leaves it.
  fd_node()->clear_target(4);
  EXPECT_EQ(member_node(3)->get_target_entity(10), &w->members[4]->a);
}

TEST_F(FightDirectorClasses, slot_pairs_that_fail_are_skipped_and_the_rest_copied) {
  fd_node()->set_target_location(1, vector3d(1.0f, 2.0f, 3.0f));
  // The name "dest" exists on the group's node alone, so the last pair works only if slot numbers
  // are read there and not on the members.
  fd_node()->set_float_param(compute_string_hash("dest"), 7.0f);
  // The first pair has a destination out of range, the second an empty source and the third a
  // source out of range. The fourth copies slot 1 to slot 7, which shows that a failing pair does
  // not end the loop.
  const float_option_var sources[] = {lit(1.0f), lit(0.0f), lit(9.0f), lit(1.0f)};
  const float_option_var destinations[] = {lit(30.0f), lit(6.0f), lit(6.0f), float_option_var("dest")};
  slim_fd_set_targets_on_subgroup_command set("set", update, 4, sources, destinations, lit(0.0f), lit(-1.0f));
  set.execute(fd(), 0.0f, update);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(member_node(i)->get_target_type(7), 2u) << i;
    EXPECT_EQ(member_node(i)->get_target_type(6), 0u) << i;
  }
}

TEST_F(FightDirectorClasses, member_and_has_target_senses) {
  // The sense is true as soon as one member passes. Required 1 with excluded 3 fails because
  // members 1 and 3 both share an excluded bit; required -1 with excluded 3 holds through member
  // 4, whose only bit is the top one.
  struct member_row {
    float required, excluded;
    bool any;
  } member_rows[] = {{0.0f, -1.0f, true}, {64.0f, -1.0f, false}, {bit31, -1.0f, true}, {1.0f, 3.0f, false},
                     {-1.0f, 3.0f, true}};
  for (const member_row& r : member_rows)
    EXPECT_EQ(slim_subgroup_member_sense("m", lit(r.required), lit(r.excluded)).evaluate(fd(), 0, 0.0f), r.any)
        << r.required << " " << r.excluded;

  fd_node()->set_target_location(1, vector3d(1.0f, 2.0f, 3.0f));
  fd_node()->set_target_entity(2, &w->members[4]->a);
  // Kind 0 accepts a target of either type, while 1 and 2 ask for an entity or a location. Slot 0
  // is empty, and -1 and 5 lie outside the director's slots; these give false and not an error.
  struct target_row {
    float slot;
    int32_t kind;
    bool has;
  } target_rows[] = {{1.0f, 0, true},  {2.0f, 0, true},  {1.0f, 2, true},  {2.0f, 2, false}, {2.0f, 1, true},
                     {0.0f, 0, false}, {-1.0f, 0, false}, {5.0f, 0, false}};
  for (const target_row& r : target_rows)
    EXPECT_EQ(slim_fd_has_target_sense("t", lit(r.slot), r.kind).evaluate(fd(), 0, 0.0f), r.has)
        << r.slot << " kind " << r.kind;
}

TEST_F(FightDirectorClasses, every_class_is_inert_under_an_actor_s_controller) {
  slim_test::slim_actor s("thug");
  slim_actor_controller* c = s.main.get();
  // The enemy in range and the director's target give the commands something to act on, so an
  // unchanged group means they refused the controller and did not merely find nothing to do.
  enemy(vector3d(4.0f, 2.0f, 0.0f), 5);
  fd_node()->set_target_location(1, vector3d(1.0f, 2.0f, 3.0f));
  slim_set_float_var_command inner("inner", update, var_string_type("ran"), "1");
  slim_command* batch[] = {&inner};
  const var_string_type names[] = {var_string_type("v")};
  const mString texts[] = {mString("1")};
  const float_option_var slots[] = {lit(1.0f)};
  slim_add_actor_to_sub_group add("add", update, lit(256.0f), lit(0.0f), lit(-1.0f),
                                  slim_add_actor_to_sub_group::ADD_ALL, 1.0f);
  slim_remove_actors_from_sub_group remove("remove", update, lit(-1.0f));
  slim_set_group_centroid centroid("c", update, vector3d_option_var("centre"), 0, -1);
  slim_fd_set_attack_targets_command pick("pick", update, vector3d_option_var(vector3d(0.0f, 0.0f, 0.0f)));
  slim_fd_run_batch_commands_on_subgroup_command run("run", update, 1, batch, lit(0.0f), lit(-1.0f));
  slim_fd_set_float_var_on_subgroup_command one("one", update, var_string_type("v"), "1", lit(0.0f), lit(-1.0f));
  slim_fd_set_float_vars_on_subgroup_command many("many", update, 1, names, texts, lit(0.0f), lit(-1.0f));
  slim_fd_set_target_on_subgroup_command target("t", update, lit(1.0f), lit(5.0f), lit(0.0f), lit(-1.0f));
  slim_fd_set_targets_on_subgroup_command targets("ts", update, 1, slots, slots, lit(0.0f), lit(-1.0f));
  for (const slim_command* cmd : std::initializer_list<const slim_command*>{
           &add, &remove, &centroid, &pick, &run, &one, &many, &target, &targets})
    cmd->execute(c, 0.0f, update);
  // Adding would have set bit 256 and removing would have cleared everything, so the starting
  // masks show that neither ran.
  EXPECT_EQ(sub_groups(), (std::vector<uint32_t>{0u, 1u, 2u, 3u, 0x80000000u}));
  EXPECT_TRUE(w->group->target_requests.empty());
  bool missing = false;
  // Called for its flag alone: the centroid must not land on the actor's own node either.
  s.basic->get_vector3d_param(compute_string_hash("centre"), &missing);
  EXPECT_TRUE(missing);
  for (int i = 0; i < 5; ++i) {
    member_node(i)->get_float_param(compute_string_hash("v"), &missing);
    EXPECT_TRUE(missing) << i;
    member_node(i)->get_float_param(compute_string_hash("ran"), &missing);
    EXPECT_TRUE(missing) << i;
    EXPECT_EQ(member_node(i)->get_target_type(5), 0u) << i;
    EXPECT_EQ(member_node(i)->get_target_type(1), 0u) << i;
  }
  EXPECT_FALSE(slim_subgroup_member_sense("m", lit(0.0f), lit(-1.0f)).evaluate(c, 0, 0.0f));
  EXPECT_FALSE(slim_fd_has_target_sense("h", lit(1.0f), 0).evaluate(c, 0, 0.0f));
  // The same senses under the director answer.
  EXPECT_TRUE(slim_subgroup_member_sense("m", lit(0.0f), lit(-1.0f)).evaluate(fd(), 0, 0.0f));
  EXPECT_TRUE(slim_fd_has_target_sense("h", lit(1.0f), 0).evaluate(fd(), 0, 0.0f));
}

// ---- through the builder ----

TEST_F(FightDirectorClasses, built_from_text_with_defaults_and_counts_held_to_their_arrays) {
  // Trailing arguments are left out on purpose of the defaults: add gives neither an excluded mask
  // nor a type, and several others give no excluded mask. The counts 7 and 3 are larger than the
  // two-element arrays they go with, and some passes a percentage above 1.
  const std::string text =
      "SLIM_MACHINE( m )\n"
      "slim::var_string_type names[] = { \"u\", \"v\" };\n"
      "mString texts[] = { \"base + 1\", \"base + 2\" };\n"
      "slim::float_option_var sources[] = { 1.0f, 1.0f };\n"
      "slim::float_option_var dests[] = { 5.0f, 6.0f };\n"
      "slim_add_actor_to_sub_group add( \"add\", 2, 4.0f, 0.0f );\n"
      "slim_add_actor_to_sub_group some( \"some\", 2, 4.0f, 0.0f, 1.0f, "
      "slim::slim_add_actor_to_sub_group::ADD_PERCENT, 3.0f );\n"
      "slim_remove_actors_from_sub_group remove( \"remove\", 2, 4.0f );\n"
      "slim_set_group_centroid centroid( \"centroid\", 2, \"centre\", 1 );\n"
      "slim_fd_set_attack_targets_command pick( \"pick\", 2, \"centre\" );\n"
      "slim_fd_raise_event_command shout( \"shout\", 2, \"GROUP_GO\" );\n"
      "slim_fd_set_float_var_on_subgroup_command one( \"one\", 2, \"v\", \"base * 2\", 1.0f );\n"
      "slim_fd_set_float_vars_on_subgroup_command many( \"many\", 2, 7, names, texts, 0.0f );\n"
      "slim_fd_set_target_on_subgroup_command target( \"target\", 2, 1.0f, 5.0f, 0.0f );\n"
      "slim_fd_set_targets_on_subgroup_command targets( \"targets\", 2, 3, sources, dests, 0.0f );\n"
      "slim_subgroup_member_sense member( \"member\", 1.0f );\n"
      "slim_fd_has_target_sense has( \"has\", 1.0f );\n"
      "END_SLIM_MACHINE( m )\n";
  const slim_build_test::built_text built(text, "fd", slim_build_test::within_range_enum);
  // Building must write nothing to the debug output, so the counts that are too large are reduced
  // without a message.
  EXPECT_EQ(debug_capture::text(), "");
  auto object = [&](const char* name) { return built.object(name); };
  // The casts check the class as well as the presence of each object, since a wrong class gives
  // null. The assertions that follow stop the test before any of these pointers is read.
  auto* add = dynamic_cast<slim_add_actor_to_sub_group*>(object("add"));
  auto* some = dynamic_cast<slim_add_actor_to_sub_group*>(object("some"));
  auto* centroid = dynamic_cast<slim_set_group_centroid*>(object("centroid"));
  auto* shout = dynamic_cast<slim_fd_raise_event_command*>(object("shout"));
  auto* one = dynamic_cast<slim_fd_set_float_var_on_subgroup_command*>(object("one"));
  auto* many = dynamic_cast<slim_fd_set_float_vars_on_subgroup_command*>(object("many"));
  auto* target = dynamic_cast<slim_fd_set_target_on_subgroup_command*>(object("target"));
  auto* targets = dynamic_cast<slim_fd_set_targets_on_subgroup_command*>(object("targets"));
  auto* member = dynamic_cast<slim_subgroup_member_sense*>(object("member"));
  auto* has = dynamic_cast<slim_fd_has_target_sense*>(object("has"));
  ASSERT_NE(add, nullptr);
  ASSERT_NE(some, nullptr);
  ASSERT_NE(dynamic_cast<slim_remove_actors_from_sub_group*>(object("remove")), nullptr);
  ASSERT_NE(centroid, nullptr);
  ASSERT_NE(dynamic_cast<slim_fd_set_attack_targets_command*>(object("pick")), nullptr);
  ASSERT_NE(shout, nullptr);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(many, nullptr);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(targets, nullptr);
  ASSERT_NE(member, nullptr);
  ASSERT_NE(has, nullptr);
  EXPECT_EQ(add->add_type, static_cast<uint32_t>(slim_add_actor_to_sub_group::ADD_ALL));
  EXPECT_FLOAT_EQ(add->percent, 1.0f);
  EXPECT_FLOAT_EQ(add->excluded.value, -1.0f);
  EXPECT_EQ(some->add_type, static_cast<uint32_t>(slim_add_actor_to_sub_group::ADD_PERCENT));
  EXPECT_FLOAT_EQ(some->percent, 1.0f);
  // The two masks differ in type: required is stored unsigned, while excluded stays signed, so the
  // default remains -1.
  EXPECT_EQ(centroid->required, 1u);
  EXPECT_EQ(centroid->excluded, -1);
  EXPECT_EQ(shout->event.value, compute_string_hash("GROUP_GO"));
  // Counts larger than the arrays written are the arrays' lengths.
  EXPECT_EQ(many->count, 2);
  EXPECT_EQ(targets->count, 2);
  EXPECT_FLOAT_EQ(one->excluded.value, -1.0f);
  EXPECT_FLOAT_EQ(target->excluded.value, -1.0f);
  EXPECT_FLOAT_EQ(member->excluded.value, -1.0f);
  EXPECT_EQ(has->required_kind, 0u);
  EXPECT_EQ(member->sense_type, 58u);
  EXPECT_EQ(has->sense_type, 59u);

  // The built expressions and slot pairs run for the members.
  fd_node()->set_float_param(compute_string_hash("base"), 10.0f);
  fd_node()->set_target_location(1, vector3d(1.0f, 2.0f, 3.0f));
  many->execute(fd(), 0.0f, update);
  targets->execute(fd(), 0.0f, update);
  EXPECT_EQ(member_node(2)->get_target_type(6), 2u);
  EXPECT_FLOAT_EQ(member_node(4)->get_float_param(compute_string_hash("v")), 12.0f);
}

// A batch is written as an array of commands constructed in place.
TEST_F(FightDirectorClasses, a_batch_written_in_text_holds_its_commands) {
  // The count of 5 is written against two commands, so that the length of the array has to win
  // here too.
  const std::string text =
      "SLIM_MACHINE( m )\n"
      "slim::slim_command* batch[] = { new slim_fd_raise_event_command( \"a\", 2, \"GROUP_A\" ),\n"
      "  new slim_fd_raise_event_command( \"b\", 2, \"GROUP_B\" ) };\n"
      "slim_fd_run_batch_commands_on_subgroup_command run( \"run\", 2, 5, batch, 0.0f );\n"
      "END_SLIM_MACHINE( m )\n";
  const slim_build_test::built_text built(text, "fd", slim_build_test::within_range_enum);
  auto* run = dynamic_cast<slim_fd_run_batch_commands_on_subgroup_command*>(built.object("run"));
  ASSERT_NE(run, nullptr);
  // An assertion and not an expectation, because the next lines index the first two commands.
  // Their events are then compared in the order written, which is the order a batch runs in.
  ASSERT_EQ(run->count, 2);
  auto* a = dynamic_cast<const slim_fd_raise_event_command*>(run->commands[0]);
  auto* b = dynamic_cast<const slim_fd_raise_event_command*>(run->commands[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->event.value, compute_string_hash("GROUP_A"));
  EXPECT_EQ(b->event.value, compute_string_hash("GROUP_B"));
}

}  // namespace
