#pragma once
// The HUD tests' harness: the kit's layouts loaded in a pack, its models
// given to the world as entity templates, a frame to draw into with a
// distinct mesh per model member (so a drawn mesh names its member), and the
// polled game state the widgets read: a hero entity with a damage, a
// script-data and a player interface whose targets the test sets, the meter
// manager with meters of types 0, 1 and 2, and the upgrade store's tiers.

#include "entity/model/services/game_state.h"
#include "ui/hud/meters/health_ring.h"
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/hud_kit.h"
#include "fixtures/ui/widget_model_kit.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data_interface.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/hud_test_state.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace hud_test {

// An entity of the test with a damage interface (and, on demand, script
// data and a player interface).
class test_actor : public entity {
 public:
  test_actor() : entity(string_hash("hud_test_actor"), 0) {
    interfaces = new entity_interface_table();
    damage = create_damage_interface_on_demand(this);
    damage->set_owner(this);
    damage->hit_points.minimum = 0;
    damage->hit_points.maximum = 100;
    damage->hit_points.current = 100;
  }
  ~test_actor() override {
    interfaces->clear();
    delete interfaces;
    interfaces = nullptr;
  }
  void set_health(int32_t hp) { damage->hit_points.current = hp; }
  void set_script_string(const char* name, const char* text) {
    if (data == nullptr) data = create_script_data_interface_on_demand(this);
    data->set_string(string_hash(name), text, 0);
  }
  test_player* make_player() {
    player = new test_player();
    interface_table_insert(interfaces, player);
    player->owner = this;
    return player;
  }
  damage_interface* damage = nullptr;
  script_data_interface* data = nullptr;
  test_player* player = nullptr;
};

inline entity*& g_hero = g_game_state.hero;  // the game's hero is the record's, put back with it
inline bool g_fighting = true;
inline world_entity_list* g_models = nullptr;
inline std::map<uint32_t, std::unique_ptr<fixture_buffer>>* g_templates = nullptr;

// One drawn mesh: its member's name and the parameter words it drew with.
struct drawn_member {
  std::string name;
  std::vector<uint32_t> params;
  bool has(uint32_t kind) const {
    const uint64_t mask = uint64_t{params[0]} | uint64_t{params[1]} << 32;
    return (mask >> kind & 1u) != 0;
  }
  // Word i of the value a pointer parameter points at.
  float value(uint32_t kind, int word) const {
    auto* p = reinterpret_cast<const float*>(static_cast<uintptr_t>(params[2 + kind]));
    return p[word];
  }
};

