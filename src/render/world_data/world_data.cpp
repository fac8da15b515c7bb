#include "render/world_data/world_data.h"

#include "render/lights/qn3_light.h"
#include "render/trees/speedtree_collection.h"
#include "render/world_data/city_data.h"
#include "render/world_data/environment.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/resource_context.h"

void named_reference::resolve(uint32_t type) {
  // The empty name is looked up nowhere.
  target = name == 0 ? nullptr : resource_get_by_type(nullptr, type, name);
}

void resolve_references(mash_record_vector<named_reference>& v, uint32_t type) {
  for (uint32_t i = 0; i < v.count; ++i)
    if (v.data[i] != nullptr) v.data[i]->resolve(type);
}

namespace {

template <class T>
void install(uint32_t type) {
  static_assert(sizeof(T) > 0);
  resource_handler_table_set(type, &make_resource_handler<mashable_resource_handler<T>>);
}

}  // namespace

void install_world_data_resource_handlers() {
  install<speedtree_collection>(7);
  install<gb_map>(12);
  install<Environment>(30);
  install<EffectContainer>(33);
  install<QNDecalMaterial>(34);
  install<Meshmap>(37);
  install<CloudTweak>(38);
  install<CityLODs>(39);
  install<AllBuildings>(41);
  install<Outdoors>(46);
  install<daySkyColor>(47);
  install<nightSkyColor>(48);
  install<environment_box_set>(78);
  install<cosmetic_environments_set>(79);
  // A city light of its own: its name is fixed up, so scripts find it by it.
  install<qn3_light>(80);
}

uint32_t environment_box_count(const void* environment_box_set_resource) {
  if (environment_box_set_resource == nullptr) return 0;
  return static_cast<const environment_box_set*>(environment_box_set_resource)->boxes.count;
}

void environment_box_set_bind_region(void* resource, void* region) {
  if (resource != nullptr) static_cast<environment_box_set*>(resource)->bind(region);
}

void cosmetic_environ_bind_region(void* resource, void* region, uint32_t environment_count) {
  if (resource == nullptr) return;
  // What the set needs of its region (the environment count) comes with
  // the call: the region's record is the world's.
  static_cast<void>(region);
  static_cast<cosmetic_environments_set*>(resource)->resolve(environment_count);
}

void* ifl_texture_lookup(uint32_t name_hash) {
  void* texture = resource_get_by_type(nullptr, world_texture_type, name_hash);
  // The renderer's stand-in for a missing texture is not this frame's.
  return texture == resource_renderer().default_texture ? nullptr : texture;
}

void ifl_frame_prepare(ifl_frame& frame) {
  // TODO(render): what the frame keeps of its texture's size is not known;
  // the record holds only the name and the texture, and readying it is not
  // described further.
  static_cast<void>(frame);
}

void ifl_frame_list_resolve(mash_record_vector<ifl_frame>& frames, bool resolve) {
  if (!resolve) {
    frames.in_place_extent = 0;
    frames.count = 0;
    frames.data = nullptr;
    frames.capacity = 0;
    frames.owns_elements = 1;
    return;
  }
  for (uint32_t i = 0; i < frames.count; ++i) {
    ifl_frame* frame = frames.data[i];
    if (frame == nullptr) continue;
    frame->texture = frame->texture_name == 0 ? nullptr : ifl_texture_lookup(frame->texture_name);
    if (frame->texture != nullptr) ifl_frame_prepare(*frame);
  }
}
