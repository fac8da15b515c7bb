/*
 * Exercises weapon, thrown, melee and gun interfaces against real entities, then the stored byte
 * form of a weapon. Most tests attach interfaces to entities or build bare test guns, set flags,
 * timers or handles directly, run one call or one frame, and read the resulting fields. Guns and
 * weapons both sit in global registries, so counts are compared with a value taken beforehand
 * rather than with zero. The placement tests share one rifle whose weapon pointer is borrowed from
 * it, and holders are named by handle, so a dead holder is an ordinary case. The image tests load
 * a weapon in place inside a byte buffer, which must therefore outlive it and is released rather
 * than deleted.
 */
#include "world/weapons/weapon_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/stub_log.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/interfaces/weapons/interface_writer_weapon.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/interface_frames.h"
#include "interfaces/time_interface.h"
#include "render/city/world_clock.h"
#include "render/entity_draw/camera_render_globals.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

// Gives these tests a suite name of their own on top of the shared world set-up; GunJob extends it
// with a camera, guns and targets.
class WeaponInterface : public entity_test::world_fixture {};

// Attaches a heap-made interface the way the tests need it: owner first, table second. Binding a
// melee or thrown interface gives the owner a weapon interface too, so the table is looked at
// after set_owner and made just when it is still null. The returned pointer is borrowed; callers
// use it while the entity lives and do not delete it.
template <class T>
T* add_interface(entity_base* e) {
  auto* iface = new T();
  iface->set_owner(e);
  if (!e->interfaces) e->interfaces = new entity_interface_table();
  interface_table_insert(e->interfaces, iface);
  return iface;
}

// Binding the melee interface must make the weapon interface as a side effect, enter it in the
// club's table and give it the same owner. The second set_owner guards against a rebind that would
// replace it and leave other holders of the pointer with an old one.
TEST_F(WeaponInterface, MeleeOwnerGetsAWeaponInterfaceOnce) {
  entity club(string_hash("CLUB"), 0);
  auto* melee = add_interface<melee_weapon_interface>(&club);
  ASSERT_TRUE(interface_table_has(&club, interface_type_weapon));
  weapon_interface* weapon = static_cast<weapon_interface*>(entity_get_interface(&club, interface_type_weapon));
  EXPECT_EQ(melee->weapon, weapon);
  EXPECT_EQ(melee->get_owner(), &club);
  EXPECT_EQ(weapon->get_owner(), &club);
  // A second binding keeps the interface the entity has.
  melee->set_owner(&club);
  EXPECT_EQ(melee->weapon, weapon);
}

// Each weapon's thrown interface names the next item by handle, and the holder is written at each
// live step. The walk has to stop at the handle that no longer resolves, after the bomblet itself
// has been written.
TEST_F(WeaponInterface, HolderFollowsTheChainOfLiveSubmunitionItems) {
  // charge -> cluster -> bomblet; the bomblet's item is dead.
  entity charge(string_hash("CHARGE"), 0);
  entity cluster(string_hash("CLUSTER"), 0);
  entity bomblet(string_hash("BOMBLET"), 0);
  auto gone = std::make_unique<entity>(string_hash("GONE"), 0);
  auto* charge_throw = add_interface<thrown_weapon_interface>(&charge);
  auto* cluster_throw = add_interface<thrown_weapon_interface>(&cluster);
  auto* bomblet_throw = add_interface<thrown_weapon_interface>(&bomblet);
  charge_throw->submunition_item = cluster.handle;
  cluster_throw->submunition_item = bomblet.handle;
  bomblet_throw->submunition_item = gone->handle;
  // The handle was copied into the bomblet while the entity still lived; destroying it now leaves
  // a nonzero handle that finds nothing, which is a different ending from a handle of 0.
  gone.reset();

  item_holder_chain_set(charge_throw->weapon, 0x1234);
  EXPECT_EQ(charge_throw->weapon->holder, 0x1234u);
  EXPECT_EQ(cluster_throw->weapon->holder, 0x1234u);
  EXPECT_EQ(bomblet_throw->weapon->holder, 0x1234u);

  // Starting in the middle leaves what lies before alone.
  item_holder_chain_set(cluster_throw->weapon, 0x99);
  EXPECT_EQ(charge_throw->weapon->holder, 0x1234u);
  EXPECT_EQ(cluster_throw->weapon->holder, 0x99u);
  EXPECT_EQ(bomblet_throw->weapon->holder, 0x99u);
}

TEST_F(WeaponInterface, HolderChainWithoutAThrownInterfaceOrLoopingBackEnds) {
  entity gun(string_hash("GUN"), 0);
  // This entity gets a weapon interface but no thrown one, so there is no next item to look up:
  // the holder is written once and the walk ends.
  weapon_interface* w = create_weapon_interface_on_demand(&gun);
  item_holder_chain_set(w, 5);
  EXPECT_EQ(w->holder, 5u);

  // Bad data: an item that names itself.
  entity loop(string_hash("LOOP"), 0);
  auto* t = add_interface<thrown_weapon_interface>(&loop);
  // A walk that merely followed handles would circle here for ever, so returning at all is half of
  // what this case checks; the other half is that the item itself still receives its holder.
  t->submunition_item = loop.handle;
  item_holder_chain_set(t->weapon, 6);
  EXPECT_EQ(t->weapon->holder, 6u);
}

// A gun that logs its frames, with weapon data of its own (firing unless
// told otherwise) so that the guns' job considers it.
class counting_gun : public gun_weapon_interface {
 public:
  // The gun points at weapon data stored inside itself, so it needs neither an entity nor an
  // interface table. Callers choose the flags, since those decide whether the frame job considers
  // the gun.
  explicit counting_gun(std::vector<counting_gun*>* log, uint32_t data_flags = flag_firing) : seen(log) {
    data.flags = data_flags;
    weapon = &data;
  }
  // Members are destroyed before the base class's destructor runs, so a weapon pointer left set
  // would by then refer to data that is gone.
  ~counting_gun() override { weapon = nullptr; }
  // Replaces the gun's real frame work without calling the base: what is left to observe is which
  // guns the job reached, in what order, and with what step.
  void frame_advance(float dt) override {
    seen->push_back(this);
    last_dt = dt;
  }
  weapon_interface data;
  std::vector<counting_gun*>* seen;
  float last_dt = 0;
};

// Construction registers a gun and destruction removes it; unlink and link do the same to a living
// one. With no targets the three guns score alike, so the first frame must visit them in the order
// they were made.
TEST_F(WeaponInterface, EveryRegisteredGunAdvancesOncePerFrameInOrder) {
  std::vector<counting_gun*> seen;
  const uint32_t before = gun_weapon_interface_count();
  auto a = std::make_unique<counting_gun>(&seen);
  auto b = std::make_unique<counting_gun>(&seen);
  auto c = std::make_unique<counting_gun>(&seen);
  EXPECT_EQ(gun_weapon_interface_count(), before + 3);
  gun_weapon_interfaces_frame_advance(0.25f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get(), b.get(), c.get()}));
  EXPECT_EQ(b->last_dt, 0.25f);

  seen.clear();
  b.reset();
  // c stays alive while out of the registry, so its absence from the log shows that the job goes
  // by registration and not by lifetime. The repeated unlink must leave the other entries intact.
  c->unlink();
  c->unlink();  // not in the registry any more: nothing
  gun_weapon_interfaces_frame_advance(0.5f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get()}));
  c->link();
  seen.clear();
  gun_weapon_interfaces_frame_advance(0.5f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get(), c.get()}));
  // Both guns go before the final count, which then has to be back at the starting value; a gun
  // that b's reset or c's unlinking left behind would show up here.
  a.reset();
  c.reset();
  EXPECT_EQ(gun_weapon_interface_count(), before);
}