class hud_fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_test::world_start();
    g_models = &models;
    g_templates = &templates;
    for (const hud_kit_model& m : hud_kit_models())
      templates[compute_string_hash(m.name.c_str())] = std::make_unique<fixture_buffer>(widget_model_image(m.members));
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      auto it = g_templates->find(name);
      if (it == g_templates->end()) return false;
      *image = it->second->data();
      *size = static_cast<uint32_t>(it->second->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(g_models, e); };
    scene_entity_world.install(w);
    world_record_.emplace(game_state_record{.world_entities = g_models});

    resource_handler_table_reset();
    register_widget_record_handlers();
    hud_kit_add_layouts(writer);
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    scope = std::make_unique<resource_context_scope>(&pack->slot);

    mesh_params_register();
    ngl_reset_frame();
    g_igo_draw = igo_draw_state{};
    g_igo_draw.light_set = &light_set;

    g_hero = nullptr;
    g_fighting = true;
    ui_game_services fighting = ui_game_links();
    fighting.hero_fighting = [] { return g_fighting; };
    fighting_.emplace(ui_game_links, fighting);

    previous_meters = g_meter_manager;
    g_meter_manager = &meters;
    file.meters.owns_elements = 0;
    for (test_meter* m : {&special, &alignment, &health}) file.meters.push_back(m);
    meters.register_meters(&file);
    previous_upgrades = g_upgrade_manager;
    g_upgrade_manager = &upgrades;
  }
  void TearDown() override {
    // Rings the enemy display made are world entities of the kit's models.
    health_ring_release_made();
    g_upgrade_manager = previous_upgrades;
    meters.clear_meters();
    g_meter_manager = previous_meters;
    fighting_.reset();
    g_hero = nullptr;
    g_igo_draw = igo_draw_state{};
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
    scope.reset();
    if (pack) pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
    world_record_.reset();
    scene_entity_world.reset();
    entity_world.reset();
    entity_regions.reset();
    templates.clear();
    entity_test::world_stop();
    g_models = nullptr;
    g_templates = nullptr;
  }

  // The upgrade store with `count` tiers of which the hero reached `level`.
  void set_tiers(int32_t level, int32_t count) {
    upgrades.level_thresholds.assign(static_cast<size_t>(count), 1);
    upgrades.collectible_level = level;
  }

  // The members' meshes go back to the model when this goes: hold it after
  // the widget, so that it goes first.
  class meshed : public entity {
   public:
    explicit meshed(nglMesh* m) : mesh_(m) {
      po.set_identity();
      world_po = &po;
    }
    ~meshed() override { world_po = nullptr; }
    nglMesh* get_mesh() const override { return mesh_; }
    matrix4x4 po;

   private:
    nglMesh* mesh_;
  };
  struct mesh_swap {
    conglomerate* c = nullptr;
    std::vector<entity_base*> kept;
    std::vector<std::unique_ptr<nglMesh>> meshes;
    std::vector<std::unique_ptr<meshed>> stand_ins;
    ~mesh_swap() {
      for (size_t i = 0; i < kept.size(); ++i) c->members.data[i] = kept[i];
    }
  };

  // Binds the widget and gives each member of its model (the kit's model of
  // that name) a mesh of its own.
  std::unique_ptr<mesh_swap> give_meshes(IGO3DWidget& w, const char* model_name) {
    if (!w.assets_bound) w.BindAssets();
    w.assets_bound = 1;
    auto* e = static_cast<entity_base*>(entity_from_handle(w.model));
    auto sw = std::make_unique<mesh_swap>();
    if (e == nullptr || !e->is_conglomerate()) {
      ADD_FAILURE() << "the widget made no model";
      return sw;
    }
    const hud_kit_model* kit = nullptr;
    for (const hud_kit_model& m : hud_kit_models())
      if (m.name == model_name) kit = &m;
    auto* c = static_cast<conglomerate*>(e);
    if (kit == nullptr || kit->members.size() != c->member_count()) {
      ADD_FAILURE() << "no kit model " << model_name;
      return sw;
    }
    sw->c = c;
    // The model keeps its members sorted by id and finds them by their ids:
    // each name is looked up before the stand-ins (which have none) go in.
    std::vector<std::string> names(c->member_count(), "?");
    for (const std::string& name : kit->members) {
      const int32_t i = static_cast<int16_t>(c->find_member_index(compute_string_hash(name.c_str())));
      if (i >= 0) names[static_cast<size_t>(i)] = name;
    }
    for (uint32_t i = 0; i < c->member_count(); ++i) {
      sw->kept.push_back(c->members.data[i]);
      sw->meshes.push_back(std::make_unique<nglMesh>());
      sw->stand_ins.push_back(std::make_unique<meshed>(sw->meshes.back().get()));
      c->members.data[i] = sw->stand_ins.back().get();
      mesh_names[sw->meshes.back().get()] = names[i];
    }
    return sw;
  }

  // Draws the widget into a fresh frame: the members it drew, in order.
  std::vector<drawn_member> draw(IGO3DWidget& w) {
    ngl_reset_frame();
    w.Draw();
    std::vector<drawn_member> out;
    for (const ngl_mesh_add& m : ngl_current_frame().meshes) {
      auto it = mesh_names.find(m.mesh);
      out.push_back({it != mesh_names.end() ? it->second : std::string("?"), m.params});
    }
    return out;
  }
  static const drawn_member* find(const std::vector<drawn_member>& drawn, const std::string& name) {
    for (const drawn_member& d : drawn)
      if (d.name == name) return &d;
    return nullptr;
  }

  int light_set = 0;
  world_entity_list models;
  std::map<uint32_t, std::unique_ptr<fixture_buffer>> templates;
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  std::optional<scoped_install<ui_game_services>> fighting_;  // the hero's fighting mode

  meter_manager meters;
  meter_manager* previous_meters = nullptr;
  meter_data_file file{};
  test_meter special{0}, alignment{1}, health{2};
  upgrade_manager upgrades;
  upgrade_manager* previous_upgrades = nullptr;

 public:
  std::map<const nglMesh*, std::string> mesh_names;
};

}  // namespace hud_test
