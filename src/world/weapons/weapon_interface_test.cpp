#include "world/weapons/weapon_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/stub_log.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/images/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/runtime/interface_frames.h"

namespace {

class WeaponInterface : public entity_test::world_fixture {};

template <class T>
T* add_interface(entity_base* e) {
  auto* iface = new T();
  iface->set_owner(e);
  if (!e->interfaces) e->interfaces = new entity_interface_table();
  interface_table_insert(e->interfaces, iface);
  return iface;
}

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
  weapon_interface* w = create_weapon_interface_on_demand(&gun);
  item_holder_chain_set(w, 5);
  EXPECT_EQ(w->holder, 5u);

  // Bad data: an item that names itself.
  entity loop(string_hash("LOOP"), 0);
  auto* t = add_interface<thrown_weapon_interface>(&loop);
  t->submunition_item = loop.handle;
  item_holder_chain_set(t->weapon, 6);
  EXPECT_EQ(t->weapon->holder, 6u);
}

class counting_gun : public gun_weapon_interface {
 public:
  explicit counting_gun(std::vector<counting_gun*>* log) : seen(log) {}
  void frame_advance(float dt) override {
    seen->push_back(this);
    last_dt = dt;
  }
  std::vector<counting_gun*>* seen;
  float last_dt = 0;
};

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
  c->unlink();
  c->unlink();  // not in the registry any more: nothing
  gun_weapon_interfaces_frame_advance(0.5f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get()}));
  c->link();
  seen.clear();
  gun_weapon_interfaces_frame_advance(0.5f);
  EXPECT_EQ(seen, (std::vector<counting_gun*>{a.get(), c.get()}));
  a.reset();
  c.reset();
  EXPECT_EQ(gun_weapon_interface_count(), before);
}

// ---- placement, visibility and settling ----

uint32_t h(const char* text) { return compute_string_hash(text); }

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
}

TEST(WeaponPlacement, ATransformFromNoTurnIsTheScaledAxesAndTheOffset) {
  matrix4x4 po;
  make_po_from_euler(po, vector4(1, 2, 3, 7), vector3d(0, 0, 0), 2.0f);
  const float want[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
  // The rotations take their sine and cosine from the engine's vector
  // routine, whose sine of 0 is a few millionths off.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(po.m[r][c], want[r][c], 1e-5f) << r << "," << c;
  // A turn keeps each axis row at the scale's length, and the position.
  make_po_from_euler(po, vector4(1, 2, 3, 0), vector3d(0.3f, -1.1f, 2.0f), 3.0f);
  for (int r = 0; r < 3; ++r) {
    const float len = std::sqrt(po.m[r][0] * po.m[r][0] + po.m[r][1] * po.m[r][1] + po.m[r][2] * po.m[r][2]);
    EXPECT_NEAR(len, 3.0f, 1e-5f);
    EXPECT_EQ(po.m[r][3], 0.0f);
  }
  EXPECT_EQ(po.m[3][2], 3.0f);

  matrix4x4 scaled;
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
  void make_rifle() {
    rifle = std::make_unique<actor>(string_hash("rifle"), 0u);
    w = create_weapon_interface_on_demand(rifle.get());
  }
  // The rifle and every holder gone, the rifle first.
  void clear() {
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
    clear();
    make_rifle();
    entity_base* holder = c.holder == 1 ? static_cast<entity_base*>(conglomerate_holder())
                          : c.holder == 2 ? static_cast<entity_base*>(plain_holder())
                                          : nullptr;
    w->holder = holder != nullptr ? holder->handle : 0u;
    if (c.never_shown) w->attach.attach_flags |= weapon_interface::attach_never_shown;
    w->attach.hand_offset = vector3d(0.5f, 0, 0);
    w->draw(c.asked_shown);
    EXPECT_NE(w->flags & weapon_interface::flag_drawn, 0u);
    entity_base* want_parent = c.parent == nullptr ? nullptr : (*c.parent == 0 ? holder : member(c.parent));
    if (c.parent != nullptr) ASSERT_NE(want_parent, nullptr);
    EXPECT_EQ(rifle->parent, want_parent);
    EXPECT_EQ(rifle_shows(), c.shows);
    EXPECT_EQ(w->shown, c.shows ? 1 : 0);
    if (c.holder != 0) {
      ASSERT_NE(rifle->local_po, nullptr);
      EXPECT_NEAR(rifle->local_po->m[3][0], 0.5f, 1e-6f) << "the hand offset";
    }
  }
}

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
  EXPECT_EQ(rifle->parent, plain.get());
}

TEST_F(WeaponPlacementInWorld, AHeldWeaponFollowsItsHoldersVisibilityAndFade) {
  actor* holder = plain_holder();
  w->holder = holder->handle;
  physical_interface* physics = create_physical_interface_on_demand(rifle.get());
  ASSERT_NE(physics, nullptr);
  physics->flags |= physical_interface::flag_enabled;
  rifle->set_render_color(0xFF102030u);
  holder->set_render_color(0x80FFFFFFu);
  w->draw(true);
  w->frame_advance(0.1f);
  EXPECT_EQ(rifle->get_render_color(), 0x80102030u) << "the holder's alpha in the weapon's colour";
  EXPECT_EQ(physics->flags & physical_interface::flag_enabled, 0u) << "a held weapon's physics is off";
  EXPECT_TRUE(rifle_shows());

  holder->set_visible(false, false);
  w->frame_advance(0.1f);
  EXPECT_TRUE(rifle_hidden());
  holder->set_visible(true, false);
  w->frame_advance(0.1f);
  EXPECT_TRUE(rifle_shows());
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
    EXPECT_EQ(w->settle_timer, 0.0f);
  }
}

// Every live weapon interface is in the registry; the frame update advances
// each by the frame time scaled as its owner's time runs.
TEST_F(WeaponPlacementInWorld, TheRegistryHoldsEveryLiveWeaponAndTheFrameAdvancesEach) {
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
    physics->set_velocity(vector3d(5, 0, 0));
    x->settle_timer = 1.0f;
  }
  weapon_interfaces_frame_update(0.1f);
  const float step = 0.1f * time_interface_get_frame_delta(nullptr);
  EXPECT_FLOAT_EQ(w->settle_timer, 1.0f - step);
  EXPECT_FLOAT_EQ(second->settle_timer, 1.0f - step);

  pistol.reset();
  EXPECT_EQ(weapon_interface_count(), before) << "a destroyed interface leaves the registry";
  weapon_interfaces_frame_update(0.1f);  // the one left still advances
  EXPECT_FLOAT_EQ(w->settle_timer, 1.0f - 2.0f * step);
}

// hide and show set whether the weapon is meant to be shown; set_shown
// only shows or hides it for now. A drawn gun's sight beam follows.
TEST_F(WeaponPlacementInWorld, HideShowAndSetShownCarryTheDrawnGunsSightBeam) {
  auto* gun = static_cast<gun_weapon_interface*>(interface_table_get_or_create(
      rifle.get(), interface_type_gun_weapon, []() -> generic_interface* { return new gun_weapon_interface(); }));
  ASSERT_NE(gun, nullptr);
  w->holder = plain_holder()->handle;
  w->flags |= 0x10u;  // the gun has a sight beam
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
  w->show();
  EXPECT_FALSE(beam_on()) << "only a drawn gun gets its beam";

  w->attach.attach_flags |= weapon_interface::attach_never_shown;
  w->hide();
  w->show();
  EXPECT_TRUE(rifle_hidden()) << "bit 16: never shown";
  EXPECT_EQ(w->shown, 0);
}

}  // namespace