// ---- the guns' frame job ----

class GunJob : public WeaponInterface {
 protected:
  // The base world must exist first, because the game state copied here comes from it. The copy
  // drops the clock, so steps are unscaled by clock factors until a test installs its own.
  void SetUp() override {
    WeaponInterface::SetUp();
    game_state_record game = g_game_state;
    game.clock = nullptr;
    game_.emplace(game);
    // The camera stands away from the origin, so a score measured from the world's origin instead
    // of from the camera would come out wrong in each target test.
    set_camera(vector3d(100, 0, 0));
  }
  // Guns go before the targets they name by handle, and both go while the base world is still up;
  // the base's TearDown comes last.
  void TearDown() override {
    guns.clear();
    targets.clear();
    game_.reset();
    camera_globals_reset();
    WeaponInterface::TearDown();
  }
  // Matrices here keep the position in the fourth row, so moving the camera means writing m[3][0]
  // to m[3][2] and leaving the axes alone.
  static void set_camera(const vector3d& at) {
    g_world_view.camera.m[3][0] = at.x;
    g_world_view.camera.m[3][1] = at.y;
    g_world_view.camera.m[3][2] = at.z;
  }
  // The returned pointer stays good while more guns are added, since the vector moves its
  // unique_ptrs and not the guns. The address of a vector element does not have that property.
  counting_gun* add_gun(uint32_t data_flags = gun_weapon_interface::flag_sight_on) {
    guns.push_back(std::make_unique<counting_gun>(&seen, data_flags));
    return guns.back().get();
  }
  // A target `distance` from the camera, drawn this frame or not.
  entity* add_target(float distance, bool drawn, bool hero) {
    // Targets lie on the x axis from the camera at x = 100, so a distance of 20 puts one at x =
    // 120. The culled flag stands in for the draw pass and the hero bit for a real hero, which
    // lets a row choose both freely.
    targets.push_back(std::make_unique<entity>(string_hash("TARGET"), 0));
    entity* t = targets.back().get();
    t->set_abs_position(vector3d(100 + distance, 0, 0));
    t->set_culled(!drawn);
    if (hero) t->flags2 |= entity_base::flags2_hero;
    return t;
  }

  std::vector<counting_gun*> seen;
  std::vector<std::unique_ptr<counting_gun>> guns;
  std::vector<std::unique_ptr<entity>> targets;
  world_clock clock;
  std::optional<scoped_game_state> game_;  // no clock until a test gives its own
};

// Checks the score alone, one gun per row. Guns are added in row order, so guns[i] belongs to
// rows[i] even though the job advances them by rank.
TEST_F(GunJob, AConsideredGunScoresItsTargetByScreenDistanceAndTheHero) {
  struct row {
    float distance;
    bool drawn;
    bool hero;
    float priority;
  };
  // A drawn target scores (1 - (d² - 20²) / (100² - 20²)) * 20 for d between 20 and 100, and the
  // hero adds 5. At 60 that is 3600 - 400 = 3200 over 10000 - 400 = 9600, so two thirds of 20,
  // about 13.33. At 20 an undrawn target gets 4 where a drawn one gets 20, and the hero's 5 is
  // added to either: 9 and 25.
  const row rows[] = {
      {20, true, true, 25.0f},    // on screen at the near limit, the hero
      {150, true, true, 5.0f},    // beyond 100 only the hero's 5 is left
      {20, true, false, 20.0f},
      {5, true, false, 20.0f},    // nearer than 20 counts as 20
      {20, false, false, 4.0f},   // not drawn this frame
      {20, false, true, 9.0f},
      {60, true, false, (1.0f - 3200.0f / 9600.0f) * 20.0f},
  };
  for (const row& r : rows) {
    counting_gun* g = add_gun();
    g->aim_target = add_target(r.distance, r.drawn, r.hero)->handle;
  }
  gun_weapon_interfaces_frame_advance(0.1f);
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_NEAR(guns[i]->priority, rows[i].priority, 1e-4f) << "row " << i;
    // Being considered for one frame counts as one active frame whatever the score, so the gun
    // with the distant target gains the same as the one with the best.
    EXPECT_EQ(guns[i]->active_frames, 1.0f) << "row " << i;
  }
}

// An active sight or firing is enough to be considered. Having a sight or being automatic is not,
// nor is the bolts flag while the bolt list is empty. A gun left out has its score, its waiting
// count and its top place cleared, so nothing carries over to the next time it is considered.
TEST_F(GunJob, WhatMakesAGunConsideredAndWhatAnUnconsideredOneLoses) {
  counting_gun* sighted = add_gun(gun_weapon_interface::flag_sight_on);
  counting_gun* firing = add_gun(gun_weapon_interface::flag_firing);
  counting_gun* idle = add_gun(gun_weapon_interface::flag_sight | gun_weapon_interface::flag_automatic);
  counting_gun* no_bolts = add_gun(gun_weapon_interface::flag_bolts);  // its bolt list is empty
  idle->active_frames = 3.0f;
  idle->priority = 9.0f;
  // Without a live target the score stays as it was.
  sighted->priority = 7.0f;
  entity* gone = add_target(20, true, false);
  sighted->aim_target = gone->handle;
  // Destroying the target after its handle was stored makes the lookup fail during the job. The
  // sighted gun is still considered and counted; it just keeps the 7 it had.
  targets.clear();
  gun_weapon_interfaces_frame_advance(0.1f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{sighted, firing}));
  EXPECT_EQ(sighted->priority, 7.0f);
  EXPECT_EQ(sighted->active_frames, 1.0f);
  for (counting_gun* g : {idle, no_bolts}) {
    EXPECT_EQ(g->active_frames, 0.0f);
    EXPECT_EQ(g->priority, 0.0f);
    EXPECT_EQ(g->top_priority, 0);
  }
}

// Six guns want the bolt sweep: the four best ranked get it and are advanced
// first, and the other two still move on. A gun long passed over wins a
// place with its active frames.
TEST_F(GunJob, TheFourBestRankedGunsGetTopPriorityAndEveryConsideredGunAdvances) {
  // The scores are about 3.96, 20, 10.63, 0, 17.5 and 13.33 in this order. On score alone the gun
  // at 150 would be last; its 30 active frames must lift it above the gun that scores 20 with a
  // single one.
  const float distances[] = {90, 20, 70, 150, 40, 60};
  for (float d : distances) add_gun()->aim_target = add_target(d, true, false)->handle;
  guns[3]->active_frames = 30.0f;  // beyond the falloff, but waiting long
  // With no flags set this gun is not considered, so it must be missing from the log as well as
  // from the top four; the six others fill the log completely.
  counting_gun* unconsidered = add_gun(0);
  gun_weapon_interfaces_frame_advance(0.1f);
  const std::vector<counting_gun*> ranked = {guns[3].get(), guns[1].get(), guns[4].get(),
                                             guns[5].get(), guns[2].get(), guns[0].get()};
  EXPECT_EQ(seen, ranked);
  // Places 0 to 3 take the sweep, so the guns at 70 and 90 are the two left without it, although
  // both appear in the log.
  for (size_t i = 0; i < ranked.size(); ++i) EXPECT_EQ(ranked[i]->top_priority, i < 4 ? 1 : 0) << i;
  EXPECT_EQ(unconsidered->top_priority, 0);
  // An ordering used for sorting has to answer false for equal elements, or a standard sort may
  // misbehave; hence the check of a gun against itself.
  EXPECT_TRUE(gun_rank_greater(guns[1].get(), guns[4].get()));
  EXPECT_FALSE(gun_rank_greater(guns[4].get(), guns[1].get()));
  EXPECT_FALSE(gun_rank_greater(guns[1].get(), guns[1].get())) << "strictly greater";
}

