#include "world/lights/light_source.h"

#include <new>

#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/mash/mash_info.h"

light_properties light_properties_make(uint32_t kind, const float (&color)[4], const float (&color2)[4],
                                       float near_range, float far_range) {
  light_properties p = {};
  p.kind = kind;
  for (int i = 0; i < 4; ++i) {
    p.color[i] = color[i];
    p.color2[i] = color2[i];
  }
  p.near_range = near_range;
  p.far_range = far_range;
  const float span = far_range - near_range;
  p.inverse_range = span == 0.0f ? 1e10f : 1.0f / span;
  p.flags = 1;
  return p;
}

light_source::light_source(const light_properties& source, entity_base* parent, string_hash id)
    : entity(id, 0), properties(new (std::nothrow) light_properties(source)) {
  // word72 is the one field a copy does not carry.
  if (properties != nullptr) properties->word72 = 0;
  if (parent != nullptr) set_parent(parent);
}

light_source::~light_source() {
  delete properties;
  properties = nullptr;
}

void light_source::release_members() {
  remove_from_all_regions(true);
  properties = nullptr;
  entity::release_members();
}

float light_source::get_visual_radius() { return properties != nullptr ? properties->far_range : 0.0f; }

light_texture_ref* light_properties_unmash(mash_info& info, uint32_t section) {
  auto* ref = reinterpret_cast<light_texture_ref*>(info.take(section, 4, sizeof(light_texture_ref)));
  if (ref == nullptr) return nullptr;
  ref->texture = ref->name_hash != compute_string_hash("") ? nglGetTexture(ref->name_hash) : nullptr;
  return ref;
}
