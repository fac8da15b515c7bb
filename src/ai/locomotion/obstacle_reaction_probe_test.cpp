/*
 * Checks the reaction probe against a small obstacle list that the fixture packs, loads and puts
 * in the current resource context. The tests set ability levels, priorities and flags on one
 * layer; those of the whole probe also put a contact into the physical interface with touch and
 * read the outcome back from the layer's parameters. Weights are mostly arranged so that a single
 * row can win, which makes the random draw predictable. The layer is a fixture member, so
 * parameters set in one step of a test stay for the next.
 */
#include "ai/locomotion/obstacle_reaction_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/default_values.h"
#include "core/math/matrix4x4.h"
#include "core/strings/mstring.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/game_data/default_values_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return mash_name_hash(s); }

// Its only difference from the other obstacles is is_vehicle, which sends the probe to the vehicle
// weights instead of the row table.
class test_vehicle : public ai_test::ai_actor {
 public:
  test_vehicle() : ai_actor("car") {}
  bool is_vehicle() const override { return true; }
};

// Gives a mover at the origin and four obstacles that differ in their type hash. The barrel is not
// in the list, while the statue is listed with a word of 0, which keeps an unlisted kind apart
// from one that allows nothing.
class ObstacleProbe : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_param_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    // The crate's word is 0x1 | 0x8 | 0x40 = 0x49 and the vehicle's 0x8 | 0x80 = 0x88, the values
    // the tests later expect in the stored flags.
    w.add("dvx_default_obstacle_list", default_values_resource_type,
          default_values_image({als_param_desc::of_int("crate", 0x1 | 0x8 | 0x40),
                                als_param_desc::of_int("fence", 0x200),
                                als_param_desc::of_int("statue", 0x0),
                                als_param_desc::of_int("vehicle", 0x8 | 0x80),
                                als_param_desc::of_int("generic_non_entity_crawl", 0x1)}));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    context = std::make_unique<resource_context_scope>(&pack->slot);
    ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));

    mover = std::make_unique<ai_test::ai_actor>("mover");
    // The probe reaches the mover from the layer through its core, so both links, core to actor
    // here and layer to core below, have to be set.
    mover->core->owner = mover.get();
    entity_test::add_entity(&place_region, mover.get());
    matrix4x4 m;
    // Forward is +z and up is +y, so the default normal of touch, (0, 0, -1), faces the mover
    // squarely and gives 1.0 in the wall test.
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
    mover->set_abs_po(m);
    physical = create_physical_interface_on_demand(mover.get());
    layer.set_owner(mover->core);
    for (const char* kind : {"crate", "fence", "statue", "barrel"}) {
      auto o = std::make_unique<ai_test::ai_actor>(kind);
      o->type_hash = h(kind);
      obstacles.push_back(std::move(o));
    }
  }
  void TearDown() override {
    obstacles.clear();
    entity_test::remove_entity(&place_region, mover.get());
    mover.reset();
    pack->slot.unload_step(nullptr);
    context.reset();
    pack.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // Returns null for an unknown kind, which touch would take as contact with the world, so a
  // misspelt name changes what a test covers.
  ai_test::ai_actor* obstacle(const char* kind) {
    for (auto& o : obstacles)
      if (o->type_hash == h(kind)) return o.get();
    return nullptr;
  }
  // A contact this physics step, with the entity (null: the world).
  void touch(entity_base* e, const vector3d& normal = vector3d(0.0f, 0.0f, -1.0f)) {
    // The bit stands for the surface contact the probe asks for; without it the probe answers no
    // whatever the linked entity is.
    physical->set_bit(physical_interface::flag_attached_5, true);
    physical->set_linked_entity(e);
    physical->held_contact_normal = normal;
  }
  void able(int32_t hop, int32_t sidestep, int32_t breaks) {
    layer.params().set_int(h("obstacle_hop_type"), hop);
    layer.params().set_int(h("obstacle_sidestep_type"), sidestep);
    layer.params().set_int(h("obstacle_break_type"), breaks);
  }
  // All nine priorities are written, because one left unset would fall back to its row's default,
  // such as 0.9 for the thin sidestep. A null name makes them all 0.
  void only_priority(const char* name) {
    for (const char* p : {"obstacle_height_low_priority", "obstacle_height_medium_priority",
                          "obstacle_height_high_priority", "obstacle_width_thin_priority",
                          "obstacle_width_medium_priority", "obstacle_width_wide_priority",
                          "obstacle_break_easy_priority", "obstacle_break_medium_priority",
                          "obstacle_break_hard_priority"})
      layer.params().set_float(h(p), name != nullptr && h(p) == h(name) ? 1.0f : 0.0f);
  }
  // The -1 marks a parameter that was never stored; no reaction or flag word here has that value.
  int32_t stored(const char* name) const { return layer.params().get_int(h(name), -1, nullptr); }

  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> context;
  std::unique_ptr<ai_test::ai_actor> mover;
  std::vector<std::unique_ptr<ai_test::ai_actor>> obstacles;
  physical_interface* physical = nullptr;
  loco_inode layer;
};

