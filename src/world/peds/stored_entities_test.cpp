// The stored entity manager: the type-keyed registry, conversions made next
// frame where the old entity stands, delayed destroys, the 2 s sweep, and an
// owner instance that dies while its requests wait.

#include "entity/model/services/game_state.h"
#include "world/peds/stored_entities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/script_data_interface.h"
#include "script/events/script_event_raise.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "world/peds/spawn_tables/tables/active_spawn_item.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// What the plain-function callbacks need. The template lookup and note_converted carry no fixture
// pointer, so both reach this through g_stored, which is set from SetUp to TearDown.
struct stored_world {
  std::unique_ptr<fixture_buffer> image;
  world_entity_list list;
  std::vector<std::pair<uint32_t, uint32_t>> converted;  // (source, new) of each CONVERT_SPAWNED
} *g_stored = nullptr;

// The recipient is the entity the event was raised on and the first four parameter bytes are the
// new entity's handle. Missing or short parameters are recorded as handle 0 rather than skipped,
// so a malformed event still shows up in the count.
void note_converted(event* e, uint32_t recipient, uint32_t) {
  script_event_parameter_bytes p = script_event_parameters(e);
  uint32_t made = 0;
  if (p.bytes != nullptr && p.size >= 4) std::memcpy(&made, p.bytes, 4);
  g_stored->converted.emplace_back(recipient, made);
}

// Gives each test a fresh manager, one live owner instance, and a world whose template lookup
// knows a single name. Entities come from two sources: those from made() belong to the test, while
// those created through the world live in store.list and are destroyed there.
class StoredEntities : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    vm_pools_setup();
    g_stored = &store;
    entity_image_contents c;
    c.id = compute_string_hash("template_id");
    store.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services s = entity_world();
    // Captures nothing and goes through g_stored instead. Every name but "brute_variant" fails
    // here, which is how a conversion to "no_such_template" comes to make no entity.
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("brute_variant")) return false;
      *image = g_stored->image->data();
      *size = static_cast<uint32_t>(g_stored->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    scene_entity_world_services w{};
    world.emplace(scene_entity_world, w);
    // Points the game state's world list at store.list, so entities the manager makes land where
    // the tests can count them and where TearDown destroys them.
    world_record_.emplace(game_state_record{.world_entities = &g_stored->list});
    owner = new_instance();
  }
  void TearDown() override {
    for (script_instance* i : instances) end_instance(i);
    while (!store.list.entities.empty()) world_destroy_entity(&store.list, store.list.entities.back());
    // The world record points into store.list and destruction uses the entity services, so both
    // are dropped after the list has been emptied. g_stored follows them, since the template
    // lookup reads through it.
    world_record_.reset();
    world.reset();
    g_stored = nullptr;
    world_fixture::TearDown();
  }

  // Takes an element from the VM's own pool and constructs it in place, so that the VM's test for
  // a living instance can apply to it. It is noted in instances, without which end_instance would
  // ignore it.
  script_instance* new_instance() {
    auto* i = static_cast<script_instance*>(script_instance_pool.take());
    i->construct(0xC0FFEEu, 0, 0);
    i->flags |= script_instance_has_run;  // as the VM tells a live one
    instances.push_back(i);
    return i;
  }
  // Ends an instance early, as when a script dies with requests waiting. One no longer in the list
  // is ignored, so a second call for it does nothing.
  void end_instance(script_instance* i) {
    auto it = std::find(instances.begin(), instances.end(), i);
    if (it == instances.end()) return;
    instances.erase(it);
    i->release_owned();
    i->teardown();
    // Wiped after release_owned and teardown, which still need the object whole, and before the
    // element returns to the pool it came from.
    std::memset(static_cast<void*>(i), 0, 4);
    script_instance_pool.give_back(i);
  }
  // Owner words are 32 bits wide, so an address is narrowed to fit. Registering and checking both
  // use this, which keeps the two sides comparable.
  static uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
  // The handles in the instance's list of referenced entities.
  static std::vector<uint32_t> referenced(const script_instance* i) {
    std::vector<uint32_t> out;
    if (i->owned == nullptr) return out;
    for (const script_owned_node* n = i->owned->kinds[script_owned_kind_referenced_entities].first; n != nullptr;
         n = n->next)
      out.push_back(n->object);
    return out;
  }
  // The caller's unique_ptr owns the entity and it is not in store.list. Resetting the pointer
  // therefore makes its handle stale, which is how the tests get an entity that is gone.
  static std::unique_ptr<entity> made(const char* name, const char* combat_id = nullptr, vector3d at = {}) {
    auto e = std::make_unique<entity>(string_hash(name), 0);
    e->set_abs_position(at);
    // Null and "" differ: null leaves the entity without script data from here, while "" creates
    // the data with an empty Combat_ID. Both cases must end up under the misc key.
    if (combat_id != nullptr)
      create_script_data_interface_on_demand(e.get())->set_string(string_hash("Combat_ID"), combat_id, 0);
    return e;
  }

  stored_entity_manager m;
  stored_world store;
  std::optional<scoped_install<scene_entity_world_services>> world;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  std::vector<script_instance*> instances;
  script_instance* owner = nullptr;
  const uint32_t exe = 0x5C1A7;
};

