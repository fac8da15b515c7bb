/*
 * Streams scene entity containers through real pack loading and checks what comes alive. Every
 * test but the placement-flag one builds entity images, writes them into a container resource,
 * loads the pack in steps, inspects the entities and unloads. The fixture swaps the handler, world
 * and pack-list services for lambdas that keep their state in the globals below, so SetUp has to
 * reset those globals before a load. The placement-flag test skips packs and calls
 * apply_placement_flags on entities it builds itself.
 */
#include "entity/scene_entity_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/game_clock.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/actor_kind_image_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/city/scene_entity_container_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace {

namespace layout = scene_entity_container_layout;
using pack_test::loaded_pack;

// The fixture writer lays out bytes from its own constants. These asserts tie them to the real
// structs, so a changed field stops the build instead of producing images that load wrongly.
static_assert(layout::record_size == sizeof(scene_entity_container));
static_assert(layout::entry_size == sizeof(scene_entity_entry));
static_assert(layout::entry_placement_offset == offsetof(scene_entity_entry, placement));
static_assert(layout::entry_shared_offset == offsetof(scene_entity_entry, shared));

// The fake world: the region the pack's entities are filed in, the pack's
// entity list (what the world's pack group keeps) and the act.
test_district g_region;
// Read by the region lookup at each call, so a test has to set it before it loads the pack.
bool g_region_exists = true;
uint32_t g_act = 0;
// Its address goes out as the slot's untyped entity list and is cast back in add_to_pack_group, so
// both places must agree on this exact vector type.
std::vector<entity_base*> g_pack_list;
std::vector<entity_base*> g_destroyed;

// Runs each test with a driven clock, a fresh handler table and the fake services. Whatever SetUp
// installs, TearDown removes, so nothing leaks into the next test.
class SceneEntityContainer : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    platform::game_clock_set_driven(true, 1000000000);
    resource_handler_table_reset();
    g_region = test_district{};
    g_region_exists = true;
    g_act = 0;
    g_pack_list.clear();
    g_destroyed.clear();

    // The fill comes first and the region lookup is replaced after it, so the fill cannot
    // overwrite the fake.
    resource_handler_services handlers = {};
    scene_entity_container_fill_services(handlers);
    handlers.region_of_pack = [](uint32_t) -> void* { return g_region_exists ? &g_region : nullptr; };
    handlers_.emplace(resource_handler, handlers);

    scene_entity_world_services world = {};
    world.add_to_pack_group = [](worldly_pack_slot* slot, entity_base* e) {
      static_cast<std::vector<entity_base*>*>(slot->get_entity_list())->push_back(e);
      // Each entity costs 1 ms of the driven clock, so a 0.5 ms budget
      // makes one per step.
      platform::game_clock_advance_ms(1.0);
    };
    world.current_act = [] { return g_act; };
    // Notes the entity before releasing its members. Tests read just the size of g_destroyed, so
    // its pointers may outlive what they point to.
    world.destroy_entity = [](entity_base* e) {
      g_destroyed.push_back(e);
      e->release_members();
    };
    world_.emplace(scene_entity_world, world);

    // Starts from a copy of the services in force and replaces two entries, which leaves the rest
    // of pack streaming running as it is.
    pack_streaming_services lists = pack_streaming();
    lists.take_entity_list = [](worldly_pack_slot*) -> void* { return &g_pack_list; };
    // Releases the whole list in one call without looking at the budget, then marks it finished.
    // The vector is cleared after the loop because the loop iterates over it.
    lists.entity_list_step = [](pack_entity_list* list, worldly_pack_slot*, time_budget*) {
      for (entity_base* e : g_pack_list) e->release_members();
      g_pack_list.clear();
      list->state = progress_finished;
      return false;
    };
    lists_.emplace(pack_streaming, lists);
  }
  void TearDown() override {
    // Undoes the installs in the reverse of SetUp's order, while the base fixture's world still
    // stands.
    lists_.reset();
    world_.reset();
    handlers_.reset();
    resource_handler_table_reset();
    platform::game_clock_set_driven(false);
    world_fixture::TearDown();
  }

  // Builds contents a test can recognise later: the id is the hash of the name and x lands in the
  // position. For example, named("bench", 2) should come alive with 2 in local_po->m[3][0]. The
  // visible flag is set so that a placement has something to clear.
  static entity_image_contents named(const char* name, float x) {
    entity_image_contents c;
    c.id = compute_string_hash(name);
    c.flags = entity_base::flag_visible;
    c.name = name;
    c.position[0] = x;
    return c;
  }

  // Optionals, because a scoped_install takes effect when constructed and that has to wait until
  // SetUp has prepared the service tables.
  std::optional<scoped_install<resource_handler_services>> handlers_;
  std::optional<scoped_install<scene_entity_world_services>> world_;
  std::optional<scoped_install<pack_streaming_services>> lists_;
  // Collects debug messages, so tests of bad input can demand that a refusal was reported.
  debug_capture capture_;
};

