// Scene animations ("SANM") as the world plays them: the input is a merged
// package, opened with the animation library's handlers (skeletons are
// bound, scenes checked, placements that leave their resource dropped). The
// scene "fuzz_scene" of a package that loads it is started by the scene
// player, whose members become lights, the scene camera or actors (none in
// this world), advanced over a few frames and ended before the package
// closes.
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/controller/animation_controller.h"
#include "anim/nal.h"
#include "anim/nal/nal_lookups.h"
#include "anim/scene/scene_anim_player.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "fuzz_support.h"
#include "resources/apk/apk_package.h"

namespace {

std::vector<std::unique_ptr<entity_base>> lights;
entity_base* camera = nullptr;

als_game_source_services host() {
  als_game_source_services h = als_game_source();
  h.create_light = [](const scene_light_desc&, const char*, uint32_t hash) -> entity_base* {
    lights.push_back(std::make_unique<entity_base>(string_hash(hash), 0));
    return lights.back().get();
  };
  h.destroy_light = [](entity_base*) {};
  h.enable_scene_camera = []() -> entity_base* { return camera; };
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  entity_handle_table_init();
  event_registry_setup();
  install_animation_controller_services();
  nal_init();
  camera = new entity_base(string_hash("scene_camera"), 0);
  als_game_source.install(host());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size, 16);
  apk_directory* dir = apk_open(buf.data(), buf.size());
  if (dir == nullptr) return 0;
  if (nalFindSceneAnim({"fuzz_scene", compute_string_hash("fuzz_scene")}) != nullptr) {
    scene_anim_player player(mString("scenes\\fuzz_scene.sanm"));
    if (player.start(1, 0, 0.25f)) {
      for (float dt : {0.0f, 0.5f, 1.0f, 3.0f}) scene_animation_update(player, dt);
      player.end();
    }
  }
  lights.clear();
  moved_entity_list_process();
  apk_release(dir);
  return 0;
}
