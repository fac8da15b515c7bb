/*
 * Calls the entity look-up natives through their listed names and compares the words they leave
 * behind with the handles of entities built on the test's own stack. The second test swaps the
 * world's services for a recorder, so a destroy request can be observed without an entity really
 * being destroyed.
 */
#include "natives/missions/entity_lookup_natives.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/containers/scene_entity_container.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"

namespace {

class EntityLookupNatives : public entity_test::world_fixture {};

// Any kind of entity answers to its name; an unknown name and a missing
// text give 0.
TEST_F(EntityLookupNatives, AnEntityIsFoundByItsNameWhateverItsKind) {
  entity plain(string_hash("demo_lamp"), 0);
  actor walker(string_hash("demo_walker"), 0);
  const char* name = "slf__find_entity__str__t";
  const struct {
    const char* text;
    uint32_t found;
  } rows[] = {{"demo_lamp", plain.handle}, {"demo_walker", walker.handle}, {"nobody", 0}, {nullptr, 0}};
  for (const auto& r : rows) {
    const std::vector<uint32_t> out = call_listed_native(entity_lookup_natives(), name, {text_word(r.text)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], r.found) << (r.text != nullptr ? r.text : "(none)");
  }
}

// Holds the last entity handed to the recorder below. It is a global because a lambda can only
// become a plain function pointer when it captures nothing.
entity_base* g_destroyed = nullptr;

// Without a template nothing is made; a live entity is destroyed through
// the world, a stale handle not at all.
TEST_F(EntityLookupNatives, EntitiesAreMadeFromKnownTemplatesOnlyAndDestroyedThroughTheWorld) {
  EXPECT_EQ(call_listed_native(entity_lookup_natives(), "slf__create_entity__str__t", {text_word("no_template")}),
            std::vector<uint32_t>{0});
  EXPECT_EQ(call_listed_native(entity_lookup_natives(), "slf__create_entity__str__str__t",
                               {text_word("no_template"), text_word("MY_ENT")}),
            std::vector<uint32_t>{0});
  scene_entity_world_services s{};
  s.destroy_entity = [](entity_base* e) { g_destroyed = e; };
  scoped_install<scene_entity_world_services> world{scene_entity_world, s};
  g_destroyed = nullptr;
  uint32_t stale = 0;
  {
    // The inner scope ends this entity's life while its handle number is kept, which is what makes
    // the handle stale for the call that follows.
    entity gone(string_hash("demo_gone"), 0);
    stale = gone.handle;
  }
  call_listed_native(entity_lookup_natives(), "slf__destroy_entity__entity__t", {stale});
  EXPECT_EQ(g_destroyed, nullptr);
  // Declared after the scoped services, so it is destructed before them.
  entity doomed(string_hash("demo_doomed"), 0);
  call_listed_native(entity_lookup_natives(), "slf__destroy_entity__entity__t", {doomed.handle});
  EXPECT_EQ(g_destroyed, &doomed);
}

}  // namespace
