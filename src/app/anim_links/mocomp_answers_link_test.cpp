// The motion compensators' answers about the hero and the AI through the
// app's installer: a crawl transition goes to the crawl point the hero's
// interface keeps, the pole attachment takes the hero's real pole (or the
// pole the AI sits on), a synchronised pair forms with the hero's pending
// target or the carry partner, and the swing line's anchor and the crawl's
// no-local-collision flag are the hero interface's own.

#include "app/anim_links/mocomp_answers_link.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/locomotion/teleporting_layer_inode.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/mocomp_rig_test_support.h"
#include "anim/mocomp/movement/move_and_face/hand_to_point.h"
#include "anim/mocomp/movement/move_and_face/move_and_face_variants.h"
#include "anim/mocomp/sync/sync_pair.h"
#include "app/anim_links/als_ai_link.h"
#include "app/anim_links/als_game_link.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/swing/pendulum_fixed_anchor.h"
#include "hero/traversal/anchor_test_support.h"
#include "physics/collision/queries/line_info.h"

namespace {

using mocomp_test::expect_near;

// An actor with an AI core of its own (no modules until the test adds them);
// the core and its modules go before the actor they read.
struct ai_actor {
  explicit ai_actor(const char* name) : body(new actor(string_hash(name), 0)), core(new ai_core()) {
    core->owner = body.get();
    holder.core = core.get();
    body->ai_holder = &holder;
  }
  ~ai_actor() {
    core.reset();
    body->ai_holder = nullptr;
  }
  std::unique_ptr<actor> body;
  std::unique_ptr<ai_core> core;
  ::ai_holder holder{};
};

class MocompAnswers : public mocomp_test::rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    install_als_game_services();
    install_als_ai_services();
    owner->interfaces = new entity_interface_table();
    hero = new quellan_dvx_player_interface();
    hero->owner = owner;
    interface_table_insert(owner->interfaces, hero);
  }
  void TearDown() override {
    destroy();
    drop_hero_interface();
    core.reset();
    owner->ai_holder = nullptr;
    remove_als_ai_services();
    remove_als_game_services();
    rig::TearDown();
  }
  // The table owns the interface and deletes it; the web lines the test
  // made go first.
  void drop_hero_interface() {
    if (hero == nullptr) return;
    for (web_line*& w : hero->webs) {
      delete w;
      w = nullptr;
    }
    interface_table_remove(owner->interfaces, hero);
    hero = nullptr;
  }
  // The owner runs an AI of its own.
  void give_owner_ai() {
    core = std::make_unique<ai_core>();
    core->owner = owner;
    holder.core = core.get();
    owner->ai_holder = &holder;
  }
  template <class X>
  X* make_class() {
    use_class(X::mash_class_hash);
    return make<X>();
  }

  quellan_dvx_player_interface* hero = nullptr;
  std::unique_ptr<ai_core> core;
  ::ai_holder holder{};
  anchor_test::entities anchors;
};

TEST_F(MocompAnswers, ACrawlTransitionWithoutAnAttachPointGoesToTheCrawlPointTheHeroKeeps) {
  // The hero's last surface attach touched the wall at (2, 3, 4).
  hero->get_line_record()->hit_position = vector3d(2.0f, 3.0f, 4.0f);
  play();
  no_root_motion();
  auto* with_point = make_class<als::crawl_transition>();
  ASSERT_NE(with_point, nullptr);
  // The default wall offset of 0.4 along the owner's own up.
  expect_near(with_point->destination, vector3d(2.0f, 3.4f, 4.0f));

  // Without a player interface there is no crawl point: the owner's own
  // position plus the offset.
  drop_hero_interface();
  auto* without = make_class<als::crawl_transition>();
  expect_near(without->destination, vector3d(0.0f, 0.4f, 0.0f));
}

TEST_F(MocompAnswers, TheCrawlsNoLocalCollisionFlagIsTheHeroInterfaces) {
  const als_owner_services& m = als_owner();
  EXPECT_FALSE(hero->has_no_local_collision());
  EXPECT_TRUE(m.set_no_local_collision(owner, true));
  EXPECT_TRUE(hero->has_no_local_collision());
  EXPECT_TRUE(m.set_no_local_collision(owner, false));
  EXPECT_FALSE(hero->has_no_local_collision());
  drop_hero_interface();
  EXPECT_FALSE(m.set_no_local_collision(owner, true)) << "no player interface";
}