// Neither gun has a target, so both score 0 with one active frame and tie. The job must fill just
// two of the four places and not read beyond the guns it has.
TEST_F(GunJob, WithFewerThanFourConsideredGunsEachGetsTopPriority) {
  counting_gun* a = add_gun();
  counting_gun* b = add_gun(gun_weapon_interface::flag_firing);
  gun_weapon_interfaces_frame_advance(0.1f);
  EXPECT_EQ(a->top_priority, 1);
  EXPECT_EQ(b->top_priority, 1);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a, b})) << "equal ranks keep the registry's order";
}

// A gun whose frame takes another gun away (its shot destroys the other's
// entity): the job never reaches the one gone.
TEST_F(GunJob, AGunTakenAwayDuringTheJobIsNotAdvanced) {
  // Logs itself first and then destroys the gun whose owning pointer it was given. On the second
  // frame that pointer is already empty, and resetting an empty unique_ptr does nothing.
  class spoiler : public counting_gun {
   public:
    using counting_gun::counting_gun;
    void frame_advance(float dt) override {
      counting_gun::frame_advance(dt);
      victim->reset();
    }
    std::unique_ptr<counting_gun>* victim = nullptr;
  };
  // Made before the other two, so it is ahead of them in the registry, and with equal ranks it is
  // advanced first. That is what puts the destruction in front of the victim's turn.
  auto first = std::make_unique<spoiler>(&seen, gun_weapon_interface::flag_firing);
  add_gun(gun_weapon_interface::flag_firing);
  counting_gun* third = add_gun(gun_weapon_interface::flag_firing);
  // Points at the vector element itself, so it is taken after both add_gun calls; another push
  // could move the elements and leave this address dangling.
  first->victim = &guns[0];
  gun_weapon_interfaces_frame_advance(0.1f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{first.get(), third}));
  // The slot stays in the vector as a null pointer. The second frame then shows that the destroyed
  // gun is out of the registry too, not merely skipped once.
  EXPECT_EQ(guns[0], nullptr);
  seen.clear();
  gun_weapon_interfaces_frame_advance(0.1f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{first.get(), third}));
}

// More considered guns than the ranking ever held: the scratch grows and
// every one of them is advanced, the best four first.
TEST_F(GunJob, ManyConsideredGunsAreAllAdvancedTheBestFirst) {
  constexpr size_t count = 300;
  for (size_t i = 0; i < count; ++i) add_gun();
  // The four favoured guns are the last ones registered, so they can reach the front of the log by
  // rank alone. The rest tie at no score and no waiting.
  for (size_t i = 0; i < 4; ++i) guns[count - 1 - i]->active_frames = 10.0f;
  gun_weapon_interfaces_frame_advance(0.1f);
  ASSERT_EQ(seen.size(), count);
  // The job counts the current frame as well, which turns the 10 set above into 11; a gun without
  // the head start would read 1 here.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i]->active_frames, 11.0f) << i;
  size_t top = 0;
  // top_priority is 0 or 1, so the sum is the number of guns holding a place: four, however many
  // were considered.
  for (const auto& g : guns) top += g->top_priority;
  EXPECT_EQ(top, 4u);
}

// Guns run on the reduced step, which never takes the world's fifth factor;
// weapon interfaces on the full one.
TEST_F(GunJob, GunsStepOnTheReducedTimeScaleAndWeaponInterfacesOnTheFullOne) {
  // Replaces the null clock from SetUp. With 0.8 and 0.5 set, the full scale is 0.8 * 0.5 = 0.4
  // and the reduced one stays at 0.8, far enough apart to tell which one a caller used.
  g_game_state.clock = &clock;
  clock.factor_c = 0.8f;
  clock.owner_scale = 0.5f;  // the fifth factor
  entity plain(string_hash("PLAIN"), 0);
  entity timed(string_hash("TIMED"), 0);
  // An owner with its own time interface multiplies its base scale into either step. An owner
  // without one has to behave just like no owner at all, which the null and plain rows compare.
  auto* t = add_interface<time_interface>(&timed);
  t->base_scale = 2.0f;
  t->time_mode = 0;
  struct row {
    entity_base* owner;
    bool reduced;
    float step;
  };
  // For a frame of 0.1 the steps are 0.04 full and 0.08 reduced; the timed owner doubles them to
  // 0.08 and 0.16.
  const row rows[] = {
      {nullptr, false, 0.1f * 0.4f}, {nullptr, true, 0.1f * 0.8f}, {&plain, false, 0.1f * 0.4f},
      {&plain, true, 0.1f * 0.8f},   {&timed, false, 0.1f * 0.4f * 2.0f}, {&timed, true, 0.1f * 0.8f * 2.0f},
  };
  for (const row& r : rows)
    EXPECT_FLOAT_EQ(owner_scaled_step(r.owner, 0.1f, r.reduced), r.step)
        << (r.owner ? "owner" : "none") << " reduced " << r.reduced;

  // This gun has no owner, so its step is the frame time times the clock's reduced scale: 0.1 *
  // 0.8 = 0.08.
  counting_gun* g = add_gun();
  gun_weapon_interfaces_frame_advance(0.1f);
  EXPECT_FLOAT_EQ(g->last_dt, 0.1f * 0.8f);

  entity rifle(string_hash("RIFLE"), 0);
  weapon_interface* w = create_weapon_interface_on_demand(&rifle);
  physical_interface* physics = create_physical_interface_on_demand(&rifle);
  ASSERT_NE(physics, nullptr);
  physics->flags |= physical_interface::flag_enabled;
  // At speed 5 with physics on, the unheld weapon keeps settling. A slow one would come to rest in
  // this very step and have its timer set to 0, hiding the 0.04 that is being measured.
  physics->set_velocity(vector3d(5, 0, 0));
  w->settle_timer = 1.0f;
  weapon_interfaces_frame_update(0.1f);
  EXPECT_FLOAT_EQ(w->settle_timer, 1.0f - 0.1f * 0.4f);
}

// ---- placement, visibility and settling ----

uint32_t h(const char* text) { return compute_string_hash(text); }

// These values hold before any stored data or owner is applied. The hand bone is preset but the
// holster bone is 0, so a weapon made on demand can be drawn at once, while holstering it hides it
// until a bone is named.
TEST(WeaponPlacement, ANewWeaponHasTheAttachDefaults) {
  weapon_interface w;
  EXPECT_EQ(w.attach.hand_bone.name, h("bip01 r hand"));
  EXPECT_EQ(w.attach.hand_bone.type, 0u);
  EXPECT_EQ(w.attach.attach_flags, 0x4084u);
  EXPECT_EQ(w.attach.value_a, 0.0f);
  EXPECT_EQ(w.attach.value_b, 30.0f);
  EXPECT_EQ(w.attach.hand_scale, 1.0f);
  EXPECT_EQ(w.attach.holster_scale, 1.0f);
  EXPECT_EQ(w.attach.holster_bone.name, 0u) << "no holster bone";
  EXPECT_EQ(w.holder, 0u);
  EXPECT_EQ(w.shown, 0);
  EXPECT_EQ(w.flags & weapon_interface::flag_drawn, 0u);
  EXPECT_TRUE(w.name.empty());
  EXPECT_EQ(w.description_id, 0u);
  EXPECT_TRUE(w.list_a.empty());
  EXPECT_TRUE(w.list_b.empty());
}

