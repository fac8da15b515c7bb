/*
 * Exercises the module that lets an AI actor hold an item: taking it, handing it on, dropping it
 * and throwing it into the world. A test builds holders with make_holder and items with make_item,
 * drives them through set_item, reset or ai_item_transfer, then reads back the parent link, the
 * flags, the events raised on the item and the registry. The registry is shared by all holder
 * modules and lives only while one of them does, so records can pass between holders but must not
 * outlast a test. Teardown therefore frees items, then holders, and checks that count and registry
 * are both gone.
 */
#include "ai/civilian/ai_item_holder_inode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_block_test_support.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/entity_image.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/physical/physical_interface.h"

namespace {

// All ones asks a transfer to use the slot the giver already held the item in. With neither a
// giver nor a registry record to read it from, the result is slot 0.
constexpr uint32_t giver_slot = 0xFFFFFFFFu;

uint32_t h(const char* name) { return compute_string_hash(name); }

// Counts of the three holding events raised on one entity.
struct item_events {
  // Listening starts here, so the struct has to be made before the call whose events are to be
  // counted.
  explicit item_events(uint32_t handle) : recipient(handle) {
    dropped.add(recipient, h("OBJECT_DROPPED"), event_count_callback, 0);
    transferred.add(recipient, h("OBJECT_TRANSFERRED"), event_count_callback, 0);
    takenup.add(recipient, h("OBJECT_TAKENUP"), event_count_callback, 0);
  }
  // Removes the same handle and name pairs that the constructor added. Tests keep this struct as a
  // local while the item stays in items_, so the handle still belongs to a living item when this
  // runs.
  ~item_events() {
    dropped.remove(recipient, h("OBJECT_DROPPED"));
    transferred.remove(recipient, h("OBJECT_TRANSFERRED"));
    takenup.remove(recipient, h("OBJECT_TAKENUP"));
  }
  uint32_t recipient;
  event_callback_ref dropped, transferred, takenup;
};

// An actor without an extension, or with an extension but no list, ignores nobody and answers
// false.
bool ignores(const actor* a, uint32_t handle) {
  const actor_ignore_list* list = a->extension != nullptr ? a->extension->ignore_list : nullptr;
  if (list == nullptr) return false;
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->items[i] == handle) return true;
  return false;
}

// Compares exactly, without a tolerance: a link to a hand is expected to set the local transform
// to identity, not to compute something close to it.
bool is_identity(const matrix4x4& m) {
  matrix4x4 id;
  id.set_identity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m.m[r][c] != id.m[r][c]) return false;
  return true;
}

