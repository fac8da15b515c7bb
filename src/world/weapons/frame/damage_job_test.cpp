// The damage job: destroyer entities made from the destroyed entity's second
// template, and the explosion's life: made, pushed (the push capped at 15),
// held, faded and ended; a template that cannot be made ends it at once.

#include "interfaces/base/quest_event_sink.h"
#include "entity/model/services/game_state.h"
#include "world/weapons/frame/damage_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/effects/ise_effect_services.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// The tests' template pack: one entity image, found under two names.
struct template_store {
  std::unique_ptr<fixture_buffer> image;
} g_templates;
world_entity_list* g_list = nullptr;
// The camera that renders, which a test takes away and gives back; the
// fixture puts the record back as it was.
entity*& g_camera = g_game_state.current_camera;

// The physics records the pushes take: a push without a free one is
// refused, and an explosion that goes gives its record back.
struct push_log {
  std::vector<std::string> calls;
  vector3d push;
  int32_t mode = -1;
  int32_t free_records = 192;
  std::vector<uint32_t> pushed;  // handles holding a record
} * g_log = nullptr;

class DamageJob : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    entity_image_contents c;
    c.id = h("template_id");
    c.flags = entity_base::flag_visible;
    g_templates.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != h("wreck") && name != h("burst")) return false;
      *image = g_templates.image->data();
      *size = g_templates.image->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    g_list = &list;
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(g_list, e); };
    world_.emplace(scene_entity_world, w);
    world_record_.emplace(game_state_record{.world_entities = g_list});
    g_log = &log;
    world_game_services hooks = world_game();
    hooks.apply_force = [](entity_base* e, int32_t mode, const vector3d& push, float, void*) {
      if (g_log->free_records == 0) {
        g_log->calls.push_back("apply_force refused");
        return false;
      }
      g_log->calls.push_back("apply_force");
      g_log->mode = mode;
      g_log->push = push;
      --g_log->free_records;
      g_log->pushed.push_back(e->handle);
      return true;
    };
    quest_event_sink_services quests = quest_event_sink();
    quests.quest_game_event_about = [](int32_t event, entity_base*) {
      g_log->calls.push_back("quest " + std::to_string(event));
    };
    hooks_.emplace(world_game, hooks);
    quests_.emplace(quest_event_sink, quests);
    interfaces_game_services frame = interfaces_game();
    frame.remove_physics_record = [](entity_base* e) {
      auto& held = g_log->pushed;
      auto it = std::find(held.begin(), held.end(), e->handle);
      if (it == held.end()) return;
      held.erase(it);
      ++g_log->free_records;
    };
    frame_hooks_.emplace(interfaces_game, frame);
    camera = std::make_unique<entity>(string_hash("camera"), 0u);
    g_camera = camera.get();
    source = std::make_unique<actor>(string_hash("source"), 0u);
    source->set_abs_position(vector3d(0.0f, 0.0f, 20.0f));
  }
  void TearDown() override {
    explosion_list_clear();
    while (!list.entities.empty()) world_destroy_entity(&list, list.entities.back());
    source.reset();
    camera.reset();
    g_camera = nullptr;
    frame_hooks_.reset();
    quests_.reset();
    hooks_.reset();
    world_record_.reset();
    world_.reset();
    g_list = nullptr;
    g_log = nullptr;
    world_fixture::TearDown();
    g_templates.image.reset();
  }
  explosion* queue_explosion(uint32_t template_name, float hold, float fade, const vector3d& push) {
    destroy_info info{};
    info.replacement.name = template_name;
    info.replacement.launch[explosion_setting_hold_time] = hold;
    info.replacement.launch[explosion_setting_fade_time] = fade;
    info.replacement.launch[explosion_setting_keep_radius] = 10.0f;
    info.replacement.launch[explosion_setting_cull_radius] = 1000.0f;
    auto* x = new explosion(source.get(), info, push, 1.0f);
    explosion_list_push(x);
    return x;
  }

  world_entity_list list;
  push_log log;
  std::optional<scoped_install<scene_entity_world_services>> world_;
  std::optional<scoped_game_state> world_record_;  // the world list and camera of the tests
  std::optional<scoped_install<world_game_services>> hooks_;
  std::optional<scoped_install<quest_event_sink_services>> quests_;
  std::optional<scoped_install<interfaces_game_services>> frame_hooks_;
  std::unique_ptr<entity> camera;
  std::unique_ptr<actor> source;
};

