#include "interfaces/switch_obj_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "audio/game_sound_objects.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/sound/sound_interface.h"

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

namespace {

std::vector<std::string> g_events;

void note_event(event*, uint32_t, uint32_t data) {
  g_events.push_back(data == 1 ? "SWITCH_TOGGLE" : data == 2 ? "SWITCH_ON" : "SWITCH_OFF");
}

class SwitchUse : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_events.clear();
    sound_object_calls_clear();
    owner_ = std::make_unique<entity>(string_hash("LEVER"), 0);
    user_ = std::make_unique<entity>(string_hash("USER"), 0);
    for (auto [name, tag] : {std::pair{"SWITCH_TOGGLE", 1u}, {"SWITCH_ON", 2u}, {"SWITCH_OFF", 3u}})
      add_event_callback(string_hash(name).value, owner_->handle, note_event, tag, false);
  }
  void TearDown() override {
    owner_.reset();
    user_.reset();
    world_fixture::TearDown();
  }
  std::vector<uint32_t> sounds() const {
    std::vector<uint32_t> out;
    for (const sound_object_call& c : sound_object_calls())
      if (c.kind == sound_object_call::post) out.push_back(c.name);
    return out;
  }

  std::unique_ptr<entity> owner_, user_;
};

TEST_F(SwitchUse, ToggleRaisesTheEventsAndSoundsAndMarksItUsed) {
  switch_obj_interface* s = create_switch_obj_interface_on_demand(owner_.get());
  create_sound_interface_on_demand(owner_.get());
  EXPECT_NE(owner_->flags & switch_obj_interface::owner_flag_switch, 0u);

  s->use(user_.get());
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(s->last_user, user_->handle);
  EXPECT_NE(s->switch_flags & switch_obj_interface::flag_no_use, 0u);
  s->use(nullptr);
  EXPECT_EQ(s->state, 0);
  EXPECT_EQ(s->last_user, 0u);
  EXPECT_EQ(g_events, (std::vector<std::string>{"SWITCH_TOGGLE", "SWITCH_ON", "SWITCH_TOGGLE", "SWITCH_OFF"}));
  EXPECT_EQ(sounds(), (std::vector<uint32_t>{compute_string_hash("switch_on"), compute_string_hash("switch_off")}));

  // Used stays set until a script makes it usable again; any state but 1
  // toggles to on.
  EXPECT_NE(s->switch_flags & switch_obj_interface::flag_no_use, 0u);
  s->switch_flags &= ~switch_obj_interface::flag_no_use;
  s->state = 7;
  s->use(user_.get());
  EXPECT_EQ(s->state, 1);
}

TEST_F(SwitchUse, ADisabledSwitchIgnoresUseAndRaisesNothing) {
  switch_obj_interface* s = create_switch_obj_interface_on_demand(owner_.get());
  s->switch_flags = switch_obj_interface::flag_web_targetable;
  s->use(user_.get());
  EXPECT_EQ(s->state, 0);
  EXPECT_EQ(s->last_user, 0u);
  EXPECT_EQ(s->switch_flags, switch_obj_interface::flag_web_targetable);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(SwitchUse, WithoutASoundInterfaceOnlyTheEventsGo) {
  switch_obj_interface* s = create_switch_obj_interface_on_demand(owner_.get());
  s->use(user_.get());
  EXPECT_EQ(g_events.size(), 2u);
  EXPECT_TRUE(sounds().empty());
}

// The field list the switch image is written against: a switch made at run
// time names itself "HIT_SWITCH", reaches 2.5 and is enabled and web
// targetable, off and untouched, and answers as both interface classes above it.
TEST(SwitchDefaults, RunTimeSwitchHasTheFieldDefaultsAndClassChain) {
  switch_obj_interface s;
  EXPECT_EQ(s.constructed, 1);
  EXPECT_EQ(s.owner, nullptr);
  EXPECT_EQ(s.ai_link, nullptr);
  EXPECT_EQ(s.words_16[0] | s.words_16[1], 0u);
  EXPECT_EQ(s.flick_animation, string_hash("HIT_SWITCH").value);
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.last_user, 0u);
  EXPECT_EQ(s.radius_mod, 2.5f);
  EXPECT_EQ(s.switch_flags, 0x24u);
  EXPECT_EQ(s.get_type_id(), 5u);
  EXPECT_EQ(s.get_class_hash(), mash_name_hash("switch_obj_interface"));
  for (const char* base : {"entity_interface", "generic_interface"}) {
    SCOPED_TRACE(base);
    EXPECT_TRUE(s.derives_from(mash_name_hash(base)));
  }
  EXPECT_FALSE(s.derives_from(mash_name_hash("sound_interface")));
}

TEST(SwitchRegistry, LiveSwitchesInOrderLoadedOnesResetAndTheLastLeaverFreesIt) {
  const size_t before = switch_obj_registry().size();
  auto a = std::make_unique<switch_obj_interface>();
  auto b = std::make_unique<switch_obj_interface>();
  ASSERT_EQ(switch_obj_registry().size(), before + 2);
  EXPECT_EQ(switch_obj_registry()[before], a.get());
  EXPECT_EQ(switch_obj_registry()[before + 1], b.get());

  // A switch loaded in place: whatever it was saved with, it starts off,
  // unused and unlinked, and keeps its flick animation and radius.
  alignas(8) unsigned char bytes[sizeof(switch_obj_interface)];
  std::memset(bytes, 0, sizeof bytes);
  auto* loaded = new (bytes) switch_obj_interface(mash_in_place);
  loaded->ai_link = bytes;
  loaded->words_16[0] = loaded->words_16[1] = 9;
  loaded->state = 1;
  loaded->last_user = 0x1234;
  loaded->switch_flags = 0x2D;
  loaded->flick_animation = 77;
  loaded->radius_mod = 4.0f;
  loaded->post_unmash();
  EXPECT_EQ(loaded->state, 0);
  EXPECT_EQ(loaded->last_user, 0u);
  EXPECT_EQ(loaded->ai_link, nullptr);
  EXPECT_EQ(loaded->words_16[0] | loaded->words_16[1], 0u);
  EXPECT_EQ(loaded->switch_flags, 0x2Cu);
  EXPECT_EQ(loaded->flick_animation, 77u);
  EXPECT_EQ(loaded->radius_mod, 4.0f);
  EXPECT_EQ(loaded->constructed, 0);
  ASSERT_EQ(switch_obj_registry().size(), before + 3);
  EXPECT_EQ(switch_obj_registry().back(), loaded);

  loaded->release_members();
  EXPECT_EQ(switch_obj_registry().size(), before + 2);
  a.reset();
  EXPECT_EQ(switch_obj_registry().size(), before + 1);
  EXPECT_EQ(switch_obj_registry()[before], b.get());
  b.reset();
  EXPECT_EQ(switch_obj_registry().size(), before);
}

}  // namespace
