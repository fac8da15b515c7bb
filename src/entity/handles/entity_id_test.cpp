/*
 * Checks entity ids and the world's entity list by creating small entities and watching the id
 * map, the handles and the list's vectors. The id cases draw numbers from a family, give them back
 * and look entities up under matching and mismatching flavours. The creation cases install a
 * template lookup that serves one in-memory image, clone it through the world_create_entity calls
 * and destroy the clones again. The list cases file hand-made entities, then remove or destroy
 * them. Since a destroyed entity can't be read, ids and handles are copied beforehand and looked
 * up afterwards.
 */
#include "entity/handles/entity_id.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "entity/actor/actor.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"

namespace {

class EntityIds : public entity_test::world_fixture {};

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

TEST_F(EntityIds, FamilyIdsCountUpAndReuseGivenBackIdsFirst) {
  // Looking the same base name up again must give the same family object, since the counter and
  // the given-back ids live in it.
  entity_id_family* family = entity_id_family_find_or_add(mString("crowd_"));
  EXPECT_EQ(entity_id_family_find_or_add(mString("crowd_")), family);
  uint32_t a, b, c;
  entity_id_family_next_id(&a, family, "");
  entity_id_family_next_id(&b, family, "x");
  EXPECT_EQ(a, hash_of("crowd_0"));
  EXPECT_EQ(b, hash_of("crowd_x1"));
  // The id given back goes onto free_ids, and the next request takes it from there. No new number
  // is drawn, so next_number and issued both stay at 2 after three requests.
  entity_id_registry_remove(&a);
  entity_id_family_next_id(&c, family, "");
  EXPECT_EQ(c, a);
  EXPECT_EQ(family->next_number, 2u);
  EXPECT_EQ(family->issued, 2u);
  uint32_t foreign = hash_of("not_issued");
  entity_id_registry_remove(&foreign);  // ignored
  // The reuse above emptied the free list, and the foreign id must not have been added to it;
  // otherwise a later request would hand out an id the family did not issue.
  EXPECT_TRUE(family->free_ids.empty());
}

TEST_F(EntityIds, UniqueIdsOfTheEntidFamily) {
  uint32_t first, second;
  make_unique_entity_id(&first, "");
  make_unique_entity_id(&second, "");
  entity_id_family* family = entity_id_family_find_or_add(mString("_ENTID"));
  // the family may have issued ids in earlier tests: compare with its counter
  char text[32];
  // The counter already stands one past the number just issued, so the newest id carries
  // next_number - 1. With next_number at 7, for example, the text is "_ENTID6". This holds when
  // the id was drawn from the counter rather than from free_ids.
  std::snprintf(text, sizeof(text), "_ENTID%u", family->next_number - 1);
  EXPECT_EQ(second, hash_of(text));
  EXPECT_NE(first, second);
  entity_id_registry_remove(&first);
  entity_id_registry_remove(&second);
}

TEST_F(EntityIds, FindEntityReturnsTheEntityWhateverTheFlavour) {
  // Despite its name this is a plain entity, so asking for flavor_actor is a mismatch whichever
  // way the id reads.
  entity marker_like(string_hash("marker_7"), 0);
  uint32_t id = hash_of("marker_7");
  debug_capture reports;
  entity_base* found = find_entity(&id, flavor_actor);
  EXPECT_EQ(found, &marker_like);
  EXPECT_EQ(reports.count(), 1u);  // the kind differs: reported
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(found->is_actor());  // callers ask before they cast
  EXPECT_EQ(find_entity_any_flavor(&id), &marker_like);
  uint32_t unknown = hash_of("nobody");
  EXPECT_EQ(find_entity(&unknown, flavor_entity), nullptr);
}

TEST_F(EntityIds, FindMarkerLooksTheNameUpAsAMarker) {
  marker tip(string_hash("pole_tip"), 0);
  entity plain(string_hash("lamp"), 0);
  debug_capture reports;
  EXPECT_EQ(find_marker(hash_of("pole_tip")), &tip);
  EXPECT_EQ(reports.count(), 0u);
  // A kind mismatch still yields the entity, so a non-null result doesn't prove that it is a
  // marker. Null is left for names that no entity has.
  EXPECT_EQ(find_marker(hash_of("lamp")), &plain);
  EXPECT_EQ(reports.count(), 1u) << "not a marker: reported";
  EXPECT_EQ(find_marker(hash_of("nobody")), nullptr);
}

// A template pack of the tests: one entity image per name.
struct template_store {
  // A clone can be built directly in these bytes, so the buffer has to outlive the clones made
  // from it.
  std::unique_ptr<fixture_buffer> image;
  uint32_t name = 0;
} g_templates;

// Builds the bytes of a plain entity image with a fixed id, so a test can tell a clone that kept
// the template's id from one that was given another.
std::vector<uint8_t> template_image(uint32_t flags) {
  entity_image_contents c;
  c.id = hash_of("template_id");
  c.flags = flags;
  return entity_image_write(c);
}

class WorldCreation : public EntityIds {
 protected:
  void SetUp() override {
    EntityIds::SetUp();
    // Both flags start out set so that create_hidden and create_flag_23 have something to clear.
    g_templates.image = std::make_unique<fixture_buffer>(template_image(entity_base::flag_visible | entity_base::flag_26));
    g_templates.name = hash_of("s1_zombie");
    entity_world_services s = entity_world();
    // The lambda captures nothing and reaches the image through g_templates, which must therefore
    // be filled before a creation call. A false return stands for an unknown template, and the
    // null slot says that the image belongs to no pack.
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != g_templates.name) return false;
      *image = g_templates.image->data();
      *size = g_templates.image->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
  }
  void TearDown() override {
    // A clone made in place lies inside the image's bytes, so the fixture is torn down before the
    // buffer is freed.
    EntityIds::TearDown();
    g_templates.image.reset();
  }
  // This fixture doesn't call destroy_all, so a test has to destroy the entities it creates.
  world_entity_list list;
};

