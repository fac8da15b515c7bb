#pragma once
// The full vehicles the demo city's traffic makes from the depot's models
// (depot_city: "sedan_black" and "cab"): an entity template for each,
// which a record the promotion scan finds near the camera becomes. Without
// them the promotion makes nothing and the record goes on as a light
// vehicle.

#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/packs/depot_builder.h"

struct demo_folder_additions;

inline constexpr const char* demo_full_vehicle_entities[] = {"sedan_black_entity", "cab_entity"};

// The full vehicle named `name`: the fixtures' test car, its driver drawn
// as the interface's card (the car's one drawn part, which gives it its
// visual sphere).
conglomerate_image_contents demo_full_vehicle_image(const char* name);

// The city's depot with the cars' handling: both models' full vehicles ride
// on the test car's wheels (physics set-up 0).
depot_desc demo_city_depot();

// Adds the full vehicles to the level's pack (after whatever the additions
// already put there) and grows the level pack's slot by their images.
void add_demo_traffic_cars(demo_folder_additions& additions);
