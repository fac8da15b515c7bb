/*
 * Builds four regions and six named lights and files the regions in the active region table, so
 * that a search round a point near the origin can reach them. The constructor loads each light
 * from an image and lists it in its region; the destructor takes the regions out of the shared
 * tables again. A single global instance backs the free functions, so a city must be built before
 * a light is asked for.
 */
#include "natives/world/named_light_city_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/materials/qn3_light_writer.h"
#include "physics/collision/static_world/region_lists.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "render/lights/qn3_light.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "world/streaming/regions/region.h"

namespace {

struct lit_city {
  struct placed {
    const char* name;
    int region;
    float intensity;
  };
  static constexpr placed lights[] = {{"LAMP", 0, 2.5f}, {"Porch_lamp", 0, 3.0f}, {"TWIN", 0, 1.0f},
                                      {"FAR", 1, 4.0f},  {"DARK", 2, 5.0f},       {"TWIN", 3, 9.0f}};
  std::vector<std::unique_ptr<region>> regions;
  std::vector<std::unique_ptr<fixture_buffer>> images;
  std::vector<qn3_light*> loaded;
  worldly_pack_slot slot;
  region_bounds_record bounds[4] = {};

  lit_city() {
    slot.state = pack_slot_loaded;
    // Each box is 100 units a side from this low corner: region 0 spans -50 to 50, while region 1
    // starts at x = 1000, beyond the natives' 500-unit search.
    const vector3d lo[4] = {{-50, -50, -50}, {1000, 0, 0}, {-50, -50, -50}, {-50, -50, -50}};
    for (int i = 0; i < 4; ++i) {
      regions.push_back(std::make_unique<region>(mString(0, "city_%d", i)));
      region& r = *regions.back();
      // Region 2 shares region 0's box and is filed below as well, so only its missing loaded
      // state can keep DARK from being found.
      if (i != 2) {
        r.flags |= region_flag_loaded;
        r.pack_slot = &slot;
      }
      bounds[i].region = &r;
      bounds[i].min = lo[i];
      bounds[i].max = vector3d(lo[i].x + 100, lo[i].y + 100, lo[i].z + 100);
    }
    images.reserve(std::size(lights));
    for (const placed& p : lights) {
      qn3_light_desc d;
      d.name = p.name;
      images.push_back(std::make_unique<fixture_buffer>(qn3_light_image(d)));
      qn3_light* light = mash_fixup_resource<qn3_light>(images.back()->data(), images.back()->size());
      // A failed load still takes its place as a null entry, which keeps loaded in step with
      // lights by index; reset and the destructor skip it.
      EXPECT_NE(light, nullptr);
      loaded.push_back(light);
      regions[p.region]->light_resources.push_back(light);
    }
    reset();
    region_bounds_table = bounds;
    region_bounds_count = 4;
    active_region_table_reset();
    for (uint16_t i = 0; i < 4; ++i) EXPECT_TRUE(active_region_take(i, bounds[i].min, bounds[i].max));
  }
  ~lit_city() {
    active_region_table_reset();
    region_bounds_table = nullptr;
    region_bounds_count = 0;
    // Members are destroyed in reverse order, so slot and images go before regions; the regions
    // must drop their pointers first.
    for (auto& r : regions) {
      r->light_resources.clear();
      r->pack_slot = nullptr;
    }
    for (qn3_light* light : loaded)
      if (light != nullptr) light->release_members();
  }
  // Every light back to its first values (rows change them).
  void reset() {
    for (size_t i = 0; i < loaded.size(); ++i) {
      qn3_light* light = loaded[i];
      if (light == nullptr) continue;
      const float colour[4] = {0.25f, 0.5f, 0.75f, 0.5f};
      for (int k = 0; k < 4; ++k) light->colour[k] = colour[k];
      light->intensity = lights[i].intensity;
      const float axes[3][3] = {{1, 0, 0}, {0, 0, 2}, {0, -2, 0}};  // the direction is not unit
      for (int k = 0; k < 3; ++k) {
        light->x_axis[k] = axes[0][k];
        light->y_axis[k] = axes[1][k];
        light->z_axis[k] = axes[2][k];
      }
      light->position[0] = 10.0f;
      light->position[1] = 20.0f;
      light->position[2] = 5.0f;
    }
  }
  qn3_light* light(size_t i) const { return loaded[i]; }
};

std::unique_ptr<lit_city> g_city;

}  // namespace

void named_light_city_build() { g_city = std::make_unique<lit_city>(); }
void named_light_city_clear() { g_city.reset(); }
void named_light_city_reset() {
  if (g_city != nullptr) g_city->reset();
}
qn3_light* named_light_city_light(size_t index) { return g_city->light(index); }
size_t named_light_city_count() { return std::size(lit_city::lights); }
