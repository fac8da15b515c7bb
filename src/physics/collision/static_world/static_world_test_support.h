#pragma once
// A static collision world for tests and benchmarks: one static tree of box
// leaves per region, written by the fixtures' writer, fixed up in place and
// loaded into the active region table, as the loaded districts' trees are.
// While it lives the region records answer its regions' roots and the
// bounds table is its own; it puts back what it found when it goes.
//
// Up to nine regions (the active region table's size); the regions' bounds
// are the boxes the walks pre-select them by.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/physics_data/collision_writers.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "physics/collision/static_world/static_collision_world.h"

namespace static_world_test {

struct region_desc {
  static_colgeom_desc tree;
  vector3d min;
  vector3d max;
};

// A box leaf of kind 5 (axis-aligned, float half extents) spanning lo to hi.
inline static_box_leaf_desc box_leaf(const vector3d& lo, const vector3d& hi, uint16_t flags = 0) {
  static_box_leaf_desc d;
  d.kind = 5;
  d.flags = flags;
  d.centre = vector3d((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  d.half = vector3d((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f);
  return d;
}

class loaded_world {
 public:
  explicit loaded_world(const std::vector<region_desc>& regions) {
    saved_table_ = region_bounds_table;
    saved_count_ = region_bounds_count;
    active_region_table_reset();
    regions_.resize(regions.size());
    records_.resize(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
      region& r = regions_[i];
      r.image = std::make_unique<fixture_buffer>(static_colgeom_write(regions[i].tree, &r.layout), 128);
      r.root = r.image->data() + collision_image_root;
      if (!static_colgeom_root_fix_up(r.root, r.image->size() - collision_image_root)) ok_ = false;
      records_[i] = {&r, regions[i].min, regions[i].max};
    }
    region_bounds_table = records_.data();
    region_bounds_count = static_cast<uint32_t>(records_.size());
    region_record_services s = region_records();
    s.static_root = [](const void* r) -> const void* { return static_cast<const region*>(r)->root; };
    records_install_ = std::make_unique<scoped_install<region_record_services>>(region_records, s);
    for (size_t i = 0; i < records_.size(); ++i)
      if (!active_region_take(static_cast<uint16_t>(i), records_[i].min, records_[i].max)) ok_ = false;
  }
  // One region over the leaves' bounds, grown by a margin.
  explicit loaded_world(const std::vector<static_box_leaf_desc>& leaves, float margin = 10.0f)
      : loaded_world(std::vector<region_desc>{one_region(leaves, margin)}) {}
  ~loaded_world() {
    active_region_table_reset();
    records_install_.reset();
    region_bounds_table = saved_table_;
    region_bounds_count = saved_count_;
  }
  loaded_world(const loaded_world&) = delete;
  loaded_world& operator=(const loaded_world&) = delete;

  // Every root fixed up and every region active.
  bool ok() const { return ok_; }
  // The leaf node of leaf k (in the order given) of a region.
  void* leaf(size_t region_index, size_t k) const {
    return regions_[region_index].root + regions_[region_index].layout.leaf_offsets[k];
  }

 private:
  struct region {
    std::unique_ptr<fixture_buffer> image;
    static_colgeom_layout layout;
    uint8_t* root = nullptr;
  };
  static region_desc one_region(const std::vector<static_box_leaf_desc>& leaves, float margin) {
    region_desc r;
    r.tree.leaves = leaves;
    r.min = vector3d(1e30f, 1e30f, 1e30f);
    r.max = vector3d(-1e30f, -1e30f, -1e30f);
    for (const static_box_leaf_desc& l : leaves) {
      r.min = vector3d(std::min(r.min.x, l.centre.x - l.half.x), std::min(r.min.y, l.centre.y - l.half.y),
                       std::min(r.min.z, l.centre.z - l.half.z));
      r.max = vector3d(std::max(r.max.x, l.centre.x + l.half.x), std::max(r.max.y, l.centre.y + l.half.y),
                       std::max(r.max.z, l.centre.z + l.half.z));
    }
    if (leaves.empty()) r.min = r.max = vector3d(0, 0, 0);
    r.min = vector3d(r.min.x - margin, r.min.y - margin, r.min.z - margin);
    r.max = vector3d(r.max.x + margin, r.max.y + margin, r.max.z + margin);
    return r;
  }

  std::vector<region> regions_;
  std::vector<region_bounds_record> records_;
  std::unique_ptr<scoped_install<region_record_services>> records_install_;
  region_bounds_record* saved_table_ = nullptr;
  uint32_t saved_count_ = 0;
  bool ok_ = true;
};

}  // namespace static_world_test