TEST(WeaponPlacement, ATransformFromNoTurnIsTheScaledAxesAndTheOffset) {
  matrix4x4 po;
  // The offset's fourth component is 7 on purpose: it must be ignored, as the matrix's last
  // element has to be 1. The scale of 2 falls on the axes and not on the position.
  make_po_from_euler(po, vector4(1, 2, 3, 7), vector3d(0, 0, 0), 2.0f);
  const float want[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
  // The rotations take their sine and cosine from the engine's vector
  // routine, whose sine of 0 is a few millionths off.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(po.m[r][c], want[r][c], 1e-5f) << r << "," << c;
  // A turn keeps each axis row at the scale's length, and the position.
  make_po_from_euler(po, vector4(1, 2, 3, 0), vector3d(0.3f, -1.1f, 2.0f), 3.0f);
  // With a real turn the single elements are awkward to predict, so the length of each axis row is
  // checked instead. Rotation keeps lengths, which leaves just the scale of 3; the position's z
  // remains 3 and does not become 9.
  for (int r = 0; r < 3; ++r) {
    const float len = std::sqrt(po.m[r][0] * po.m[r][0] + po.m[r][1] * po.m[r][1] + po.m[r][2] * po.m[r][2]);
    EXPECT_NEAR(len, 3.0f, 1e-5f);
    EXPECT_EQ(po.m[r][3], 0.0f);
  }
  EXPECT_EQ(po.m[3][2], 3.0f);

  matrix4x4 scaled;
  // Unlike the scale above, this one multiplies all sixteen elements, position and last element
  // included, so m[3][3] goes from 1 to 0.5.
  matrix4x4_scaled(scaled, po, 0.5f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(scaled.m[r][c], po.m[r][c] * 0.5f);
}

// A rifle (an actor, so it keeps a render colour) with its weapon
// interface; holders made on request.
class WeaponPlacementInWorld : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    make_rifle();
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    clear();
    world_fixture::TearDown();
  }
  // w belongs to the rifle's interface table and is valid exactly as long as this rifle; clear
  // sets it to null together with the rifle.
  void make_rifle() {
    rifle = std::make_unique<actor>(string_hash("rifle"), 0u);
    w = create_weapon_interface_on_demand(rifle.get());
  }
  // The rifle and every holder gone, the rifle first.
  void clear() {
    // The rifle may hang on the conglomerate's hand or on the plain holder, so it leaves its
    // parent while both ends still exist. The conglomerate came out of the image buffer: it is
    // released, not deleted, and before the buffer is freed.
    if (rifle != nullptr) rifle->unlink_from_parent();
    rifle.reset();
    w = nullptr;
    plain.reset();
    if (body != nullptr) body->release_members();
    body = nullptr;
    image.reset();
  }
  // A conglomerate holder whose members are a right hand and a holster.
  conglomerate* conglomerate_holder() {
    // Call clear before asking for a second one: assigning image frees the buffer that an earlier
    // body was loaded from. The holder is made visible because a held weapon takes its visibility
    // from it.
    conglomerate_image_contents c;
    c.base.id = 0x5100;
    c.base.flags = entity_base::flag_visible;
    conglomerate_image_add_flat_members(c, {{h("BIP01 R HAND"), 0.1f}, {h("holster"), 0.2f}});
    image = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
    body = as_conglomerate(
        create_entity_from_image(0, &(*image)[0], static_cast<uint32_t>(image->size()), nullptr, nullptr, 0));
    return body;
  }
  actor* plain_holder() {
    plain = std::make_unique<actor>(string_hash("plain_holder"), 0u);
    plain->flags |= entity_base::flag_visible;
    return plain.get();
  }
  // Showing needs both the visible bit set and the suspended bit clear. rifle_hidden demands both
  // the other way round, so it is not the plain opposite: a rifle with just one of the two changed
  // fails both checks.
  bool rifle_shows() const {
    return (rifle->flags & entity_base::flag_visible) != 0 && (rifle->flags2 & entity_base::flags2_suspended) == 0;
  }
  bool rifle_hidden() const {
    return (rifle->flags & entity_base::flag_visible) == 0 && (rifle->flags2 & entity_base::flags2_suspended) != 0;
  }
  entity_base* member(const char* name) { return body->get_member_entity_by_name(h(name)); }

  std::unique_ptr<actor> rifle;
  weapon_interface* w = nullptr;
  std::unique_ptr<fixture_buffer> image;
  conglomerate* body = nullptr;
  std::unique_ptr<actor> plain;
};

