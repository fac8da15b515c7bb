// The weapon module over stood-in weapons: start weapons spawned by their
// flags, one weapon action a frame, aiming, revival and the entry checks.

#include "ai/weapons/ai_weapon_inode.h"

#include <gtest/gtest.h>

#include <thread>

#include "ai/weapons/ai_weapon_test_support.h"
#include "ai/weapons/weapon_ai_actions.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"

namespace {

using namespace ai_weapon_test;
using F = uint32_t;
namespace ef = ai_weapon_entry_flag;

// Names the tests give their entries and look weapons up by; rifle_template is instead the key the
// weapon service spawns from, so entries with different names can share one template.
const uint32_t rifle = compute_string_hash("rifle");
const uint32_t pistol = compute_string_hash("pistol");
const uint32_t knife = compute_string_hash("knife");
const uint32_t rifle_template = compute_string_hash("rifle_template");

// Fixture with one armed actor and one module that is not yet joined to it, so a test can fill the
// lists before bind() spawns the start weapons. The module is a raw pointer that TearDown does not
// delete: a test must hand it to the core through bind() or delete it itself, even when it needs
// no actor.
class WeaponModule : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    scope = std::make_unique<weapons_scope>();
    fake_weapon gun;
    gun.gun = true;
    // The one template registered here; a test that spawns through an entry has to name it, and
    // may change its flags before the spawn.
    scope->arms.templates[rifle_template] = gun;
    body = std::make_unique<armed_actor>();
    module = new ai_weapon_inode();
  }
  void TearDown() override {
    body.reset();
    scope.reset();
    entity_test::world_fixture::TearDown();
  }
  // The module joins the core: its start weapons are spawned.
  void bind() { ASSERT_EQ(body->core->add_inode(module), module); }
  // A weapon entity that already exists, held by the actor.
  ai_weapon_entry* held(uint32_t name, uint32_t hand, uint32_t category, uint32_t weapon_flags) {
    // Skips the spawn path: the entry has no start flags, so bind() neither spawns nor equips it,
    // and its entity and enabled byte are filled in by hand. The weapon is two-handed unless
    // weapon_flags holds one_handed. Works before or after bind(), and the module owns the entry
    // from add_entry on.
    fake_weapon w;
    w.gun = true;
    w.weapon_flags = weapon_flags;
    w.holder = body->handle;
    entity* e = scope->arms.add(w);
    ai_weapon_entry* entry = make_entry(name, hand, category, 0);
    entry->entity = e->handle;
    entry->enabled = 1;
    EXPECT_TRUE(module->add_entry(entry, true));
    return entry;
  }
  // The entry's entity must still be alive; a test that destroyed it or never spawned it cannot
  // use this.
  fake_weapon& weapon_of(const ai_weapon_entry* e) { return scope->arms.of(entity_base_from_handle(e->entity)); }
  // Class hash and animation layer of each queued action, in queue order, so a test can compare
  // the whole queue at once. The cast is unchecked: whatever is queued has to derive from
  // play_anim_ai_action for its layer to be read.
  std::vector<std::pair<uint32_t, int32_t>> queued() const {
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (ai_action_nugget* a : module->queued())
      out.push_back({a->get_class_hash(), static_cast<play_anim_ai_action*>(a)->anim_layer});
    return out;
  }

  std::unique_ptr<weapons_scope> scope;
  std::unique_ptr<armed_actor> body;
  ai_weapon_inode* module = nullptr;
};

