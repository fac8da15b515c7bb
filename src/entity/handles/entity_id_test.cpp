#include "entity/handles/entity_id.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"

namespace {

class EntityIds : public entity_test::world_fixture {};

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

TEST_F(EntityIds, FamilyIdsCountUpAndReuseGivenBackIdsFirst) {
  entity_id_family* family = entity_id_family_find_or_add(mString("crowd_"));
  EXPECT_EQ(entity_id_family_find_or_add(mString("crowd_")), family);
  uint32_t a, b, c;
  entity_id_family_next_id(&a, family, "");
  entity_id_family_next_id(&b, family, "x");
  EXPECT_EQ(a, hash_of("crowd_0"));
  EXPECT_EQ(b, hash_of("crowd_x1"));
  entity_id_registry_remove(&a);
  entity_id_family_next_id(&c, family, "");
  EXPECT_EQ(c, a);
  EXPECT_EQ(family->next_number, 2u);
  EXPECT_EQ(family->issued, 2u);
  uint32_t foreign = hash_of("not_issued");
  entity_id_registry_remove(&foreign);  // ignored
  EXPECT_TRUE(family->free_ids.empty());
}

TEST_F(EntityIds, UniqueIdsOfTheEntidFamily) {
  uint32_t first, second;
  make_unique_entity_id(&first, "");
  make_unique_entity_id(&second, "");
  entity_id_family* family = entity_id_family_find_or_add(mString("_ENTID"));
  // the family may have issued ids in earlier tests: compare with its counter
  char text[32];
  std::snprintf(text, sizeof(text), "_ENTID%u", family->next_number - 1);
  EXPECT_EQ(second, hash_of(text));
  EXPECT_NE(first, second);
  entity_id_registry_remove(&first);
  entity_id_registry_remove(&second);
}

TEST_F(EntityIds, FindEntityReturnsTheEntityWhateverTheFlavour) {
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

// A template pack of the tests: one entity image per name.
struct template_store {
  std::unique_ptr<fixture_buffer> image;
  uint32_t name = 0;
} g_templates;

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
    g_templates.image = std::make_unique<fixture_buffer>(template_image(entity_base::flag_visible | entity_base::flag_26));
    g_templates.name = hash_of("s1_zombie");
    entity_world_services s = entity_world();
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
    EntityIds::TearDown();
    g_templates.image.reset();
  }
  world_entity_list list;
};

TEST_F(WorldCreation, ByNameGivesAFreshIdAndFilesTheClone) {
  entity_base* e = world_create_entity_by_name(&list, hash_of("s1_zombie"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->is_entity());
  EXPECT_TRUE(list.contains(e));
  EXPECT_NE(e->id, hash_of("template_id"));
  uint32_t id = e->id;
  EXPECT_EQ(find_entity_any_flavor(&id), e);
  EXPECT_NE(e->flags & entity_base::flag_visible, 0u);
  EXPECT_EQ(e->flags2 & entity_base::flags2_7, 0u);
  EXPECT_EQ(moved_entity_list_count(), 1u);  // placed: the moved list files it
  world_destroy_entity(&list, e);
  EXPECT_FALSE(list.contains(e));
  EXPECT_EQ(find_entity_any_flavor(&id), nullptr);
  EXPECT_EQ((*g_templates.image)[12], 0);  // the template can be used in place again
}

TEST_F(WorldCreation, UnknownTemplateAndPackBuildingGiveNull) {
  EXPECT_EQ(world_create_entity_by_name(&list, hash_of("no_template"), 0), nullptr);
  entity_world_services s = entity_world();
  s.pack_building_mode = [] { return true; };
  scoped_install building(entity_world, s);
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
  for (const flag_case& c : cases) {
    uint32_t id = hash_of("flagged");
    entity_base* e = world_create_entity_with_id(&list, hash_of("s1_zombie"), &id, c.creation | create_not_placed);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, id);
    EXPECT_EQ((e->flags & entity_base::flag_visible) != 0, c.visible) << c.creation;
    EXPECT_EQ((e->flags & entity_base::flag_mesh_collider) != 0, c.mesh_collider) << c.creation;
    EXPECT_EQ((e->flags & entity_base::flag_11) != 0, c.flag11) << c.creation;
    EXPECT_EQ((e->flags & entity_base::flag_26) != 0, c.flag26) << c.creation;
    world_destroy_entity(&list, e);
  }
  EXPECT_EQ(moved_entity_list_count(), 0u);  // flag 5: not placed
}

TEST_F(WorldCreation, RegionListFilesManually) {
  region a, b;
  region* both[] = {&a, &b};
  matrix4x4 po;
  po.set_identity();
  po.m[3][0] = 12;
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
  EXPECT_NE(second->flags2 & entity_base::flags2_image_heap_copy, 0u);
  // both share the template's id; destroying one leaves the other findable
  world_destroy_entity(&list, e);
  uint32_t id = hash_of("template_id");
  EXPECT_EQ(find_entity_any_flavor(&id), second);
  EXPECT_TRUE(a.members.empty());
  entity_release_to_world(&list, second);
  world_destroy_entity(&list, second);
}

TEST_F(WorldCreation, ConstructedEntitiesAreDeleted) {
  auto* e = new entity(string_hash("made_by_code"), 0);
  list.add(e);
  EXPECT_TRUE(list.contains(e));
  uint32_t handle = e->handle;
  world_destroy_entity(&list, e);
  EXPECT_EQ(entity_from_handle(handle), nullptr);
  entity_base base_only;  // flavour 2 is not kept by the world
  list.add(&base_only);
  EXPECT_FALSE(list.contains(&base_only));
}

}  // namespace
