// Shared by the game's tests: packs of entity templates (type-92 images)
// fixed up into a free-standing loaded slot, for the world to create
// entities from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_test_support.h"

namespace game_test {

inline constexpr uint32_t template_type = 92;

// An entity image with the given id, visible, at the identity.
inline std::vector<uint8_t> template_image(uint32_t id) {
  entity_image_contents c;
  c.id = id;
  c.flags = entity_base::flag_visible;
  c.flags2 = 0;
  return entity_image_write(c);
}

// A pack fixed up into a free-standing loaded slot. A text resource keeps
// the pack from being a pack of templates only.
struct template_pack {
  explicit template_pack(const std::vector<std::pair<const char*, uint32_t>>& templates)
      : build(make(templates)), part(build.part0) {
    slot.part_buffer[0] = part.data;
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "templates");
    slot.state = pack_slot_loaded;
  }
  static pack_build make(const std::vector<std::pair<const char*, uint32_t>>& templates) {
    pack_writer w;
    w.add("note.TXT", 3, text_resource_image("note"));
    for (const auto& [name, id] : templates)
      w.add_hashed(compute_string_hash(name), template_type, template_image(id));
    return w.build();
  }
  pack_build build;
  pack_test::part_buffer part;
  worldly_pack_slot slot;
};

}  // namespace game_test
