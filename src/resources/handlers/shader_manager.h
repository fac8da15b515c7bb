#pragma once
// The shaders made from the byte code of loaded packs, one map of vertex
// shaders and one of pixel shaders, each keyed by the resource's name hash.
// A shader stays when its pack unloads; loading the same name again
// releases the old shader and keeps the new one in its place, when the new
// one could be made (otherwise the old one stays).

#include <cstdint>
#include <map>

// Shaders are made and released through the renderer's table
// (resource_renderer, resources/packs/resource_context.h), installed by the
// renderer with its device. Until then nothing is made (null shaders) and
// there is nothing to release.

class shader_manager {
 public:
  ~shader_manager() { clear(); }
  // The manager's slot for the name (never null). It holds the new shader
  // when one was made; else what it held (null for a name never made, or
  // while the renderer has installed no device).
  void** create_vertex_shader(uint32_t name_hash, const uint8_t* byte_code, uint32_t size);
  void** create_pixel_shader(uint32_t name_hash, const uint8_t* byte_code, uint32_t size);
  void* find_vertex_shader(uint32_t name_hash) const;
  void* find_pixel_shader(uint32_t name_hash) const;
  // The manager's slot for the name, or null: an object whose first field
  // is the shader, which follows a reload of the same name.
  void* const* find_vertex_shader_slot(uint32_t name_hash) const;
  void* const* find_pixel_shader_slot(uint32_t name_hash) const;
  // Releases every shader.
  void clear();

 private:
  void** create(std::map<uint32_t, void*>& map, uint32_t name_hash, void* (*make)(const uint8_t*, uint32_t),
                const uint8_t* byte_code, uint32_t size);
  std::map<uint32_t, void*> vertex_shaders;
  std::map<uint32_t, void*> pixel_shaders;
};

extern shader_manager g_shader_manager;