TEST_F(WeaponPlacementInWorld, DrawHangsTheWeaponOnTheHandOfAConglomerateOrOnAPlainHolder) {
  struct row {
    const char* what;
    int holder;          // 0 none, 1 conglomerate, 2 plain
    bool never_shown;    // attach flags bit 16
    bool asked_shown;
    const char* parent;  // member name; "" the holder; null no parent
    bool shows;
  } rows[] = {
      {"conglomerate", 1, false, true, "BIP01 R HAND", true},
      {"conglomerate, bit 16: attached but hidden", 1, true, true, "BIP01 R HAND", false},
      {"conglomerate, asked hidden", 1, false, false, "BIP01 R HAND", false},
      {"plain holder", 2, false, true, "", true},
      {"no holder", 0, false, true, nullptr, true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    // Each row starts with a new rifle, so the attach flag, parent and shown state of one row
    // cannot decide the next.
    clear();
    make_rifle();
    entity_base* holder = c.holder == 1 ? static_cast<entity_base*>(conglomerate_holder())
                          : c.holder == 2 ? static_cast<entity_base*>(plain_holder())
                                          : nullptr;
    w->holder = holder != nullptr ? holder->handle : 0u;
    if (c.never_shown) w->attach.attach_flags |= weapon_interface::attach_never_shown;
    w->attach.hand_offset = vector3d(0.5f, 0, 0);
    w->draw(c.asked_shown);
    // Being drawn and being shown are separate: the drawn flag must be set even in the rows where
    // the weapon stays out of sight.
    EXPECT_NE(w->flags & weapon_interface::flag_drawn, 0u);
    // Null in the table means no parent is expected, an empty name means the holder itself, and
    // other names are looked up among the conglomerate's members. The assertion below keeps a
    // failed lookup from passing as "no parent".
    entity_base* want_parent = c.parent == nullptr ? nullptr : (*c.parent == 0 ? holder : member(c.parent));
    if (c.parent != nullptr) {
      ASSERT_NE(want_parent, nullptr);
    }
    EXPECT_EQ(rifle->parent, want_parent);
    EXPECT_EQ(rifle_shows(), c.shows);
    EXPECT_EQ(w->shown, c.shows ? 1 : 0);
    if (c.holder != 0) {
      ASSERT_NE(rifle->local_po, nullptr);
      // No hand rotation is set and the hand scale is 1, so the offset of 0.5 arrives unchanged in
      // the x of the rifle's position relative to its parent.
      EXPECT_NEAR(rifle->local_po->m[3][0], 0.5f, 1e-6f) << "the hand offset";
    }
  }
}

// Goes from no bone, to a bone the holder has, to a holder without bones, on one weapon, so each
// step starts from the state the last one left.
TEST_F(WeaponPlacementInWorld, HolsterUsesTheHolsterBoneAndHidesWithoutOne) {
  conglomerate* holder = conglomerate_holder();
  ASSERT_NE(holder, nullptr);
  w->holder = holder->handle;
  w->draw(true);
  // No holster bone: hidden whatever the holder.
  w->holster(true);
  EXPECT_TRUE(rifle_hidden());
  EXPECT_EQ(w->shown, 0);
  EXPECT_EQ(w->flags & weapon_interface::flag_drawn, 0u);

  // Now the bone names a member of the conglomerate; the same call that hid the weapon a moment
  // ago must bring it back into sight, hung on that member.
  w->attach.holster_bone = resource_key(h("holster"), 0);
  w->holster(true);
  EXPECT_EQ(rifle->parent, member("holster"));
  EXPECT_TRUE(rifle_shows());

  // A plain holder has no bone: a shown weapon leaves sight, a hidden one
  // stays as it is.
  w->holder = plain_holder()->handle;
  w->holster(false);
  EXPECT_TRUE(rifle_shows()) << "asked hidden: nothing changes";
  w->holster(true);
  EXPECT_TRUE(rifle_hidden());
  // Hidden, the rifle still hangs on its new holder, so it goes where the holder goes.
  EXPECT_EQ(rifle->parent, plain.get());
}

TEST_F(WeaponPlacementInWorld, AHeldWeaponFollowsItsHoldersVisibilityAndFade) {
  actor* holder = plain_holder();
  w->holder = holder->handle;
  physical_interface* physics = create_physical_interface_on_demand(rifle.get());
  ASSERT_NE(physics, nullptr);
  // Physics is switched on first so that the check below proves that frame_advance turned it off,
  // not that it was off all along.
  physics->flags |= physical_interface::flag_enabled;
  rifle->set_render_color(0xFF102030u);
  // The two colours differ in each byte, so the mix is readable: alpha 0x80 from the holder and
  // 0x102030 from the rifle make 0x80102030.
  holder->set_render_color(0x80FFFFFFu);
  w->draw(true);
  w->frame_advance(0.1f);
  EXPECT_EQ(rifle->get_render_color(), 0x80102030u) << "the holder's alpha in the weapon's colour";
  EXPECT_EQ(physics->flags & physical_interface::flag_enabled, 0u) << "a held weapon's physics is off";
  EXPECT_TRUE(rifle_shows());

  // Nothing is called on the weapon here; its next frame has to pick up the holder's change by
  // itself, in both directions.
  holder->set_visible(false, false);
  w->frame_advance(0.1f);
  EXPECT_TRUE(rifle_hidden());
  holder->set_visible(true, false);
  w->frame_advance(0.1f);
  EXPECT_TRUE(rifle_shows());
  // The holder is visible at this point, so the frame would show the weapon if it followed the
  // holder alone. hide also withdraws the intent to be shown, and that has to win.
  w->hide();
  w->frame_advance(0.1f);
  EXPECT_TRUE(rifle_hidden()) << "not meant to be shown";
}

// A dropped weapon settles until it slows to 0.25 u/s or its time is up;
// then its physics stops and it is hidden.
TEST_F(WeaponPlacementInWorld, ADroppedWeaponSettlesUntilItSlowsOrItsTimeIsUp) {
  physical_interface* physics = create_physical_interface_on_demand(rifle.get());
  ASSERT_NE(physics, nullptr);
  struct row {
    float speed;
    // At 0.3 the weapon is above the resting speed, so the timer decides: 0.25, 0.15, 0.05, then
    // used up in the third frame. At 0.2 it is slow enough already and rests in the first frame
    // with time left.
    int frames_to_rest;  // frames of 0.1 s with a timer of 0.25 s
  } rows[] = {{0.3f, 3}, {0.2f, 1}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.speed);
    physics->flags |= physical_interface::flag_enabled;
    physics->set_velocity(vector3d(c.speed, 0, 0));
    w->settle_timer = 0.25f;
    for (int frame = 1; frame <= c.frames_to_rest; ++frame) {
      w->frame_advance(0.1f);
      const bool resting = frame == c.frames_to_rest;
      EXPECT_EQ((physics->flags & physical_interface::flag_enabled) == 0, resting) << "frame " << frame;
      EXPECT_EQ(rifle_hidden(), resting) << "frame " << frame;
      EXPECT_EQ(rifle_shows(), !resting) << "frame " << frame;
    }
    // Both endings leave the timer at exactly 0. The first row would otherwise stand at about
    // -0.05 and the second at 0.15.
    EXPECT_EQ(w->settle_timer, 0.0f);
  }
}

