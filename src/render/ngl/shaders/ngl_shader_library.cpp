#include "render/ngl/shaders/ngl_shader_library.h"

#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/handlers/shader_manager.h"
#include "resources/packs/resource_context.h"

namespace {

// The device reads byte code to its end token, past the resource's bytes
// when the code is damaged: the frame is checked within the resource's size
// first, on an aligned copy.
bool checked_words(const uint8_t* byte_code, uint32_t size, uint32_t version, std::vector<uint32_t>& words) {
  if (nglDevice == nullptr || byte_code == nullptr) return false;
  words.resize(size / 4);
  if (!words.empty()) std::memcpy(words.data(), byte_code, words.size() * 4);
  const d3d9_blob::parsed parsed = d3d9_blob::parse(words.data(), words.size());
  if (words.empty() || !parsed.ok || parsed.version != version) {
    debug_printf("NGL: shader byte code of %u bytes is damaged; no shader made.\n", static_cast<unsigned>(size));
    return false;
  }
  return true;
}

void* create_vertex_shader(const uint8_t* byte_code, uint32_t size) {
  std::vector<uint32_t> words;
  if (!checked_words(byte_code, size, d3d9_blob::vertex_version, words)) return nullptr;
  IDirect3DVertexShader9* shader = nullptr;
  if (nglDevice->CreateVertexShader(reinterpret_cast<const DWORD*>(words.data()), &shader) != D3D_OK) return nullptr;
  return shader;
}

void* create_pixel_shader(const uint8_t* byte_code, uint32_t size) {
  std::vector<uint32_t> words;
  if (!checked_words(byte_code, size, d3d9_blob::pixel_version, words)) return nullptr;
  IDirect3DPixelShader9* shader = nullptr;
  if (nglDevice->CreatePixelShader(reinterpret_cast<const DWORD*>(words.data()), &shader) != D3D_OK) return nullptr;
  return shader;
}

void release_shader(void* shader) {
  if (shader != nullptr) static_cast<IUnknown*>(shader)->Release();
}

}  // namespace

void ngliInstallShaderLibrary() {
  resource_renderer_services s = resource_renderer();
  s.default_texture = ngl_default_texture;
  // TODO(render): the second handle, the texture the lighting code reads;
  // which of the renderer's textures it is has not been settled, so none is
  // lent and the texture checks count only the default as a stand-in.
  s.create_vertex_shader = create_vertex_shader;
  s.create_pixel_shader = create_pixel_shader;
  s.release_shader = release_shader;
  resource_renderer.install(s);
}

void ngliReleaseShaderLibrary() {
  g_shader_manager.clear();
  resource_renderer.reset();
}
