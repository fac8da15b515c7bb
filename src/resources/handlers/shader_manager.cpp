/*
 * Keeps renderer shaders in two maps from name hash to pointer, filled from byte code and read
 * back by value or by slot address. Both create calls share one routine and differ only in the map
 * and the renderer function they hand it. Map nodes do not move, so a slot address stays good
 * while other names are added, until clear empties the maps.
 */
#include "resources/handlers/shader_manager.h"

#include "resources/packs/resource_context.h"

shader_manager g_shader_manager;

void** shader_manager::create(std::map<uint32_t, void*>& map, uint32_t name_hash,
                              void* (*make)(const uint8_t*, uint32_t), const uint8_t* byte_code, uint32_t size) {
  // A new name gets a null entry here, before anything is made. If its first creation fails,
  // find_vertex_shader answers null as for an unknown name, but find_vertex_shader_slot answers a
  // real address.
  void*& slot = map[name_hash];
  // A creation that fails (damaged byte code, no device) keeps the shader
  // the name had: releasing it first would leave the slot naming nothing
  // for every material that reads it, and a null is never released.
  void* made = make(byte_code, size);
  if (made == nullptr) return &slot;
  if (slot != nullptr) resource_renderer().release_shader(slot);
  slot = made;
  return &slot;
}

void** shader_manager::create_vertex_shader(uint32_t name_hash, const uint8_t* byte_code, uint32_t size) {
  return create(vertex_shaders, name_hash, resource_renderer().create_vertex_shader, byte_code, size);
}

void** shader_manager::create_pixel_shader(uint32_t name_hash, const uint8_t* byte_code, uint32_t size) {
  return create(pixel_shaders, name_hash, resource_renderer().create_pixel_shader, byte_code, size);
}

void* shader_manager::find_vertex_shader(uint32_t name_hash) const {
  auto it = vertex_shaders.find(name_hash);
  return it != vertex_shaders.end() ? it->second : nullptr;
}

void* shader_manager::find_pixel_shader(uint32_t name_hash) const {
  auto it = pixel_shaders.find(name_hash);
  return it != pixel_shaders.end() ? it->second : nullptr;
}

void* const* shader_manager::find_vertex_shader_slot(uint32_t name_hash) const {
  auto it = vertex_shaders.find(name_hash);
  return it != vertex_shaders.end() ? &it->second : nullptr;
}

void* const* shader_manager::find_pixel_shader_slot(uint32_t name_hash) const {
  auto it = pixel_shaders.find(name_hash);
  return it != pixel_shaders.end() ? &it->second : nullptr;
}

void shader_manager::clear() {
  for (auto* map : {&vertex_shaders, &pixel_shaders}) {
    for (auto& [hash, shader] : *map)
      if (shader != nullptr) resource_renderer().release_shader(shader);
    // Ends every slot address handed out so far, and leaves nothing for a second clear, such as
    // the destructor's, to release twice.
    map->clear();
  }
}
