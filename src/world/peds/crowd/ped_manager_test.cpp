/*
 * Checks the ped services against small wander peds that the fixture creates, places and lists in
 * ped_lists(). The peds vector owns them and the list holds their handles in the same order, so an
 * index means the same ped in both. Tests change a ped through its handle or its modules, then
 * read back wander bits, visibility, position and the events gathered in g_events. The walk-pair
 * tests also hang animation objects on a ped through animated_ped. The find cursor, the switch and
 * the search requests are process-wide, so tests set or restore them by hand.
 */
#include "world/peds/crowd/ped_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "ai/framework/actor_core/ai_core.h"
#include "entity/actor/actor.h"
#include "core/strings/string_hash.h"
#include "ai/traffic/road/road_network.h"
#include "interfaces/standing_interface.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/peds/crowd/ped_settings.h"
#include "world/peds/crowd/scripted_ped_lists.h"

namespace {

std::vector<uint32_t> g_events;
// Folds the callback's data into the recipient, so one number tells both who got the event and
// which callback ran: data 0 leaves the plain handle, data 1 flips its lowest bit.
void note_event(event*, uint32_t recipient, uint32_t data) { g_events.push_back(recipient ^ data); }

// Peds in the pool, in play, standing where a test puts them.
class PedManager : public wander_test::fixture {
 protected:
  // The cursor outlives a call and so a test; without the reset a round-robin test would start
  // where an earlier one stopped.
  void SetUp() override {
    fixture::SetUp();
    g_events.clear();
    g_ped_find_cursor = 0;
  }
  // The handles leave the lists before their peds are destroyed, and the peds go before the base
  // fixture they were built on.
  void TearDown() override {
    ped_lists().clear();
    peds.clear();
    fixture::TearDown();
  }
  // The peds are held by pointer, so a returned reference stays valid when a later add makes the
  // vector grow.
  wander_test::ped& add(const vector3d& where) {
    peds.push_back(std::make_unique<wander_test::ped>());
    wander_test::ped& p = *peds.back();
    p.at(where);
    ped_lists().peds.push_back(p.a.handle);
    return p;
  }
  uint32_t handle(size_t i) const { return peds[i]->a.handle; }
  std::vector<std::unique_ptr<wander_test::ped>> peds;
};

// The rows run in order on one ped and each starts from the bits the last one left: the row
// putting value 7 to 0 clears the bit that the row before it set.
TEST_F(PedManager, TheValueTableSetsAndReadsTheWanderBits) {
  wander_test::ped& p = add({0, 0, 0});
  const uint32_t h = p.a.handle;
  // The value read and the raw bit are checked apart because they can be opposites: value 3 set to
  // 0 reads 0 while its bit 0x800 is set.
  const struct {
    int32_t id;
    float value;
    float reads;
    uint32_t bit;
    bool bit_set;
  } rows[] = {
      {2, 1.0f, 1.0f, ped_wander_bits::value_2, true},
      {2, 2.0f, 0.0f, ped_wander_bits::value_2, false},  // only exactly 1 sets it
      {2, 1.7f, 1.0f, ped_wander_bits::value_2, true},   // truncated first
      {3, 0.0f, 0.0f, ped_wander_bits::value_3_off, true},
      {3, 1.0f, 1.0f, ped_wander_bits::value_3_off, false},
      {5, 3.0f, 1.0f, ped_wander_bits::value_5, true},
      {6, 1.0f, 1.0f, ped_wander_bits::value_6, true},
      {7, 1.0f, 1.0f, ped_wander_bits::value_7, true},
      {7, 0.0f, 0.0f, ped_wander_bits::value_7, false},
      // Past the integers, as the processor converts them: the lowest
      // integer, which is neither 0 nor 1.
      {5, -1.15292e18f, 1.0f, ped_wander_bits::value_5, true},
      {2, 3.0e9f, 0.0f, ped_wander_bits::value_2, false},
      {7, std::numeric_limits<float>::quiet_NaN(), 1.0f, ped_wander_bits::value_7, true},
  };
  for (const auto& r : rows) {
    peds_set_ped_value(h, r.id, r.value);
    EXPECT_EQ(peds_get_ped_value(h, r.id), r.reads) << r.id << " = " << r.value;
    EXPECT_EQ(p.wander->has(r.bit), r.bit_set) << r.id << " = " << r.value;
  }
  // The whole flag word is compared, so a change to a bit outside the table would show too.
  const uint32_t before = p.wander->get_flags();
  peds_set_ped_value(h, 4, 1.0f);
  EXPECT_EQ(p.wander->get_flags(), before) << "id 4 does nothing";
  EXPECT_EQ(peds_get_ped_value(h, 4), 0.0f);
  EXPECT_EQ(peds_get_ped_value(0, 2), 0.0f) << "no entity";
}

TEST_F(PedManager, AResetKeepsValuesTwoAndFiveAndClearsValueThreesBit) {
  wander_test::ped& p = add({0, 0, 0});
  const uint32_t h = p.a.handle;
  peds_set_ped_value(h, 2, 1.0f);
  peds_set_ped_value(h, 5, 1.0f);
  // Sets the 0x800 bit that makes the ped not removable; the reset must clear it, after which
  // value 3 reads 1 and removal is allowed.
  peds_set_ped_value(h, 3, 0.0f);
  p.a.add_callback(string_hash("UNSPAWNED").value, note_event, 0, false);
  EXPECT_FALSE(ped_is_removable(&p.a)) << "value 3 at 0";
  ped_reset(&p.a);
  EXPECT_EQ(peds_get_ped_value(h, 2), 1.0f);
  EXPECT_EQ(peds_get_ped_value(h, 5), 1.0f);
  EXPECT_EQ(peds_get_ped_value(h, 3), 1.0f);
  EXPECT_FALSE(p.a.is_visible_now());
  // The callback's data is 0, so the entry is the bare handle, and the one-element list also
  // proves that the event was sent once.
  EXPECT_EQ(g_events, std::vector<uint32_t>{h});
  EXPECT_TRUE(ped_is_removable(&p.a));
}

// Value 1 and the removal test read the civilian module; a reset takes the
// civilian back from its wandering.
TEST_F(PedManager, TheCivilianModuleAnswersValueOneAndRefusesRemovalWhileEngaged) {
  bind_civilian_registry_mash_classes();
  wander_test::ped& plain = add({0, 0, 0});
  wander_test::ped& p = add({1, 0, 0});
  auto* c = static_cast<ai_civilian_inode*>(p.a.core->add_inode(new ai_civilian_inode()));
  const struct {
    int32_t state;
    float value_1;
    bool removable;
  } rows[] = {
      {CIV_FREE, 0.0f, true},
      {CIV_WANDERING, 1.0f, true},
      {CIV_HOSTAGE_HELD, 0.0f, false},
      {CIV_BEATEN, 0.0f, false},
  };
  for (const auto& r : rows) {
    c->victim_state = r.state;
    EXPECT_EQ(peds_get_ped_value(p.a.handle, 1), r.value_1) << r.state;
    EXPECT_EQ(ped_is_removable(&p.a), r.removable) << r.state;
  }
  EXPECT_EQ(peds_get_ped_value(plain.a.handle, 1), 0.0f) << "no civilian module";
  EXPECT_TRUE(ped_is_removable(&plain.a)) << "nothing refuses";

  c->victim_state = CIV_FREE;
  // Raised by hand so that the zero after the reset can only come from the reset.
  c->resume_wander = 1;
  ped_reset(&p.a);
  EXPECT_EQ(c->resume_wander, 0);
}

// A ped run by a behaviour script is in a car by its AI flag, whatever its
// car module says.
TEST_F(PedManager, TheInCarFilterAsksABehaviourScriptedPedsFlag) {
  wander_test::ped& p = add({0, 0, 0});
  p.a.core->add_inode(new ai_basic_inode());
  ai_set_ai_flag(&p.a, string_hash("is_slim_actor").value, true);
  // The ped counts as scripted but its in-car flag is not set yet, so it passes.
  EXPECT_TRUE(ped_passes_filter(&p.a, ped_filter::not_in_car));
  ai_set_ai_flag(&p.a, string_hash("currently_in_car").value, true);
  EXPECT_FALSE(ped_passes_filter(&p.a, ped_filter::not_in_car));
  // The in-car flag stays true here; it stops counting only because the ped is no longer marked as
  // scripted.
  ai_set_ai_flag(&p.a, string_hash("is_slim_actor").value, false);
  EXPECT_TRUE(ped_passes_filter(&p.a, ped_filter::not_in_car)) << "no longer scripted: the car module answers";
}

// The reset settles a ped that has a standing interface once, with a
// hundredth of a second.
TEST_F(PedManager, AResetManagesTheStandingOnce) {
  wander_test::ped& p = add({0, 0, 0});
  standing_interface* s = create_standing_interface_on_demand(&p.a);
  ASSERT_NE(s, nullptr);
  s->set_hold_timer(1.0f);
  ped_reset(&p.a);
  // One update of 0.01 takes the timer from 1.0 to 0.99; a second one would leave 0.98.
  EXPECT_FLOAT_EQ(s->hold_timer, 0.99f);
}

// Five peds stand 100 apart. With a count of 3 the first call examines entries 0, 1 and 2 and
// leaves the cursor at 3; the next examines 3, 4 and 0 and leaves it at 1.
TEST_F(PedManager, ASmallCountWalksTheListRoundRobin) {
  for (int i = 0; i < 5; ++i) add({100.0f * static_cast<float>(i), 0, 0});
  EXPECT_EQ(peds_find_ped_near({1000, 0, 0}, 1.0f, 3, 0), 0u);
  EXPECT_EQ(g_ped_find_cursor, 3);
  EXPECT_EQ(peds_find_ped_near({1000, 0, 0}, 1.0f, 3, 0), 0u);
  EXPECT_EQ(g_ped_find_cursor, 1) << "wrapped at the end";
  // From 1 the call examines 1, 2, 3: the ped at 3 is found and the cursor
  // stops on it.
  EXPECT_EQ(peds_find_ped_near({300, 0, 0}, 1.0f, 3, 0), handle(3));
  EXPECT_EQ(g_ped_find_cursor, 3);
  // The cursor still rests on entry 3 and the count is 1, so that ped alone is examined; it is
  // accepted from 4700 units away.
  EXPECT_EQ(peds_find_ped_near({5000, 0, 0}, -1.0f, 1, 0), handle(3)) << "a negative radius has no limit";
}

TEST_F(PedManager, TheOutOfPlaySearchNeverRunsOffTheListsFront) {
  add({0, 0, 0});
  add({1, 0, 0});
  ped_reset(&peds[1]->a);
  // Counting back from the end more entries than the list holds.
  EXPECT_EQ(peds_find_ped_near({0, 0, 0}, -1.0f, 7, ped_filter::out_of_play), handle(1));
  ped_reset(&peds[0]->a);
  // Both peds are out of play now, but neither is within 1 unit of x = 50, so the search must end
  // at the front with no result.
  EXPECT_EQ(peds_find_ped_near({50, 0, 0}, 1.0f, 7, ped_filter::out_of_play), 0u);
  // The last entry is expected although the one before it is out of play too, so with this filter
  // a count of 0 does not start at random.
  EXPECT_EQ(peds_find_ped_near({0, 0, 0}, -1.0f, 0, ped_filter::out_of_play), handle(1));
}

TEST_F(PedManager, EmptyListsFindNothing) {
  std::vector<uint32_t> found;
  // A count of 0 asks for a random start, and an empty list has no index to draw.
  EXPECT_EQ(peds_find_ped_near({0, 0, 0}, -1.0f, 0, 0), 0u);
  EXPECT_EQ(peds_find_peds_near({0, 0, 0}, -1.0f, -1, 0, found), 0);
  EXPECT_TRUE(found.empty());
}

TEST_F(PedManager, FindingSeveralCountsThoseStrictlyInsideThatPassTheFilter) {
  add({0, 0, 0});
  add({5, 0, 0});  // on the radius
  add({2, 0, 0});
  peds_set_ped_value(handle(2), 2, 1.0f);
  std::vector<uint32_t> found;
  // The distances are 0, 5 and 2: the ped at 5 is not strictly inside a radius of 5, which leaves
  // two.
  EXPECT_EQ(peds_find_peds_near({0, 0, 0}, 5.0f, -1, 0, found), 2);
  EXPECT_EQ(found.size(), 2u);
  found.clear();
  // The ped at 2 has value 2 set and is filtered out, and the one at 5 is still too far, so the
  // first alone remains.
  EXPECT_EQ(peds_find_peds_near({0, 0, 0}, 5.0f, -1, ped_filter::value_2_clear, found), 1);
  EXPECT_EQ(found, std::vector<uint32_t>{handle(0)});
  found.clear();
  EXPECT_EQ(peds_find_peds_near({0, 0, 0}, -1.0f, 2, 0, found), 2) << "the count limits";
}

TEST_F(PedManager, ClearingASphereIsStrictAndLeavesPedsOutOfPlay) {
  add({0, 0, 0});
  add({10, 0, 0});  // exactly on the radius
  add({3, 0, 0});
  ped_reset(&peds[2]->a);
  // Added after the ped's own reset, so that reset's event is not recorded and any entry would
  // mean that the clearing reset it a second time.
  peds[2]->a.add_callback(string_hash("UNSPAWNED").value, note_event, 0, false);
  peds_clear_in_radius({0, 0, 0}, 10.0f);
  EXPECT_FALSE(peds[0]->a.is_visible_now());
  EXPECT_TRUE(peds[1]->a.is_visible_now());
  EXPECT_TRUE(g_events.empty()) << "the ped already out of play is not reset again";
}

TEST_F(PedManager, AVendorBeyondTheAnimationBandKeepsPlayInsideTheSpawnRadiusAndSleepsBeyondIt) {
  wander_test::ped& v = add({60, 0, 0});
  // Data 1 here and 2 for the waking callback keep the two events of the same vendor apart in
  // g_events.
  v.a.add_callback(string_hash("VENDOR_ASLEEP").value, note_event, 1, false);
  const vector3d camera(0, 0, 0), forward(0, 0, 1);
  // The camera also serves as the reference position, so both distances are equal: 60 here, then
  // 150, then 50. Only the step at 150 returns true.
  EXPECT_FALSE(vendor_update_lod(&v.a, camera, camera, forward));
  EXPECT_TRUE(v.a.is_visible_now());
  v.at({150, 0, 0});
  EXPECT_TRUE(vendor_update_lod(&v.a, camera, camera, forward));
  EXPECT_FALSE(v.a.is_visible_now());
  EXPECT_EQ(g_events, std::vector<uint32_t>{v.a.handle ^ 1u});
  // Back inside the radius it wakes.
  v.a.add_callback(string_hash("VENDOR_AWAKE").value, note_event, 2, false);
  v.at({50, 0, 0});
  EXPECT_FALSE(vendor_update_lod(&v.a, camera, camera, forward));
  EXPECT_TRUE(v.a.is_visible_now());
  EXPECT_EQ(g_events.back(), v.a.handle ^ 2u);
}

// The search itself changes the ped: it was hidden by the reset, and being found makes it visible
// again without moving it from x = 1.
TEST_F(PedManager, AnOutOfPlayPedFoundWithTheFilterComesBackWhereItStands) {
  add({1, 0, 0});
  ped_reset(&peds[0]->a);
  std::vector<uint32_t> found;
  EXPECT_EQ(peds_find_peds_near({0, 0, 0}, -1.0f, -1, ped_filter::out_of_play, found), 1);
  EXPECT_TRUE(peds[0]->a.is_visible_now());
  vector3d p;
  peds[0]->a.get_abs_position(p);
  EXPECT_EQ(p.x, 1.0f);
}

// The counts are cleared on the change from on to off, not by each call that switches off. A count
// of 3 therefore survives off to off and off to on, and drops to 0 at the last call.
TEST(PedManagerSwitch, SwitchingOffClearsTheSegmentsImpostorCountsOnlyFromOn) {
  ped_test_city city;
  ASSERT_TRUE(city.ok);
  auto count_of = [] { return road_network_segment(0)->fake_ped_count; };
  // Written directly, since the switch is a global that another test may have left on.
  g_peds_enabled = 0;
  road_network_segment(0)->fake_ped_count = 3;
  peds_set_enabled(false);
  EXPECT_EQ(count_of(), 3) << "already off";
  peds_set_enabled(true);
  EXPECT_EQ(g_peds_enabled, 1);
  EXPECT_EQ(count_of(), 3);
  peds_set_enabled(false);
  EXPECT_EQ(count_of(), 0);
  EXPECT_EQ(g_peds_enabled, 0);
}

TEST_F(PedManager, AnItemGivenToAPedWithoutMembersHangsFromThePedItself) {
  wander_test::ped& receiver = add({4, 0, 2});
  wander_test::ped& item = add({50, 7, 50});
  // Hidden first, so that its being visible later is the work of the giving.
  item.a.set_visible(false, false);
  peds_give_item_to_ped(receiver.a.handle, item.a.handle, 0);
  EXPECT_EQ(item.a.parent, &receiver.a);
  EXPECT_TRUE(item.a.is_visible_now());
  vector3d p;
  // The absolute position shows the link: the item stood at (50, 7, 50), and with an identity
  // placement it now reports the receiver's own position.
  item.a.get_abs_position(p);
  EXPECT_NEAR(p.x, 4.0f, 1e-5f) << "at the identity under the receiver";
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  // Unlinked so that the item does not keep a pointer to the receiver when the teardown destroys
  // the peds.
  item.a.set_parent(nullptr);
  peds_give_item_to_ped(receiver.a.handle, 0, 0);  // no item: nothing happens
}

TEST(PedManagerNames, HandBones) {
  EXPECT_EQ(ped_hand_bone_name(0), string_hash("BIP01_R_PROP_HAND").value);
  EXPECT_EQ(ped_hand_bone_name(1), string_hash("BIP01_L_PROP_HAND").value);
  EXPECT_EQ(ped_hand_bone_name(2), string_hash("").value);
}

}  // namespace