TEST_F(StoredEntities, EntitiesAreGroupedByCombatIdElseAsMiscAndReRegisteringReplaces) {
  auto brute = made("b1", "dvx_brute"), empty_id = made("e1", ""), other = made("o1");
  // Script data that lacks a Combat_ID, as opposed to an empty one or no data at all. With these
  // three under misc and "dvx_brute" under its own key, the counts below are 3 and 1.
  create_script_data_interface_on_demand(other.get())->set_string(string_hash("Variant_ID"), "tall", 0);
  auto bare = made("n1");
  const uint32_t misc = compute_string_hash("misc_entity_type");
  EXPECT_TRUE(m.has_type_map(misc));  // there from the start
  EXPECT_EQ(m.sweep_countdown(), 2.0f);
  for (entity* e : {brute.get(), empty_id.get(), other.get(), bare.get()})
    m.register_stored_entity(e->handle, exe, word(owner));
  EXPECT_EQ(m.stored_count(compute_string_hash("dvx_brute")), 1u);
  EXPECT_EQ(m.stored_count(misc), 3u);
  // Refused: a zero owner word, a handle that resolves to nothing.
  auto loose = made("l1");
  m.register_stored_entity(loose->handle, 0, word(owner));
  m.register_stored_entity(loose->handle, exe, 0);
  m.register_stored_entity(0x7FFF, exe, word(owner));
  EXPECT_EQ(m.find_owner_record(loose->handle), nullptr);
  EXPECT_EQ(m.stored_count(), 4u);
  // The words are stored as given: 0x1234 is not an instance of this fixture, yet it reads back
  // unchanged. The total staying at 4 shows that the old record was replaced and not joined by a
  // second.
  m.register_stored_entity(brute->handle, 0xE2, 0x1234);
  ASSERT_NE(m.find_owner_record(brute->handle), nullptr);
  EXPECT_EQ(m.find_owner_record(brute->handle)->executable, 0xE2u);
  EXPECT_EQ(m.find_owner_record(brute->handle)->instance, 0x1234u);
  EXPECT_EQ(m.stored_count(), 4u);
}

TEST_F(StoredEntities, DestroysWaitOutTheirDelayAndNeedARecord) {
  std::vector<entity_base*> es;
  for (int i = 0; i < 4; ++i) {
    // Created through the world because the manager is going to destroy them; one held by a
    // unique_ptr would be deleted a second time. The one that survives is left for TearDown.
    es.push_back(world_create_entity_with_id(&store.list, compute_string_hash("brute_variant"), nullptr, 1));
    ASSERT_NE(es.back(), nullptr);
  }
  // Handles are copied out now, since the pointers in es dangle once the entities are destroyed.
  const uint32_t zero = es[0]->handle, negative = es[1]->handle, later = es[2]->handle, unstored = es[3]->handle;
  for (uint32_t h : {zero, negative, later}) {
    m.register_stored_entity(h, exe, word(owner));
    // Listed by hand, so that the test can see a destroy also take the handle off its owner's
    // list.
    owner->add_owned(script_owned_kind_referenced_entities, h);
  }
  m.request_destroy(zero, 0.0f);
  m.request_destroy(negative, -1.0f);
  // Outlasts one frame but not two: 0.05 - 0.033 leaves about 0.017 s after the first advance, and
  // the second takes it below zero.
  m.request_destroy(later, 0.05f);
  m.request_destroy(unstored, 0.0f);
  m.frame_advance(1.0f / 30);
  EXPECT_EQ(entity_from_handle(zero), nullptr);
  EXPECT_EQ(entity_from_handle(negative), nullptr);
  EXPECT_NE(entity_from_handle(unstored), nullptr);  // dropped, not destroyed
  EXPECT_NE(entity_from_handle(later), nullptr);
  // The request for the entity without a record has left the queue too, so it is not tried again
  // later.
  EXPECT_EQ(m.pending_destroys(), 1u);
  EXPECT_EQ(referenced(owner), std::vector<uint32_t>{later});
  m.frame_advance(1.0f / 30);
  EXPECT_EQ(entity_from_handle(later), nullptr);
  EXPECT_TRUE(referenced(owner).empty());
  EXPECT_EQ(m.pending_destroys(), 0u);
}

