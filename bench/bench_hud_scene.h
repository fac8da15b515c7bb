// The world the HUD benchmarks draw in: the HUD kit's layouts loaded in a
// pack, its models handed to the world as entity templates, a light set for
// the widgets, and stand-in members that give each member of a widget's
// model a mesh of its own, so that every member a widget draws is counted.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/hud_kit.h"
#include "fixtures/ui/widget_model_kit.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_record.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"

// A member with a mesh of its own.
struct hud_bench_member : entity {
  explicit hud_bench_member(nglMesh* m) : entity(string_hash("hud_bench_member"), 0), mesh_(m) {
    po.set_identity();
    world_po = &po;
  }
  ~hud_bench_member() override { world_po = nullptr; }
  nglMesh* get_mesh() const override { return mesh_; }
  matrix4x4 po;
  nglMesh* mesh_;
};

struct hud_bench_world {
  hud_bench_world() {
    entity_handle_table_init();
    event_registry_setup();
    register_entity_event_handlers();
    bind_entity_mash_classes();
    register_mash_classes();
    list_in_use() = &list;
    templates_in_use() = &templates;
    for (const hud_kit_model& m : hud_kit_models())
      templates[compute_string_hash(m.name.c_str())] = std::make_unique<fixture_buffer>(widget_model_image(m.members));
    entity_world_services s = {};
    s.world_exists = [] { return true; };
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      auto it = templates_in_use()->find(name);
      if (it == templates_in_use()->end()) return false;
      *image = it->second->data();
      *size = it->second->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    moved_entity_list_process();
    scene_entity_world_services w = {};
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(list_in_use(), e); };
    scene_entity_world.install(w);
    g_game_state.world_entities = &list;
    resource_handler_table_reset();
    register_widget_record_handlers();
    hud_kit_add_layouts(writer);
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    mesh_params_register();
    g_igo_draw.light_set = &light_set;
  }
  ~hud_bench_world() {
    g_igo_draw = igo_draw_state{};
    pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
    scene_entity_world.reset();
    moved_entity_list_process();
    entity_world.reset();
    entity_regions.reset();
    event_registry_shutdown();
    entity_handle_table_free();
    list_in_use() = nullptr;
    templates_in_use() = nullptr;
  }
  hud_bench_world(const hud_bench_world&) = delete;
  hud_bench_world& operator=(const hud_bench_world&) = delete;

  // Binds the widget and gives each member of its model a mesh of its own;
  // the meshes in member order (none without a conglomerate model).
  std::vector<nglMesh*> give_meshes(IGO3DWidget& w) {
    std::vector<nglMesh*> made;
    if (!w.assets_bound) w.BindAssets();
    w.assets_bound = 1;
    auto* e = static_cast<entity_base*>(entity_from_handle(w.model));
    if (e == nullptr || !e->is_conglomerate()) return made;
    auto* c = static_cast<conglomerate*>(e);
    for (uint32_t i = 0; i < c->member_count(); ++i) {
      kept.push_back({c, i, c->members.data[i]});
      meshes.push_back(std::make_unique<nglMesh>());
      made.push_back(meshes.back().get());
      stand_ins.push_back(std::make_unique<hud_bench_member>(meshes.back().get()));
      c->members.data[i] = stand_ins.back().get();
    }
    return made;
  }
  // The models' own members back, before the widgets go.
  void give_back() {
    for (auto& k : kept) k.c->members.data[k.i] = k.member;
    kept.clear();
    stand_ins.clear();
    meshes.clear();
  }

  int light_set = 0;
  world_entity_list list;
  scoped_game_state record{g_game_state};  // the scene's list is the world's while it lasts
  std::map<uint32_t, std::unique_ptr<fixture_buffer>> templates;
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  struct kept_member {
    conglomerate* c;
    uint32_t i;
    entity_base* member;
  };
  std::vector<kept_member> kept;
  std::vector<std::unique_ptr<nglMesh>> meshes;
  std::vector<std::unique_ptr<hud_bench_member>> stand_ins;

 private:
  // The world's services are plain functions: they reach the one world of
  // the run through these.
  static world_entity_list*& list_in_use() {
    static world_entity_list* l = nullptr;
    return l;
  }
  static std::map<uint32_t, std::unique_ptr<fixture_buffer>>*& templates_in_use() {
    static std::map<uint32_t, std::unique_ptr<fixture_buffer>>* t = nullptr;
    return t;
  }
};