TEST_F(DamageJob, PushesLongerThanFifteenAreCapped) {
  const struct {
    vector3d push;
    vector3d applied;
  } cases[] = {
      {{0, 0, 20}, {0, 0, 15}},
      {{0, 0, 15}, {0, 0, 15}},
      {{3, 4, 0}, {3, 4, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{-30, 0, 0}, {-15, 0, 0}},
  };
  for (const auto& c : cases) {
    const vector3d v = explosion_capped_push(c.push);
    EXPECT_FLOAT_EQ(v.x, c.applied.x);
    EXPECT_FLOAT_EQ(v.y, c.applied.y);
    EXPECT_FLOAT_EQ(v.z, c.applied.z);
  }
  // And the push the new explosion entity gets.
  queue_explosion(h("burst"), 1.0f, 1.0f, vector3d(0, 0, 20));
  damage_frame_advance(0.1f);
  ASSERT_EQ(log.calls, std::vector<std::string>{"apply_force"});
  EXPECT_FLOAT_EQ(log.push.z, 15.0f);
  EXPECT_EQ(log.mode, 3);
}

TEST_F(DamageJob, AnExplosionIsMadeHeldFadedAndEnded) {
  explosion* x = queue_explosion(h("burst"), 0.25f, 0.5f, vector3d(0, 0, 1));
  damage_frame_advance(0.125f);
  ASSERT_NE(x->spawned, 0u);
  keld_base* made = entity_from_handle(x->spawned);
  ASSERT_NE(made, nullptr);
  const uint32_t handle = x->spawned;
  EXPECT_EQ(list.entities.size(), 1u);
  EXPECT_EQ(x->hold_time, 0.25f) << "the first frame only makes it";

  damage_frame_advance(0.125f);
  damage_frame_advance(0.125f);
  EXPECT_EQ(x->hold_time, 0.0f);
  EXPECT_EQ(x->fade_remaining, 0.5f) << "held, not faded";
  damage_frame_advance(0.25f);
  EXPECT_FLOAT_EQ(x->fade_remaining, 0.25f);
  ASSERT_NE(explosion_list(), nullptr);
  damage_frame_advance(0.25f);
  EXPECT_EQ(explosion_list(), nullptr) << "the list goes with its last explosion";
  EXPECT_EQ(entity_from_handle(handle), nullptr) << "and the explosion entity with it";
}

TEST_F(DamageJob, HoldAndFadeOfZeroEndOnTheNextFrame) {
  explosion* x = queue_explosion(h("burst"), 0.0f, 0.0f, vector3d(0, 0, 1));
  damage_frame_advance(0.1f);
  EXPECT_NE(x->spawned, 0u);
  ASSERT_NE(explosion_list(), nullptr);
  damage_frame_advance(0.1f);
  EXPECT_EQ(explosion_list(), nullptr);
}

// A fade of 0.0001 or less has no inverse: the entity is fully transparent
// as soon as the hold is over.
TEST_F(DamageJob, TheInverseFadeTime) {
  const struct {
    float fade;
    float inverse;
  } cases[] = {{0.0f, 0.0f}, {0.0001f, 0.0f}, {-1.0f, 0.0f}, {0.0002f, 5000.0f}, {0.5f, 2.0f}};
  for (const auto& c : cases) {
    const explosion* x = queue_explosion(h("burst"), 0.0f, c.fade, vector3d(0, 0, 1));
    EXPECT_FLOAT_EQ(x->inverse_fade_time, c.inverse) << c.fade;
    EXPECT_EQ(x->fade_remaining, c.fade);
  }
}

TEST_F(DamageJob, ExplosionsEndOutOfRangeOrWithoutTheirEntity) {
  // Made, then the camera goes: out of range, finished.
  queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
  damage_frame_advance(0.1f);
  g_camera = nullptr;
  damage_frame_advance(0.1f);
  EXPECT_EQ(explosion_list(), nullptr);

  // Made, then its entity destroyed by someone else.
  g_camera = camera.get();
  explosion* x = queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
  damage_frame_advance(0.1f);
  world_destroy_entity(&list, static_cast<entity_base*>(entity_from_handle(x->spawned)));
  damage_frame_advance(0.1f);
  EXPECT_EQ(explosion_list(), nullptr);

  // A template that cannot be made ends it on the same pass.
  queue_explosion(h("no_such_template"), 5.0f, 5.0f, vector3d(0, 0, 1));
  damage_frame_advance(0.1f);
  EXPECT_EQ(explosion_list(), nullptr);
  EXPECT_TRUE(list.entities.empty());
}

// A new explosion finds every physics record taken: the oldest other one
// gives its record up, wherever it lies in the list, and the walk unlinks it
// without skipping or repeating the others.
TEST_F(DamageJob, ANewExplosionsPushDropsTheOldestOtherOne) {
  const struct {
    const char* name;
    bool fresh_first;  // the new one ahead of the others, else behind them
  } cases[] = {
      {"dropped ahead of the walk", true},
      {"dropped behind the walk", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    explosion* young = queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
    explosion* old = queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
    damage_frame_advance(0.1f);
    ASSERT_EQ(log.pushed.size(), 2u);
    young->age = 1.0f;
    old->age = 9.0f;
    const uint32_t old_entity = old->spawned;
    log.free_records = 0;
    log.calls.clear();

    // Older than both by its age, yet the one whose push needs the record.
    explosion* fresh = queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
    fresh->age = 100.0f;
    std::vector<explosion*>& all = *explosion_list();
    if (c.fresh_first) std::rotate(all.begin(), all.end() - 1, all.end());

    damage_frame_advance(0.1f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"apply_force refused", "apply_force"}));
    ASSERT_NE(explosion_list(), nullptr);
    const std::vector<explosion*> expected = c.fresh_first ? std::vector<explosion*>{fresh, young}
                                                           : std::vector<explosion*>{young, fresh};
    EXPECT_EQ(*explosion_list(), expected);
    EXPECT_EQ(entity_from_handle(old_entity), nullptr) << "the dropped one's entity goes with it";
    EXPECT_NE(fresh->spawned, 0u);
    EXPECT_EQ(log.pushed, (std::vector<uint32_t>{young->spawned, fresh->spawned}));
    EXPECT_FLOAT_EQ(young->age, 1.1f) << "advanced once";
    explosion_list_clear();
    log.free_records = 192;
    log.pushed.clear();
  }
}