TEST_F(WorldCreation, ByNameGivesAFreshIdAndFilesTheClone) {
  entity_base* e = world_create_entity_by_name(&list, hash_of("s1_zombie"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->is_entity());
  EXPECT_TRUE(list.contains(e));
  EXPECT_NE(e->id, hash_of("template_id"));
  // Copied because the entity's own id can't be read once world_destroy_entity has run.
  uint32_t id = e->id;
  EXPECT_EQ(find_entity_any_flavor(&id), e);
  EXPECT_NE(e->flags & entity_base::flag_visible, 0u);
  EXPECT_EQ(e->flags2 & entity_base::flags2_7, 0u);
  EXPECT_EQ(moved_entity_list_count(), 1u);  // placed: the moved list files it
  world_destroy_entity(&list, e);
  EXPECT_FALSE(list.contains(e));
  EXPECT_EQ(find_entity_any_flavor(&id), nullptr);
  // Byte 12 of the image is its in-use mark. Were it still set, the next creation would work on a
  // heap copy instead of these bytes.
  EXPECT_EQ((*g_templates.image)[12], 0);  // the template can be used in place again
}

TEST_F(WorldCreation, UnknownTemplateAndPackBuildingGiveNull) {
  EXPECT_EQ(world_create_entity_by_name(&list, hash_of("no_template"), 0), nullptr);
  entity_world_services s = entity_world();
  s.pack_building_mode = [] { return true; };
  scoped_install building(entity_world, s);
  // The template name is a known one, so the null comes from the pack-building mode alone.
  EXPECT_EQ(world_create_entity_by_name(&list, hash_of("s1_zombie"), 0), nullptr);
  EXPECT_TRUE(list.entities.empty());
}

TEST_F(WorldCreation, CreationFlags) {
  struct flag_case {
    uint32_t creation;
    bool visible, mesh_collider, flag11, flag26;
  } cases[] = {
      {0, true, false, false, true},
      {create_hidden, false, false, false, true},
      {create_mesh_collider | create_flag_21, true, true, true, true},
      {create_flag_23, true, false, false, false},
      {create_flag_23 | create_flag_24, true, false, false, true},
  };
  // Each row is compared with the template's starting state, visible and flag_26 set. In the last
  // row bit 23 clears flag_26 and bit 24 sets it, and the result is set: when both are given,
  // setting wins.
  for (const flag_case& c : cases) {
    uint32_t id = hash_of("flagged");
    entity_base* e = world_create_entity_with_id(&list, hash_of("s1_zombie"), &id, c.creation | create_not_placed);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, id);
    EXPECT_EQ((e->flags & entity_base::flag_visible) != 0, c.visible) << c.creation;
    EXPECT_EQ((e->flags & entity_base::flag_mesh_collider) != 0, c.mesh_collider) << c.creation;
    EXPECT_EQ((e->flags & entity_base::flag_11) != 0, c.flag11) << c.creation;
    EXPECT_EQ((e->flags & entity_base::flag_26) != 0, c.flag26) << c.creation;
    // Destroying the clone within the loop releases the shared id and the image before the next
    // row uses them again.
    world_destroy_entity(&list, e);
  }
  EXPECT_EQ(moved_entity_list_count(), 0u);  // flag 5: not placed
}