// Every live weapon interface is in the registry; the frame update advances
// each by the frame time scaled as its owner's time runs.
TEST_F(WeaponPlacementInWorld, TheRegistryHoldsEveryLiveWeaponAndTheFrameAdvancesEach) {
  // The rifle made in SetUp is already counted here, so the pistol must add one and its removal
  // must take one away.
  const uint32_t before = weapon_interface_count();
  auto pistol = std::make_unique<actor>(string_hash("pistol"), 0u);
  weapon_interface* second = create_weapon_interface_on_demand(pistol.get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(weapon_interface_count(), before + 1);
  EXPECT_EQ(create_weapon_interface_on_demand(pistol.get()), second) << "got, not made again";
  EXPECT_EQ(weapon_interface_count(), before + 1);

  for (weapon_interface* x : {w, second}) {
    physical_interface* physics = create_physical_interface_on_demand(x->get_owner());
    ASSERT_NE(physics, nullptr);
    physics->flags |= physical_interface::flag_enabled;
    // Both weapons move well above the resting speed and have a second to go, so two frames take
    // time off their timers without ending the settling.
    physics->set_velocity(vector3d(5, 0, 0));
    x->settle_timer = 1.0f;
  }
  weapon_interfaces_frame_update(0.1f);
  // Neither owner has a time interface, so the scale for no owner applies to both. Reading it,
  // rather than assuming 1, keeps the expected value right for whatever clock the world has.
  const float step = 0.1f * time_interface_get_frame_delta(nullptr);
  EXPECT_FLOAT_EQ(w->settle_timer, 1.0f - step);
  EXPECT_FLOAT_EQ(second->settle_timer, 1.0f - step);

  // Destroying the pistol destroys its weapon interface too, so second must not be used from here
  // on. The next update shows that the list can still be walked after the removal.
  pistol.reset();
  EXPECT_EQ(weapon_interface_count(), before) << "a destroyed interface leaves the registry";
  weapon_interfaces_frame_update(0.1f);  // the one left still advances
  EXPECT_FLOAT_EQ(w->settle_timer, 1.0f - 2.0f * step);
}

// hide and show set whether the weapon is meant to be shown; set_shown
// only shows or hides it for now. A drawn gun's sight beam follows.
TEST_F(WeaponPlacementInWorld, HideShowAndSetShownCarryTheDrawnGunsSightBeam) {
  // The rifle has a weapon interface but no gun interface yet, so the factory runs and the table
  // receives the new gun. The beam belongs to guns, while the flags it is read from lie in w.
  auto* gun = static_cast<gun_weapon_interface*>(interface_table_get_or_create(
      rifle.get(), interface_type_gun_weapon, []() -> generic_interface* { return new gun_weapon_interface(); }));
  ASSERT_NE(gun, nullptr);
  w->holder = plain_holder()->handle;
  w->flags |= 0x10u;  // the gun has a sight beam
  // Reads the bit that says the beam is lit now; bit 0x10 above says merely that the gun has one.
  const auto beam_on = [&] { return (w->flags & 0x40u) != 0; };
  w->draw(true);
  w->show();
  EXPECT_TRUE(beam_on());
  w->hide();
  EXPECT_TRUE(rifle_hidden());
  EXPECT_EQ(w->shown, 0);
  EXPECT_FALSE(beam_on());
  w->show();
  EXPECT_TRUE(rifle_shows());
  EXPECT_EQ(w->shown, 1);
  EXPECT_TRUE(beam_on());
  // set_shown changes what is seen and lights or darkens the beam, but leaves shown at 1, so the
  // later set_shown(true) restores everything without a call to show.
  w->set_shown(false);
  EXPECT_TRUE(rifle_hidden());
  EXPECT_EQ(w->shown, 1) << "meant to be shown still";
  EXPECT_FALSE(beam_on());
  w->set_shown(true);
  EXPECT_TRUE(rifle_shows());
  EXPECT_TRUE(beam_on());
  w->holster(true);
  EXPECT_FALSE(beam_on()) << "a holstered gun has no sight beam";
  EXPECT_EQ(w->flags & weapon_interface::flag_drawn, 0u);
  // show makes the holstered weapon meant to be seen, yet the beam also needs the drawn flag,
  // which holster has cleared.
  w->show();
  EXPECT_FALSE(beam_on()) << "only a drawn gun gets its beam";

  w->attach.attach_flags |= weapon_interface::attach_never_shown;
  // hide first brings shown down to 0, so the values after show prove that the never-shown bit
  // blocked it, rather than that an older state survived.
  w->hide();
  w->show();
  EXPECT_TRUE(rifle_hidden()) << "bit 16: never shown";
  EXPECT_EQ(w->shown, 0);
}

TEST_F(WeaponPlacementInWorld, AGunStopsFiringWheneverItIsDrawnHolsteredHiddenOrShown) {
  auto* gun = static_cast<gun_weapon_interface*>(interface_table_get_or_create(
      rifle.get(), interface_type_gun_weapon, []() -> generic_interface* { return new gun_weapon_interface(); }));
  ASSERT_NE(gun, nullptr);
  gun->set_owner(rifle.get());
  w->holder = plain_holder()->handle;
  // Puts the gun in the middle of firing by hand. It is called again before each check because the
  // call before has usually stopped the gun.
  const auto fire = [&] {
    w->flags |= gun_weapon_interface::flag_firing;
    gun->cooldown = 0.5f;
  };
  const auto firing = [&] { return (w->flags & gun_weapon_interface::flag_firing) != 0; };
  fire();
  w->draw(true);
  EXPECT_FALSE(firing());
  EXPECT_EQ(gun->cooldown, 0.0f) << "taken from the holster: ready at once";
  // The weapon is drawn by now, which makes the second draw a repeat: it must leave firing and
  // cool-down as they are, where the first one cleared both.
  fire();
  w->draw(true);
  EXPECT_TRUE(firing()) << "drawn already: it fires on";
  EXPECT_EQ(gun->cooldown, 0.5f) << "drawn already: its cool-down runs on";
  // The calls run one after another on the same weapon, each from a freshly set firing state. The
  // lambdas capture nothing, so they convert to the plain function pointers the table stores.
  const struct {
    const char* what;
    void (*call)(weapon_interface*);
  } calls[] = {
      {"hide", [](weapon_interface* x) { x->hide(); }},
      {"show", [](weapon_interface* x) { x->show(); }},
      {"set_shown(false)", [](weapon_interface* x) { x->set_shown(false); }},
      {"set_shown(true)", [](weapon_interface* x) { x->set_shown(true); }},
      {"holster", [](weapon_interface* x) { x->holster(true); }},
  };
  for (const auto& c : calls) {
    fire();
    c.call(w);
    EXPECT_FALSE(firing()) << c.what;
  }
}

// ---- the stored form ----

namespace wl = weapon_interface_layout;

// The image writer keeps its own offsets, so a field moved in the class would have it fill the
// wrong bytes. This names the field that moved, where a failed load would not. The last row adds
// the four bytes of value_2 to its offset to get the size of a whole entry.
TEST(WeaponLayout, TheWritersLayoutIsTheClasses) {
  const struct {
    const char* field;
    size_t in_class;
    uint32_t in_writer;
  } rows[] = {
      {"name", offsetof(weapon_interface, name), wl::name},
      {"description_id", offsetof(weapon_interface, description_id), wl::description_id},
      {"attach", offsetof(weapon_interface, attach), wl::attach},
      {"list_a", offsetof(weapon_interface, list_a), wl::list_a},
      {"list_b", offsetof(weapon_interface, list_b), wl::list_b},
      {"holder", offsetof(weapon_interface, holder), wl::holder},
      {"flags", offsetof(weapon_interface, flags), wl::flags},
      {"settle_timer", offsetof(weapon_interface, settle_timer), wl::settle_timer},
      {"shown", offsetof(weapon_interface, shown), wl::shown},
      {"size", sizeof(weapon_interface), wl::size},
      {"attach.id", offsetof(weapon_attach_info, id), wl::attach_id},
      {"attach.value_b", offsetof(weapon_attach_info, value_b), wl::attach_value_b},
      {"attach.attach_flags", offsetof(weapon_attach_info, attach_flags), wl::attach_flags},
      {"attach.hand_bone", offsetof(weapon_attach_info, hand_bone), wl::attach_hand_bone},
      {"attach.hand_rotation", offsetof(weapon_attach_info, hand_rotation), wl::attach_hand_rotation},
      {"attach.hand_offset", offsetof(weapon_attach_info, hand_offset), wl::attach_hand_offset},
      {"attach.holster_bone", offsetof(weapon_attach_info, holster_bone), wl::attach_holster_bone},
      {"attach.holster_scale", offsetof(weapon_attach_info, holster_scale), wl::attach_holster_scale},
      {"attach.holster_offset", offsetof(weapon_attach_info, holster_offset), wl::attach_holster_offset},
      {"entry.value_2", offsetof(hit_reaction_entry, value_2) + 4, wl::entry_size},
  };
  for (const auto& r : rows) EXPECT_EQ(r.in_class, r.in_writer) << r.field;
}

class WeaponImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both calls have to come before any load in these tests, as loading an image relies on the
    // registered classes.
    bind_weapon_interface_mash_classes();
    register_mash_classes();
  }
};

