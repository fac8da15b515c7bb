#include "interfaces/switches/switch_obj_interface.h"

#include <gtest/gtest.h>

#include "entity/model/entity_test_support.h"

namespace {

class SwitchObjInterface : public entity_test::world_fixture {};

TEST_F(SwitchObjInterface, WhoMayUseIt) {
  entity hero(string_hash("HERO"), 0);
  hero.flags2 |= entity_base::flags2_hero;
  entity other(string_hash("OTHER"), 0);
  struct use_case {
    uint32_t flags;
    const entity* user;
    bool usable;
  } cases[] = {
      {0x00, nullptr, false},        // not enabled
      {0x01, &other, false},         // used, but not enabled
      {0x20, nullptr, true},         // enabled, no user
      {0x20, &hero, true},           // the hero, not ignored
      {0x21, &other, true},          // used, not single use: still usable
      {0x28, &other, true},          // single use, not yet used
      {0x29, &other, false},         // single use and used
      {0x29, nullptr, false},        // even without a user
      {0x30, nullptr, true},         // ignores the hero, no user
      {0x30, &other, true},          // ignores the hero, another user
      {0x30, &hero, false},          // ignores the hero, the hero
      {0x10, &other, false},         // ignores the hero but not enabled
  };
  for (const use_case& c : cases) {
    switch_obj_interface s;
    s.switch_flags = c.flags;
    EXPECT_EQ(s.can_be_used_by(c.user), c.usable) << "flags 0x" << std::hex << c.flags << " user "
                                                  << (c.user == nullptr ? "none" : c.user == &hero ? "hero" : "other");
  }
}

}  // namespace