// Each row has a hand and category pair of its own, so no two entries share a list. Equip at start
// spawns and enables without the enabled flag, while sticky alone does nothing; with enabled at
// start it also equips.
TEST_F(WeaponModule, StartWeaponsBySpawnFlags) {
  struct row {
    const char* what;
    uint32_t hand, category;
    F flags;
    bool spawned, enabled, current, visible;
  };
  // One equipped weapon a hand; the template's weapons are one-handed, so
  // the two hands keep theirs side by side.
  const row rows[] = {
      {"no flag", 0, 0, 0, false, false, false, true},
      {"enabled at start", 1, 0, ef::enabled_at_start, true, true, false, true},
      {"always enabled", 0, 1, ef::always_enabled, true, true, false, true},
      {"equip at start", 0, 2, ef::equip_at_start, true, true, true, true},
      {"sticky", 1, 1, ef::sticky, false, false, false, true},
      {"sticky and enabled", 1, 2, ef::sticky | ef::enabled_at_start, true, true, true, true},
      {"hidden", 0, 3, ef::hidden | ef::enabled_at_start, true, true, false, false},
  };
  // Has to be set before bind(), which spawns from the template. Left two-handed, the equipped
  // weapons of rows four and six would push each other out of hands 0 and 1.
  scope->arms.templates[rifle_template].weapon_flags = weapon_kind_flag::one_handed;
  std::vector<ai_weapon_entry*> entries;
  for (uint32_t i = 0; i < std::size(rows); ++i) {
    entries.push_back(
        make_entry(compute_string_hash(rows[i].what), rows[i].hand, rows[i].category, rows[i].flags, rifle_template));
    ASSERT_TRUE(module->add_entry(entries.back(), true));
  }
  bind();
  for (uint32_t i = 0; i < std::size(rows); ++i) {
    const ai_weapon_entry* e = entries[i];
    entity_base* w = entity_base_from_handle(e->entity);
    EXPECT_EQ(w != nullptr, rows[i].spawned) << rows[i].what;
    EXPECT_EQ(e->enabled != 0, rows[i].enabled) << rows[i].what;
    EXPECT_EQ(module->current[e->hand] == e, rows[i].current) << rows[i].what;
    // The "no flag" and "sticky" rows have no entity, so their visible column is not looked at.
    if (w == nullptr) continue;
    EXPECT_EQ(scope->arms.of(w).holder, body->handle) << rows[i].what;
    EXPECT_EQ(scope->arms.of(w).description[2], e->weapon_name()) << "the description is copied in";
    EXPECT_EQ((w->flags & entity_base::flag_visible) != 0, rows[i].visible) << rows[i].what;
    EXPECT_EQ(ai_weapon_inode::get_weapon_state(e), rows[i].current ? _AI_WEAPON_DRAWN : _AI_WEAPON_HOLSTERED)
        << rows[i].what;
  }
  // Without this check an empty list would let both loops below pass with nothing compared.
  ASSERT_FALSE(scope->arms.made_flags.empty());
  for (uint32_t f : scope->arms.made_flags) EXPECT_EQ(f, 0x2000u);
  // Each spawn takes a new id of the "weapon" family.
  for (size_t i = 1; i < scope->arms.made_ids.size(); ++i)
    EXPECT_NE(scope->arms.made_ids[i], scope->arms.made_ids[i - 1]);
}

// Enabling and disabling are idempotent: a repeated call must neither spawn a second entity nor
// holster again.
TEST_F(WeaponModule, EnableAndDisableRespectTheAlwaysFlagAndRepeatNothing) {
  ai_weapon_entry* always = make_entry(rifle, 0, 0, ef::always_enabled, rifle_template);
  ai_weapon_entry* plain = make_entry(pistol, 1, 0, 0, rifle_template);
  module->add_entry(always, true);
  module->add_entry(plain, true);
  bind();
  module->set_weapon_enabled(always, false);
  EXPECT_EQ(always->enabled, 1) << "always enabled";
  module->set_weapon_enabled(plain, true);
  const uint32_t first = plain->entity;
  module->set_weapon_enabled(plain, true);
  EXPECT_EQ(plain->entity, first) << "a second enable spawns nothing";
  // One spawn for each entry: the always enabled one during bind(), the plain one at its first
  // enable.
  EXPECT_EQ(scope->arms.made.size(), 2u);
  module->set_weapon_enabled(plain, false);
  EXPECT_EQ(weapon_of(plain).shown, false) << "holstered hidden";
  // Counted after the first disable, so that any holster made by the second one would show.
  const uint32_t holsters = weapon_of(plain).holsters;
  module->set_weapon_enabled(plain, false);
  EXPECT_EQ(weapon_of(plain).holsters, holsters);
  // The entity still exists here, as weapon_of() just used it; the enabled byte alone makes the
  // state invalid.
  EXPECT_EQ(ai_weapon_inode::get_weapon_state(plain), _AI_WEAPON_INVALID) << "disabled";
}

