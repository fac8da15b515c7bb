// The weapon module read in place from a core's module block: its hand
// lists and action ids come from the stream behind the record, its tuning
// words stay as loaded, every run-time field starts empty whatever the
// record's bytes held, and its start weapons are made when it joins its
// actor's core.

#include "ai/weapons/ai_weapon_inode.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ai/framework/actor_core/module_block_test_support.h"
#include "ai/weapons/ai_weapon_services.h"
#include "ai/weapons/ai_weapon_test_support.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/combat/ai_weapon_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"

namespace {

using namespace ai_weapon_test;
namespace ef = ai_weapon_entry_flag;

const uint32_t gun_name = compute_string_hash("loaded_gun");
const uint32_t grenade_name = compute_string_hash("loaded_grenade");
constexpr uint32_t tuning_offset = 128;  // the record's first tuning float

fixtures::ai_weapon_entry_fields entry(uint32_t name, uint32_t hand, uint32_t category, uint32_t flags) {
  fixtures::ai_weapon_entry_fields e;
  e.hand = hand;
  e.category = category;
  e.template_name = name;
  e.weapon_name = name;
  e.entry_flags = flags;
  // A pack may hold anything in the run-time words of an entry.
  e.entity = 0xDDDDDDDDu;
  e.state = 3;
  e.enabled = 1;
  e.owned = 1;
  return e;
}

// A module record whose run-time words hold the fill a pack may leave
// there, its tuning words set, and its weapons behind it: the gun in the
// right hand's gun list, the grenade in the left hand's grenade list.
ai_module_desc weapon_module() {
  ai_module_desc d;
  d.class_name = "ai_weapon_inode";
  d.kind = ai_inode_weapon;
  d.size = sizeof(ai_weapon_inode);
  d.stream_tail = [](mash_writer& w) {
    fixtures::ai_weapon_module_fields m;
    m.lists[0].push_back(entry(gun_name, 0, 0, ef::enabled_at_start | ef::equip_at_start));
    m.lists[4 + 2].push_back(entry(grenade_name, 1, 2, ef::enabled_at_start));
    m.weapon_actions[0] = 77;
    fixtures::write_ai_weapon_module_tail(w, m);
  };
  return d;
}

ai_module_block block_with_fill(uint32_t fill) {
  ai_module_block block = ai_module_block_image({weapon_module()});
  // Every word of the record after the base's is the fill, then the
  // tuning floats are written over: the fix-up must not trust the rest.
  const size_t base_end = sizeof(ai_action_processor_inode);
  for (size_t o = base_end; o + 4 <= sizeof(ai_weapon_inode); o += 4)
    std::memcpy(block.first.data() + o, &fill, 4);
  const float tuning[4] = {1.5f, 2.5f, 3.5f, 4.5f};
  std::memcpy(block.first.data() + tuning_offset, tuning, sizeof tuning);
  return block;
}

class LoadedWeaponModule : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    register_mash_classes();
    scope = std::make_unique<weapons_scope>();
    fake_weapon gun;
    gun.gun = true;
    scope->arms.templates[gun_name] = gun;
    fake_weapon grenade;
    grenade.thrown = true;
    scope->arms.templates[grenade_name] = grenade;
  }
  void TearDown() override {
    scope.reset();
    entity_test::world_fixture::TearDown();
  }
  std::unique_ptr<weapons_scope> scope;
};

TEST_F(LoadedWeaponModule, ReadsItsListsAndStartsWithEmptyRunTimeState) {
  static_assert(offsetof(ai_weapon_inode, tuning_floats) == tuning_offset);
  ai_test::loaded_module_block image(block_with_fill(0xDDDDDDDDu));
  ASSERT_TRUE(image.ok);
  ASSERT_TRUE(image.node->is_a(ai_weapon_inode::mash_class_hash));
  auto* m = static_cast<ai_weapon_inode*>(image.node);
  EXPECT_EQ(m->get_kind(), ai_inode_weapon);
  ASSERT_NE(m->hands, nullptr);
  ASSERT_EQ(m->list(0, 0).count, 1u);
  ASSERT_EQ(m->list(1, 2).count, 1u);
  EXPECT_EQ(m->list(0, 1).count, 0u);
  EXPECT_EQ(m->list(0, 0).data[0]->weapon_name(), gun_name);
  EXPECT_EQ(m->list(1, 2).data[0]->weapon_name(), grenade_name);
  // The entries' run-time words are cleared; the module's own are empty.
  EXPECT_EQ(m->list(0, 0).data[0]->entity, 0u);
  EXPECT_EQ(m->list(0, 0).data[0]->enabled, 0);
  EXPECT_EQ(m->list(0, 0).data[0]->owned, 0);
  EXPECT_EQ(m->loose.count, 0u);
  EXPECT_EQ(m->aim_target, 0u);
  EXPECT_EQ(m->current[0], nullptr);
  EXPECT_EQ(m->wanted[1], nullptr);
  EXPECT_EQ(m->combat_items, nullptr);
  EXPECT_EQ(m->weapon_lock.count, 0u);
  EXPECT_EQ(m->get_weapon_action(0), 0u) << "a loaded action id names nothing queued";
  EXPECT_FLOAT_EQ(m->tuning_floats[0], 1.5f) << "the tuning words are the record's own";
  EXPECT_FLOAT_EQ(m->tuning_floats[3], 4.5f);
  // The combat states' items are made on first use and go with the module.
  EXPECT_NE(m->combat_item_for(gun_name), nullptr);
  EXPECT_EQ(m->combat_item_for(gun_name), m->combat_item_for(gun_name));
  image.node->release_members();
  EXPECT_EQ(m->combat_items, nullptr);
}

TEST_F(LoadedWeaponModule, JoiningTheCoreMakesAndEquipsTheStartWeapons) {
  ai_test::loaded_module_block image(block_with_fill(0xA5A5A5A5u));
  ASSERT_TRUE(image.ok);
  auto* m = static_cast<ai_weapon_inode*>(image.node);
  armed_actor body;
  ASSERT_EQ(body.core->add_inode(m), m);
  ai_weapons_run_queued();
  const ai_weapon_entry* gun = m->list(0, 0).data[0];
  const ai_weapon_entry* grenade = m->list(1, 2).data[0];
  ASSERT_NE(gun->entity, 0u) << "the gun is made from its template";
  ASSERT_NE(grenade->entity, 0u);
  EXPECT_EQ(scope->arms.made.size(), 2u);
  EXPECT_EQ(m->current[0], gun) << "the gun is equipped in the right hand";
  EXPECT_EQ(m->current[1], nullptr) << "the grenade is enabled, not equipped";
  EXPECT_EQ(find(entity_base_from_handle(gun->entity))->holder, body.handle);
  // The combat states find both by name, ready to fire.
  const combat_weapon_item* item = ai_weapon_combat_item(&body, grenade_name);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->weapon, grenade->entity);
  EXPECT_EQ(item->ready, 1);
  EXPECT_EQ(item->shot_kind, 2);
  // The core lets go of its loaded module's members, weapons included.
  body.core->modules->data[0] = nullptr;
  body.core->modules->count = 0;
  m->release_members();
  ai_weapons_run_queued();
  EXPECT_EQ(scope->arms.destroyed, 2u);
}

}  // namespace
