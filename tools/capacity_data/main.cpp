// Writes the capacity scene's data folder: the demo city (the demo data
// folder, written by the same code) with the hero's pad script replaced by a
// long one that runs, jumps, pulls the swing trigger and fights through the
// city, and a "capacity_scene.txt" that asks the headless run for the fills
// the data cannot make yet (the traffic density at its top, the particle
// runtime's instance ring kept full with the scene's effect, the props'
// physics started and a HUD tracker on each):
//
//   ruvade_capacity_data <folder>
//
// The data adds the scene's particle effect to the level's renderer package,
// 192 props to the first district (whose pack slots it doubles for them),
// five lanes a way to each street of the road network, the names the
// scene's game code posts to the sound index and the traffic's light
// vehicle entity to the level's pack (capacity_voices.h); the rest stays
// the demo's: the impostor crowd at its records, the twelve street peds,
// the twenty crates, the missions and city life.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capacity_data/capacity_vehicles.h"
#include "capacity_data/capacity_voices.h"
#include "demo_data/demo_folder.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/packs/toc_writer.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/roads/road_network_builder.h"
#include "fixtures/scripts/pad_script_writer.h"

namespace {

// Over 3,000 frames: a round of running on the stick, a jump with the swing
// trigger pulled while the stick stays forward, a landing, then the melee
// buttons in a combo and an evade, turning a little on the right stick each
// round so the hero crosses new streets.
pad_script_writer capacity_pad_script() {
  pad_script_writer w;
  pad_script_state forward;
  forward.left_y = 32767;
  for (int round = 0; round < 24; ++round) {
    pad_script_state jump = forward;
    jump.buttons = pad_buttons("X").buttons;
    pad_script_state swinging = forward;
    swinging.right_trigger = pad_buttons("R2").right_trigger;
    pad_script_state turning = forward;
    turning.right_x = (round % 2 == 0) ? 16000 : -16000;
    w.hold(40, forward).hold(4, jump).hold(50, swinging).hold(20, turning);
    w.press(4, "SQUARE").rest(6).press(4, "SQUARE").rest(6).press(4, "TRIANGLE").rest(8);
    w.press(4, "R1+X").rest(10);
  }
  return w;
}

// The scene's particle effect: a burst of capacity_sparks_per_instance
// camera-facing sprites that live as long as the effect plays, so a full
// instance ring (512) holds the particle pool's 3,072 at once. No distance
// fade, so the spawn test passes wherever the scene puts it.
constexpr const char* capacity_effect_name = "capacity_sparks";
constexpr int32_t capacity_sparks_per_instance = 6;
constexpr int32_t capacity_sparks_life_ms = 2500;

void add_capacity_effect(apk_writer& w) {
  efxb_writer::element sprite;
  sprite.type = 0;
  sprite.rate = capacity_sparks_per_instance;
  sprite.count = 0;
  sprite.visuals = {"efx_default_material"};
  sprite.set(0x30, capacity_sparks_life_ms);  // the life's least
  // A trail beside the sparks: each instance asks the trail pool for one
  // as it spawns, so the first 128 of the ring hold the pool's 128.
  efxb_writer::element trail;
  trail.type = 4;
  trail.rate = 100;  // a point every 100 ms, without end
  trail.count = 0x7FFFFFFF;
  trail.visuals = {"efx_default_material"};
  trail.set(0x30, capacity_sparks_life_ms);
  trail.trail_definition = {0, 100, 50, 0, 0, 0, 0};  // points every half unit, no section of its own
  efxb_writer::effect e;
  e.name = capacity_effect_name;
  e.duration_ms = capacity_sparks_life_ms;
  e.group_a = {trail};   // group A emits over time (the trail's points)
  e.group_b = {sprite};  // group B bursts at the spawn
  efxb_writer::add_effects(w, {e});
}

// The props beside the demo's twenty crates: enough to fill the physics
// entity pool (192, with the demo's twenty) and the HUD's tracker table
// (192), on a grid over the first district, high enough to fall onto
// its roofs, in layers so they land on each other.
constexpr uint32_t capacity_prop_count = 192;
constexpr const char* capacity_prop_prefix = "capacity_prop";

std::vector<demo_folder_prop> capacity_props() {
  std::vector<demo_folder_prop> props;
  for (uint32_t i = 0; i < capacity_prop_count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "%s_%03u", capacity_prop_prefix, i);
    const uint32_t cell = i % 60, layer = i / 60;
    props.push_back({name, 8.0f + 8.5f * static_cast<float>(cell % 10), 30.0f + 2.0f * static_cast<float>(layer),
                     10.0f + 14.0f * static_cast<float>(cell / 10)});
  }
  return props;
}

// The capacity city's streets: the demo's grid of a street at every district
// edge with a light at every crossing, each street five lanes a way instead
// of two, so the lanes in the spawn ring (100 to 600 m round the camera) hold
// more records than the traffic pool keeps (180, the farthest trimmed) and
// the records change lanes at every crossing and queue at its lights.
constexpr float capacity_road_width = 25.0f;  // the lanes count a lane a way for each 5 m

void capacity_roads(road_grid_desc& roads) {
  roads.profiles = {road_profile_two_way(capacity_road_width)};
  roads.signals = true;
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

const char* const capacity_scene_text =
    "ruvade capacity scene 1\n"
    "# The densest traffic the script native can ask for.\n"
    "traffic_density 1\n"
    "# The particle runtime's instance ring, all 512, six sparks each: the\n"
    "# particle pool's 3,072.\n"
    "effect_instances 512 capacity_sparks\n"
    "# The physics entity pool, with the first district's props.\n"
    "props 192 capacity_prop\n"
    "# The HUD's tracker table, one tracker a prop.\n"
    "prop_trackers 192\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ruvade_capacity_data <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  demo_folder_additions additions;
  additions.level_renderer = add_capacity_effect;
  additions.first_district_props = capacity_props();
  additions.roads = capacity_roads;
  // The first district's pack grows by the props' images: its slots double.
  additions.layout = [](toc_layout& layout) { layout.partitions[7].slot_size[0] *= 2; };
  add_capacity_voices(additions);
  add_capacity_full_vehicles(additions);
  if (const int result = write_demo_folder(folder, additions); result != 0) return result;
  for (const auto& [name, text] : {std::pair<const char*, std::string>{"pad_script.txt", capacity_pad_script().text()},
                                   std::pair<const char*, std::string>{"capacity_scene.txt", capacity_scene_text}}) {
    if (!write_text(folder / name, text)) {
      fprintf(stderr, "ruvade_capacity_data: cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  printf("capacity scene written to %s\n", folder.c_str());
  return 0;
}