TEST_F(WorldCreation, RegionListFilesManually) {
  test_district a, b;
  region* both[] = {&a, &b};
  matrix4x4 po;
  po.set_identity();
  po.m[3][0] = 12;
  // Passing regions files the entity under both of them at creation and sets flag_manual_regions.
  // The x of 12 in the matrix's translation row must come back as the absolute position.
  entity_base* e = world_create_entity(&list, hash_of("s1_zombie"), nullptr, &po, 0, both, 2, 0);
  ASSERT_NE(e, nullptr);
  auto* en = static_cast<entity*>(e);
  EXPECT_EQ(en->region_count, 2u);
  EXPECT_EQ(a.members.size(), 1u);
  EXPECT_NE(e->flags & entity_base::flag_manual_regions, 0u);
  EXPECT_EQ(e->id, hash_of("template_id"));  // no id given: the template's
  vector3d p;
  e->get_abs_position(p);
  EXPECT_EQ(p.x, 12.0f);
  // a second clone while the first lives works on a copy
  entity_base* second = world_create_entity(&list, hash_of("s1_zombie"), nullptr, &po, 0, nullptr, 0, 0);
  ASSERT_NE(second, nullptr);
  // The first clone still occupies the image, so this one has to live in a heap copy of it.
  EXPECT_NE(second->flags2 & entity_base::flags2_image_heap_copy, 0u);
  // both share the template's id; destroying one leaves the other findable
  world_destroy_entity(&list, e);
  uint32_t id = hash_of("template_id");
  // entity_id_map_erase drops an id only while it maps to the entity being erased. Without that
  // check, destroying the first clone would also make the second one unfindable.
  EXPECT_EQ(find_entity_any_flavor(&id), second);
  EXPECT_TRUE(a.members.empty());
  entity_release_to_world(&list, second);
  world_destroy_entity(&list, second);
}

TEST_F(WorldCreation, ConstructedEntitiesAreDeleted) {
  auto* e = new entity(string_hash("made_by_code"), 0);
  list.add(e);
  EXPECT_TRUE(list.contains(e));
  // The handle is kept because it can still be looked up after the entity is deleted, while the
  // pointer must not be used.
  uint32_t handle = e->handle;
  world_destroy_entity(&list, e);
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  entity_base base_only;  // flavour 2 is not kept by the world
  list.add(&base_only);
  EXPECT_FALSE(list.contains(&base_only));
}

}  // namespace

namespace {

// An entity that answers the flavour a case asks for.
class flavoured_entity : public entity {
 public:
  // Builds an ordinary entity and overrides just its reported flavour, so the filter can be run
  // over the whole table without constructing the real kinds.
  flavoured_entity(const char* name, uint32_t flavor) : entity(string_hash(name), 0), flavor_(flavor) {}
  uint32_t get_flavor() const override { return flavor_; }

