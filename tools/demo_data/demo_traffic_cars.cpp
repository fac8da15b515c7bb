#include "demo_traffic_cars.h"

#include <cstdint>
#include <utility>

#include "core/strings/string_hash.h"
#include "demo_folder.h"
#include "demo_ui.h"
#include "fixtures/interfaces/interface_writer_rewards.h"
#include "fixtures/interfaces/interface_writer_vehicle.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/packs/toc_writer.h"
#include "fixtures/render_data/ngl/ngl_mesh_writer.h"

namespace {

constexpr uint32_t entity_template_type = 92;
// The level's pack's partition in the demo layout, and what the car images
// add to its slot.
constexpr uint32_t level_pack_partition = 6;
constexpr uint32_t traffic_cars_slot_growth = 0x10000;

}  // namespace

// The car stands on its lane, 0.2 m under the street: a car of no extent
// would touch no district and be taken back by traffic's next clean-up, so
// the driver (drawn as the card, the one small mesh of the level's renderer
// package the templates resolve their meshes in) gives it its sphere.
conglomerate_image_contents demo_full_vehicle_image(const char* name) {
  vehicle_image_fields fields;
  // A 1000 kg car of about 2 x 1.5 x 4.5 m: its moments as a solid box.
  fields.base_inertia[0] = 1875.0f;
  fields.base_inertia[1] = 2021.0f;
  fields.base_inertia[2] = 521.0f;
  conglomerate_image_contents car = vehicle_image(vehicle_test_car_members(4), fields);
  car.base.id = compute_string_hash(name);
  car.base.name = name;
  // A voice: the driven car's engine sound plays on it.
  car.base.interface_table = true;
  car.base.interfaces.push_back(sound_interface_schema().table_entry());
  for (conglomerate_image_member& m : car.members) {
    if (m.contents.id != compute_string_hash("driver")) continue;
    m.contents.class_name = "actor";
    m.contents.mesh_name = compute_string_hash(demo_ui_card_mesh().name.c_str());
  }
  return car;
}

depot_desc demo_city_depot() {
  depot_desc d = depot_city();
  d.physics_setups = {depot_test_car_handling()};
  return d;
}

void add_demo_traffic_cars(demo_folder_additions& additions) {
  additions.level_pack = [before = std::move(additions.level_pack)](pack_writer& level) {
    if (before) before(level);
    for (const char* name : demo_full_vehicle_entities)
      level.add(name, entity_template_type, conglomerate_image_write(demo_full_vehicle_image(name)));
  };
  additions.layout = [before = std::move(additions.layout)](toc_layout& layout) {
    if (before) before(layout);
    layout.partitions[level_pack_partition].slot_size[0] += traffic_cars_slot_growth;
  };
}
