#pragma once
// The capacity scene's sound voices: the names the scene's game code posts
// and sets, joined to the demo's sound index, and the light vehicle entity
// of the demo depot's models in the level's pack, so the near traffic
// records take the engine-sound slots.

#include <vector>

struct demo_folder_additions;

// The events the capacity index adds to the demo's: the hero's (his start,
// steps, web and suit sounds, the orbs' rewards), the props' and ragdolls'
// impacts, the interface's and the missions'.
const std::vector<const char*>& capacity_sound_events();
// The real-time parameters it adds: the impacts' force and the orbs' award
// amounts.
const std::vector<const char*>& capacity_sound_parameters();

// The light vehicle entity that traffic's pool makes for every model of the
// demo depot (depot_city names it for both of its models).
inline constexpr const char* capacity_light_vehicle_entity = "sedan_light";

// Installs the sound index's names and the level pack's light vehicle
// entity into the additions.
void add_capacity_voices(demo_folder_additions& additions);
