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
// The data adds the scene's particle effect to the level's renderer package
// and to the first district (whose pack slots it triples for them) 192
// props, a brawl of 16 facing pairs of AI fighters in two files and 36
// street peds beside the demo's twelve; five lanes a way to each street of the road
// network; and the full vehicles of the depot's models to the level's pack
// (capacity_vehicles.h). The rest stays the demo's: the impostor crowd at
// its records, the twenty crates, the missions and city life, the sound
// index of the names the game posts and the traffic's light vehicle.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capacity_data/capacity_vehicles.h"
#include "core/strings/string_hash.h"
#include "demo_data/demo_folder.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/ai_data/demo_actor_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "fixtures/city/scene_entity_container_writer.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/effects/spark_effect_writer.h"
#include "fixtures/packs/toc_writer.h"
#include "fixtures/roads/road_network_builder.h"
#include "fixtures/scripts/pad_script_writer.h"

namespace {

// Over 3,000 frames: a round of running on the stick, a jump, a pull of the
// swing trigger on the street (from the ground a swing starts as a jump)
// and a second one once he is in the air, where it swings him, a landing,
// then the melee buttons in a combo and an evade, turning a little on the
// right stick each round so the hero crosses new streets. The trigger is
// let go between the pulls: a swing starts on a fresh pull only.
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
    w.hold(40, forward).hold(4, jump).hold(36, forward).hold(4, swinging).hold(14, forward).hold(14, swinging);
    w.hold(20, turning);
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

efxb_writer::effect capacity_effect() {
  // A trail beside the sparks: each instance asks the trail pool for one
  // as it spawns, so the first 128 of the ring hold the pool's 128.
  spark_effect_desc sparks;
  sparks.name = capacity_effect_name;
  sparks.sparks = capacity_sparks_per_instance;
  sparks.life_ms = capacity_sparks_life_ms;
  sparks.trail = true;
  return spark_effect(sparks);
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

// The brawl: 32 fighters in 16 facing pairs in two files along the first
// district's west street, the first of each pair of one team and the second of the
// team it hates (and that hates it back), so every pair fights itself
// through the AI frame's combat states. Each fighter thinks with the
// combat brain on a base machine of the AI's attack state, and plays the
// combat kit's moves, each over the demo actor's standing animation. The
// crate's hull files each in the entity grid, where the strikes find them.
constexpr const char* capacity_fighter_ai = "capacity_fighter";
constexpr const char* capacity_fighter_graph = "capacity_fight";
constexpr const char* capacity_fighter_logic = "capacity_fighter";
constexpr const char* capacity_fighter_late_logic = "capacity_fighter_late";
constexpr const char* capacity_fighter_prefix = "capacity_fighter";
constexpr uint32_t capacity_fighter_pairs = 16;
constexpr float capacity_fighter_file_gap = 9.0f;
// Two teams that hate each other and not the hero's, so the fight keeps to
// its pairs.
constexpr int32_t capacity_fighter_teams[2] = {16, 17};  // special A and B
constexpr uint32_t core_ai_resource_type = 86;
constexpr uint32_t state_graph_type = 85;

// The kit's states over the standing animation, with these changes: the
// attack the brain asks for when it has no chain of its own (kind 0) is the
// window move, whose hits take whoever stands in reach; each move leaves
// the combat category once played out, which ends the attack state, so the
// base machine enters it again and the brain hands it the next; and the
// window holds only its opening and closing marks (no hit pause to stretch
// one fighter's round against his partner's). The second of each pair
// has a logic of his own whose window opens capacity_fighter_late_by
// later; it is 0, so the pairs strike each other in the same frame, which
// the AI frame replays alike on any number of workers (it runs the frames
// of fighters standing close in the batch's order).
constexpr float capacity_fighter_late_by = 0.0f;

std::vector<uint8_t> capacity_fighter_logic_image(float window_delay) {
  namespace l = combat_kit_layout;
  std::vector<hero_als_state> states = combat_kit_states();
  for (hero_als_state& s : states) {
    s.clip.name = "idle_a";
    // The moves stand the fighter where he is (the standing animation has
    // no root motion); between them the AI's steering, which the attack
    // state stops, keeps him filed where he stands.
    if (s.category == l::category) s.mocomp_class_hash = compute_string_hash("als::use_anim_only");
    if (s.state == l::ready) {
      for (hero_als_link& link : s.links)
        if (link.equals == l::jab_kind) link.target = l::window;
    } else if (s.category == l::category) {
      s.then = "Idle_Walk_Run";
    }
    if (s.state == l::window)
      s.clip.events = {{"ATTACK_BEGIN", l::window_begin + window_delay}, {"ATTACK_END", l::window_end + window_delay}};
  }
  return als_write_definition(hero_als_definition(states, compute_string_hash("als::direct_mocomp")));
}

void add_capacity_fighter_ai(pack_writer& w) {
  w.add(capacity_fighter_graph + std::string(".ASG"), state_graph_type,
        state_graph_image_from_text(">fight: class=cpu_combat_state always=fight\n"));
  w.add(capacity_fighter_logic + std::string(".ALS"), demo_actor_logic_type, capacity_fighter_logic_image(0.0f));
  w.add(capacity_fighter_late_logic + std::string(".ALS"), demo_actor_logic_type,
        capacity_fighter_logic_image(capacity_fighter_late_by));
  core_ai_resource_desc fighter;
  fighter.base_machines = {{compute_string_hash(capacity_fighter_graph), state_graph_type}};
  ai_module_desc animation;
  animation.class_name = "als_inode";
  animation.kind = 10;
  animation.size = 56;
  fighter.modules = {animation, cpu_combat_inode_desc(), ai_basic_inode_desc()};
  w.add(capacity_fighter_ai + std::string(".BAI"), core_ai_resource_type, core_ai_resource_image(fighter));
}

void add_capacity_fighters(scene_entity_container_contents& c, uint32_t figure_mesh) {
  for (uint32_t i = 0; i < 2 * capacity_fighter_pairs; ++i) {
    // The kit's own gap: a partner stands within a fighter's reach. The
    // pairs stand in two files 9 m apart, every other pair in the second,
    // so no two pairs stand within the AI frame's 8 m of each other (10 m
    // at the least): it runs the frames of fighters that close one after
    // another, and one file 5.5 m a pair would chain all 32 into one
    // thread's work. The files keep to the street's length and the hero's
    // way round them.
    combat_kit_pair_spot spot = combat_kit_pair_spot_of(i, {7.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 5.5f});
    if ((i / 2) % 2 == 1) spot.position[0] += capacity_fighter_file_gap;
    char name[40];
    snprintf(name, sizeof name, "%s_%02u", capacity_fighter_prefix, i);
    entity_image_contents f;
    f.class_name = "actor";
    f.id = compute_string_hash(name);
    f.name = name;
    f.flags = 0x100;  // shown, out of limbo
    for (int k = 0; k < 3; ++k) f.position[k] = spot.position[k];
    f.faces_back = spot.faces_back;
    f.mesh_name = figure_mesh;
    make_demo_walker(f, spot.faces_back ? capacity_fighter_late_logic : capacity_fighter_logic);
    give_demo_walker_interfaces(f);
    // Filed in the entity grid, where the strikes' radius queries meet it.
    give_demo_crate_hull(f);
    f.ai_holder = true;
    f.ai_name = compute_string_hash(capacity_fighter_ai);
    f.ai_type = core_ai_resource_type;
    f.ai_params = {als_param_desc::of_int("team", capacity_fighter_teams[i % 2])};
    c.add(f);
  }
}

// The walkers on paths beside the brawl: the demo's street peds and as many
// again, wandering the sidewalks with their path and wander modules.
constexpr uint32_t capacity_more_street_peds = 36;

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
  additions.particle_effects = {capacity_effect()};
  additions.first_district_props = capacity_props();
  additions.roads = capacity_roads;
  additions.first_district_entities = add_capacity_fighters;
  additions.more_street_peds = capacity_more_street_peds;
  additions.first_district_pack = add_capacity_fighter_ai;
  // The first district's pack grows by the props' and the fighters' images
  // and the fighters' logic: its slots triple. The level's pack, with the
  // scene's effect, the traffic's light vehicles and the
  // hero's own skeleton and standing clip, outgrows the demo's quarter
  // megabyte: its slot doubles.
  additions.layout = [](toc_layout& layout) {
    layout.partitions[7].slot_size[0] *= 3;
    layout.partitions[6].slot_size[0] *= 2;
  };
  // The full vehicles chain the layout hook set above.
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