// Relies on the container being the pack's first directory entry, which holds because these tests
// put a single resource in each pack. The cast does not check the type.
scene_entity_container* container_of(loaded_pack& pack) {
  return static_cast<scene_entity_container*>(pack.slot.directory->entries[0]->get_object());
}

TEST_F(SceneEntityContainer, EntitiesComeAliveUnderTheBudgetAndGoWhenThePackUnloads) {
  scene_entity_container_contents c;
  // The image itself says visible, so finding the flag cleared later proves that the placement was
  // applied on top of the image.
  c.add(named("lamp", 1), placement_hidden);
  c.add(named("bench", 2), placement_mesh_collider | placement_flag_11);
  c.add_sharing(named("chair", 3), 1);  // a name as long as "bench": the same prefix stream
  c.add(named("crate", 4), placement_flag_26_on);
  c.words = {7, 8};
  pack_writer w;
  pack_add_scene_entity_container(w, "district.ENS", c);
  loaded_pack pack(w);
  ASSERT_NE(pack.slot.directory, nullptr);

  const int steps = pack.load_in_steps();
  // One entity per step: four, and the step that ends the container.
  EXPECT_GE(steps, 5);
  // An assert rather than an expect, because the code below indexes the list from 0 to 3.
  ASSERT_EQ(g_pack_list.size(), 4u);
  const char* names[] = {"lamp", "bench", "chair", "crate"};
  scene_entity_container* container = container_of(pack);
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->word_count, 2u);
  EXPECT_EQ(container->words[1], 8u);
  // Entities are made in entry order, so entry i, list element i, name i and x = i + 1 all belong
  // together. At i = 2, "chair" must show its own id and x = 3 although it borrows the prefix
  // stream of "bench".
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    entity_base* e = g_pack_list[i];
    EXPECT_EQ(container->get_entity(i), e);
    EXPECT_EQ(e->id, compute_string_hash(names[i]));
    EXPECT_EQ(e->local_po->m[3][0], static_cast<float>(i + 1));
    EXPECT_EQ(e->byte_58, 0);
    // Together these two marks say that the entity neither owns its image nor runs from a heap
    // copy of it.
    EXPECT_NE(e->flags2 & entity_base::flags2_image_not_owned, 0u);
    EXPECT_EQ(e->flags2 & entity_base::flags2_image_heap_copy, 0u);
    EXPECT_TRUE(static_cast<entity*>(e)->has_region(&g_region));
  }
  // The lamp loses its visible flag to placement_hidden, while the bench, placed without it, keeps
  // the flag from its image.
  EXPECT_EQ(g_pack_list[0]->flags & entity_base::flag_visible, 0u);
  EXPECT_NE(g_pack_list[1]->flags & entity_base::flag_visible, 0u);
  EXPECT_NE(g_pack_list[1]->flags & entity_base::flag_mesh_collider, 0u);
  EXPECT_NE(g_pack_list[1]->flags & entity_base::flag_11, 0u);
  EXPECT_NE(g_pack_list[3]->flags & entity_base::flag_26, 0u);
  EXPECT_EQ(g_region.members.size(), 4u);

  // Handles are copied out first, since unloading empties the list and releases the entities.
  // Looking the handles up afterwards shows that they no longer resolve.
  std::vector<uint32_t> handles;
  for (entity_base* e : g_pack_list) handles.push_back(e->handle);
  EXPECT_GE(pack.unload_in_steps(), 1);
  EXPECT_TRUE(g_pack_list.empty());
  for (uint32_t h : handles) EXPECT_EQ(entity_from_handle(h), nullptr);
  EXPECT_TRUE(g_region.members.empty());
}

// A missing region is not a load failure: the entity still joins the pack list and simply belongs
// to no region.
TEST_F(SceneEntityContainer, WithoutItsRegionTheEntitiesStillLoad) {
  g_region_exists = false;
  scene_entity_container_contents c;
  c.add(named("lamp", 1));
  pack_writer w;
  pack_add_scene_entity_container(w, "district.ENS", c);
  loaded_pack pack(w);
  pack.load_in_steps();
  ASSERT_EQ(g_pack_list.size(), 1u);
  EXPECT_EQ(static_cast<entity*>(g_pack_list[0])->region_count, 0u);
  pack.unload_in_steps();
}

