#include "natives/missions/entity_lookup_natives.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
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

}  // namespace