// "pistol" with a hand and a holster bone, flags 0x91 (bit 0 stale), one
// entry in the first list and two in the second, written by hand: the
// object at 16, the name at 312, the first list's slot at 320 and its entry
// at 324, the second's slots at 340 and entries at 348 and 364; the name's
// length and the two counts in C. It also carries the stale run-time words
// a load must reset: owner, holder, settle time, shown and the AI's
// attachment byte.
std::vector<uint8_t> hand_image() {
  // Lays out four header words, 296 bytes of object and then what the object refers to. Since the
  // bytes are placed without the fixture writer, they check the writer as well as the loader.
  byte_writer b;
  b.u32(0);
  b.u32(16);
  b.u32(384);  // end of the data stream
  b.u32(0);
  const size_t o = b.zeros(296);
  // Start of the attach block, 40 bytes into the object; the writes at a + n below are offsets
  // within that block.
  const size_t a = o + 40;
  b.patch_u32(o, h("weapon_interface"));
  b.patch_u32(o + 8, 0x4444);  // a stale owner
  b.patch_u32(o + 36, 0xD15Cu);
  b.patch_u32(a + 0, 0x51);  // key
  b.patch_u32(a + 4, 7);
  b.patch_u32(a + 8, 0x1D);  // id
  b.patch_f32(a + 12, 0.5f);
  b.patch_f32(a + 16, 30.0f);
  b.patch_u32(a + 20, 0x4084);
  b.patch_u32(a + 24, h("bip01 r hand"));
  b.patch_f32(a + 32, 1.0f);
  b.patch_f32(a + 36, 90.0f);  // hand rotation x
  b.patch_f32(a + 56, 0.25f);  // hand offset z
  b.patch_u32(a + 60, h("bip01 spine"));
  b.patch_f32(a + 68, 2.0f);
  b.patch_f32(a + 80, -45.0f);  // holster rotation z
  b.patch_f32(a + 84, 0.1f);    // holster offset x
  b.patch_u32(o + 168, 0x777);  // a stale holder
  // 0x91 is 0x90 plus bit 0. A load has to drop bit 0 and keep the rest, which gives 0x90.
  b.patch_u32(o + 172, 0x91);
  b.patch_f32(o + 176, 2.5f);  // a stale settle time
  b.patch_u8(o + 180, 1);      // stale shown
  b.patch_u8(o + 292, 2);      // stale attachment
  // Header and object make 16 + 296 = 312, where the name must begin; an object of another size
  // would shift the list positions that follow.
  EXPECT_EQ(b.size(), 312u);
  b.text("pistol");
  b.align(4);
  // From 320 this slot takes 4 bytes and its entry 16, which reaches 340; two slots of 4 reach 348
  // and two entries of 16 reach 380, padded to 384.
  b.zeros(4);  // the first list's slot
  for (uint32_t w : {0x1111u, 3u}) b.u32(w);
  b.f32(0.5f);
  b.f32(1.5f);
  b.zeros(8);  // the second list's slots
  for (uint32_t w : {0x2222u, static_cast<uint32_t>(-2)}) b.u32(w);
  b.f32(0.25f);
  b.f32(0.0f);
  for (uint32_t w : {0x3333u, 19u}) b.u32(w);
  b.f32(2.0f);
  b.f32(4.0f);
  b.align(16);
  EXPECT_EQ(b.size(), 384u);
  // These three words lie behind the data stream, after byte 384: the length of "pistol", then one
  // entry and two entries. They bring the image to 396 bytes.
  for (uint32_t count : {6u, 1u, 2u}) b.u32(count);
  return b.bytes;
}

// Describes the same weapon as hand_image, so the two must be changed together. The hand bone, its
// scale, value_b and the attach flags are left to the description's defaults, which have to equal
// the bytes written by hand.
weapon_interface_desc hand_desc() {
  weapon_interface_desc d;
  d.name = "pistol";
  d.description_id = 0xD15C;
  d.attach.key_name = 0x51;
  d.attach.key_type = 7;
  d.attach.id = 0x1D;
  d.attach.value_a = 0.5f;
  d.attach.hand_rotation[0] = 90.0f;
  d.attach.hand_offset[2] = 0.25f;
  d.attach.holster_bone = "bip01 spine";
  d.attach.holster_scale = 2.0f;
  d.attach.holster_rotation[2] = -45.0f;
  d.attach.holster_offset[0] = 0.1f;
  d.flags = 0x91;
  d.list_a = {{0x1111, 3, 0.5f, 1.5f}};
  d.list_b = {{0x2222, -2, 0.25f, 0.0f}, {0x3333, 19, 2.0f, 4.0f}};
  return d;
}

TEST_F(WeaponImage, AHandWrittenImageLoadsBothListsInPlaceAndTheWriterWritesItsBytes) {
  // Loading works on the buffer itself, so the untouched bytes are kept apart for the comparison
  // with the writer at the end.
  const std::vector<uint8_t> bytes = hand_image();
  fixture_buffer buf(bytes);
  const uint32_t before = weapon_interface_count();
  weapon_interface* w = mash_fixup_resource<weapon_interface>(buf.data(), buf.size());
  ASSERT_NE(w, nullptr);
  // The object is the buffer's memory, just past the 16 header bytes; nothing is copied out, so
  // buf has to outlive w.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(w), buf.data() + 16);
  EXPECT_EQ(weapon_interface_count(), before + 1);
  EXPECT_EQ(w->constructed, 0);
  EXPECT_EQ(w->get_owner(), nullptr);
  EXPECT_STREQ(w->name.c_str(), "pistol");
  EXPECT_TRUE(w->name.is_mashed());
  EXPECT_EQ(w->description_id, 0xD15Cu);
  EXPECT_EQ(w->attach.key, resource_key(0x51, 7));
  EXPECT_EQ(w->attach.id.id.value, 0x1Du);
  EXPECT_EQ(w->attach.value_a, 0.5f);
  EXPECT_EQ(w->attach.hand_bone.name, h("bip01 r hand"));
  EXPECT_EQ(w->attach.hand_rotation.x, 90.0f);
  EXPECT_EQ(w->attach.hand_offset.z, 0.25f);
  EXPECT_EQ(w->attach.holster_bone.name, h("bip01 spine"));
  EXPECT_EQ(w->attach.holster_scale, 2.0f);
  EXPECT_EQ(w->attach.holster_rotation.z, -45.0f);
  EXPECT_EQ(w->attach.holster_offset.x, 0.1f);
  EXPECT_EQ(w->flags, 0x90u) << "bit 0 is run-time state";
  EXPECT_EQ(w->holder, 0u);
  EXPECT_EQ(w->settle_timer, 0.0f);
  EXPECT_EQ(w->shown, 0);
  EXPECT_EQ(w->attached, 0);

  ASSERT_EQ(w->list_a.size(), 1u);
  ASSERT_EQ(w->list_b.size(), 2u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(w->list_a[0]), buf.data() + 324) << "the entry lies where it was loaded";
  EXPECT_EQ(reinterpret_cast<uint8_t*>(w->list_b[0]), buf.data() + 348);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(w->list_b[1]), buf.data() + 364);
  const struct {
    const hit_reaction_entry* e;
    uint32_t key;
    int32_t level;
    float v1, v2;
  } entries[] = {{w->list_a[0], 0x1111, 3, 0.5f, 1.5f},
                 {w->list_b[0], 0x2222, -2, 0.25f, 0.0f},
                 {w->list_b[1], 0x3333, 19, 2.0f, 4.0f}};
  for (const auto& r : entries) {
    EXPECT_EQ(r.e->key.value, r.key);
    EXPECT_EQ(r.e->level, r.level);
    EXPECT_EQ(r.e->value_1, r.v1);
    EXPECT_EQ(r.e->value_2, r.v2);
  }
  // The weapon sits in a buffer that it does not own, so it is released instead of deleted; that
  // must still take it out of the registry.
  w->release_members();
  EXPECT_EQ(weapon_interface_count(), before);

  // The writer leaves the run-time words the hand image makes stale at 0.
  std::vector<uint8_t> clean = bytes;
  // Clears the owner, holder and settle time as words, then shown and the attachment as single
  // bytes. The flags word is left alone, because the description asks for 0x91 too and the writer
  // stores it as given.
  for (size_t at : {16u + 8u, 16u + 168u, 16u + 176u}) std::memset(&clean[at], 0, 4);
  for (size_t at : {16u + 180u, 16u + 292u}) clean[at] = 0;
  EXPECT_EQ(weapon_interface_schema(hand_desc()).image(), clean);
}

TEST_F(WeaponImage, ReleaseLetsGoOfTheNameAndBothListsAndLeavesTheRegistry) {
  const std::vector<uint8_t> bytes = weapon_interface_schema(hand_desc()).image();
  fixture_buffer buf(bytes);
  const uint32_t weapons = weapon_interface_count();
  const uint32_t strings = mString::live_count();
  weapon_interface* w = mash_fixup_resource<weapon_interface>(buf.data(), buf.size());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(mString::live_count(), strings + 1);
  // Set by hand because a load leaves the timer at 0; without this the check after the release
  // would prove nothing.
  w->settle_timer = 1.0f;
  w->release_members();
  EXPECT_TRUE(w->name.empty());
  EXPECT_TRUE(w->list_a.empty());
  EXPECT_TRUE(w->list_b.empty());
  EXPECT_EQ(w->list_a.data, nullptr);
  EXPECT_EQ(w->list_b.data, nullptr);
  EXPECT_EQ(w->settle_timer, 0.0f);
  EXPECT_EQ(weapon_interface_count(), weapons);
  EXPECT_EQ(mString::live_count(), strings) << "the loaded name is uncounted";
}