// Each case damages entry 2 of four and expects that entry alone to be refused, with a debug
// message. The exception is the oversized image, which also costs entry 3.
TEST_F(SceneEntityContainer, BadSharedIndicesAndImagesAreRefusedAndTheRestLoads) {
  struct bad_case {
    const char* what;
    int32_t shared;        // of the bad entry (index 2)
    uint32_t size_word;    // 0: the image's size
  };
  // Entry 2 may borrow from an earlier entry that has a stream of its own. Index 9 is past the
  // four entries, 3 comes after the borrower, and 1 itself borrows from 0. The last case uses -1
  // in place of a lender, so the size is the one thing wrong.
  const bad_case cases[] = {
      {"shared index past the count", 9, 0},
      {"shared index of a later entry", 3, 0},
      {"lender that itself shares", 1, 0},
      {"image running past the container", -1, 0x7FFFFFF0u},
  };
  for (const bad_case& bad : cases) {
    SCOPED_TRACE(bad.what);
    // SetUp runs once per test, not once per case, so the loop has to clear the list, region and
    // captured messages itself. A leftover message would satisfy the count check below for the
    // wrong reason.
    g_pack_list.clear();
    g_region = test_district{};
    debug_capture::text().clear();
    debug_capture::messages() = 0;
    scene_entity_container_contents c;
    c.add(named("one", 1));
    c.add_sharing(named("two", 2), 0);
    c.add_sharing(named("six", 6), 0);
    // The entry is first added in valid form and then damaged, which keeps each case down to one
    // fault.
    c.items[2].shared = bad.shared;
    c.items[2].size_word = bad.size_word;
    c.add(named("ten", 10));
    pack_writer w;
    pack_add_scene_entity_container(w, "district.ENS", c);
    loaded_pack pack(w);
    pack.load_in_steps();
    scene_entity_container* container = container_of(pack);
    EXPECT_EQ(container->get_entity(2), nullptr);
    EXPECT_NE(container->get_entity(0), nullptr);
    EXPECT_NE(container->get_entity(1), nullptr);
    EXPECT_GT(capture_.count(), 0u);
    // An image placed past the container's end leaves the later entries
    // nothing to stand on; otherwise they load.
    EXPECT_EQ(container->get_entity(3) != nullptr, bad.size_word == 0);
    pack.unload_in_steps();
  }
}

TEST_F(SceneEntityContainer, GetEntityAnswersOnlyIndicesOfItsEntries) {
  scene_entity_container_contents c;
  c.add(named("one", 1));
  c.add(named("two", 2));
  pack_writer w;
  pack_add_scene_entity_container(w, "district.ENS", c);
  loaded_pack pack(w);
  pack.load_in_steps();
  scene_entity_container* container = container_of(pack);
  EXPECT_EQ(container->get_entity(1), g_pack_list[1]);
  // With two entries, 2 is the first index past the end. The negative values and the largest
  // int32_t check that the bounds test comes before any address is computed from the index.
  for (int32_t index : {-1, -2, 2, 0x7FFFFFFF}) EXPECT_EQ(container->get_entity(index), nullptr) << index;
  pack.unload_in_steps();
}

TEST_F(SceneEntityContainer, ACountBeyondTheBytesMakesNothing) {
  scene_entity_container_contents c;
  c.add(named("one", 1));
  std::vector<uint8_t> bytes = scene_entity_container_write(c);
  // The prefix stream's first word is the entry count.
  uint32_t prefix;
  // The word at byte 8 holds the prefix stream's offset, so the patch finds the count wherever the
  // writer placed the stream. memcpy is used because a byte vector promises the compiler no
  // uint32_t object at that spot.
  std::memcpy(&prefix, bytes.data() + 8, 4);
  const uint32_t huge = 0x10000000u;
  std::memcpy(bytes.data() + prefix, &huge, 4);
  pack_writer w;
  // Added as raw bytes, since pack_add_scene_entity_container takes contents rather than the
  // patched image.
  w.add("district.ENS", layout::resource_type, bytes);
  loaded_pack pack(w);
  pack.load_in_steps();
  EXPECT_TRUE(g_pack_list.empty());
  EXPECT_GT(capture_.count(), 0u);
  pack.unload_in_steps();
}