// Holders are actors with an AI core that holds a holder module; the
// conglomerate ones have the three hands as members.
class ItemHolder : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_item_holder_mash_classes();
  }
  void TearDown() override {
    // Items first, while the hands they hang under still exist.
    items_.clear();
    // Each holder_actor frees its core and the module with it, which brings the holder count down
    // to zero and takes the registry away before the two checks below.
    holders_.clear();
    EXPECT_EQ(item_holder_count(), 0u);
    EXPECT_FALSE(item_holder_registry_exists());
    world_fixture::TearDown();
  }

  // One holder with whatever keeps its actor alive: either image or plain is set, and a points at
  // the actor without owning it. The actor keeps the address of the embedded holder field, so this
  // struct must not move; that is why holders_ stores pointers to it.
  struct holder_actor {
    std::unique_ptr<fixture_buffer> image;
    std::unique_ptr<actor> plain;
    actor* a = nullptr;
    ai_holder holder{};
    std::unique_ptr<ai_core> core;
    ai_item_holder_inode* module = nullptr;
    // The core goes first, while its owner still exists, and the actor's link is cleared before
    // the holder field it points at dies. An actor made from an image has no smart pointer of its
    // own, so its members are released by hand while the image buffer is still there.
    ~holder_actor() {
      core.reset();
      a->ai_holder = nullptr;
      if (image != nullptr) a->release_members();
    }
  };

  // The reference returned stays good when more holders are made, because the vector moves only
  // the pointers. A holder with hands is a conglomerate built from an image; one without is a bare
  // actor.
  holder_actor& make_holder(bool with_hands, bool civilian, float x = 10.0f) {
    auto hd = std::make_unique<holder_actor>();
    if (with_hands) {
      conglomerate_image_contents c;
      // The id follows the number of holders so far, 0x4100 for the first and 0x4101 for the
      // second, so two conglomerates in one test never share an id.
      c.base.id = 0x4100 + static_cast<uint32_t>(holders_.size());
      c.base.flags = entity_base::flag_visible;
      c.base.position[0] = x;
      conglomerate_image_add_flat_members(
          c, {{h("BIP01 R HAND"), 0.1f}, {h("BIP01_R_PROP_HAND"), 0.2f}, {h("BIP01_L_PROP_HAND"), 0.3f}});
      hd->image = std::make_unique<fixture_buffer>(conglomerate_image_write(c));
      hd->a = as_conglomerate(create_entity_from_image(0, &(*hd->image)[0], static_cast<uint32_t>(hd->image->size()),
                                                       nullptr, nullptr, 0));
    } else {
      hd->plain = std::make_unique<actor>(string_hash("plain_holder"), 0u);
      hd->a = hd->plain.get();
      hd->a->set_abs_position(vector3d{x, 0, 0});
    }
    EXPECT_NE(hd->a, nullptr);
    hd->core = std::make_unique<ai_core>();
    hd->core->owner = hd->a;
    if (civilian) hd->core->flags |= ai_core_flags::civilian;
    hd->holder.core = hd->core.get();
    hd->a->ai_holder = &hd->holder;
    // Owner, civilian flag and holder link are already in place, so the module joins a finished
    // core. The core owns the module from here on; the module field is only a borrowed pointer.
    hd->module = static_cast<ai_item_holder_inode*>(hd->core->add_inode(new ai_item_holder_inode()));
    EXPECT_NE(hd->module, nullptr);
    holders_.push_back(std::move(hd));
    return *holders_.back();
  }

  actor& make_item(const char* name) {
    items_.push_back(std::make_unique<actor>(string_hash(name), 0u));
    actor& item = *items_.back();
    // Collisions start switched on so that a test can see a holder switch them off.
    item.flags |= entity_base::flag_collisions;
    return item;
  }

  // Works only for holders made with hands: the cast to conglomerate is unchecked and would be
  // wrong for a plain actor.
  static entity_base* hand(holder_actor& hd, const char* name) {
    return static_cast<conglomerate*>(static_cast<entity_base*>(hd.a))->get_member_entity_by_name(h(name));
  }

  std::vector<std::unique_ptr<holder_actor>> holders_;
  std::vector<std::unique_ptr<actor>> items_;
};