TEST_F(MocompAnswers, ThePoleAttachmentTakesTheHerosPoleOrThePoleItsAiSitsOn) {
  struct row {
    const char* what;
    vector3d a, b;
    bool steep;
    vector3d centre;
  };
  const row rows[] = {
      {"a level pole", vector3d(0, 2, 1), vector3d(4, 2, 1), false, vector3d(2, 2, 1)},
      {"an upright pole", vector3d(0, 0, 3), vector3d(0, 4, 3), true, vector3d(0, 2, 3)},
  };
  play();
  no_root_motion();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    line_anchor* pole = anchors.line_at(r.a, r.b);
    hero->pole_swing().pole = pole->handle;
    hero->pole_swing().pole_owner = 0;
    auto* m = make_class<als::combat_pole_swing_attach>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->steep_pole != 0, r.steep);
    expect_near(m->pole_centre, r.centre);
  }
  // Across a level pole: the horizontal direction square to it.
  hero->pole_swing().pole = anchors.line_at(vector3d(0, 2, 1), vector3d(4, 2, 1))->handle;
  expect_near(make_class<als::combat_pole_swing_attach>()->pole_side, vector3d(0, 0, 1));

  // A record that names no pole entity leaves the owner's own position.
  hero->pole_swing().pole = 0;
  place(vector3d(6.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  expect_near(make_class<als::combat_pole_swing_attach>()->pole_centre, vector3d(6.0f, 0.0f, 0.0f));

  // An AI owner: the pole its teleporting layer holds, always steep.
  drop_hero_interface();
  give_owner_ai();
  auto* layer = new teleporting_layer_inode();
  ASSERT_NE(core->add_inode(layer), nullptr);
  anchor_marker* perch = anchors.marker_at(vector3d(5.0f, 7.0f, 5.0f));
  ASSERT_TRUE(layer->set_pole(perch->handle));
  EXPECT_EQ(als_ai_source().ai_pole_handle(owner), perch->handle);
  auto* m = make_class<als::combat_pole_swing_attach>();
  EXPECT_TRUE(m->steep_pole);
  expect_near(m->pole_centre, vector3d(5.0f, 7.0f, 5.0f));
  ASSERT_TRUE(layer->set_pole(0));
  EXPECT_EQ(als_ai_source().ai_pole_handle(owner), 0u);
}

TEST_F(MocompAnswers, ASyncPairFormsWithTheHerosPendingTargetWhichTakingClears) {
  ai_actor thug("THUG");
  entity prop(string_hash("PROP"), 0);
  play();
  auto* m = make<als::motion_compensator>();
  ASSERT_NE(m, nullptr);
  entity_base* first = nullptr;
  entity_base* second = nullptr;

  // The slingshot request names the thug and is pending.
  hero->slingshot_test.active = 1;
  hero->slingshot_test.anchor = thug.body->handle;
  owner->set_hero(true);
  EXPECT_EQ(als_owner().peek_pending_target_actor(owner), thug.body.get());
  EXPECT_EQ(hero->slingshot_test.active, 1) << "a look leaves it pending";
  ASSERT_TRUE(als::find_sync_pair(*m, &first, &second));
  EXPECT_EQ(first, thug.body.get());
  EXPECT_EQ(second, owner);
  EXPECT_EQ(hero->slingshot_test.active, 0) << "the pair took it";
  // The record still names the thug once taken.
  EXPECT_TRUE(als::find_sync_pair(*m, &first, &second));

  // Only the hero takes it; anyone may look.
  owner->set_hero(false);
  EXPECT_FALSE(als::find_sync_pair(*m, &first, &second));
  EXPECT_EQ(als_owner().peek_pending_target_actor(owner), thug.body.get());
  // An entity that is no actor is no partner.
  owner->set_hero(true);
  hero->slingshot_test.anchor = prop.handle;
  EXPECT_EQ(als_owner().peek_pending_target_actor(owner), nullptr);
  EXPECT_FALSE(als::find_sync_pair(*m, &first, &second));
}

TEST_F(MocompAnswers, ACarriedActorPairsWithItsCarrierAndTheCarrierWithIt) {
  drop_hero_interface();
  give_owner_ai();
  ai_actor carrier("BRUTE");
  actor prop_without_ai(string_hash("CRATE"), 0);
  auto* own = new std_carry_inode();
  auto* theirs = new std_carry_inode();
  ASSERT_NE(core->add_inode(own), nullptr);
  ASSERT_NE(carrier.core->add_inode(theirs), nullptr);
  play();
  auto* m = make<als::motion_compensator>();
  entity_base* first = nullptr;
  entity_base* second = nullptr;
  EXPECT_FALSE(als::find_sync_pair(*m, &first, &second)) << "no carry link yet";

  theirs->link_actor(own);
  ASSERT_TRUE(als::find_sync_pair(*m, &first, &second));
  EXPECT_EQ(first, carrier.body.get());
  EXPECT_EQ(second, owner);
  EXPECT_EQ(als_ai_source().carry_partner(carrier.body.get()), owner);
  EXPECT_EQ(als_ai_source().carry_partner(owner), carrier.body.get());
  EXPECT_EQ(als_ai_source().carry_partner(&prop_without_ai), nullptr);
}

TEST_F(MocompAnswers, TheSwingLinesAnchorIsTheFirstAttachedLines) {
  for (web_line*& w : hero->webs) {
    w = new web_line();
    w->post_unmash();
  }
  pendulum_set_fixed_anchor(&hero->webs[0]->anchor, vector3d(1.0f, 20.0f, 0.0f));
  pendulum_set_fixed_anchor(&hero->webs[1]->anchor, vector3d(-1.0f, 30.0f, 0.0f));
  struct row {
    bool first_out, second_out;
    bool found;
    vector3d anchor;
  };
  const row rows[] = {
      {false, false, false, vector3d()},
      {false, true, true, vector3d(-1.0f, 30.0f, 0.0f)},
      {true, true, true, vector3d(1.0f, 20.0f, 0.0f)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.first_out << r.second_out);
    hero->webs[0]->set_swing_active(r.first_out);
    hero->webs[1]->set_swing_active(r.second_out);
    vector3d at(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(als_owner().get_line_anchor_point(owner, &at), r.found);
    if (r.found) expect_near(at, r.anchor);
  }
}

}  // namespace