// Loads the same pack in act 0 and act 1. In act 0 both entities live. In act 1 the guard is
// destroyed, entry 0 answers null, and the pack list and region hold just the lamp.
TEST_F(SceneEntityContainer, AnActorKeptOutOfTheActIsDestroyedBeforeAnythingHoldsIt) {
  for (uint32_t act : {0u, 1u}) {
    SCOPED_TRACE(act);
    // Set before the load, because current_act is asked while the entities are being made.
    g_act = act;
    g_pack_list.clear();
    g_destroyed.clear();
    g_region = test_district{};
    scene_entity_container_contents c;
    entity_image_contents guard = named("guard", 1);
    guard.class_name = "actor";
    // Writes the word straight into the actor's image at the field's offset. 0x2 has bit 1 set,
    // which excludes act 1, and bit 0 clear, which leaves act 0 open.
    guard.object_words = {{offsetof(actor, act_exclusion), 0x2}};  // not in act 1
    c.add(guard);
    c.add(named("lamp", 2));
    pack_writer w;
    pack_add_scene_entity_container(w, "district.ENS", c);
    loaded_pack pack(w);
    pack.load_in_steps();
    scene_entity_container* container = container_of(pack);
    EXPECT_EQ(g_destroyed.size(), act == 1 ? 1u : 0u);
    EXPECT_EQ(container->get_entity(0) != nullptr, act == 0);
    EXPECT_EQ(g_pack_list.size(), act == 1 ? 1u : 2u);
    // Equal sizes show that the destroyed actor was entered in neither the pack list nor the
    // region.
    EXPECT_EQ(g_region.members.size(), g_pack_list.size());
    pack.unload_in_steps();
  }
}

// The template lookup lambda captures nothing, so it reaches the test's local buffer through this
// pointer, which is good only while that test runs.
fixture_buffer* g_template = nullptr;
world_entity_list* g_world_list = nullptr;

// Puts seven kinds of entity into one container and checks that each comes alive as its own class,
// then that their handles, one member's and the clone source's all stop resolving after the
// unload.
TEST_F(SceneEntityContainer, ActorsConglomeratesClonesDoorsAndWaterBoxesComeAliveAndGo) {
  // The clone's source template: a conglomerate of one member.
  conglomerate_image_contents source;
  // 0x7E3A joins three places: this source's id, the clone's template_name and the name the lookup
  // below answers to.
  source.base.id = 0x7E3A;
  conglomerate_image_member part;
  part.contents.id = 1;
  source.members.push_back(part);
  source.member_world = {image_matrix_at(0, 0, 0)};
  source.member_local = {image_matrix_at(0, 0, 0)};
  fixture_buffer template_image(conglomerate_image_write(source));
  g_template = &template_image;
  world_entity_list world_list;
  g_world_list = &world_list;
  entity_world_services services = entity_test::world_services();
  services.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
    if (name != 0x7E3A) return false;
    *image = &(*g_template)[0];
    *size = g_template->size();
    *slot = nullptr;
    return true;
  };
  // Both installs and the objects behind them are declared before the pack, so they are destroyed
  // after it and stay usable for as long as the pack exists.
  scoped_install<entity_world_services> with_template(entity_world, services);
  scoped_game_state with_world({.world_entities = g_world_list});

  scene_entity_container_contents c;
  entity_image_contents guard = named("guard", 1);
  guard.class_name = "actor";
  c.add(guard);
  conglomerate_image_contents building;
  building.base = named("building", 5);
  conglomerate_image_member m;
  m.contents.id = 77;
  building.members.push_back(m);
  building.member_world = {image_matrix_at(0, 0, 0)};
  // The member sits 3 up from a building at x = 5, while its stored world matrix is at the origin.
  // The expected position (5, 3) can therefore come only from combining the local matrix with the
  // building's place.
  building.member_local = {image_matrix_at(0, 3, 0)};
  c.add_image(conglomerate_image_write(building));
  clone_image_contents clone;
  clone.base = named("clone", 6);
  clone.dynamic = true;
  clone.template_name = 0x7E3A;
  clone.member_colors = {0xFFFFFFFFu};
  c.add_image(clone_image_write(clone));
  // Copies the building with its member and matrices, then replaces the base, so the class name is
  // what turns it into a door. The car below is made the same way.
  conglomerate_image_contents gate = building;
  gate.base = named("gate", 7);
  gate.base.class_name = "door";
  c.add_image(conglomerate_image_write(gate));
  const float a[3] = {1, 0, 0}, b[3] = {0, 2, 0}, z[3] = {0, 0, 1};
  c.add_image(water_box_image_write(named("pond", 8), a, b, z));
  conglomerate_image_contents car = building;
  car.base = named("car", 9);
  car.base.class_name = "vehicle";
  c.add_image(conglomerate_image_write(car));
  c.add_image(sign_image_write(named("sign", 10), "open"));
  pack_writer w;
  pack_add_scene_entity_container(w, "district.ENS", c);
  loaded_pack pack(w);

  // Seven entities at one per step, plus the step that ends the container, give at least 8.
  EXPECT_GE(pack.load_in_steps(), 8);  // one entity per step
  ASSERT_EQ(g_pack_list.size(), 7u) << debug_capture::text();
  EXPECT_TRUE(g_pack_list[0]->is_actor());
  conglomerate* b0 = as_conglomerate(g_pack_list[1]);
  ASSERT_NE(b0, nullptr);
  vector3d p;
  ASSERT_TRUE(b0->get_member_abs_position(b0->find_member_index(77), p));
  EXPECT_EQ(p.x, 5.0f);
  EXPECT_EQ(p.y, 3.0f);
  ASSERT_TRUE(g_pack_list[2]->is_dynamic_conglomerate_clone());
  conglomerate* clone_source = static_cast<conglomerate_clone*>(g_pack_list[2])->source();
  ASSERT_NE(clone_source, nullptr);
  EXPECT_TRUE(g_pack_list[3]->is_door());
  EXPECT_TRUE(g_pack_list[4]->is_water_box());
  EXPECT_TRUE(g_pack_list[5]->is_vehicle());
  EXPECT_TRUE(g_pack_list[6]->is_sign());
  EXPECT_EQ(g_region.members.size(), 7u);

  // The building's member and the clone's source are not in the pack list, so their handles are
  // gathered separately.
  std::vector<uint32_t> handles = {b0->get_member(0)->handle, clone_source->handle};
  for (entity_base* e : g_pack_list) handles.push_back(e->handle);
  pack.unload_in_steps();
  for (uint32_t h : handles) EXPECT_EQ(entity_from_handle(h), nullptr);
  EXPECT_TRUE(g_region.members.empty());
  EXPECT_TRUE(world_list.entities.empty());
}

