#pragma once
// The demo city's sound names: the events and real-time
// parameters the game's own code posts and sets as it plays (the hero's
// steps, web and suit, the orbs' rewards, impacts, the interface's and the
// missions'), for the sound index beside the demo's vehicle, cut-scene
// and music names; and the city's ambience: each district's audio box set
// with one box over the whole district (the streets' and the plazas' in a
// chequer over the city, so every district the hero crosses into changes
// it), which the sound layer starts as he walks in once the common banks
// have loaded at the session's start. And the engine sounds: the light vehicle entity that the
// traffic near the camera takes, whose records hold the engine-sound slots.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class pack_writer;
class sound_index_writer;
class sound_map_writer;
struct city_region_layout;

const std::vector<const char*>& demo_sound_game_events();
const std::vector<const char*>& demo_sound_game_parameters();

// Adds the game's events and parameters to the index from the id `next`
// (the index's ids run from 1 without a gap); the next free id.
uint32_t add_demo_sound_game_names(sound_index_writer& index, uint32_t next);

// The light vehicle entity traffic's pool makes for every model of the
// demo depot (depot_city names it for both of its models).
inline constexpr const char* demo_light_vehicle_entity = "sedan_light";
// Its template, into the level's pack: a plain entity with a sound
// interface is all a light vehicle needs (the pool hides and shows it,
// places it on its record and fades it; the record draws it; a near record's
// engine sound plays on its voice).
void add_demo_light_vehicle(pack_writer& level_pack);

// The ambiences' events, for the sound index.
inline constexpr const char* demo_ambience_events[2] = {"amb_city_streets", "amb_city_plaza"};
// The district's ambience event (by its place in the chequer).
const char* demo_district_ambience(const city_region_layout& district);
// The district's audio box set, into its pack.
void add_demo_district_ambience(pack_writer& district_pack, const city_region_layout& district);

// The states the music follows: the intensity the music code sets
// ("music_intensity" at "low", "mid" or "high"), the time of day the world
// clock sets ("time_of_day" at "night" ...) and the act the mission
// manager's act sets ("act" at "act1" ...).
inline constexpr const char* demo_music_intensities[3] = {"low", "mid", "high"};
inline constexpr const char* demo_times_of_day[4] = {"night", "morning", "afternoon", "evening"};
// The sound banks, one file for each bank the map names, by the index's
// ids: "common" has a short tone for every event of the index and the
// music loops of the intensities and of the times of day (the city's theme
// whatever the hero does); each act's bank the loop of its act.
std::vector<std::pair<std::string, std::vector<uint8_t>>> demo_sound_banks(const sound_index_writer& index,
                                                                           const sound_map_writer& map);