TEST_F(StoredEntities, AConversionMakesAScriptEntityWhereTheOldOneStands) {
  store.converted.clear();
  auto old = made("thug_3", "dvx_brute", vector3d(4, 5, 6));
  old->add_callback(string_hash("CONVERT_SPAWNED").value, note_converted, 0, false);
  m.register_stored_entity(old->handle, exe, word(owner));
  m.request_conversion("brute_variant", old->handle);
  m.request_conversion("brute_variant", old->handle);  // two in one frame: two entities
  // Accepted into the queue like the others, because the name is not looked up until the advance.
  // It then yields no entity and no event, hence three pending but two conversions.
  m.request_conversion("no_such_template", old->handle);
  EXPECT_EQ(m.pending_conversions(), 3u);
  // The live item that runs the owner keeps the new entities; another not.
  spawn_table_manager manager;
  spawn_table_manager* saved_manager = g_spawn_table_manager;
  g_spawn_table_manager = &manager;
  active_scripted_spawn_item runner, other_item;
  runner.set_script_instance(owner);
  // The item that does not run the owner stands first, so handing the entities to whichever item
  // comes first would fail the checks below.
  manager.selection.live_items = {&other_item, &runner};
  m.frame_advance(1.0f / 30);
  // Undone before the assertions, as a failed ASSERT returns at once and would leave the global
  // pointing at a dead local. The list is emptied because the items, declared after the manager,
  // are destroyed before it.
  manager.selection.live_items.clear();
  g_spawn_table_manager = saved_manager;
  EXPECT_EQ(m.pending_conversions(), 0u);
  ASSERT_EQ(store.converted.size(), 2u);
  std::vector<uint32_t> made_handles;
  for (auto [source, handle] : store.converted) {
    EXPECT_EQ(source, old->handle);
    entity_base* e = entity_base_from_handle(handle);
    ASSERT_NE(e, nullptr);
    made_handles.push_back(handle);
    vector3d at;
    e->get_abs_position(at);
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.z, 6.0f);
    EXPECT_NE(e->flags & script_created_entity_flag, 0u);
    const stored_entity_owner* r = m.find_owner_record(handle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->executable, exe);
    EXPECT_EQ(r->instance, word(owner));
  }
  EXPECT_NE(made_handles[0], made_handles[1]);
  // Both come from the same template image, yet each must receive an id of its own.
  EXPECT_NE(entity_base_from_handle(made_handles[0])->id, entity_base_from_handle(made_handles[1])->id);
  // Sorted on both sides: what matters is which handles were recorded, not their order.
  std::vector<uint32_t> listed = referenced(owner);
  std::sort(listed.begin(), listed.end());
  std::sort(made_handles.begin(), made_handles.end());
  EXPECT_EQ(listed, made_handles);
  std::vector<uint32_t> kept = runner.entities;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, made_handles);
  EXPECT_TRUE(other_item.entities.empty());
  EXPECT_NE(entity_from_handle(old->handle), nullptr);  // the script destroys the old one itself
}

TEST_F(StoredEntities, AConversionWhoseSourceWentStillMakesOneFarAwayAndRaisesNothing) {
  store.converted.clear();
  auto old = made("thug_4");
  m.register_stored_entity(old->handle, exe, word(owner));
  m.request_conversion("brute_variant", old->handle);
  // Gone after the request was queued; had it gone earlier, the request would have been refused
  // for want of a record.
  old.reset();
  m.frame_advance(1.0f / 30);
  EXPECT_TRUE(store.converted.empty());
  ASSERT_EQ(referenced(owner).size(), 1u);
  entity_base* e = entity_base_from_handle(referenced(owner)[0]);
  ASSERT_NE(e, nullptr);
  vector3d at;
  e->get_abs_position(at);
  // With no old entity to take a position from, the new one stands at -999 on these axes. It is
  // still handed to the owner, whose list gave its handle.
  EXPECT_EQ(at.x, -999.0f);
  EXPECT_EQ(at.y, -999.0f);
}

