/*
 * Gives the eight frame lists their starting storage, empties them by count, and appends to three
 * of them through free functions. Those functions reach the lists through g_frame_render_data, so
 * they have an effect only while it points to a set.
 */
#include "render/city/render_data/frame_render_data.h"

#include "render/city/render_data/render_data.h"

frame_render_data* g_frame_render_data = nullptr;

namespace {

template <class T>
void make_list(mash_vector<T>& list, uint32_t capacity) {
  // Any block the list already holds goes first, so the reserve starts from an empty list.
  list.release();
  list.reserve(capacity);
}

}  // namespace

frame_render_data::frame_render_data()
    : visible_regions{},
      list1{},
      sphere_legos{},
      box_legos{},
      occluder_boxes{},
      lod_records{},
      shadow_lod_records{},
      region_meshes{} {
  make_list(visible_regions, 8);
  make_list(list1, 256);
  // 2024, not 2048: the sphere lego list starts a little short of its peer.
  make_list(sphere_legos, 2024);
  make_list(box_legos, 2048);
  make_list(occluder_boxes, 1024);
  make_list(lod_records, 1024);
  make_list(shadow_lod_records, 64);
  make_list(region_meshes, 512);
  // The lists feed the render-data job, so the set brings its type.
  render_data_job_type.register_type();
}

frame_render_data::~frame_render_data() {
  visible_regions.release();
  list1.release();
  sphere_legos.release();
  box_legos.release();
  occluder_boxes.release();
  lod_records.release();
  shadow_lod_records.release();
  region_meshes.release();
}

void frame_render_data::clear() {
  visible_regions.count = 0;
  list1.count = 0;
  sphere_legos.count = 0;
  box_legos.count = 0;
  occluder_boxes.count = 0;
  lod_records.count = 0;
  shadow_lod_records.count = 0;
  region_meshes.count = 0;
}

void visible_region_list_push(const visible_region_record& record) {
  // The record is dropped silently when there is no set; the caller gets no result to check.
  if (g_frame_render_data != nullptr) g_frame_render_data->visible_regions.push_back(record);
}

occluder_box_record* occluder_list_push_slot() {
  // The pointer is good only until the list grows, since growth can move the elements; fill the
  // slot before the next append.
  return g_frame_render_data != nullptr ? g_frame_render_data->occluder_boxes.push_back(occluder_box_record{}) : nullptr;
}

sphere_lego_pick* sphere_lego_list_push() {
  // A new pick starts with fade 0, outside its (0, 1] range, so the caller has to fill it in.
  return g_frame_render_data != nullptr ? g_frame_render_data->sphere_legos.push_back(sphere_lego_pick{}) : nullptr;
}