// For a civilian who is not the hero, the kind picks the hand in line with item_kind_sign: kind 3
// gives -1 and no link, kind 5 gives 1 and the left prop hand, kind 2 gives 0 and the right prop
// hand. Other holders use the right hand whatever the kind. Where the hands are missing, the item
// hangs on the actor itself.
TEST_F(ItemHolder, TheItemGoesToTheHandItsHoldersKindAndItsKindCodePick) {
  struct row {
    const char* what;
    bool hands, civilian, hero;
    uint32_t kind;
    const char* parent;  // member name; "" the holder itself; null not linked
  };
  const row rows[] = {
      {"civilian, kind 3: no hand", true, true, false, 3, nullptr},
      {"civilian, kind 19: no hand", true, true, false, 19, nullptr},
      {"civilian, kind 5: left prop hand", true, true, false, 5, "BIP01_L_PROP_HAND"},
      {"civilian, kind 2: right prop hand", true, true, false, 2, "BIP01_R_PROP_HAND"},
      {"civilian without hands: itself", false, true, false, 12, ""},
      {"not a civilian: right hand whatever the kind", true, false, false, 3, "BIP01 R HAND"},
      {"the player, though it runs civilian AI", true, true, true, 5, "BIP01 R HAND"},
      {"not a civilian, no hands: itself", false, false, false, 5, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row gets a new holder and item, and the earlier ones stay alive until teardown.
    holder_actor& hd = make_holder(r.hands, r.civilian);
    hd.a->set_hero(r.hero);
    actor& item = make_item("bag");
    hd.module->set_item(item.handle, r.kind, false);
    EXPECT_EQ(hd.module->item, item.handle);
    EXPECT_EQ(hd.module->hold_slot, r.kind);
    if (r.parent == nullptr) {
      EXPECT_EQ(item.parent, nullptr);
    } else {
      // An empty name stands for the holder, and anything else is looked up among its members.
      entity_base* expected = *r.parent == '\0' ? static_cast<entity_base*>(hd.a) : hand(hd, r.parent);
      ASSERT_NE(expected, nullptr);
      EXPECT_EQ(item.parent, expected);
      EXPECT_TRUE(is_identity(*item.local_po));
    }
    // Held in every case: no collisions of its own, and the holder passes through it.
    EXPECT_EQ(item.flags & entity_base::flag_collisions, 0u);
    EXPECT_TRUE(ignores(hd.a, item.handle));
    // Only a civilian who is not the hero passes the kind on to the core; for the others the
    // core's value stays 0.
    EXPECT_EQ(hd.core->held_item_kind, r.civilian && !r.hero ? r.kind : 0u);
    // The holder outlives its row, so it must stop being the hero before the next row runs.
    hd.a->set_hero(false);
  }
}

TEST_F(ItemHolder, LettingGoAndTakingUpRaiseTheirEventsOnTheItem) {
  holder_actor& hd = make_holder(true, false);
  actor& item = make_item("bag");
  item_events ev(item.handle);

  // The last argument decides whether the item hears that it was taken up: true raises the event
  // here, while the false below leaves the count at 1.
  hd.module->set_item(item.handle, 1, true);
  EXPECT_EQ(ev.takenup.count, 1u);
  EXPECT_EQ(item.parent, hand(hd, "BIP01 R HAND"));

  // The same item again: unlinked, told it was handed on, linked again.
  hd.module->set_item(item.handle, 1, false);
  EXPECT_EQ(ev.transferred.count, 1u);
  EXPECT_EQ(ev.dropped.count, 0u);
  EXPECT_EQ(ev.takenup.count, 1u);
  EXPECT_EQ(item.parent, hand(hd, "BIP01 R HAND"));

  // A reset drops it where it is in the world.
  vector3d held_at;
  // Read while the item still hangs in the hand, to compare with its place after the link is cut.
  item.get_abs_position(held_at);
  hd.module->reset();
  EXPECT_EQ(ev.dropped.count, 1u);
  EXPECT_EQ(hd.module->item, 0u);
  EXPECT_EQ(hd.module->fresh, 1u);
  EXPECT_EQ(item.parent, nullptr);
  // Letting go also undoes the ignore entry, so the former holder can collide with the item again.
  EXPECT_FALSE(ignores(hd.a, item.handle));
  vector3d dropped_at;
  item.get_abs_position(dropped_at);
  // A small tolerance is needed because the position held was worked out through the hand's
  // transform.
  EXPECT_NEAR(dropped_at.x, held_at.x, 1e-5f);

  // Nothing held: a reset tells nobody anything.
  hd.module->reset();
  EXPECT_EQ(ev.dropped.count, 1u);
  EXPECT_EQ(ev.transferred.count, 1u);
}

TEST_F(ItemHolder, SetOwnerForgetsTheItemAndTheKindTheCoreKept) {
  holder_actor& hd = make_holder(true, true);
  actor& item = make_item("bag");
  item_events ev(item.handle);
  hd.module->set_item(item.handle, 5, false);
  ASSERT_EQ(hd.core->held_item_kind, 5u);
  // Cleared by hand so that the check below proves set_owner sets it again.
  hd.module->fresh = 0;
  hd.module->set_owner(hd.core.get());
  EXPECT_EQ(hd.module->item, 0u);
  EXPECT_EQ(hd.module->fresh, 1u);
  EXPECT_EQ(hd.core->held_item_kind, 0u);
  // The counts are unsigned, so a sum of zero means that neither event was raised.
  EXPECT_EQ(ev.dropped.count + ev.transferred.count, 0u) << "forgotten, not let go";
}

TEST_F(ItemHolder, AHeldItemsPhysicsStops) {
  holder_actor& hd = make_holder(true, false);
  actor& item = make_item("bottle");
  physical_interface* pi = create_physical_interface_on_demand(&item);
  ASSERT_NE(pi, nullptr);
  pi->set_physics_enabled(true);
  // A moving, enabled body is the opposite of what is expected afterwards, so neither check can
  // pass by default.
  pi->set_velocity(vector3d{3, 4, 0});
  hd.module->set_item(item.handle, 0, false);
  EXPECT_EQ(pi->flags & physical_interface::flag_enabled, 0u);
  vector3d v;
  pi->get_velocity(v);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
}

// The item goes A -> world -> B -> A -> (a receiver without a holder).
TEST_F(ItemHolder, TransfersKeepTheSlotAndTheRegistryRemembersItemsInTheWorld) {
  holder_actor& a = make_holder(true, true);
  holder_actor& b = make_holder(true, true, 20.0f);
  actor& item = make_item("bag");
  item_events ev(item.handle);
  // Slot 3 differs from the slots asked for later, 7, 5 and 9, so each check shows where the value
  // came from. As a kind it also hangs in no hand.
  a.module->set_item(item.handle, 3, false);
  physical_interface* api = create_physical_interface_on_demand(a.a);
  // Velocity and spin are set on the giver, not on the item, so finding them on the item later
  // shows that the throw copied them across.
  api->set_velocity(vector3d{1, 2, 3});
  api->angular_velocity = vector3d{0, 5, 0};

  // Receiver 0 means the world. The giver lets go, the registry keeps the item with the giver's
  // slot 3, and the item gets a physics body.
  ai_item_transfer(item.handle, a.a->handle, 0, giver_slot);
  EXPECT_EQ(a.module->item, 0u);
  EXPECT_EQ(ev.transferred.count, 1u);
  // Asserted rather than expected, because the lines below index the registry.
  ASSERT_EQ(item_holder_registry_size(), 1u);
  EXPECT_EQ(item_holder_registry_at(0).item, item.handle);
  EXPECT_EQ(item_holder_registry_at(0).hold_slot, 3u);
  // Thrown with the giver's velocities as a simple bouncing body.
  physical_interface* ipi = find_physical_interface(&item);
  ASSERT_NE(ipi, nullptr);
  vector3d v;
  ipi->get_velocity(v);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(ipi->angular_velocity.y, 5.0f);

  // Nobody gives, nobody takes: a registered item is not added twice.
  ai_item_transfer(item.handle, 0, 0, 7);
  EXPECT_EQ(item_holder_registry_size(), 1u);

  // Picked up from the world: the remembered slot wins over the one asked.
  ai_item_transfer(item.handle, 0, b.a->handle, 5);
  EXPECT_EQ(b.module->item, item.handle);
  // Still 3 and not 5, which also shows that the call with 7 left the existing record alone.
  EXPECT_EQ(b.module->hold_slot, 3u);
  // Taking the item from the world uses up its record, so find answers -1 and the registry is
  // empty again.
  EXPECT_EQ(item_holder_registry_find(item.handle), -1);
  EXPECT_EQ(item_holder_registry_size(), 0u);
  EXPECT_EQ(item.parent, nullptr) << "kind 3 hangs in no hand";

  // Holder to holder with the giver's slot.
  ai_item_transfer(item.handle, b.a->handle, a.a->handle, giver_slot);
  EXPECT_EQ(b.module->item, 0u);
  EXPECT_EQ(a.module->item, item.handle);
  EXPECT_EQ(a.module->hold_slot, 3u);
  // Two in all: one from the throw into the world, and one more over the pickup by b and the
  // hand-over back to a.
  EXPECT_EQ(ev.transferred.count, 2u);
  // Transfers link the item quietly; a take-up event was never raised along the way.
  EXPECT_EQ(ev.takenup.count, 0u);

  // To an entity without a holder: the giver just drops it.
  actor stranger(string_hash("stranger"), 0u);
  ai_item_transfer(item.handle, a.a->handle, stranger.handle, 9);
  EXPECT_EQ(a.module->item, 0u);
  EXPECT_EQ(ev.dropped.count, 1u);
  EXPECT_EQ(item_holder_registry_size(), 0u);
}

// The steps share one world: the first two calls must leave it untouched, so that the pickup and
// the record that follow start from nothing.
TEST_F(ItemHolder, TransfersThatFindNoHolderChangeNothing) {
  holder_actor& b = make_holder(true, false);
  actor& item = make_item("bag");
  actor no_ai(string_hash("no_ai"), 0u);
  // A giver without AI keeps whatever it has; nothing is remembered.
  ai_item_transfer(item.handle, no_ai.handle, b.a->handle, 4);
  EXPECT_EQ(b.module->item, 0u);
  EXPECT_EQ(item_holder_registry_size(), 0u);
  // No giver, a receiver without a holder: nothing.
  ai_item_transfer(item.handle, 0, no_ai.handle, 4);
  EXPECT_EQ(item_holder_registry_size(), 0u);
  // No giver and no record: all ones asks for slot 0.
  ai_item_transfer(item.handle, 0, b.a->handle, giver_slot);
  EXPECT_EQ(b.module->item, item.handle);
  EXPECT_EQ(b.module->hold_slot, 0u);
  // An item going nowhere from nobody is remembered with slot 0.
  actor& other = make_item("other");
  ai_item_transfer(other.handle, 0, 0, 8);
  // A size of one also shows that the pickup above left no record behind.
  ASSERT_EQ(item_holder_registry_size(), 1u);
  EXPECT_EQ(item_holder_registry_at(0).hold_slot, 0u);
}

// The modules are made with new and belong to no core, so the test controls when each is counted
// in and out.
TEST_F(ItemHolder, TheRegistryLivesFromTheFirstHolderToTheLast) {
  EXPECT_FALSE(item_holder_registry_exists());
  // Asking before any holder exists is allowed and answers -1.
  EXPECT_EQ(item_holder_registry_find(1), -1);
  auto* first = new ai_item_holder_inode();
  auto* second = new ai_item_holder_inode();
  EXPECT_EQ(item_holder_count(), 2u);
  actor& item = make_item("bag");
  // With no giver and no receiver the item is simply recorded, which gives the registry content
  // whose loss can be checked later.
  ai_item_transfer(item.handle, 0, 0, 0);
  ASSERT_EQ(item_holder_registry_size(), 1u);
  // Released, then destroyed: counted out once.
  first->release_members();
  // release_members already lowers the count from 2 to 1, and the destructor that follows must not
  // lower it again, or the registry would vanish while second still lives.
  EXPECT_EQ(item_holder_count(), 1u);
  delete first;
  EXPECT_EQ(item_holder_count(), 1u);
  EXPECT_TRUE(item_holder_registry_exists());
  // The last one takes the records with it; the next starts empty.
  delete second;
  EXPECT_FALSE(item_holder_registry_exists());
  auto* third = new ai_item_holder_inode();
  EXPECT_EQ(item_holder_registry_size(), 0u);
  EXPECT_EQ(item_holder_registry_find(item.handle), -1);
  // Freed here because teardown expects a count of zero and only clears the modules held in
  // holders_.
  delete third;
}

TEST_F(ItemHolder, ALoadedHolderIsCountedByItsLoadWhateverItsImageHeld) {
  ai_module_desc d;
  d.class_name = "ai_item_holder_inode";
  d.kind = 4;
  d.size = sizeof(ai_item_holder_inode);
  // A pack may hold anything in the run-time words.
  d.stream_tail = nullptr;
  ai_test::loaded_module_block block(ai_module_block_image({d}));
  ASSERT_TRUE(block.ok);
  ASSERT_EQ(block.node->get_class_hash(), ai_item_holder_inode::mash_class_hash);
  EXPECT_EQ(item_holder_count(), 1u);
  EXPECT_TRUE(item_holder_registry_exists());
  // The node came from the loaded block and not from new, so it is released without a delete. That
  // alone must count it out and end the registry.
  block.node->release_members();
  EXPECT_EQ(item_holder_count(), 0u);
  EXPECT_FALSE(item_holder_registry_exists());
}

TEST_F(ItemHolder, AThrownItemBecomesAPropOrABouncingBody) {
  // A prop-capable item: a conglomerate with a member.
  conglomerate_image_contents c;
  c.base.id = 0x7700;
  c.base.flags = entity_base::flag_visible;
  conglomerate_image_add_flat_members(c, {{h("lid"), 0.1f}});
  fixture_buffer image(conglomerate_image_write(c));
  conglomerate* crate =
      as_conglomerate(create_entity_from_image(0, &image[0], static_cast<uint32_t>(image.size()), nullptr, nullptr, 0));
  ASSERT_NE(crate, nullptr);
  const vector3d v{0, 2, 6}, spin{1, 0, 0};

  // The true asks for the throw. This crate can become a prop, so it starts as one, gets its
  // collisions back and takes the given spin.
  release_item_to_physics(crate->handle, true, v, spin);
  physical_interface* prop = find_physical_interface(crate);
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->mass, 0.1f);
  EXPECT_NE(prop->flags & physical_interface::flag_enabled, 0u);
  EXPECT_NE(prop->flags & physical_interface::flag_prop_started, 0u);
  EXPECT_EQ(prop->flags & physical_interface::flag_bouncy, 0u);
  EXPECT_NE(crate->flags & entity_base::flag_collisions, 0u);
  EXPECT_EQ(prop->angular_velocity.x, 1.0f);

  // Its automatic props blocked: a bouncing body instead.
  prop->stop_prop_physics(false);
  // Blocking automatic props forces the bouncing path. The sticky flag is set only to show that
  // this path clears it.
  prop->flags |= physical_interface::flag_auto_prop_blocked | physical_interface::flag_sticky;
  release_item_to_physics(crate->handle, true, v, spin);
  EXPECT_EQ(prop->mass, 1.0f);
  EXPECT_NE(prop->flags & physical_interface::flag_bouncy, 0u);
  EXPECT_EQ(prop->flags & physical_interface::flag_sticky, 0u);
  EXPECT_NE(prop->flags & physical_interface::flag_gravity, 0u);
  EXPECT_EQ(prop->bounce_factor, 0.5f);
  EXPECT_EQ(prop->slide_factor, 0.75f);
  vector3d got;
  prop->get_velocity(got);
  EXPECT_EQ(got.z, 6.0f);
  // The crate lives outside items_, so its members are released here, before its local image
  // buffer goes.
  crate->release_members();

  // Not asked to, or no actor: nothing, not even an interface.
  actor& bag = make_item("bag");
  release_item_to_physics(bag.handle, false, v, spin);
  EXPECT_EQ(find_physical_interface(&bag), nullptr);
  // A bare entity has a valid handle but is no actor, so the throw is refused even though it was
  // asked for.
  entity_base plain;
  release_item_to_physics(plain.handle, true, v, spin);
  EXPECT_EQ(find_physical_interface(&plain), nullptr);
}

