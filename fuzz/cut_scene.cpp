// Cut scenes (type 93) through their handler's steps: the input is the
// resource's bytes, loaded in place as a pack entry; a loaded scene's actor
// tree is searched and walked, its events and shots read, and it is
// released again. A refused image keeps no object; a loaded one gives back
// every string it counted.
#include <cstdint>

#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/missions/cutscenes/cut_scene.h"

namespace {

void read_events(const cut_scene_actor_entry& e) {
  float v[3];
  for (uint32_t i = 0; i < e.events.count; ++i) {
    const cut_scene_timed_event* ev = e.events.data[i];
    if (ev == nullptr) continue;
    (void)ev->int_value();
    (void)ev->time();
    ev->vector_value(v);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  resource_entry entry = fuzz_mashed_entry(buf, 0xC075u);
  if (cut_scene* scene = unmash_resource<cut_scene>(&entry)) {
    uint32_t walked = 0;
    scene->actors.for_each([&](cut_scene_actor_entry& e) {
      ++walked;
      read_events(e);
      return scene->actors.find(e.name_hash) == &e;
    });
    read_events(scene->own_track);
    for (uint32_t i = 0; i < scene->shot_count(); ++i) {
      const cut_scene_shot* s = scene->shot(i);
      for (uint32_t r = 0; r < s->regions.count; ++r) (void)s->regions.data[r];
      for (uint32_t c = 0; c < s->cameras.count; ++c) (void)s->cameras.data[c].camera_name.c_str();
      if (s->extra != nullptr) (void)*s->extra;
    }
    (void)scene->duration();
    (void)walked;
  }
  release_resource<cut_scene>(&entry);
  return 0;
}