TEST_F(WeaponModule, BothHandsChangeWeaponsWithOneHolsterThenOneDraw) {
  const F one = weapon_kind_flag::one_handed;
  ai_weapon_entry* r0 = held(rifle, 0, 0, one);
  ai_weapon_entry* l0 = held(pistol, 1, 0, one);
  ai_weapon_entry* r1 = held(knife, 0, 2, one);
  ai_weapon_entry* l1 = held(compute_string_hash("club"), 1, 2, one);
  // Start out of the hand, so that the in-hand flags checked below come from the module's own
  // drawing and holstering.
  for (ai_weapon_entry* e : {r0, l0, r1, l1}) weapon_of(e).flags &= ~weapon_flag::in_hand;
  bind();
  // Immediate: both are current at once, with no frame run and no action to wait for.
  module->equip_weapons(r0, l0, true);
  ASSERT_EQ(module->current[0], r0);
  ASSERT_EQ(module->current[1], l0);

  // Two separate calls, each with its weapon as primary. The entry's own hand picks the slot, so
  // l1 goes to hand 1 without disturbing the wish for r1 in hand 0. Nothing starts until the next
  // frame, which is what lets the two changes merge into one action.
  module->equip_weapons(r1, nullptr, false);
  module->equip_weapons(l1, nullptr, false);
  module->frame_advance(0.1f);
  const std::vector<std::pair<uint32_t, int32_t>> holster_both = {{holster_weapon_ai_action::class_hash, 8}};
  EXPECT_EQ(queued(), holster_both);
  EXPECT_EQ(module->busy, 1);
  EXPECT_EQ(r0->state, _AI_WEAPON_HOLSTERING);
  EXPECT_EQ(l0->state, _AI_WEAPON_HOLSTERING);
  // One action serves both hands, so both slots hold the same id; code that ends or cancels it
  // must expect to find it twice.
  EXPECT_EQ(module->get_weapon_action(0), module->get_weapon_action(1));

  // Without an animation the action ends in its first update: both are
  // holstered, and the same frame draws both with one action.
  module->frame_advance(0.1f);
  EXPECT_FALSE(weapon_of(r0).flags & weapon_flag::in_hand);
  EXPECT_FALSE(weapon_of(l0).flags & weapon_flag::in_hand);
  EXPECT_EQ(r0->state, _AI_WEAPON_HOLSTERED);
  const std::vector<std::pair<uint32_t, int32_t>> draw_both = {{draw_weapon_ai_action::class_hash, 8}};
  EXPECT_EQ(queued(), draw_both);
  EXPECT_EQ(r1->state, _AI_WEAPON_DRAWING);
  // The new weapon becomes current when its draw starts, not when it ends: its state, not the
  // current pointer, tells whether it is in the hand yet.
  EXPECT_EQ(module->current[1], l1);

  module->frame_advance(0.1f);
  module->frame_advance(0.1f);
  EXPECT_EQ(r1->state, _AI_WEAPON_DRAWN);
  EXPECT_EQ(l1->state, _AI_WEAPON_DRAWN);
  EXPECT_TRUE(weapon_of(r1).flags & weapon_flag::in_hand);
  // Indexed by category, not by hand: the knife and the club are both category 2, and category 0
  // falls back to 0 once the rifle and pistol are away.
  EXPECT_EQ(module->drawn_category[2], 1);
  EXPECT_EQ(module->drawn_category[0], 0);
}

// A weapon without the one_handed flag counts as two-handed, which is why the rifle is made with
// flags 0.
TEST_F(WeaponModule, ATwoHandedWeaponClearsTheOtherHandAndTheStickyOneStays) {
  ai_weapon_entry* two = held(rifle, 0, 0, 0);
  ai_weapon_entry* left = held(pistol, 1, 0, weapon_kind_flag::one_handed);
  bind();
  module->equip_weapons(left, nullptr, true);
  ASSERT_EQ(module->current[1], left);
  module->equip_weapons(two, nullptr, true);
  EXPECT_EQ(module->current[0], two);
  EXPECT_EQ(module->current[1], nullptr) << "unequipped for the two-handed weapon";

  // A sticky wanted weapon keeps its hand.
  two->description[5] |= ef::sticky;
  // Shares hand 0 with the sticky weapon but sits in another category, so only stickiness can keep
  // it out.
  ai_weapon_entry* other = held(knife, 0, 1, 0);
  module->equip_weapons(other, nullptr, true);
  EXPECT_EQ(module->current[0], two);
  module->unequip_hand(0, true);
  EXPECT_EQ(module->current[0], two);
  // The wish is unchanged too, so no later frame would swap or holster the sticky weapon.
  EXPECT_EQ(module->wanted[0], two);
}

