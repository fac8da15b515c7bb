#pragma once
// The capacity scene's full vehicles: an entity template for each model of
// the demo depot (depot_city's "sedan_black_entity" and "cab_entity"), the
// fixtures' test car, in the level's pack, so a traffic record that comes
// near the camera becomes a vehicle with a brain instead of vanishing.

struct demo_folder_additions;

// The templates the depot's models make by name.
inline constexpr const char* capacity_full_vehicle_entities[] = {"sedan_black_entity", "cab_entity"};

// Adds the templates to the level's pack (after whatever the additions
// already put there) and grows the level pack's slot by their images.
void add_capacity_full_vehicles(demo_folder_additions& additions);