// Needs both set-ups at once: a world for the entity to live in and the registered classes for its
// interface table.
class WeaponImageWithItsEntity : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_weapon_interface_mash_classes();
    register_mash_classes();
  }
};

// The weapon as an entry of its entity's interface table: found by type,
// bound to its entity, its lists read, and gone from the registry with it.
TEST_F(WeaponImageWithItsEntity, TheWeaponComesWithItsEntityAndGoesWithIt) {
  entity_image_contents c;
  c.id = 0x77;
  c.interface_table = true;
  // Stores the weapon as an element of the entity's table, so it is the entity's own load that
  // creates it, binds it and registers it.
  c.interfaces = {weapon_interface_schema(hand_desc()).table_entry()};
  fixture_buffer image(entity_image_write(c));
  const uint32_t before = weapon_interface_count();
  entity_base* e = create_entity_from_image(0, &image[0], image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(interface_table_has(e, interface_type_weapon));
  auto* w = static_cast<weapon_interface*>(entity_get_interface(e, interface_type_weapon));
  EXPECT_EQ(w->get_owner(), e);
  EXPECT_STREQ(w->name.c_str(), "pistol");
  ASSERT_EQ(w->list_b.size(), 2u);
  EXPECT_EQ(w->list_b[1]->level, 19);
  EXPECT_EQ(create_weapon_interface_on_demand(e), w) << "the loaded interface serves";
  EXPECT_EQ(weapon_interface_count(), before + 1);
  // Releasing the entity must release the weapon with it. Both lie in the image's memory, so there
  // is no delete for either.
  e->release_members();
  EXPECT_EQ(weapon_interface_count(), before);
}

TEST_F(WeaponImage, BadImagesAreReportedAndLoadNothing) {
  const std::vector<uint8_t> whole = weapon_interface_schema(hand_desc()).image();
  std::vector<std::vector<uint8_t>> bad;
  // The last 12 bytes are the name's length and the two counts. Cutting 1 clips the last count,
  // cutting 8 removes both counts, and cutting 40 leaves 356 bytes, ending inside the second
  // list's first entry.
  for (size_t cut : {size_t{1}, size_t{8}, size_t{40}}) bad.emplace_back(whole.begin(), whole.end() - cut);
  // A second list whose count cannot fit the data stream.
  std::vector<uint8_t> huge = whole;
  const uint32_t many = 0x00FFFFFF;
  // The last word is the second list's count, 2 until now. Over sixteen million entries would need
  // more than 64 MB for their slots alone, so the count must be refused before anything is read by
  // it.
  std::memcpy(&huge[huge.size() - 4], &many, 4);
  bad.push_back(huge);
  const uint32_t before = weapon_interface_count();
  for (size_t k = 0; k < bad.size(); ++k) {
    // Made anew for each image, so the reports counted below belong to this one and an earlier
    // failure cannot stand in for them.
    debug_capture capture;
    fixture_buffer buf(bad[k]);
    weapon_interface* w = mash_fixup_resource<weapon_interface>(buf.data(), buf.size());
    EXPECT_EQ(w, nullptr) << k;
    EXPECT_GE(capture.count(), 1u) << k;
    EXPECT_EQ(weapon_interface_count(), before) << k;
  }
}

// The aim frame: holder while alive, else the fallback, else the owner; the
// re-orthonormalised axes drop the owner's stretch, the raw ones keep it, and
// neither adds the position.
TEST_F(WeaponInterface, AimDirectionTurnsByTheLiveReferenceAxesWithoutMoving) {
  auto place = [](entity_base& e, float position_x) {
    // Turned a quarter about z (x -> y), stretched 2x along its own x.
    matrix4x4 po;
    po.set_identity();
    po.m[0][0] = 0; po.m[0][1] = 2;
    po.m[1][0] = -1; po.m[1][1] = 0;
    // The holder and the fallback are put far out on opposite sides, so a position that slipped
    // into a direction would show up as an error of about 50.
    po.m[3][0] = position_x;
    e.set_abs_po(po);
  };
  entity rifle(string_hash("AIM_RIFLE"), 0);
  auto* w = add_interface<weapon_interface>(&rifle);
  matrix4x4 identity;
  identity.set_identity();
  rifle.set_abs_po(identity);
  entity held_by(string_hash("AIM_HOLDER"), 0);
  entity fallback(string_hash("AIM_FALLBACK"), 0);
  place(held_by, 50.0f);
  place(fallback, -50.0f);
  auto dead = std::make_unique<entity>(string_hash("AIM_GONE"), 0);
  // Read before the entity goes, so the rows can use a handle that once named something; the
  // zero-handle row covers a weapon that has no holder.
  const uint32_t dead_handle = dead->handle;
  dead.reset();

  struct row {
    const char* what;
    uint32_t holder;
    entity_base* fallback;
    entity_base* reference;
  };
  const row rows[] = {
      {"live holder over the fallback", held_by.handle, &fallback, &held_by},
      {"dead holder: the fallback", dead_handle, &fallback, &fallback},
      {"no holder, no fallback: the owner", 0u, nullptr, &rifle},
      {"dead holder, no fallback: the owner", dead_handle, nullptr, &rifle},
  };
  for (const row& r : rows) {
    w->holder = r.holder;
    EXPECT_EQ(w->aim_reference(r.fallback), r.reference) << r.what;
    const vector3d unit = w->aim_direction(vector3d(1, 0, 0), r.fallback);
    const vector3d raw = w->aim_direction_raw(vector3d(1, 0, 0), r.fallback);
    // The owner stands at identity, so both directions come back unchanged and the turned
    // expectations below do not apply.
    if (r.reference == &rifle) {
      EXPECT_NEAR(unit.x, 1, 1e-5f) << r.what;
      EXPECT_NEAR(raw.x, 1, 1e-5f) << r.what;
      EXPECT_NEAR(unit.y, 0, 1e-5f) << r.what;
      continue;
    }
    // The input (1, 0, 0) picks out the reference's x axis row, (0, 2, 0). The unit form brings it
    // to length 1 and the raw form keeps the 2.
    EXPECT_NEAR(unit.x, 0, 1e-5f) << r.what << ": no translation";
    EXPECT_NEAR(unit.y, 1, 1e-5f) << r.what << ": unit length";
    EXPECT_NEAR(unit.z, 0, 1e-5f) << r.what;
    EXPECT_NEAR(raw.x, 0, 1e-5f) << r.what;
    EXPECT_NEAR(raw.y, 2, 1e-5f) << r.what << ": the stretch kept";
    EXPECT_NEAR(raw.z, 0, 1e-5f) << r.what;
  }
  // y turns into -x either way (that axis is not stretched).
  w->holder = held_by.handle;
  const vector3d side = w->aim_direction(vector3d(0, 1, 0), nullptr);
  EXPECT_NEAR(side.x, -1, 1e-5f);
  EXPECT_NEAR(side.y, 0, 1e-5f);
  // Locals are destroyed in reverse order, so held_by goes before the rifle; the weapon stops
  // naming it first.
  w->holder = 0;
}

}  // namespace
