#pragma once
// A world for the glyph-set tests: the entity handle table and classes, and
// entity templates by name that the world clones glyph sets from.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"

namespace ui_text_test {

class glyph_world {
 public:
  glyph_world() {
    entity_test::world_start();
    current() = this;
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      auto it = current()->templates.find(name);
      if (it == current()->templates.end()) return false;
      *image = it->second->data();
      *size = it->second->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(&current()->list, e); };
    scene_entity_world.install(w);
    world_record_.emplace(game_state_record{.world_entities = &list});
  }
  ~glyph_world() {
    world_record_.reset();
    scene_entity_world.reset();
    entity_world.reset();
    entity_regions.reset();
    // The world's last step still reads the entities cloned from the
    // templates' bytes, so those go after it.
    entity_test::world_stop();
    templates.clear();
    current() = nullptr;
  }
  glyph_world(const glyph_world&) = delete;
  glyph_world& operator=(const glyph_world&) = delete;

  void add_template(const char* name, const std::vector<uint8_t>& image) {
    templates[compute_string_hash(name)] = std::make_unique<fixture_buffer>(image);
  }

  world_entity_list list;

 private:
  static glyph_world*& current() {
    static glyph_world* world = nullptr;
    return world;
  }
  std::map<uint32_t, std::unique_ptr<fixture_buffer>> templates;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
};

}  // namespace ui_text_test