// Runs each row on a fresh entity and compares only the bits under test, so other flags set by the
// constructor do not matter.
TEST_F(SceneEntityContainer, PlacementFlagsSetAndClearTheirBits) {
  struct row {
    uint32_t placement;
    uint32_t flags_before, flags_after;
    uint32_t flags2_before, flags2_after;
  };
  const uint32_t f19 = entity_base::flag_beamable, f26 = entity_base::flag_26, f11 = entity_base::flag_11;
  const uint32_t m = entity_base::flags2_mesh_collision, s19 = entity_base::flags2_19, s15 = entity_base::flags2_15;
  // When a placement holds both the on and the off bit, on wins: beamable_on with beamable_off
  // takes flags from 0 to f19. The last row shows that a placement of 0 leaves set bits as they
  // were.
  const row rows[] = {
      {placement_beamable_on, 0, f19, 0, 0},
      {placement_beamable_on | placement_beamable_off, 0, f19, 0, 0},
      {placement_beamable_off, f19, 0, 0, 0},
      {placement_flag_26_on | placement_flag_26_off, 0, f26, 0, 0},
      {placement_flag_26_off, f26, 0, 0, 0},
      {placement_flag_11, 0, f11, 0, 0},
      {placement_mesh_collision_on, 0, 0, 0, m},
      {placement_mesh_collision_off, 0, 0, m, 0},
      {placement_flags2_19_on, 0, 0, 0, s19},
      {placement_flags2_19_off, 0, 0, s19, 0},
      {placement_flags2_15_on | placement_direct, 0, 0, 0, s15},
      {placement_flags2_15_off, 0, 0, s15, 0},
      {0, f19 | f26, f19 | f26, m, m},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.placement);
    entity e(string_hash(1u), 0);
    e.flags = r.flags_before;
    // flags2 keeps what the constructor set outside the three tested bits. Those three are cleared
    // first, so the row alone decides their starting state.
    e.flags2 = (e.flags2 & ~(m | s19 | s15)) | r.flags2_before;
    apply_placement_flags(&e, r.placement);
    EXPECT_EQ(e.flags & (f19 | f26 | f11), r.flags_after);
    EXPECT_EQ(e.flags2 & (m | s19 | s15), r.flags2_after);
  }
  // Members keep the mesh-collision mark off whatever the placement asks.
  entity member(string_hash(2u), entity_base::flag_member);
  apply_placement_flags(&member, placement_mesh_collision_on);
  EXPECT_EQ(member.flags2 & m, 0u);
}

}  // namespace
