#pragma once
// A world for widget tests whose models are cloned from templates made by
// the widget-model kit: models by name, the world's entity list the widgets
// create them in, and the destroy service that takes them out of it. One
// lives for a test; it puts the world services back when it goes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/containers/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/ui/widget_model_kit.h"

class widget_model_world {
 public:
  widget_model_world() {
    entity_test::world_start();
    current() = this;
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      auto& templates = current()->templates;
      auto it = templates.find(name);
      if (it == templates.end()) return false;
      *image = it->second->data();
      *size = static_cast<uint32_t>(it->second->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    scene_entity_world_services w = scene_entity_world();
    w.world_entities = [] { return &current()->list; };
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(&current()->list, e); };
    scene_entity_world.install(w);
  }
  ~widget_model_world() {
    scene_entity_world.reset();
    entity_world.reset();
    templates.clear();
    entity_test::world_stop();
    current() = nullptr;
  }
  widget_model_world(const widget_model_world&) = delete;
  widget_model_world& operator=(const widget_model_world&) = delete;

  // A conglomerate model whose members have these names.
  void add_model(const char* name, const std::vector<std::string>& members) {
    templates[compute_string_hash(name)] = std::make_unique<fixture_buffer>(widget_model_image(members));
  }
  // A plain entity model without members.
  void add_plain_model(const char* name) {
    templates[compute_string_hash(name)] = std::make_unique<fixture_buffer>(widget_plain_model_image());
  }

  world_entity_list list;
  std::map<uint32_t, std::unique_ptr<fixture_buffer>> templates;

 private:
  static widget_model_world*& current() {
    static widget_model_world* world = nullptr;
    return world;
  }
};