TEST_F(DamageJob, WithNothingToDropTheExplosionGoesUnpushed) {
  log.free_records = 0;
  explosion* x = queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
  damage_frame_advance(0.1f);
  EXPECT_EQ(log.calls, std::vector<std::string>{"apply_force refused"});
  EXPECT_NE(x->spawned, 0u) << "made and shown all the same";
  ASSERT_NE(explosion_list(), nullptr);
  EXPECT_EQ(explosion_list()->size(), 1u);
  EXPECT_TRUE(explosion_list_drop_oldest()) << "out of the walk it is droppable";
  EXPECT_EQ(explosion_list(), nullptr);
}

// Keep radius 10 and cull radius 1000 around a camera at the origin looking
// along +z: behind the camera only the keep radius holds an explosion.
TEST_F(DamageJob, TheKeepAndCullRadiiAroundTheCamera) {
  const struct {
    vector3d at;
    bool stays;
  } cases[] = {
      {{0, 0, -5}, true},     // behind, within the keep radius
      {{0, 0, -20}, false},   // behind, beyond it
      {{0, 0, 20}, true},     // in front
      {{0, 0, 999}, true},    // in front, within the cull radius
      {{0, 0, 1001}, false},  // beyond the cull radius
      {{10, 0, 0}, true},     // on the keep radius
      {{11, 0, 0}, false},    // beside the camera, not in front
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.z);
    source->set_abs_position(c.at);
    queue_explosion(h("burst"), 5.0f, 5.0f, vector3d(0, 0, 1));
    damage_frame_advance(0.1f);
    ASSERT_NE(explosion_list(), nullptr) << "made wherever it is";
    damage_frame_advance(0.1f);
    EXPECT_EQ(explosion_list() != nullptr, c.stays);
    explosion_list_clear();
  }
}

TEST_F(DamageJob, DestroyersAreMadeAtTheDestroyedEntitysPlace) {
  damage_interface* d = create_damage_interface_on_demand(source.get());
  destroy_info info{};
  info.second.name = h("wreck");
  d->destroy = &info;
  damage_interface_queue_destroyer(d);
  damage_frame_advance(0.1f);
  ASSERT_NE(info.spawned, 0u);
  auto* made = static_cast<entity_base*>(entity_from_handle(info.spawned));
  ASSERT_NE(made, nullptr);
  vector3d at;
  made->get_abs_position(at);
  EXPECT_EQ(at.z, 20.0f);
  EXPECT_NE(made->flags & entity_base::flag_visible, 0u);
  EXPECT_TRUE(damage_interface_destroyer_queue()->empty()) << "emptied every pass";

  // One that cannot be made is dropped all the same.
  info.second.name = h("no_such_template");
  info.spawned = 0;
  damage_interface_queue_destroyer(d);
  damage_frame_advance(0.1f);
  EXPECT_EQ(info.spawned, 0u);
  EXPECT_TRUE(damage_interface_destroyer_queue()->empty());
  d->destroy = nullptr;
}

}  // namespace
