// The game's entity templates: the world creates entities from the type-92
// images of the packs in the current resource context.
#include <gtest/gtest.h>

#include "app/world_frame/entity_template_test_support.h"
#include "app/game/game_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_id.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_test_support.h"

namespace {

uint32_t hash_of(const char* text) { return compute_string_hash(text); }

using game_test::template_image;
using game_test::template_pack;

class EntityTemplates : public game_test::app_fixture {
 protected:
  // Goes through g_game at each call, so it works only while the game and its world stand, not
  // after app_test_stop.
  world_entity_list* list() { return &g_game->world_object->entity_list; }
};

TEST_F(EntityTemplates, TheWorldCreatesFromTheImageInTheCurrentContextsPack) {
  template_pack pack({{"s1_zombie", hash_of("zombie_template")}});
  ASSERT_NE(pack.slot.directory, nullptr);
  // The template lookup starts at the current context's slot, so the pack must be pushed before
  // anything is looked up or created.
  resource_context_push(&pack.slot);
  // Taken after the push: later checks against it show that creation, failed or not, leaves this
  // push in place.
  const uint32_t depth = resource_context_depth();

  uint8_t* image = nullptr;
  uint32_t size = 0;
  void* where = nullptr;
  ASSERT_TRUE(entity_world().find_entity_template(hash_of("s1_zombie"), &image, &size, &where));
  ASSERT_EQ(pack.build.resource_offsets.size(), 2u);
  EXPECT_EQ(image, pack.part.data + pack.build.resource_offsets[1]);  // the image, header included
  EXPECT_EQ(size, template_image(0).size());
  EXPECT_EQ(where, &pack.slot);

  entity_base* e = world_create_entity_by_name(list(), hash_of("s1_zombie"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->is_entity());
  EXPECT_TRUE(list()->contains(e));
  EXPECT_NE(e->id, hash_of("zombie_template"));  // a fresh id
  EXPECT_EQ(resource_context_depth(), depth);     // the creation's context is gone again

  // The lookup matches name and type together, so an unknown name and a known name of another type
  // both give null.
  EXPECT_EQ(world_create_entity_by_name(list(), hash_of("s1_ghoul"), 0), nullptr);
  EXPECT_EQ(world_create_entity_by_name(list(), hash_of("NOTE"), 0), nullptr);  // not a template
  EXPECT_EQ(resource_context_depth(), depth);

  // The entity goes first, while the pack its resources were resolved in is still loaded and
  // current.
  world_destroy_entity(list(), e);
  resource_context_pop();
}

TEST_F(EntityTemplates, TemplatesComeFromTheFallBacksAndNeedAContext) {
  template_pack parent({{"s1_zombie", hash_of("zombie_template")}});
  template_pack child({});
  // The parent is declared first and so destroyed last, which keeps this pointer valid for as long
  // as the child lives.
  child.slot.directory->parent = parent.slot.directory;

  const uint32_t depth = resource_context_depth();
  resource_pack_slot* outside = resource_context_current();
  resource_context_push(nullptr);  // a context without a pack finds nothing
  EXPECT_EQ(world_create_entity_by_name(list(), hash_of("s1_zombie"), 0), nullptr);
  resource_context_pop();

  resource_context_push(&child.slot);
  uint8_t* image = nullptr;
  uint32_t size = 0;
  void* where = nullptr;
  ASSERT_TRUE(entity_world().find_entity_template(hash_of("s1_zombie"), &image, &size, &where));
  // The slot reported is the one holding the image, not the one searched from; the clone must
  // resolve its resources there.
  EXPECT_EQ(where, &parent.slot);
  entity_base* e = world_create_entity_by_name(list(), hash_of("s1_zombie"), 0);
  ASSERT_NE(e, nullptr);
  // Creation may switch to the parent's slot for the clone, but the caller's own context must be
  // current again afterwards.
  EXPECT_EQ(resource_context_current(), &child.slot);
  world_destroy_entity(list(), e);
  resource_context_pop();
  EXPECT_EQ(resource_context_depth(), depth);
  EXPECT_EQ(resource_context_current(), outside);
}

TEST_F(EntityTemplates, TheGameGivesTheEntriesBackWhenItGoes) {
  // Without this check the comparisons after the stop would also pass if the game had never
  // installed its own lookup.
  EXPECT_NE(entity_world().find_entity_template, entity_world.defaults().find_entity_template);
  // Stopping runs the game's undo steps, among them remove_entity_world_services, which resets the
  // table; entity_world itself outlives the game and can still be read.
  app_test_stop();
  EXPECT_EQ(entity_world().find_entity_template, entity_world.defaults().find_entity_template);
  EXPECT_EQ(entity_world().resource_context_push, entity_world.defaults().resource_context_push);
  EXPECT_EQ(entity_world().resource_context_pop, entity_world.defaults().resource_context_pop);
}

}  // namespace