TEST_F(WeaponModule, AimingFollowsTheFlagsAndCategory) {
  struct row {
    const char* what;
    uint32_t category;
    F weapon_flags;
    bool aims;
  };
  // The second row sets both flags, so never_aims has to win over aims_once_drawn. The third
  // differs from the first only in category, which alone holds the aim back.
  const row rows[] = {
      {"gun that aims once drawn", 0, weapon_kind_flag::aims_once_drawn, true},
      {"never aims", 0, weapon_kind_flag::aims_once_drawn | weapon_kind_flag::never_aims, false},
      {"category 1", 1, weapon_kind_flag::aims_once_drawn, false},
      {"category 2 without bit 11", 2, 0, false},
  };
  delete module;  // each row binds a module of its own to an actor of its own
  for (const row& r : rows) {
    module = new ai_weapon_inode();
    // Assigning the new actor destroys the one from the row before; the module made just above is
    // not bound to either yet.
    body = std::make_unique<armed_actor>();
    ai_weapon_entry* e = held(rifle, 0, r.category, r.weapon_flags);
    weapon_of(e).flags |= weapon_flag::has_aim_beam;
    bind();
    // Immediate, so the weapon is already drawn when the single frame below decides whether to
    // aim.
    module->equip_weapons(e, nullptr, true);
    module->set_aim_wanted(0, true);
    module->frame_advance(0.1f);
    EXPECT_EQ(module->aiming[0] != 0, r.aims) << r.what;
    EXPECT_EQ((weapon_of(e).flags & weapon_flag::aim_beam_on) != 0, r.aims) << r.what;
    if (r.aims) {
      // The aim animation plays on layer 4 for the right hand.
      bool found = false;
      for (auto [hash, layer] : queued()) found |= hash == play_anim_ai_action::class_hash && layer == 4;
      EXPECT_TRUE(found);
      // No frame runs between this call and the check: dropping the wish must turn the beam off by
      // itself.
      module->set_aim_wanted(0, false);
      EXPECT_FALSE(weapon_of(e).flags & weapon_flag::aim_beam_on) << "the beam goes off with the aim";
    }
  }
}

TEST_F(WeaponModule, UnderBipedPhysicsNoActionStartsButDrawnFlagsUpdate) {
  ai_weapon_entry* e = held(rifle, 0, 3, 0);
  bind();
  module->equip_weapons(e, nullptr, true);
  physical_interface* pi = create_physical_interface_on_demand(body.get());
  ASSERT_NE(pi, nullptr);
  pi->flags |= physical_interface::flag_biped_running;
  // Only records the wish to holster; the frame is what would start the action, and the running
  // biped holds it back.
  module->unequip_hand(0, false);
  module->frame_advance(0.1f);
  EXPECT_TRUE(module->queued().empty());
  EXPECT_EQ(module->drawn_category[3], 1);
  pi->flags &= ~physical_interface::flag_biped_running;
  module->frame_advance(0.1f);
  // unequip_hand() is not called again, so the wish has to outlast the frame that could not act on
  // it.
  EXPECT_EQ(queued().size(), 1u) << "the holster starts once the ragdoll ends";
}

TEST_F(WeaponModule, AWantedWeaponWhoseEntityIsGoneFallsBackToTheCurrentOne) {
  ai_weapon_entry* a = held(rifle, 0, 0, 0);
  ai_weapon_entry* b = held(pistol, 0, 1, 0);
  bind();
  module->equip_weapons(a, nullptr, true);
  module->equip_weapons(b, nullptr, false);
  ASSERT_EQ(module->wanted[0], b);
  // Destroyed after b became wanted but before a frame could start holstering a for it.
  scope->arms.destroy(entity_base_from_handle(b->entity));
  module->frame_advance(0.1f);
  EXPECT_EQ(module->wanted[0], a);
  // With wanted and current both a again, there is nothing to holster or draw.
  EXPECT_TRUE(module->queued().empty());
  EXPECT_EQ(ai_weapon_inode::get_weapon_state(b), _AI_WEAPON_INVALID);
}

