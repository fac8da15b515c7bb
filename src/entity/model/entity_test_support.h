// Shared by the entity model's tests: a small world of fake regions behind
// the world services, and the start-up the entity model needs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/frame/moved_entity_list.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/entities/entity_image_writer.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/register_mash_classes.h"

// A district of the tests' world. The entity model knows districts only as
// the world's `region*`, never their insides, so this stand-in is a type of
// its own: many test programs link the world's real `region` too, and two
// classes of one name in one program share their members' symbols (a test's
// district would be destroyed by the world's destructor). Its address is the
// pointer the entity model takes: `&d` gives a `region*`, and
// test_district_of turns one back.
struct test_district {
  uint32_t flags = 0;
  bool has_data = true;
  bool render_data = true;
  std::vector<entity*> members;
  std::vector<std::pair<entity*, bool>> render_entries;  // last filing per entity

  region* operator&() { return reinterpret_cast<region*>(this); }
  const region* operator&() const { return reinterpret_cast<const region*>(this); }
};

inline test_district* test_district_of(region* r) { return reinterpret_cast<test_district*>(r); }
inline const test_district* test_district_of(const region* r) { return reinterpret_cast<const test_district*>(r); }

namespace entity_test {

inline bool g_world = true;
inline uint32_t g_render_frame = 100;
inline uint32_t g_frame = 7;
inline std::vector<std::pair<uint32_t, bool>> g_far_clip_queue;

inline void add_entity(region* place, entity* e) {
  test_district* r = test_district_of(place);
  if (std::find(r->members.begin(), r->members.end(), e) != r->members.end()) return;
  if (e->add_region(place)) r->members.push_back(e);
}

inline void remove_entity(region* place, entity* e) {
  test_district* r = test_district_of(place);
  auto it = std::find(r->members.begin(), r->members.end(), e);
  if (it == r->members.end()) return;
  r->members.erase(it);
  e->remove_region(place);
}

inline void file_render(region* place, entity* e, bool shown) {
  test_district* r = test_district_of(place);
  for (auto& entry : r->render_entries)
    if (entry.first == e) {
      entry.second = shown;
      return;
    }
  r->render_entries.push_back({e, shown});
}

inline entity_world_services world_services() {
  entity_world_services s = {};
  s.world_exists = [] { return g_world; };
  s.queue_entity_handle = [](uint32_t h, bool f) { g_far_clip_queue.push_back({h, f}); };
  return s;
}

inline entity_region_services region_services() {
  entity_region_services s = {};
  s.render_frame_number = [] { return g_render_frame; };
  s.region_add_entity = add_entity;
  s.region_remove_entity = remove_entity;
  s.region_flags = [](const region* r) { return test_district_of(r)->flags; };
  s.region_has_data = [](const region* r) { return test_district_of(r)->has_data; };
  s.region_has_render_data = [](const region* r) { return test_district_of(r)->render_data; };
  s.region_file_render_entry = file_render;
  return s;
}

// Handle table, event registry with the entity handlers, classes, world:
// started and stopped by world_fixture, or by a fixture with another base.
inline const uint32_t* frame_before_world = nullptr;
inline void world_start() {
  entity_handle_table_init();
  event_registry_setup();
  register_entity_event_handlers();
  bind_entity_mash_classes();
  register_mash_classes();
  g_world = true;
  g_far_clip_queue.clear();
  entity_world.install(world_services());
  entity_regions.install(region_services());
  // The frame only: what a fixture stated of the game before stays, and the
  // frame it held comes back at the stop (a fixture may run several worlds
  // in turn).
  frame_before_world = g_game_state.frame_count;
  g_game_state.frame_count = &g_frame;
  moved_entity_list_process();
}
inline void world_stop() {
  moved_entity_list_process();
  entity_world.reset();
  entity_regions.reset();
  scene_entity_world.reset(&scene_entity_world_services::limbo_add);
  scene_entity_world.reset(&scene_entity_world_services::limbo_remove);
  scene_entity_world.reset(&scene_entity_world_services::belongs_in_limbo);
  g_game_state.frame_count = frame_before_world;
  event_registry_shutdown();
  entity_handle_table_free();
}

class world_fixture : public ::testing::Test {
 protected:
  void SetUp() override { world_start(); }
  void TearDown() override { world_stop(); }
};

// An interface of the tests: its type id and the names it answers are its own.
class test_interface : public generic_interface {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("entity_test_interface");
  using mash_base_class = generic_interface;

  explicit test_interface(uint32_t type, uint32_t known_name = 0, float number = 0)
      : type_id(type), name(known_name), value(number) {}
  explicit test_interface(mash_in_place_t t) : generic_interface(t) {}

  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<generic_interface>(hash); }
  uint32_t get_size() const override { return sizeof(test_interface); }

  const char* get_name() const override { return "test"; }
  uint32_t get_type_id() const override { return type_id; }
  uint32_t get_owner_level() const override { return 2; }
  bool get_num(string_hash n, float& out, uint32_t) override {
    if (type_id != interface_type_script_data && n.value != name) return false;
    out = (type_id == interface_type_script_data && n.value != name) ? 0.0f : value;
    return true;
  }
  bool set_num(string_hash n, float v, uint32_t) override {
    if (type_id != interface_type_script_data && n.value != name) return false;
    name = n.value;
    value = v;
    return true;
  }
  void post_unmash() override {
    generic_interface::post_unmash();
    ++post_unmash_calls;
  }

  static inline int post_unmash_calls = 0;
  static void register_class() {
    test_interface scratch(0u);
    mash_class_registry::register_class(&mash_class_hash, &scratch);
  }

  uint32_t type_id;
  uint32_t name;
  float value;
};
static_assert(sizeof(test_interface) == 24);

// A test_interface of the given type as an entity image's table holds it.
inline entity_image_interface test_interface_image(uint32_t type) {
  return {test_interface::mash_class_hash, sizeof(test_interface), {{offsetof(test_interface, type_id), type}}};
}

}  // namespace entity_test