// Each bit is allowed by its ability level; the two easier break bits need
// level 1, the hard one level 3.
TEST_F(ObstacleProbe, AbilityLevelsGateEachBit) {
  struct row {
    uint32_t bit;
    int32_t hop, sidestep, breaks;
    uint32_t want;
  } rows[] = {{0x1, 1, 0, 0, obstacle_reaction::hop},       {0x2, 1, 0, 0, obstacle_reaction::none},
              {0x4, 3, 0, 0, obstacle_reaction::hop},       {0x10, 0, 2, 0, obstacle_reaction::sidestep},
              {0x20, 0, 2, 0, obstacle_reaction::none},     {0x80, 0, 0, 1, obstacle_reaction::break_through},
              {0x100, 0, 0, 2, obstacle_reaction::none},    {0x100, 0, 0, 3, obstacle_reaction::break_through},
              {0x40, 3, 3, 0, obstacle_reaction::none}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.bit);
    able(r.hop, r.sidestep, r.breaks);
    EXPECT_EQ(swift_obstacle_type_allowed(layer, 0x1FF, r.bit), r.want);
    EXPECT_EQ(swift_obstacle_type_allowed(layer, 0x1FF & ~r.bit, r.bit), obstacle_reaction::none) << "bit unset";
  }
}

// The pick follows the priorities of the allowed rows; with every priority
// 0 the first row wins, whether or not its bit is allowed.
TEST_F(ObstacleProbe, TheReactionFollowsThePrioritiesAndFallsBackToTheFirstRow) {
  // Level 3 satisfies every row, so only the flag word and the priorities decide below.
  able(3, 3, 3);
  struct row {
    const char* what;
    uint32_t flags;
    const char* priority;  // the only positive one; null: all 0
    bool on_wall;
    uint32_t want_type, want_bit;
  } rows[] = {
      {"only the thin sidestep weighs", 0x1FF, "obstacle_width_thin_priority", false, obstacle_reaction::sidestep, 0x8},
      {"only the hard break weighs", 0x1FF, "obstacle_break_hard_priority", false, obstacle_reaction::break_through,
       0x100},
      {"all 0: the first row, allowed", 0x1FF, nullptr, false, obstacle_reaction::hop, 0x1},
      {"all 0: the first row, not in the word", 0x8, nullptr, false, obstacle_reaction::none, 0x1},
      {"a weighed row not in the word", 0x8, "obstacle_height_low_priority", false, obstacle_reaction::none, 0x1},
      {"on a wall hops weigh 0 by default", 0x1, "obstacle_height_low_priority", true, obstacle_reaction::hop, 0x1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    only_priority(r.priority);
    // Not the bit of a row, so the check also shows that the bit is written when the reaction is
    // none.
    uint32_t bit = 0xDEAD;
    EXPECT_EQ(swift_obstacle_choose_reaction(layer, r.flags, &bit, r.on_wall), r.want_type);
    EXPECT_EQ(bit, r.want_bit);
  }
  // On a wall the sidestep multiplier scales, and a capturing mover never
  // breaks: the only weighed row left is the sidestep.
  only_priority(nullptr);
  // On the wall the sidestep weighs 0.01 * 0.5 = 0.005 and the break would weigh 100 * 1.0, so
  // breaks would win nearly all of the fifty draws if capturing did not set their weight to 0.
  layer.params().set_float(h("obstacle_width_thin_priority"), 0.01f);
  layer.params().set_float(h("obstacle_break_easy_priority"), 100.0f);
  layer.flags |= loco_flags::capturing;
  srand(7);
  for (int k = 0; k < 50; ++k) {
    uint32_t bit = 0;
    ASSERT_EQ(swift_obstacle_choose_reaction(layer, 0x48, &bit, true), obstacle_reaction::sidestep);
  }
  layer.flags &= ~loco_flags::capturing;
}

// The gates before anything is touched: avoidance disabled, no ability at
// all (unless always checking), no contact.
TEST_F(ObstacleProbe, GatesAnswerNoBeforeLookingAtTheObstacle) {
  only_priority("obstacle_height_low_priority");
  touch(obstacle("crate"));
  able(0, 0, 0);
  EXPECT_FALSE(swift_obstacle_probe(layer, false, false)) << "no ability";
  EXPECT_EQ(stored("last_obstacle_avoid_flags"), -1) << "not even remembered";
  able(1, 0, 0);
  layer.params().set_int(h("disable_obstacle_avoidance"), 1);
  EXPECT_FALSE(swift_obstacle_probe(layer, false, true));
  layer.params().set_int(h("disable_obstacle_avoidance"), 0);
  physical->set_bit(physical_interface::flag_attached_5, false);
  EXPECT_FALSE(swift_obstacle_probe(layer, false, false)) << "no contact";
  touch(obstacle("crate"));
  EXPECT_TRUE(swift_obstacle_probe(layer, false, false));
  EXPECT_EQ(stored("current_obstacle_avoid_type"), int32_t{obstacle_reaction::hop});
  // The whole word of the crate is stored, not only the 0x1 that was chosen.
  EXPECT_EQ(stored("current_obstacle_avoid_flags"), 0x49);
}

// Touching the world: only a wall mover reacts, only to a surface facing
// its front (normal . backward above 0.7), and only while its hop delay has
// run out; a hop starts the delay again.
TEST_F(ObstacleProbe, AWallWithoutAnEntityNeedsAWallMoverFacingIt) {
  able(1, 0, 0);
  only_priority("obstacle_height_low_priority");
  layer.params().set_float(h("crawl_obstacle_hop_multiplier"), 1.0f);
  layer.params().set_float(h("crawl_obstacle_hop_delay_duration"), 0.75f);
  touch(nullptr, vector3d(0.0f, 0.0f, -1.0f));
  EXPECT_FALSE(swift_obstacle_probe(layer, false, true)) << "a flyer touching a wall";
  touch(nullptr, vector3d(0.0f, 0.7f, -0.7f));
  EXPECT_FALSE(swift_obstacle_probe(layer, true, false)) << "exactly 0.7 does not face the actor";
  touch(nullptr, vector3d(0.0f, 0.6f, -0.8f));
  EXPECT_TRUE(swift_obstacle_probe(layer, true, false));
  EXPECT_EQ(stored("current_obstacle_avoid_type"), int32_t{obstacle_reaction::hop});
  EXPECT_FLOAT_EQ(layer.params().get_float(h("crawl_obstacle_hop_delay_timer"), 0.0f, nullptr), 0.75f);
  // The contact still faces the mover; the timer, just set to the duration of 0.75, is what makes
  // this a no.
  EXPECT_FALSE(swift_obstacle_probe(layer, true, false)) << "the hop delay runs";
}

// A reaction of type 0 answers yes only to a flyer (always checking) and
// only for a listed obstacle, and writes no choice.
TEST_F(ObstacleProbe, NoReactionAnswersYesOnlyWhenAlwaysCheckingAListedObstacle) {
  able(0, 0, 0);
  struct row {
    const char* kind;
    bool always;
    bool want;
  } rows[] = {{"statue", true, true}, {"barrel", true, false}, {"statue", false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    // With all levels at 0 the ability gate would already answer no. A sidestep level of 1 gets
    // past it, so the no comes from the statue allowing nothing while always_check is off.
    if (!r.always) able(0, 1, 0);
    touch(obstacle(r.kind));
    EXPECT_EQ(swift_obstacle_probe(layer, false, r.always), r.want);
    EXPECT_EQ(stored("current_obstacle_avoid_type"), -1);
  }
  // On a wall bit 0x200 adds 0x2: a medium hop for the fence.
  able(2, 0, 0);
  only_priority("obstacle_height_medium_priority");
  layer.params().set_float(h("crawl_obstacle_hop_multiplier"), 1.0f);
  touch(obstacle("fence"), vector3d(0.0f, 0.0f, -1.0f));
  // Off the wall the fence's 0x200 matches no row, so nothing is allowed; on it the word becomes
  // 0x202 and hop level 2 allows the medium hop.
  EXPECT_FALSE(swift_obstacle_probe(layer, false, false));
  EXPECT_TRUE(swift_obstacle_probe(layer, true, false));
  EXPECT_EQ(stored("current_obstacle_avoid_flags"), 0x202);
}

// The same obstacle twice in a row sets bit 0x10 of the memory; another
// one, or the first after an empty name, clears it; other bits stay.
TEST_F(ObstacleProbe, MeetingTheSameObstacleTwiceIsRemembered) {
  able(1, 0, 0);
  only_priority("obstacle_height_low_priority");
  // Starts with the repeat bit set but no stored name: the first crate clears it, 0x13 to 0x03,
  // the second sets it again, and the low bits 0x3 stay throughout.
  layer.params().set_int(h("last_obstacle_avoid_flags"), 0x13);
  const char* const order[] = {"crate", "crate", "crate", "statue", "crate"};
  const int32_t want[] = {0x03, 0x13, 0x13, 0x03, 0x03};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    touch(obstacle(order[k]));
    // The answer is ignored: the statue gives no reaction, yet it is remembered and so breaks the
    // run of crates.
    swift_obstacle_probe(layer, false, false);
    EXPECT_EQ(stored("last_obstacle_avoid_flags"), want[k]);
    uint32_t last = 0;
    layer.params().get_hash(&last, h("last_obstacle_name"), 0, nullptr);
    EXPECT_EQ(last, h(order[k]));
  }
}

// Vehicles: a sedan (or one the actor can hop) weighs by the sedan
// priorities, any other by the non-sedan ones (sidestep 0.5 by default);
// the flag word is the list's "vehicle"; a capturing mover never breaks
// and never counts a vehicle as hoppable.
TEST_F(ObstacleProbe, VehiclesSidestepOrBreakByTheirOwnWeights) {
  able(1, 1, 1);
  test_vehicle car;
  car.type_hash = h("car");
  mString sedan("v_sedan");
  touch(&car);
  struct row {
    const char* what;
    bool is_sedan, capture, on_wall;
    float sedan_break, non_sedan_break;
    bool want_yes;
    uint32_t want_type;
    const char* want_name;
  } rows[] = {
      {"another vehicle: sidestep by default", false, false, false, 0.0f, 0.0f, true, obstacle_reaction::sidestep,
       "generic_vehicle_not_hoppable"},
      {"a sedan without weights", true, false, false, 0.0f, 0.0f, false, 0, nullptr},
      {"a sedan that breaks", true, false, false, 1.0f, 0.0f, true, obstacle_reaction::break_vehicle,
       "generic_vehicle_hoppable"},
      {"capturing: the sedan is not hoppable, no break", true, true, false, 1.0f, 5.0f, true,
       obstacle_reaction::sidestep, "generic_vehicle_not_hoppable"},
      {"on a wall the break multiplier 0 leaves the sidestep", false, false, true, 0.0f, 9.0f, true,
       obstacle_reaction::sidestep, "generic_vehicle_not_hoppable"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears the previous row's choice, so a reaction left from it cannot pass for this row's.
    layer.params().set_int(h("current_obstacle_avoid_type"), -1);
    car.skeleton_name = r.is_sedan ? &sedan : nullptr;
    layer.flags = r.capture ? loco_flags::capturing : 0u;
    layer.params().set_float(h("vehicle_sedan_break_priority"), r.sedan_break);
    layer.params().set_float(h("vehicle_non_sedan_break_priority"), r.non_sedan_break);
    // In the wall row the break weight is 9 * 0 = 0 and the sidestep 0.5 * 0.5 = 0.25. The default
    // break multiplier of 1.0 would leave the break at 9.
    layer.params().set_float(h("crawl_obstacle_break_multiplier"), r.on_wall ? 0.0f : 1.0f);
    EXPECT_EQ(swift_obstacle_probe(layer, r.on_wall, false), r.want_yes);
    // With both weights at 0 the probe leaves before it stores a name or flags, so there is
    // nothing more to compare.
    if (!r.want_yes) continue;
    EXPECT_EQ(stored("current_obstacle_avoid_type"), int32_t(r.want_type));
    EXPECT_EQ(stored("current_obstacle_avoid_flags"), 0x88);
    uint32_t last = 0;
    layer.params().get_hash(&last, h("last_obstacle_name"), 0, nullptr);
    EXPECT_EQ(last, compute_string_hash(r.want_name));
  }
  // The car and the string are locals, while the physical interface is set up for the fixture's
  // mover, so the pointers to them are dropped before they go; the string, declared later, is
  // destroyed before the car.
  car.skeleton_name = nullptr;
  physical->set_linked_entity(nullptr);
}

}  // namespace