// The request keeps the owner and the type name it was made with: the
// record may be replaced and the script's text reused before the frame.
TEST_F(StoredEntities, ARequestKeepsItsOwnerWordsAndItsName) {
  auto old = made("thug_5");
  m.register_stored_entity(old->handle, exe, word(owner));
  char name[32] = "brute_variant";
  m.request_conversion(name, old->handle);
  // Overwrites the very buffer the request was made from. A request that kept the pointer would
  // now look up an unknown template and the owner's list would stay empty.
  std::strcpy(name, "no_such_template");
  script_instance* second = new_instance();
  // Replaces the record before the request is served. Reading the owner from the record at that
  // point would give the new entity to the second instance, with 0xE2 as its executable.
  m.register_stored_entity(old->handle, 0xE2, word(second));
  m.frame_advance(1.0f / 30);
  ASSERT_EQ(referenced(owner).size(), 1u);
  EXPECT_TRUE(referenced(second).empty());
  const stored_entity_owner* r = m.find_owner_record(referenced(owner)[0]);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->executable, exe);
}

// An owner that died while its requests waited is never touched: the VM
// answers that it no longer lives (its pool element may hold another
// instance's bytes, or none).
TEST_F(StoredEntities, ADeadOwnerIsNotTouchedByItsConversionOrItsDestroy) {
  auto old = made("thug_6");
  entity_base* doomed = world_create_entity_with_id(&store.list, compute_string_hash("brute_variant"), nullptr, 1);
  ASSERT_NE(doomed, nullptr);
  const uint32_t doomed_handle = doomed->handle;
  m.register_stored_entity(old->handle, exe, word(owner));
  m.register_stored_entity(doomed_handle, exe, word(owner));
  m.request_conversion("brute_variant", old->handle);
  m.request_destroy(doomed_handle, 0.0f);
  script_instance* dead = owner;
  end_instance(dead);
  ASSERT_FALSE(script_instance_is_alive(dead));
  // Counts one, the doomed entity, since old is not in the world list. The advance adds the
  // converted entity and removes the doomed one, so the size is one again.
  const size_t before = store.list.entities.size();
  m.frame_advance(1.0f / 30);
  EXPECT_EQ(dead->owned, nullptr);  // nothing was added to the dead one's lists
  EXPECT_EQ(entity_from_handle(doomed_handle), nullptr);
  // The conversion's entity was made, still registered under the words.
  EXPECT_EQ(store.list.entities.size(), before);  // one made, one destroyed
}

TEST_F(StoredEntities, EntriesOfGoneEntitiesAreSweptEveryTwoSeconds) {
  auto kept = made("k1", "dvx_brute"), gone = made("g1", "dvx_brute");
  m.register_stored_entity(kept->handle, exe, word(owner));
  m.register_stored_entity(gone->handle, exe, word(owner));
  const uint32_t gone_handle = gone->handle;
  gone.reset();
  // A stale handle has no record and converts to nothing.
  EXPECT_EQ(m.find_owner_record(gone_handle), nullptr);
  // Dropped at the request itself: the handle no longer resolves, so no record is found even
  // though its stale entry has yet to be swept.
  m.request_conversion("brute_variant", gone_handle);
  EXPECT_EQ(m.pending_conversions(), 0u);
  const uint32_t brute = compute_string_hash("dvx_brute");
  int frames = 0;
  // The count still includes the stale entry, so it falls from 2 to 1 in the frame of the sweep.
  // The limit of 200 ends the loop if no sweep comes.
  while (m.stored_count(brute) == 2 && frames < 200) {
    m.frame_advance(1.0f / 30);
    ++frames;
  }
  EXPECT_EQ(m.stored_count(brute), 1u);
  EXPECT_GE(frames, 60);  // the countdown runs out first
  // 2 s at 1/30 s a frame is 60 frames; two more are allowed for rounding as the countdown is
  // reduced step by step.
  EXPECT_LE(frames, 62);
  EXPECT_TRUE(m.has_type_map(brute));
  kept.reset();
  // Enough frames for one more full period, with the same margin, so the second sweep must have
  // happened by the end.
  for (int i = 0; i < 62; ++i) m.frame_advance(1.0f / 30);
  EXPECT_EQ(m.stored_count(brute), 0u);
  EXPECT_TRUE(m.has_type_map(brute));  // empty maps stay
}

}  // namespace