namespace {

// A ped with an animation controller of its own and, when asked, a logic
// system of its own on that controller, held as the actor holds one.
struct animated_ped {
  explicit animated_ped(wander_test::ped& p, bool with_logic) : p(p) {
    controller = std::make_unique<animation_controller>(&p.a, nullptr, 0);
    handle.controller = controller.get();
    p.a.anim_controller = &handle;
    if (with_logic) {
      system = std::make_unique<als::animation_logic_system>(&p.a);
      system->controller_handle = &handle;
      holder.object = system.get();
      extension.als = &holder;
      p.a.extension = &extension;
    }
  }
  // The sync goes first, while both handles still exist, then the actor's pointers, so that it
  // never points at freed objects. The logic system goes before the controller because it reaches
  // the controller through the handle.
  ~animated_ped() {
    if (handle.get_sync_master() != nullptr) handle.set_sync_master(nullptr, 0);
    p.a.extension = nullptr;
    p.a.anim_controller = nullptr;
    if (system) system->destroy_layers();
    system.reset();
    controller.reset();
  }
  wander_test::ped& p;
  std::unique_ptr<animation_controller> controller;
  animation_controller_handle handle{nullptr};
  std::unique_ptr<als::animation_logic_system> system;
  als_holder holder{};
  actor_extension extension{};
};

// The detail mask spans two bits, 0x80 and 0x100, so the checks compare the masked word with an
// exact value instead of testing for a non-zero result.
constexpr uint32_t reacquire = 0x8, detail = 0x180, face_by_animation = 0x200;

TEST_F(PedManager, AWalkPairPutsTheSecondBesideTheFirstInStep) {
  wander_test::ped& a = add({10, 0, 20});
  wander_test::ped& b = add({50, 0, 50});
  // Locals are destroyed in reverse order: the follower drops its sync while the leader's handle
  // still exists.
  animated_ped lead(a, true), follow(b, true);
  // Set beforehand so that the pair can be seen to clear it and walking alone to bring it back.
  a.wander->set_bits(detail);

  peds_walk_pair(a.a.handle, b.a.handle, 16, 7);
  vector3d at;
  b.a.get_abs_position(at);
  // The second ped leaves (50, 50) and stands half a unit along x from the first: 10 + 0.5, with z
  // equal.
  EXPECT_FLOAT_EQ(at.x, 10.5f);
  EXPECT_FLOAT_EQ(at.z, 20.0f);
  EXPECT_EQ(follow.handle.get_sync_master(), &lead.handle);
  EXPECT_EQ(a.a.core->walk_word, 16u);
  EXPECT_EQ(b.a.core->walk_word, 7u);
  // The two peds differ: the first loses detail and gains face_by_animation, while the second gets
  // reacquire without face_by_animation.
  EXPECT_EQ(a.wander->get_flags() & (detail | face_by_animation | reacquire), face_by_animation | reacquire);
  EXPECT_EQ(b.wander->get_flags() & (face_by_animation | reacquire), reacquire);

  peds_walk_alone(a.a.handle, b.a.handle);
  EXPECT_EQ(follow.handle.get_sync_master(), nullptr);
  EXPECT_EQ(a.a.core->walk_word, 0u);
  EXPECT_EQ(b.a.core->walk_word, 0u);
  // Walking alone swaps the first ped's bits back, detail on and face_by_animation off; reacquire
  // is still set.
  EXPECT_EQ(a.wander->get_flags() & (detail | face_by_animation | reacquire), detail | reacquire);
  EXPECT_EQ(b.wander->get_flags() & (face_by_animation | reacquire), reacquire);
}

// The follower's animation is tied to the leader's only when it has a logic
// system; without one it keeps its own time but still walks in the pair.
TEST_F(PedManager, AWalkPairSyncsOnlyAFollowerWithALogicSystem) {
  wander_test::ped& a = add({0, 0, 0});
  wander_test::ped& b = add({5, 0, 5});
  animated_ped lead(a, true), follow(b, false);
  peds_walk_pair(a.a.handle, b.a.handle, 1, 2);
  EXPECT_EQ(follow.handle.get_sync_master(), nullptr);
  EXPECT_EQ(b.a.core->walk_word, 2u);
}

TEST_F(PedManager, AWalkPairNeedsTwoLiveActorsAndWalkingAloneTheFirst) {
  wander_test::ped& a = add({0, 0, 0});
  wander_test::ped& b = add({5, 0, 5});
  a.wander->set_bits(face_by_animation);
  peds_walk_pair(a.a.handle, 0, 3, 4);
  EXPECT_EQ(a.a.core->walk_word, 0u) << "no second ped: nothing";
  vector3d at;
  b.a.get_abs_position(at);
  EXPECT_EQ(at.x, 5.0f) << "nor is the second moved";
  peds_walk_pair(0, b.a.handle, 3, 4);
  EXPECT_EQ(b.a.core->walk_word, 0u) << "no first ped: nothing";

  // A real pair gives both peds non-zero walk words, so the calls below have something to undo or
  // to leave alone.
  peds_walk_pair(a.a.handle, b.a.handle, 3, 4);
  peds_walk_alone(0, b.a.handle);
  EXPECT_EQ(b.a.core->walk_word, 4u) << "without the first nothing changes";
  // Set by hand on the second ped: if walking alone touched it through anything but its handle,
  // this bit or its walk word of 4 would change.
  b.wander->set_bits(face_by_animation);
  peds_walk_alone(a.a.handle, 0);
  EXPECT_EQ(a.a.core->walk_word, 0u) << "the first walks alone though the second is gone";
  EXPECT_EQ(b.a.core->walk_word, 4u);
  EXPECT_TRUE(b.wander->has(face_by_animation));
}

TEST_F(PedManager, CancellingAnOwnersSearchRequestsKeepsTheOthers) {
  // The first request is busy and the second idle, so the two cancels cover both the case that
  // waits and the one that does not. This test submits no search job.
  g_ped_spawn_search_owner_requests[0] = {7, 0x1234, 1};
  g_ped_spawn_search_owner_requests[1] = {9, 0x5678, 0};
  ped_spawn_search_cancel_owner(7);
  EXPECT_EQ(g_ped_spawn_search_owner_requests[0].owner, 0u);
  EXPECT_EQ(g_ped_spawn_search_owner_requests[0].result, 0u);
  EXPECT_EQ(g_ped_spawn_search_owner_requests[1].owner, 9u);
  EXPECT_EQ(g_ped_spawn_search_owner_requests[1].result, 0x5678u);
  ped_spawn_search_cancel_owner(9);
  EXPECT_EQ(g_ped_spawn_search_owner_requests[1].result, 0u);
  // The requests are global, so they are emptied for whatever test runs next.
  for (auto& r : g_ped_spawn_search_owner_requests) r = {};
}

}  // namespace
