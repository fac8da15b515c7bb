#pragma once
// The capacity scene's full vehicles: the demo city's (demo_traffic_cars.h),
// an entity template for each model of the demo depot, so a traffic record
// that comes near the camera becomes a vehicle with a brain.

struct demo_folder_additions;

// Adds the templates to the level's pack (after whatever the additions
// already put there) and grows the level pack's slot by their images.
void add_capacity_full_vehicles(demo_folder_additions& additions);
