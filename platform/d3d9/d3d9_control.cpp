// Test control of the Direct3D 9 stand-in.
#include "d3d9/d3d9_control.h"

#include <algorithm>
#include <mutex>

#include "d3d9/d3d9_device.h"

using namespace d3d9_impl;

size_t d3d9_control_live_objects() { return static_cast<size_t>(live_objects.load()); }

// The pool indexes the counter array directly, so a value cast from outside 0 to 3 is answered
// with 0 before it gets there.
size_t d3d9_control_live_in_pool(D3DPOOL pool) {
  if (pool < 0 || pool > 3) return 0;
  return static_cast<size_t>(live_by_pool[pool].load());
}

void d3d9_control_fail_create(bool fail) { control().fail_create = fail; }

void d3d9_control_fail_create_device(bool fail) { control().fail_create_device = fail; }

// Replaces the whole list and does not add to it; an empty list accepts none of the readable depth
// formats.
void d3d9_control_set_depth_formats(const std::vector<D3DFORMAT>& formats) {
  std::lock_guard<std::mutex> guard(control().lock);
  control().depth_formats = formats;
}

// A negative count becomes 0, so TestCooperativeLevel goes straight to not-reset. With 2 the
// answers run: Present lost, then test lost, lost, not-reset.
void d3d9_control_lose_device(int lost_answers) {
  std::lock_guard<std::mutex> guard(control().lock);
  control().lose_pending = true;
  control().lose_answers = lost_answers < 0 ? 0 : lost_answers;
}

// No AddRef is made here, so the caller must not Release what it gets unless it adds a reference
// itself.
IDirect3DDevice9* d3d9_control_device() {
  std::lock_guard<std::mutex> guard(control().lock);
  return control().device;
}

// The calls are written out as text here, when a frame is read, not as the
// device takes them: the long runs never read them.
const d3d9_frame_log& d3d9_control_current_frame() {
  // The guard ends at the return, but the reference still names the live log, which later device
  // calls change. Copy whatever has to outlast them.
  std::lock_guard<std::mutex> guard(control().lock);
  write_out_calls(control().current);
  return control().current;
}

const d3d9_frame_log& d3d9_control_last_frame() {
  std::lock_guard<std::mutex> guard(control().lock);
  write_out_calls(control().last);
  return control().last;
}

const std::vector<d3d9_draw_snapshot>& d3d9_control_last_draws() { return control().last.draws; }

// Finds the call kind by name and reads its counter rather than the log, so the count stays right
// past the log's size limit. An unknown name gives 0, just like a call that was not made, so a
// misspelling goes unnoticed.
size_t d3d9_control_count(const std::string& name) {
  for (size_t i = 0; i < call_kinds; ++i)
    if (name == call_name(static_cast<call>(i))) {
      std::lock_guard<std::mutex> guard(control().lock);
      return control().current_counts[i].load(std::memory_order_relaxed);
    }
  return 0;
}

// Log and counters are emptied under one lock because d3d9_control_count reads the counters, not
// the log. The last presented frame is left as it is.
void d3d9_control_clear_log() {
  control_state& s = control();
  std::lock_guard<std::mutex> guard(s.lock);
  s.current = d3d9_frame_log{};
  clear_current_counts(s);
}

void d3d9_control_set_logging(bool on) { control().logging = on; }

uint64_t d3d9_control_total_calls() {
  std::lock_guard<std::mutex> guard(control().lock);
  return control().total_calls.load(std::memory_order_relaxed);
}

uint32_t d3d9_control_presents() {
  std::lock_guard<std::mutex> guard(control().lock);
  return control().presents;
}

// A frame is hashed only when its frames are read, not at every present: the
// long runs never read them.
const std::vector<d3d9_presented_frame>& d3d9_control_presented() {
  std::lock_guard<std::mutex> guard(control().lock);
  for (d3d9_presented_frame& frame : control().presented) {
    // The pixels have to be filled in before the hash below, which runs over them. Clearing the
    // flag makes this happen once per frame: a 640x480 clear becomes 307,200 copies of its colour.
    if (frame.uniform) {
      frame.pixels.assign(static_cast<size_t>(frame.width) * frame.height, frame.uniform_pixel);
      frame.uniform = false;
    }
    frame.hash = pixels_hash(frame.pixels);
  }
  return control().presented;
}

std::vector<uint32_t> d3d9_control_read_pixels(IDirect3DSurface9* surface) {
  return read_pixels(static_cast<surface_impl*>(surface));
}

std::vector<uint32_t> d3d9_control_read_texture(IDirect3DTexture9* texture, UINT level) {
  if (!texture) return {};
  texture_impl* t = static_cast<texture_impl*>(texture);
  return read_pixels(t->surface(0, level));
}

// The first match wins. The pointer leads into this object's own table, so it is good only while
// the shader info lives.
const d3d9_blob::constant* d3d9_shader_info::find(const std::string& name) const {
  for (const d3d9_blob::constant& c : constants)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<float> d3d9_snapshot_constant(const d3d9_draw_snapshot& draw, bool pixel, const std::string& name) {
  const std::shared_ptr<const d3d9_shader_info>& shader = pixel ? draw.pixel_shader : draw.vertex_shader;
  const std::shared_ptr<const d3d9_constant_image>& image = pixel ? draw.ps_constants : draw.vs_constants;
  if (!shader || !image) return {};
  const d3d9_blob::constant* c = shader->find(name);
  // Register numbers of the other sets do not index the float image, so such constants count as
  // not found.
  if (!c || c->register_set != d3d9_blob::set_float) return {};
  const size_t first = size_t{c->register_index} * 4;
  // Clamped to the image: register 254 with 4 registers in a 1,024-float image gives floats 1016
  // to 1024, so 8 instead of 16. A matrix at register 10 gives 40 to 56.
  const size_t end = std::min(first + size_t{c->register_count} * 4, image->size());
  // Without this, a constant wholly past the image would make an inverted range for the vector
  // below.
  if (first >= end) return {};
  return std::vector<float>(image->begin() + static_cast<std::ptrdiff_t>(first),
                            image->begin() + static_cast<std::ptrdiff_t>(end));
}

// The dynamic casts sort out the shader kind; a null pointer or another object fails both and
// gives null.
std::shared_ptr<const d3d9_shader_info> d3d9_control_shader_info(IUnknown* shader) {
  if (auto* v = dynamic_cast<vertex_shader_impl*>(shader)) return v->info();
  if (auto* p = dynamic_cast<pixel_shader_impl*>(shader)) return p->info();
  return nullptr;
}

// Null means either that there is no device or that the stage has no shader bound.
std::shared_ptr<const d3d9_shader_info> d3d9_control_bound_shader(bool pixel) {
  auto* device = static_cast<device_impl*>(d3d9_control_device());
  if (!device) return nullptr;
  if (pixel) return device->bound_pixel_shader() ? device->bound_pixel_shader()->info() : nullptr;
  return device->bound_vertex_shader() ? device->bound_vertex_shader()->info() : nullptr;
}

size_t d3d9_control_live_shaders(bool pixel) { return static_cast<size_t>(live_shaders[pixel ? 1 : 0].load()); }

// 0 stands both for an object that is no shader and for a shader without a program id.
uint32_t d3d9_control_shader_program(IUnknown* shader) {
  if (auto* v = dynamic_cast<vertex_shader_impl*>(shader)) return v->program_id();
  if (auto* p = dynamic_cast<pixel_shader_impl*>(shader)) return p->program_id();
  return 0;
}