 private:
  uint32_t flavor_;
};

class WorldEntityList : public EntityIds {
 protected:
  void TearDown() override {
    // Deletes whatever a case left in the list while the fixture is still up. After a case that
    // has already called destroy_all this does nothing, so such a case must free later additions
    // itself.
    list.destroy_all();
    EntityIds::TearDown();
  }
  world_entity_list list;
};

TEST_F(WorldEntityList, TheFilteredAddListsTheWorldsFlavoursAndClearsBit13OfThoseItDraws) {
  struct flavour_case {
    uint32_t flavor;
    bool listed;
    bool bit13_cleared;
  };
  // The second column says whether the filtered add lists the flavour, the third whether bit 13
  // gets cleared. An unlisted flavour must come back untouched: MIC keeps its bit here, although
  // add_entity would clear it.
  const flavour_case cases[] = {
      {flavor_actor, true, false},        {flavor_entity, true, true},
      {flavor_marker, true, true},        {flavor_light_source, true, true},
      {flavor_particle, true, false},     {flavor_conglomerate, true, true},
      {flavor_beam, true, true},          {flavor_anchor_marker, true, true},
      {flavor_line_anchor, true, true},   {flavor_sign, true, false},
      {flavor_ai_cover_marker, true, true}, {flavor_lightcontainer, true, false},
      {flavor_camera, false, false},      {flavor_mic, false, false},
      {flavor_item, false, false},        {flavor_sky, false, false},
      {flavor_polytube, false, false},    {flavor_web_wall, false, false},
      {flavor_base, false, false},
  };
  for (const flavour_case& c : cases) {
    SCOPED_TRACE(entity_flavor_names[c.flavor]);
    auto* e = new flavoured_entity("flavoured", c.flavor);
    // Set beforehand so that a cleared bit can only be the work of the add.
    e->flags |= entity_base::flag_13;
    list.add_entity_filtered(nullptr, e);
    EXPECT_EQ(list.contains(e), c.listed);
    EXPECT_EQ((e->flags & entity_base::flag_13) == 0, c.bit13_cleared);
    // Listed entities are deleted by destroy_all in TearDown; the others have no owner but this
    // loop.
    if (!c.listed) delete e;
  }
  // The unfiltered add lists any flavour; MIC is one it clears bit 13 of.
  auto* mic = new flavoured_entity("mic", flavor_mic);
  mic->flags |= entity_base::flag_13;
  list.add_entity(nullptr, mic);
  EXPECT_TRUE(list.contains(mic));
  EXPECT_EQ(mic->flags & entity_base::flag_13, 0u);
}

TEST_F(WorldEntityList, AnEntityGoesIntoTheFirstFreeSlotAndIsListedOnce) {
  auto* a = new entity(string_hash("a"), 0);
  auto* b = new entity(string_hash("b"), 0);
  // Two free slots are planted. Adding a twice must fill slot 0 and leave slot 1 for b, giving {a,
  // b}; with no null left, c is appended.
  list.entities = {nullptr, nullptr};
  list.insert_into_region(nullptr, a);
  list.insert_into_region(nullptr, a);
  list.insert_into_region(nullptr, b);
  EXPECT_EQ(list.entities, (std::vector<entity_base*>{a, b}));
  auto* c = new entity(string_hash("c"), 0);
  list.add(c);
  EXPECT_EQ(list.entities.back(), c);
}

// An entity queued for a delayed destroy and destroyed some other way first
// must leave the queue, or the world's countdown touches freed memory.
TEST_F(WorldEntityList, EveryDestroyPathTakesTheEntityOutOfTheDelayedList) {
  auto* a = new entity(string_hash("a"), 0);
  auto* b = new entity(string_hash("b"), 0);
  auto* c = new entity(string_hash("c"), 0);
  for (entity* e : {a, b, c}) {
    list.add(e);
    list.destroy_later(e, 3.0f);
    // 0x10000 is bit 16, the mark destroy_later puts on a queued entity.
    EXPECT_NE(e->flags & 0x10000u, 0u);
  }
  ASSERT_EQ(list.delayed.size(), 3u);
  world_destroy_entity(&list, b);
  ASSERT_EQ(list.delayed.size(), 2u);
  // The remaining entries keep their order when the middle one is taken out.
  EXPECT_EQ(list.delayed[0].target, a);
  EXPECT_EQ(list.delayed[1].target, c);
  // remove unlists the entity without deleting it, so the delete below is still needed.
  list.remove(a);
  EXPECT_FALSE(list.is_delayed(a));
  delete a;
  list.destroy_all();
  EXPECT_TRUE(list.delayed.empty());
}

// Regions are only keys to the list: two distinct addresses stand in for them.
TEST_F(WorldEntityList, EachRegionFilesItsEntitiesInItsOwnVector) {
  alignas(8) static unsigned char region_a[16], region_b[16];
  // These pointers are compared and stored but point to no real region, so filing must not read
  // through them.
  region* ra = reinterpret_cast<region*>(region_a);
  region* rb = reinterpret_cast<region*>(region_b);
  auto* loose = new entity(string_hash("loose"), 0);
  auto* in_a = new entity(string_hash("in_a"), 0);
  auto* in_b = new entity(string_hash("in_b"), 0);
  auto* in_a2 = new entity(string_hash("in_a2"), 0);
  const uint32_t handles[] = {loose->handle, in_a->handle, in_b->handle, in_a2->handle};
  list.insert_into_region(nullptr, loose);
  list.insert_into_region(ra, in_a);
  list.insert_into_region(rb, in_b);
  list.insert_into_region(ra, in_a2);
  // Listed once, wherever it went first.
  list.insert_into_region(nullptr, in_b);
  // The duplicate check has to search all the vectors and not just the target one. Otherwise in_b
  // would also appear in the region-less vector and loose in ra's, and both would be destroyed
  // twice.
  list.insert_into_region(ra, loose);
  EXPECT_EQ(list.entities, (std::vector<entity_base*>{loose}));
  ASSERT_EQ(list.regions.size(), 2u);
  EXPECT_EQ(list.regions[0].owner, ra);
  EXPECT_EQ(list.regions[0].entities, (std::vector<entity_base*>{in_a, in_a2}));
  EXPECT_EQ(list.regions[1].owner, rb);
  EXPECT_EQ(list.regions[1].entities, (std::vector<entity_base*>{in_b}));
  for (entity* e : {loose, in_a, in_b, in_a2}) EXPECT_TRUE(list.contains(e));

  // Removal and the delayed list reach a region's vector too.
  list.destroy_later(in_a, 1.0f);
  world_destroy_entity(&list, in_a);
  EXPECT_EQ(list.regions[0].entities, (std::vector<entity_base*>{in_a2}));
  EXPECT_TRUE(list.delayed.empty());

  list.destroy_all();
  for (uint32_t h : handles) EXPECT_EQ(entity_from_handle(h), nullptr);
  EXPECT_TRUE(list.entities.empty());
  EXPECT_TRUE(list.regions.empty());
}

class light_like_entity : public entity {
 public:
  explicit light_like_entity(const char* name) : entity(string_hash(name), 0) {}
  // The flavour stays that of a plain entity, so destroy_all has to recognise a light source by
  // this type test.
  bool is_light_source() const override { return true; }
};

// A light source leaves its vector through remove rather than a cleared slot,
// so the entity that moves up into its slot must still be destroyed.
TEST_F(WorldEntityList, DestroyAllTakesLightSourcesOutThroughRemovalAndMissesNoNeighbour) {
  auto* light = new light_like_entity("light");
  auto* second_light = new light_like_entity("second_light");
  auto* after = new entity(string_hash("after"), 0);
  auto* last = new entity(string_hash("last"), 0);
  const uint32_t handles[] = {light->handle, second_light->handle, after->handle, last->handle};
  // Two lights stand side by side at the front. Once light is removed, second_light moves into
  // slot 0; a loop that then went on to slot 1 would skip it. The list type is spelled out because
  // the pointers differ in type and none could be deduced.
  for (entity* e : std::initializer_list<entity*>{light, second_light, after, last}) list.insert_into_region(nullptr, e);
  list.destroy_all();
  for (uint32_t h : handles) EXPECT_EQ(entity_from_handle(h), nullptr);
  EXPECT_TRUE(list.entities.empty());
}

TEST_F(WorldEntityList, DestroyAllRunsOnceAndLeavesConglomerateMembersAlone) {
  auto* heap = new entity(string_hash("heap"), 0);
  const uint32_t heap_handle = heap->handle;
  // The member lives on the stack, so a destroy_all that deleted it would free memory that was not
  // allocated with new.
  entity member(string_hash("member"), 0);
  member.flags |= entity_base::flag_member;
  list.add(heap);
  list.add(&member);
  list.destroy_all();
  EXPECT_EQ(entity_from_handle(heap_handle), nullptr);  // deleted
  EXPECT_EQ(entity_from_handle(member.handle), &member);  // its conglomerate's to destroy
  EXPECT_TRUE(list.entities.empty());
  EXPECT_EQ(list.live, 0);
  // A second tear-down does nothing.
  auto* later = new entity(string_hash("later"), 0);
  list.add(later);
  list.destroy_all();
  // live is already 0, so the second call returns without touching the lists. The entity is
  // therefore unlisted and deleted by hand; TearDown's destroy_all won't do it either.
  EXPECT_TRUE(list.contains(later));
  list.remove(later);
  delete later;
  member.flags &= ~entity_base::flag_member;  // its own po is its own to free
}

// An actor that notes the resource context current while it is destroyed
// (its own body runs before the actor's tear-down pushes anything).
class context_noting_actor : public actor {
 public:
  explicit context_noting_actor(const char* name) : actor(string_hash(name), 0) {}
  ~context_noting_actor() override { seen = resource_context_current(); }
  // Static, because it is read after the actor that wrote it has been destroyed.
  static inline resource_pack_slot* seen = nullptr;
};

TEST_F(WorldEntityList, AnActorFromAPackIsDestroyedInsideThatPacksContext) {
  resource_pack_slot slot;
  auto* loaded = new context_noting_actor("loaded");
  loaded->pack_slot = &slot;
  list.add(loaded);
  ASSERT_TRUE(list.contains(loaded));
  world_destroy_entity(&list, loaded);
  EXPECT_EQ(context_noting_actor::seen, &slot);
  EXPECT_EQ(resource_context_depth(), 0u) << "popped again";

  auto* made = new context_noting_actor("made");  // made at run time: no pack
  list.add(made);
  world_destroy_entity(&list, made);
  // The first actor left &slot here, so null shows that the second destructor ran and found no
  // context pushed.
  EXPECT_EQ(context_noting_actor::seen, nullptr);
}

TEST_F(WorldEntityList, ResourceContextsArePushedThroughTheWorldAndRemembered) {
  // Static storage lets the capture-free lambdas below reach it. It also outlives a run of the
  // test, hence the clear.
  static std::vector<void*> pushed;
  pushed.clear();
  entity_world_services s = entity_world();
  s.resource_context_push = [](void* slot) { pushed.push_back(slot); };
  s.resource_context_pop = [] { pushed.pop_back(); };
  scoped_install contexts(entity_world, s);
  int slot_a = 0, slot_b = 0;
  EXPECT_GE(list.context_stack.capacity(), 16u);
  list.push_resource_context(&slot_a);
  list.push_resource_context(&slot_b);
  EXPECT_EQ(list.context_stack, (std::vector<void*>{&slot_a, &slot_b}));
  EXPECT_EQ(pushed, list.context_stack);
  list.pop_resource_context();
  list.pop_resource_context();
  // Two contexts were pushed and this is the third pop. If it were passed on, the installed lambda
  // would call pop_back on an empty vector, which is undefined behaviour.
  list.pop_resource_context();  // nothing left: no pop reaches the world
  EXPECT_TRUE(list.context_stack.empty());
  EXPECT_TRUE(pushed.empty());
}

}  // namespace