TEST_F(ItemHolder, ADyingHoldersItemGoesIntoTheWorld) {
  interfaces_ai_services ai = interfaces_ai();
  // Fills a copy of the service table with the holder's answers, which is then installed for this
  // test's scope, so the release below runs through the table as other code would call it.
  item_holder_answers(ai);
  scoped_install<interfaces_ai_services> holder(interfaces_ai, ai);
  holder_actor& hd = make_holder(true, false);
  actor& item = make_item("bag");
  hd.module->set_item(item.handle, 6, false);
  // Works like a transfer to the world with the giver's slot: the hand empties and slot 6 is
  // recorded.
  interfaces_ai().ai_release_held_item(hd.a);
  EXPECT_EQ(hd.module->item, 0u);
  ASSERT_EQ(item_holder_registry_size(), 1u);
  EXPECT_EQ(item_holder_registry_at(0).hold_slot, 6u);
  // Nothing held: nothing remembered.
  interfaces_ai().ai_release_held_item(hd.a);
  // Still the one record from the first release; an empty-handed holder adds none.
  EXPECT_EQ(item_holder_registry_size(), 1u);
}

TEST(ItemKindSign, KindsGiveTheirHand) {
  // Indexed by kind. As the routing test shows, -1 means no hand, 1 the left prop hand and 0 the
  // right one.
  const int32_t expected[21] = {-1, 1, 0, -1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, -1, -1, -1, -1, 0};
  for (uint32_t k = 0; k < 21; ++k) EXPECT_EQ(item_kind_sign(k), expected[k]) << k;
  // A kind beyond the table answers 0 instead of reading past its end.
  EXPECT_EQ(item_kind_sign(0xFFFFFFFFu), 0);
}

}  // namespace
