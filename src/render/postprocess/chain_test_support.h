// For the chain's tests: the whole renderer on the stand-in's device at a
// chosen video mode, the post-process programs in its shader library (a
// blob per name, each program's id its name's hash), the general block the
// chain's build takes, the device reset's hooks, and nothing of the
// post-processing left at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_control.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/device/ngl_init.h"
#include "render/ngl/frame/ngl_send.h"
#include "render/postprocess/passes/filters.h"
#include "render/postprocess/post_process_chain.h"
#include "render/postprocess/post_process_resources.h"
#include "resources/handlers/shader_manager.h"

namespace chain_test {

// The blitter's five programs and the seventeen filters'.
inline std::vector<std::pair<std::string, bool>> program_names() {
  std::vector<std::pair<std::string, bool>> names = {{"blitter_vs", false},
                                                     {"blitter_texture_ps", true},
                                                     {"blitter_solid_color_ps", true},
                                                     {"blitter_depth_texture_ps", true},
                                                     {"blitter_color_depth_texture_ps", true}};
  for (const char* name : post_process_filter_names) names.push_back({name, true});
  return names;
}

inline void load_programs(const std::string& except = "") {
  for (const auto& [name, pixel] : program_names()) {
    if (name == except) continue;
    std::vector<uint32_t> words =
        d3d9_blob::make(pixel ? d3d9_blob::pixel_version : d3d9_blob::vertex_version, compute_string_hash(name.c_str()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
    const uint32_t size = static_cast<uint32_t>(words.size() * 4);
    const uint32_t hash = compute_string_hash(name.c_str());
    if (pixel) g_shader_manager.create_pixel_shader(hash, bytes, size);
    else g_shader_manager.create_vertex_shader(hash, bytes, size);
  }
}

class renderer_test : public ::testing::Test {
 protected:
  virtual uint32_t width() const { return 1280; }
  virtual uint32_t height() const { return 720; }

  void SetUp() override {
    d3d9_control_set_logging(true);
    nglSetVideoMode(width(), height(), width() * 3 > height() * 4);
    if (!nglSetWindowAndInit(nullptr)) GTEST_SKIP() << "no device";
    nglSetHeapSize(3, 16, false);
    nglSetLostDeviceHooks(post_process_lost_device_release, post_process_lost_device_restore);
    baseline_ = d3d9_control_live_objects();
  }
  void TearDown() override {
    post_process_shutdown();
    nglSetLostDeviceHooks(nullptr, nullptr);
    g_shader_manager.clear();
    nglSetHeapSize(3, 0, false);
    if (nglDevice != nullptr) {
      EXPECT_EQ(d3d9_control_live_objects(), baseline_) << "the post-processing left objects";
    }
    nglShutdown();
  }

  // The names of the device calls of the current frame's log.
  static size_t count_calls(const std::string& name) { return d3d9_control_count(name); }

  size_t baseline_ = 0;
};

}  // namespace chain_test