TEST_F(WeaponModule, LooseWeaponsComeBackOnRevival) {
  bind();
  fake_weapon w;
  w.gun = true;
  w.flags = weapon_flag::in_hand;
  entity* dropped = scope->arms.add(w);
  // Hand 1 and category 2 decide which list the entry returns to.
  ai_weapon_entry* loose = make_entry(rifle, 1, 2, 0);
  loose->entity = dropped->handle;
  loose->enabled = 1;
  module->add_loose_entry(loose, true);
  // An entry with no entity behind it: there is nothing to pick up, so it has to stay loose while
  // its neighbour is taken.
  ai_weapon_entry* gone = make_entry(pistol, 0, 0, 0);
  gone->entity = 0;
  module->add_loose_entry(gone, true);
  physical_interface* pi = create_physical_interface_on_demand(dropped);
  pi->set_physics_enabled(true);

  EXPECT_TRUE(module->is_weapon_available(rifle)) << "found in the loose list";
  g_alive = false;
  // The module has to see the actor dead for a frame first; the reclaim belongs to the change back
  // to alive.
  module->frame_advance(0.1f);
  EXPECT_EQ(module->loose.count, 2u) << "nothing while dead";
  g_alive = true;
  module->frame_advance(0.1f);
  ASSERT_EQ(module->loose.count, 1u);
  EXPECT_EQ(module->loose.data[0], gone);
  ASSERT_EQ(module->list(1, 2).count, 1u);
  EXPECT_EQ(module->list(1, 2).data[0], loose);
  EXPECT_EQ(scope->arms.of(dropped).holder, body->handle);
  EXPECT_FALSE(scope->arms.of(dropped).flags & weapon_flag::in_hand) << "holstered";
  EXPECT_TRUE(scope->arms.of(dropped).shown) << "enabled: shown";
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u) << "physics off";
}

// Two separate ways to be unavailable: the rifle keeps its entity but loses the enabled byte, the
// pistol keeps the byte but loses its entity.
TEST_F(WeaponModule, AvailabilityFollowsTheEnabledByteAndTheEntity) {
  ai_weapon_entry* a = held(rifle, 0, 0, 0);
  ai_weapon_entry* b = held(pistol, 1, 1, 0);
  bind();
  EXPECT_TRUE(module->is_weapon_available(rifle));
  module->set_weapon_enabled(a, false);
  EXPECT_FALSE(module->is_weapon_available(rifle));
  scope->arms.destroy(entity_base_from_handle(b->entity));
  EXPECT_FALSE(module->is_weapon_available(pistol));
  // find_weapon() does not look at the entity, so a caller has to check the result before using
  // the weapon.
  EXPECT_EQ(module->find_weapon(pistol), b) << "found by name all the same";
}

// Hand 2 and category 4 are each one past the last valid index (1 and 3).
TEST_F(WeaponModule, EntriesOutOfRangeAreRefused) {
  ai_weapon_entry* bad_hand = make_entry(rifle, 2, 0, 0);
  ai_weapon_entry* bad_category = make_entry(rifle, 0, 4, 0);
  EXPECT_FALSE(module->add_entry(bad_hand, true));
  EXPECT_FALSE(module->add_entry(bad_category, true));
  // Refused entries stay the caller's even though owned was passed as true.
  delete bad_hand;
  delete bad_category;
  // Joined to the core only so that the module is released with the actor.
  bind();
}

TEST_F(WeaponModule, ASpawnAskedForOnAJobThreadWaitsForTheMainThread) {
  ai_weapon_entry* e = make_entry(rifle, 0, 0, 0, rifle_template);
  module->add_entry(e, true);
  bind();
  std::thread job([&] { module->set_weapon_enabled(e, true); });
  // Joined before the entry is read, so the checks do not race with the job.
  job.join();
  EXPECT_EQ(e->entity, 0u);
  EXPECT_EQ(ai_weapons_queued_count(), 1u);
  // Called on the test's own thread, which stands for the main thread here.
  ai_weapons_run_queued();
  EXPECT_NE(entity_base_from_handle(e->entity), nullptr);
}

TEST_F(WeaponModule, NamesOfTheFireActionsAndWeaponParameters) {
  EXPECT_EQ(ai_weapon_inode::get_fire_action_name(0).value, compute_string_hash("FIRE_WEAPON_R"));
  EXPECT_EQ(ai_weapon_inode::get_fire_action_name(1).value, compute_string_hash("FIRE_WEAPON_L"));
  // Index 1 maps to the two-digit suffix "01". Index 4 is past the last name, "03", and gives an
  // empty string rather than null; index 0 is in range but was not set.
  module->params().set_string(compute_string_hash("weapon_name_01"), "shotgun");
  EXPECT_STREQ(module->get_weapon_name(1), "shotgun");
  EXPECT_STREQ(module->get_weapon_name(4), "");
  EXPECT_FALSE(module->has_weapon_name(0));
  bind();
}

}  // namespace
