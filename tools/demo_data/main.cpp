// Writes the data folder the game expects today, so a headless run needs no
// files of the user's:
//
//   ruvade_demo_data <folder> [--damage <what> | --fight | --retry | --zombies |
//                             --zombies-act-change]
//
// "game_shared.ini" (the shared settings), an empty "DEBUG" folder (where a
// developer's "HOST.INI" would go), "twl.ini", the porting library's
// settings and texts for the run, and "ruvade.toc" with its memory layout
// and, under "packs", the "game" pack (with the "level" descriptor set that
// names the one level, "rovuvura"), the level's own pack (with the master
// variable files, the variable set-up scripts, the suits' meter behaviour
// sets, the renderer's texture, effect and material, and the level's city:
// a district graph of 3 x 3
// districts and their district info, the city's LOD list and its meshes,
// and the hero's template with his AI, state graph and animation logic),
// one pack per district in the district partition (each with its buildings'
// meshes, the first one also with the mesh its two actors are drawn as and
// the walker's skeleton, animations and animation logic, twelve street
// peds with their AI, animation logic and machines, which its script hands
// to the ped manager, and twenty crates
// with their convex hull, which a run drops; the walker carries damage,
// time, script data and physical interfaces, each crate a physical one, and
// its region spawn interface), the population's spawn resources of the
// city-life kit in the level's pack, and the English
// text pack, and in partition 3 the population's packs of the city-life
// kit (its items' script packs and its gang pack); the sound folders, and
// the sound map, index and table of contents in the "game" pack; the
// interface's layouts and widget models, with the card they are drawn as, in
// the "game" pack and the level's, and the front end's layouts in the title
// logo's pack in partition 3 (demo_ui.h); and under "movies" the boot's two
// movies, the attract movies, the credits and the flashback. Later data joins
// here as the engine learns to read it.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/strings/string_hash.h"
#include "demo_effects.h"
#include "demo_traffic_cars.h"
#include "demo_sound.h"
#include "demo_ui.h"
#include "fixtures/physics_data/anchor_collection_writer.h"
#include "fixtures/packs/depot_builder.h"
#include "fixtures/city/box_trigger_info_writer.h"
#include "fixtures/city/spawn/city_life_kit.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/entities/conglomerate_image_writer.h"
#include "fixtures/ai_data/core_ai_resource_builder.h"
#include "fixtures/movies/movie_writer.h"
#include "fixtures/support/data_root.h"
#include "fixtures/ai_data/demo_actor_writer.h"
#include "fixtures/scripts/demo_scripts.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_info_writer.h"
#include "fixtures/city/districts/district_pack_writer.h"
#include "fixtures/city/spawn/region_info_writer.h"
#include "fixtures/entities/hero_template_writer.h"
#include "fixtures/missions/mission_pack_kit.h"
#include "fixtures/missions/quest_errand_kit.h"
#include "fixtures/missions/mission_world_writer.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/hero_graphs.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "fixtures/hero_kit/hero_rig.h"
#include "fixtures/interfaces/interface_writer_damage.h"
#include "fixtures/interfaces/interface_writer_physical.h"
#include "fixtures/interfaces/interface_writer_rewards.h"
#include "fixtures/ai_data/slim/slim_minimal_set.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "fixtures/roads/street_ped_graph.h"
#include "fixtures/scripts/pad_script_writer.h"
#include "fixtures/scripts/native_symbols.h"
#include "fixtures/scripts/writers/script_assembler.h"
#include "xinput/xinput.h"
#include "fixtures/game_data/lang_writer.h"
#include "fixtures/render_data/mesh_block_writer.h"
#include "fixtures/entities/meters_writer.h"
#include "fixtures/game_data/level_descriptor_writer.h"
#include "fixtures/anim_graphs/loco_graphs.h"
#include "fixtures/render_data/ngl/ngl_fx_writer.h"
#include "fixtures/entities/actor_kind_image_writer.h"
#include "fixtures/render_data/ngl/ngl_mesh_writer.h"
#include "fixtures/render_data/ngl/ngl_texture_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/render_data/postprocess_shader_writer.h"
#include "fixtures/roads/path_graph_writer.h"
#include "fixtures/roads/road_network_builder.h"
#include "fixtures/physics_data/qp_writer.h"
#include "fixtures/city/tree_collection_writer.h"
#include "fixtures/entities/upgrades_writer.h"
#include "fixtures/ai_data/combat/combo_moves_writer.h"
#include "fixtures/city/world_data_writer.h"
#include "fixtures/entities/light_container_image_writer.h"
#include "fixtures/render_data/materials/effect_container_writer.h"
#include "fixtures/render_data/materials/flicker_writer.h"
#include "fixtures/sound/sound_folder_builder.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "twl/twl_control.h"
#include "demo_data/demo_folder.h"
#include "demo_data/demo_weapons.h"

namespace {

bool write_text(const std::filesystem::path& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = fclose(file) == 0 && ok;
  return ok;
}

const char* const game_shared_ini =
    "; Settings shared by every run of the game.\n"
    "[MissionManager]\n"
    "STARTING_ACT = 2\n"
    "\n"
    "[Audio]\n"
    "VOLUME_MASTER = 100\n";

// The memory layout of the run: the boot, level and text partitions with
// one slot each, two optional packs, four district packs at a time, a heap
// for the population's packs and a heap for region packs.
toc_layout demo_layout() {
  toc_layout layout;
  const uint32_t one_mib = 0x100000;
  layout.partitions[0] = {0, {one_mib, 0}, 1};      // "game"
  layout.partitions[1] = {0, {one_mib, 0}, 1};      // the level pack
  layout.partitions[2] = {0, {one_mib / 4, 0}, 1};  // the global texts
  layout.partitions[3] = {2, {one_mib / 8, 0}, 8};  // the population's and the missions' packs
  layout.partitions[6] = {0, {one_mib / 4 + one_mib / 16, 0}, 1};  // the level's pack
  layout.partitions[7] = {0, {one_mib / 8, 0}, 4};  // district packs
  layout.partitions[9] = {0, {one_mib / 4, 0}, 2};  // optional packs
  layout.partitions[11] = {2, {one_mib / 4, 0}, 2}; // region packs
  return layout;
}

// The guard's mission: its executable takes the black screen down as it
// begins and never ends the mission itself, so it runs until the hero falls
// (his fading out fails it) and the failure dialog's answer retries or
// quits it.
constexpr const char* demo_guard_mission = "m_guard";
std::string demo_guard_mission_source() {
  const native_symbol* off = native_symbol_find("slf__blackscreen_off__num__t");
  if (off == nullptr || off->class_index != 0) {
    fprintf(stderr, "ruvade_demo_data: the natives' tables have no global native slf__blackscreen_off__num__t\n");
    return std::string();
  }
  return std::string("executable ") + demo_guard_mission + "\nnative blackscreen_off 0 " +
         std::to_string(off->function_index) + "\nobject " + demo_guard_mission +
         " size=4 singleton\n"
         "function run() ctor\n"
         "  push.1 num 0.0\n"
         "  call_native native blackscreen_off\n"
         "  return\n";
}
pack_writer demo_guard_mission_pack() {
  std::string error;
  std::vector<uint8_t> image = script_assemble_image(demo_guard_mission_source(), &error);
  if (image.empty()) fprintf(stderr, "ruvade_demo_data: the guard's mission: %s\n", error.c_str());
  pack_writer w;
  w.add(std::string(demo_guard_mission) + ".PCSX", 9, image);
  return w;
}

// The demo world's missions: start points round the hero's start (where a
// run without a walk keeps him, script index 121) and round the last point
// of the run's walk (250, 250), where the walking hero ends up and stays
// (script index 120). The one at the start is the kit's cut-scene mission
// "m_cut", which plays its short cut scene and then succeeds; it is the
// story's opening and a one-time start point, so a game that has finished it
// (its "gv_missions" entry, which a save carries, is 1) never plays it again,
// though the hero stands in its radius when a loaded game begins. The one at
// the walk's end is the kit's "m_test", which succeeds as soon as it runs
// and may be run again. Both are counted by the tally.
//
// With the guard's mission (--retry) the one at the start is "m_guard" in
// place of the cut-scene mission: it runs until it fails, so the guard's
// fight is part of it and the hero falls in it.
mission_world_def demo_mission_world(bool guard_mission) {
  mission_world_def def;
  mission_header_def walk_end;
  walk_end.instance_name = "m_demo_start";
  walk_end.name = "m_test";
  walk_end.position[0] = 250.0f;
  walk_end.position[2] = 250.0f;
  walk_end.script_index = 120.0f;
  walk_end.flags = (1u << 4) | (1u << 30);
  walk_end.radius = 30.0f;
  mission_header_def at_start = walk_end;
  at_start.instance_name = "m_demo_at_start";
  at_start.name = guard_mission ? demo_guard_mission : mission_kit_cut_scene_mission;
  at_start.position[0] = 0.0f;
  at_start.position[2] = 0.0f;
  at_start.script_index = 121.0f;
  at_start.radius = 10.0f;
  at_start.flags |= 1u << 7;
  def.headers = {walk_end, at_start};
  return def;
}

// Where the demo's quest giver stands: in the first district, off the
// main walk's path, on the street, so a walk that ends beside the giver
// stands in its sphere.
constexpr std::array<float, 3> demo_quest_giver_at = {80.0f, 0.0f, 80.0f};
// On the corner of 50:50 that the tour's and the errand's walks both turn
// at, at the height of the hero's origin as he stands on the street (a unit
// up), where a walker passes within the 3 units a collectible is taken at.
constexpr std::array<float, 3> demo_collectible_at = {50.0f, 1.0f, 50.0f};

// The errand's walk (50:50, then 79:80 beside the giver) takes the hero
// there on foot by about controller frame 1270; SQUARE follows once he
// stands there.
constexpr const char* demo_quest_pad_script =
    "ruvade pad script 1\n"
    "# frames buttons left_x left_y right_x right_y left_trigger right_trigger\n"
    "1300 - 0 0 0 0 0 0\n"
    "4 X 0 0 0 0 0 0\n"
    "40 - 0 0 0 0 0 0\n"
    "4 A 0 0 0 0 0 0\n"
    "40 - 0 0 0 0 0 0\n"
    "4 A 0 0 0 0 0 0\n"
    "40 - 0 0 0 0 0 0\n"
    "4 A 0 0 0 0 0 0\n"
    "40 - 0 0 0 0 0 0\n";

// The world the game loads unless the front end chooses another.
const char* const level_name = "rovuvura";

// The hero's meters, which register as the game pack loads: the red suit's
// quell meter, full so the reflexes can start, and the alignment and
// experience meters; and the progression messages, one without a condition.
void add_demo_meters(pack_writer& w) {
  meter_desc quell;
  quell.class_name = "quell_meter";
  quell.value = 100.0f;
  quell.max_value = 100.0f;
  quell.extra_words = {meter_word(1.0f)};
  quell.has_behavior = true;
  quell.behavior = {"red_quell_meter_behavior", {0, meter_word(10.0f), meter_word(0.5f), meter_word(0.8f)}};
  meter_desc dvx;
  dvx.class_name = "dvx_meter";
  dvx.value = 50.0f;
  dvx.max_value = 100.0f;
  dvx.has_behavior = true;
  dvx.behavior = {"dvx_meter_behavior", {meter_word(0.1f)}};
  meter_desc xp;
  xp.class_name = "unified_xp_meter";
  xp.max_value = 1000.0f;
  xp.extra_words = {meter_word(1.0f), 0};
  xp.has_behavior = true;
  xp.behavior = {"unified_xp_meter_behavior", {}};
  w.add("hero_meters.JSON_METERDATA", 54, meter_data_image({quell, dvx, xp}));
  w.add("global.JSON_PROGRESSMESSAGES", 65, progression_messages_image({"demo_welcome"}));
}

// The suits' behaviour sets, which the level's start loads from the level's
// pack by name (the red suit's "redsuit_behaviors", the black suit's
// "rarurored_behaviors") and swaps onto the meters of the suit the hero
// wears; a suit change swaps the other set in. Each drives the three demo
// meters: the red suit's reflexes drain the quell meter as the meter's own
// behaviour does, the black suit's rage drains it and fills from the hits
// taken.
void add_demo_suit_behaviours(pack_writer& w) {
  const meter_behavior_desc dvx = {"dvx_meter_behavior", {meter_word(0.1f)}};
  const meter_behavior_desc xp = {"unified_xp_meter_behavior", {}};
  w.add("redsuit_behaviors.JSON_METERBEHAVIOR", 55,
        meter_behavior_file_image(
            {{"red_quell_meter_behavior", {0, meter_word(10.0f), meter_word(0.5f), meter_word(0.8f)}}, dvx, xp}));
  w.add("rarurored_behaviors.JSON_METERBEHAVIOR", 55,
        meter_behavior_file_image(
            {{"black_quell_meter_behavior", {0, meter_word(10.0f), meter_word(0.5f)}}, dvx, xp}));
}

// The "game" pack: what the boot load reads first. Its level set names the
// level the boot selects: its pack and the memory layout it plays in. The
// trees' seeds, wind and models join it (add_demo_trees).
void fill_game_pack(pack_writer& w, const demo_folder_additions& additions) {
  level_descriptor_writer levels;
  level_descriptor_entry level;
  level.name = level_name;
  level.layout_index = 0;
  levels.levels.push_back(level);
  w.add("readme.TXT", 3, text_resource_image("Ruvade demo data"));
  w.add("level.DESC", 1, levels.finish());
  postprocess_shader_writer::add_to_pack(w);
  add_demo_meters(w);
  // The layouts the UI root's widgets are built from (the root is built in
  // this pack's context), the models they name and the card their members
  // are drawn as, for the widgets that first draw during the boot.
  demo_ui_add_layouts(w);
  demo_ui_add_models(w);
  w.add("game_renderer", 25, demo_ui_card_package(), true);
  // The behaviour machines the engine asks for by name, and a guard.
  for (const slim_minimal_file& f : slim_minimal_set(false, additions.behaviour_machines))
    w.add(f.name.c_str(), f.resource_type, std::vector<uint8_t>(f.text.begin(), f.text.end()));
}

// The sound layer's data: in the "game" pack the sound map "standard" (the
// common bank and one per act), the sound index of the names the game posts
// and sets (the hero's, the vehicles', the cut scenes', the ambience's and
// the music's) and the table of contents of the banks, whose files (tones
// and music loops for those names) go to the sound folder under the root.
// The session's start finds the map here from the level's context, and the
// kit stand-in reads the common banks' files through the game's sound file
// input; the act's bank follows the mission manager's act.
void add_demo_sound(pack_writer& w, data_root& root, const demo_folder_additions& additions) {
  sound_folder_builder folders(root);
  const sound_map_writer map = sound_map_writer::standard();
  w.add("standard.JSON_SOUNDMAP", 68, map.finish());
  sound_index_writer index;
  uint32_t id = 1;
  for (const char* event :
       {"PAUSE_GAME", "UNPAUSE_GAME", "ch_quellan_webs_shot", "ch_quellan_wind_loop_horizontal",
        "ch_quellan_wind_loop_vertical", "ch_quellan_wind_loop_horizontal_stop", "ch_quellan_wind_loop_vertical_stop",
        "ch_quellan_super_speed_start", "ch_quellan_super_speed_stop", "play_vehicle", "stop_vehicle", "engine_rev",
        "brake", "horn", "impact", "cutscene_start", "cutscene_stop", "cutscene_comp_on", "cutscene_comp_off",
        mission_kit_cut_scene_track})
    index.add("event", event, id++);
  for (const char* rtpc : {"master_volume", "music_volume", "sfx_volume", "voice_volume", "altitude",
                           "horizontal_speed", "vertical_speed", "acceleration", "speed", "damage"})
    index.add("rpcp", rtpc, id++);
  for (const char* state : {"music_intensity", "low", "mid", "high", "time_of_day", "night", "morning", "afternoon",
                            "evening", "act"})
    index.add("state", state, id++);
  for (const sound_map_writer::group& g : map.groups)
    if (g.name != "common") index.add("state", g.name.c_str(), id++);
  id = add_demo_sound_game_names(index, id);
  if (additions.sound_index) additions.sound_index(index);
  for (const auto& [bank, bytes] : demo_sound_banks(index, map))
    if (!folders.add_bank(bank, bytes))
      fprintf(stderr, "ruvade_demo_data: cannot write the sound bank %s\n", bank.c_str());
  w.add("sound.pcstoc", 99, folders.toc.finish());
  w.add("sound.sndids", 100, index.finish());
}

// The city: 3 x 3 districts of 100 x 100 units from the origin, each
// connected to its four neighbours ("district_<column>_<row>"), each with
// four box buildings on its plots, drawn with the level's material.
constexpr uint32_t city_side = 3;
constexpr float district_size = 100.0f;

const city_layout& demo_city();

std::vector<std::string> district_names() { return demo_city().names(); }

// The renderer's resources of the demo. The level's merged package holds a
// texture, an effect and the effect material the figure is drawn with; the
// first district's holds the figure's mesh. A mesh's material is a
// reference resolved when its package opens, so the material must come from
// a package loaded before it: the level's pack loads before any district's.
constexpr const char* demo_texture = "demo_stone";
constexpr const char* demo_effect = "demo_lit";
constexpr const char* demo_material = "demo_stone_mat";
constexpr const char* demo_mesh = "demo_figure";
constexpr const char* demo_facade_main = "demo_facade_main";
constexpr const char* demo_facade_glass = "demo_facade_glass";
// The building shells' LOD material, by the name the renderer knows it by.
constexpr const char* demo_lod_shell_material = "shell_lod";
// The styles of the districts' facade legos, in district order. The hero's
// first district has none (255), so the frames the camera spends there
// draw only its own buildings.
const std::vector<uint8_t> demo_facade_styles = {255, 0, 1, 9};

const city_layout& demo_city() {
  static const city_layout city = [] {
    city_layout_desc desc;
    desc.columns = city_side;
    desc.rows = city_side;
    desc.region_size = district_size;
    desc.region_height = 50.0f;
    desc.plots_per_side = 2;
    desc.material = demo_material;
    desc.ground_slabs = true;  // the hero's ground probe finds the street
    desc.facade_styles = demo_facade_styles;  // each district's first building draws its facades
    return city_generate(desc);
  }();
  return city;
}

// The level's district graph: the city's districts, and the glass house
// that bounds the playable city. Its box reaches half the districts' margin
// past the city's cells (the hero starts on its edge) and stays that far
// inside their boxes above and below, so a hero who heads out of the city
// is pushed back in while a district still holds him; past the last
// district's box he would be in none, and one in no district stands
// suspended. The game keeps its bounds at level 1 (levels 0 and 1 here).
district_graph_writer demo_city_graph() {
  const city_layout& city = demo_city();
  district_graph_writer graph = city.graph();
  const float inset = 0.5f * city.desc.region_margin;
  float low = 0.0f, high = 0.0f;
  for (size_t i = 0; i < city.regions.size(); ++i) {
    const city_region_layout& r = city.regions[i];
    const float bottom = r.centre[1] - r.half_extents[1], top = r.centre[1] + r.half_extents[1];
    low = i == 0 ? bottom : std::max(low, bottom);
    high = i == 0 ? top : std::min(high, top);
  }
  const float half_x = 0.5f * city.desc.region_size * static_cast<float>(city.desc.columns) + inset;
  const float half_z = 0.5f * city.desc.region_size * static_cast<float>(city.desc.rows) + inset;
  const float half_y = 0.5f * (high - low) - inset;
  const float wall[12] = {half_x, 0.0f, 0.0f, 0.0f, half_y, 0.0f, 0.0f, 0.0f, half_z,
                          half_x - inset, 0.5f * (high + low), half_z - inset};
  for (uint16_t level = 0; level < 2; ++level) graph.add_wall(wall, 0);
  return graph;
}

std::vector<uint8_t> level_renderer_package(const demo_folder_additions& additions) {
  apk_writer w;
  add_ngl_textures(w, {ngl_texture(demo_texture, 21, 8, 8, 1)});  // A8R8G8B8
  // "Building_quad" is the effect the facades' quad materials draw with.
  // The interface's card joins them, for the widget models made in play.
  ngl_fx_writer::add_effects(w, {ngl_fx_writer::simple_effect(demo_effect),
                                 ngl_fx_writer::simple_effect("Building_quad"), demo_ui_card_effect()});
  ngl_fx_writer::material m;
  m.name = demo_material;
  m.effect = demo_effect;
  m.effect_by_reference = false;  // the effect of this package
  m.technique = "main";
  m.parameters = {{"Colour", "", 2, 16, ngl_fx_writer::floats({0.6f, 0.6f, 0.55f, 1.0f})}};
  // The facades' window meshes take their quad parameters from a main and a
  // glass material.
  ngl_fx_writer::material facade_main = m, facade_glass = m;
  facade_main.name = demo_facade_main;
  facade_glass.name = demo_facade_glass;
  facade_glass.parameters = {{"Colour", "", 2, 16, ngl_fx_writer::floats({0.3f, 0.4f, 0.5f, 1.0f})}};
  // The districts' LOD boxes are the city's building shells: the radar
  // draws the loaded districts' shells as its picture of the city, and the
  // shadow maps take them too.
  ngl_fx_writer::material shell = m;
  shell.name = demo_lod_shell_material;
  ngl_fx_writer::add_materials(w, {m, facade_main, facade_glass, shell, demo_ui_card_material()});
  // The card the interface's widget models are drawn as joins them.
  std::vector<ngl_mesh_desc> facades = city_facade_style_meshes({0, 1, 9}, demo_facade_main, demo_facade_glass);
  facades.push_back(demo_ui_card_mesh());
  add_ngl_meshes(w, facades);
  // The districts' LOD meshes, which the city's LOD list names.
  std::vector<ngl_mesh_desc> lods;
  for (const city_region_layout& r : demo_city().regions) {
    lods.push_back(city_region_lod_mesh(demo_city(), r));
    for (ngl_mesh_section_desc& s : lods.back().sections) s.material = demo_lod_shell_material;
  }
  add_ngl_meshes(w, lods);
  // The hero's skeleton and clip, in the level's pack he is made from, so
  // his animations play wherever he goes in the city.
  add_demo_figure_animations(w, hero_skeleton_name, hero_anims_name, hero_standing_clip);
  // The particle effects the level's effect library plays.
  add_demo_particle_effects(w, additions.particle_effects);
  if (additions.level_renderer) additions.level_renderer(w);
  return w.build();
}

// A figure two units tall: one triangle of positions standing on the
// ground, drawn with the level's material.
std::vector<uint8_t> district_renderer_package(const demo_folder_additions& additions) {
  ngl_mesh_desc mesh;
  mesh.name = demo_mesh;
  ngl_mesh_section_desc& section = mesh.sections[0];
  const float corners[9] = {-0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f};
  section.vertices.resize(sizeof corners);
  std::memcpy(section.vertices.data(), corners, sizeof corners);
  section.material = demo_material;
  const float sphere[4] = {0.0f, 1.0f, 0.0f, 1.2f};
  std::memcpy(section.sphere, sphere, sizeof sphere);
  std::memcpy(mesh.sphere, sphere, sizeof sphere);
  const float extents[4] = {0.5f, 1.0f, 0.0f, 0.0f};
  std::memcpy(mesh.extents, extents, sizeof extents);
  apk_writer w;
  add_ngl_meshes(w, {mesh});
  add_demo_actor_animations(w, additions.first_district_walk_clip);
  return w.build();
}

// The folder's own pad (the walk across the city's run): the demo script, and in the rest
// after the hero's light blow the player pauses (once the loading screen
// has gone, which keeps the pause shut). START opens the pause menu on its
// options page (the book's first two pages stay locked until the story's
// first quest is done, which the demo has not got); the d-pad goes down the
// list to its fourth entry, X opens that entry's panel and CIRCLE shuts it
// (each after the panel's half-second fade), down once more, X opens the
// next entry's panel, and START closes the menu (with the keyboard's
// prompts the two panels are the volumes and gamma). The script runs on
// through the frames the game stands paused, which no controller frame
// counts, so the pause's frames stand in the script beside the
// controller's: the frames after it are the demo script's, less the five
// the controller reads of the pause (its first press, the rest once the
// menu has closed), so every later press still comes on its controller
// frame. The walk's 600 frames see the menu open and close.
constexpr uint32_t demo_pause_from = 140;
constexpr uint32_t demo_pause_controller_frames = 5;
// The pause menu's visit: opened, two panels, closed. Gives the frames it
// adds to the script, of which the controller reads only
// demo_pause_controller_frames.
uint32_t add_demo_pause_visit(pad_script_writer& w) {
  const uint32_t before = w.frame_count();
  pad_script_state down;
  down.buttons = XINPUT_GAMEPAD_DPAD_DOWN;
  w.press(2, "START").rest(14);
  for (int row = 0; row < 3; ++row) w.hold(2, down).rest(2);
  w.press(2, "X").rest(31).press(2, "CIRCLE").rest(31);
  w.hold(2, down).rest(2).press(2, "X").rest(4);
  w.press(2, "START").rest(2);
  return w.frame_count() - before;
}
pad_script_writer demo_readme_pad_script() {
  const std::vector<pad_script_state> demo = demo_pad_script().frames();
  pad_script_writer w;
  for (size_t i = 0; i < demo_pause_from; ++i) w.hold(1, demo[i]);
  add_demo_pause_visit(w);
  for (size_t i = demo_pause_from + demo_pause_controller_frames; i < demo.size(); ++i) w.hold(1, demo[i]);
  return w;
}

// The pad of the fight run: the hero, standing at his start with the guard
// (an enemy in that run) ahead of him, taps L2 to lock on to it and starts
// the light combo with three presses of SQUARE 0.3 s apart, before the
// cut scene of the start's mission stops the fight (the presses land the
// first two blows of the combo); from controller frame 360 the demo
// script's second run (the run, the jump and the swing) plays as in every
// run.
pad_script_writer demo_fight_pad_script() {
  pad_script_writer w;
  w.rest(2).press(1, "L2").rest(4);
  for (int press = 0; press < 3; ++press) w.press(1, "SQUARE").rest(17);
  const std::vector<pad_script_state> demo = demo_pad_script().frames();
  w.rest(360 - 1 - w.frame_count());
  for (size_t i = 359; i < demo.size(); ++i) w.hold(1, demo[i]);
  return w;
}

// The pad of the retry run (--retry): the hero stands where he starts and
// the guard fights him alone, as in a run with no pad; the guard kills him
// by about controller frame 1780, and from frame 1850 on CIRCLE is tapped
// every 0.4 s: the failure dialog that his fall opens, and which holds the
// game paused while the taps go on, takes the first of them as its retry.
pad_script_writer demo_retry_pad_script() {
  pad_script_writer w;
  w.rest(1850);
  for (int tap = 0; tap < 60; ++tap) w.press(2, "CIRCLE").rest(22);
  return w;
}

// The pad of the tour, the README's run, which plays the fight, the errand
// and the pause menu in one: the fight run's pad (the lock-on and the blows
// on the guard, then the run and the jump), the swing trigger pulled in the
// air and held with the stick forward for demo_tour_swing_frames (2.25 s),
// so that the web carries him along its arc for seconds (the anchors above
// the first district's streets hang 16 m up), with L1 (the reel) held for
// demo_tour_reel_frames early in it, which takes the web in and pulls him
// up the line, and the stick turned left for the last
// demo_tour_turn_frames, so that the arc the reel made shorter lets go of
// him over the street and not out past the city's west edge at the corner
// he starts at (without the turn, `turn_away` false, the arc carries him
// there and the city's bounds push him back in), then let go, which releases the
// web; a tap of L2 that lets the guard go (the lock-on would hold the camera
// on him to the end), the errand's presses (SQUARE, then the
// conversation's three confirms) once the walk, held back until he has
// landed (11 s), has run him on foot past the collectible and through the
// gate to the giver (about controller frame 3390), and the pause menu's
// visit after them. The third confirm must come before the first
// district's script raises the errand's event (about controller frame
// 3720), or the errand is never done.
constexpr uint32_t demo_tour_swing_from = 441;
constexpr uint32_t demo_tour_swing_frames = 135;
constexpr uint32_t demo_tour_reel_from = 2;
constexpr uint32_t demo_tour_reel_frames = 8;
constexpr uint32_t demo_tour_turn_frames = 40;
constexpr uint32_t demo_tour_release_at = 640;
constexpr uint32_t demo_tour_errand_from = 3440;
constexpr uint32_t demo_tour_pause_from = 3630;
pad_script_writer demo_tour_pad_script(bool turn_away = true) {
  const std::vector<pad_script_state> fight = demo_fight_pad_script().frames();
  pad_script_writer w;
  for (uint32_t i = 0; i + 1 < demo_tour_swing_from && i < fight.size(); ++i) w.hold(1, fight[i]);
  pad_script_state swinging;
  swinging.left_y = 32767;
  swinging.right_trigger = pad_buttons("R2").right_trigger;
  pad_script_state reeling = swinging;
  reeling.buttons = pad_buttons("L1").buttons;
  pad_script_state turning = swinging;
  if (turn_away) turning.left_x = -32767;
  w.hold(demo_tour_reel_from, swinging);
  w.hold(demo_tour_reel_frames, reeling);
  w.hold(demo_tour_swing_frames - demo_tour_reel_from - demo_tour_reel_frames - demo_tour_turn_frames, swinging);
  w.hold(demo_tour_turn_frames, turning);
  w.rest(demo_tour_release_at - w.frame_count()).press(1, "L2");
  w.rest(demo_tour_errand_from - w.frame_count()).press(4, "SQUARE");
  for (int confirm = 0; confirm < 3; ++confirm) w.rest(40).press(4, "X");
  w.rest(demo_tour_pause_from - w.frame_count());
  add_demo_pause_visit(w);
  w.rest(60);
  return w;
}

// Where the guard stands as the fight run's enemy: four ahead of the hero's
// start, with the walker's hit points.
constexpr float demo_fight_guard_x = 0.0f;
constexpr float demo_fight_guard_z = 4.0f;
constexpr float demo_fight_guard_y = 0.1f;
// An enemy team of the hero's.
constexpr int32_t demo_fight_guard_team = 6;

// The fight run's guard: an enemy that takes the hero's blows through a
// damage interface and reacts to each hit with its base machine's wounded
// state, and to its death with the death state. He fights back at the hero
// he sees near him: his behaviour machine sends his base machine into the
// AI's attack state with the hero as his target, his combat brain asks his
// animation logic for the shooting move, and his weapon module, loaded with
// his AI, equips the gun and the grenade made from their templates in the
// level's pack (demo_weapons.h); each move throws the grenade and fires the
// gun at the hero.
// The folder library the tests link has no command line to ask for him.
[[maybe_unused]] void make_demo_fight_guard(demo_folder_additions& additions) {
  additions.guard = [](entity_image_contents& guard) {
    guard.position[0] = demo_fight_guard_x;
    guard.position[2] = demo_fight_guard_z;
    // A hand above the street: a blast's line of sight to him ends at his
    // origin, which on the street itself would meet the street first.
    guard.position[1] = demo_fight_guard_y;
    // Facing the hero, whom he shoots straight ahead.
    guard.faces_back = true;
    damage_interface_desc damage;
    damage.hit_points = {demo_walker_hit_points, 0, demo_walker_max_hit_points};
    guard.interface_table = true;
    guard.interfaces.push_back(damage_interface_schema(damage).table_entry());
    // He fights through his own animation logic, whose moves fire his
    // weapons.
    make_demo_walker(guard, demo_guard_fight_logic);
    // Filed in the entity grid, where the hero's blows and a blast find him.
    give_demo_crate_hull(guard);
  };
  additions.guard_ai = [](core_ai_resource_desc& ai, std::string& graph) {
    for (als_param_desc& p : ai.params)
      if (p.name == "team") p = als_param_desc::of_int("team", demo_fight_guard_team);
    // He thinks with his own behaviour machine, which fights the hero he
    // sees near him.
    for (ai_module_desc& m : ai.modules)
      for (als_param_desc& p : m.params)
        if (p.name == "brain_machine") p = als_param_desc::of_string("brain_machine", demo_guard_brain);
    add_demo_guard_fight_modules(ai);
    graph = demo_guard_fight_graph();
  };
  additions.behaviour_machines.push_back(demo_guard_brain_file());
  additions.first_district_pack = add_demo_guard_fight_pack;
  additions.level_pack = add_demo_weapon_templates;
}

// The first district's entities, where the hero starts: two actors. Until
// the renderer knows which regions are visible only the entities of the
// district the camera stands in are drawn, so the actors stand where every
// run begins. The middle district's: a building (a conglomerate with two
// members) and a clone of the level's building template. The gate, a door,
// stands in the district east of the first, on the walk's street.
constexpr const char* first_district = "district_0_0";
constexpr const char* middle_district = "district_1_1";
constexpr const char* building_template = "demo_building";

// The guard's AI: its core AI resource and the state graph of its base
// machine, both in the first district's pack.
constexpr const char* demo_guard_ai = "demo_guard";
constexpr const char* demo_guard_base_graph = "demo_guard_base";
constexpr uint32_t core_ai_resource_type_id = 86;
constexpr uint32_t state_graph_type_id = 85;

// The street peds: a dozen actors of the first district that its script
// hands to the ped manager, which puts them back in play at sidewalk spawn
// points round the camera. Each thinks with the district's ped AI: the
// animation module over its own animation logic, the walking layer with its
// path module, the wander, fear and civilian modules, and the street ped's
// machine, which wanders, stops to watch and runs from a fright.
constexpr const char* demo_ped_ai = "demo_ped";
constexpr const char* demo_ped_graph = "demo_street_ped";
constexpr const char* demo_ped_logic = "demo_ped";
constexpr uint32_t demo_ped_count = 12;

std::string demo_ped_name(uint32_t i) {
  char name[32];
  snprintf(name, sizeof name, "demo_ped_%02u", static_cast<unsigned>(i));
  return name;
}

entity_image_contents demo_entity(const char* name, const char* class_name, float x, float z) {
  entity_image_contents c;
  c.class_name = class_name;
  c.id = compute_string_hash(name);
  c.flags = 0x1;  // the in-limbo bit; the placement makes the entity visible
  c.name = name;
  c.position[0] = x;
  c.position[1] = 0.0f;
  c.position[2] = z;
  return c;
}

conglomerate_image_contents demo_building(const char* name, float x, float z) {
  conglomerate_image_contents b;
  b.base = demo_entity(name, "conglomerate", x, z);
  for (uint32_t i = 0; i < 2; ++i) {
    conglomerate_image_member m;
    m.contents.id = compute_string_hash((std::string(name) + (i == 0 ? "_floor" : "_roof")).c_str());
    m.local_index = static_cast<uint16_t>(i);
    b.members.push_back(m);
    b.member_world.push_back(image_matrix_at(x, 4.0f * static_cast<float>(i), z));
  }
  b.member_local = {image_matrix_at(0, 0, 0), image_matrix_at(0, 4, 0)};
  return b;
}

// A kiosk of two demo figures, the template the first district's clone
// copies: its members are actors drawn with the district's figure mesh, so
// the clone draws them at its own place.
constexpr const char* kiosk_template = "demo_kiosk";
conglomerate_image_contents demo_kiosk() {
  conglomerate_image_contents k;
  k.base = demo_entity(kiosk_template, "conglomerate", 0.0f, 0.0f);
  for (uint32_t i = 0; i < 2; ++i) {
    conglomerate_image_member m;
    m.contents.id = compute_string_hash((std::string(kiosk_template) + (i == 0 ? "_left" : "_right")).c_str());
    m.contents.class_name = "actor";
    m.contents.actor_tail = true;
    m.contents.flags = 0x200 | 0x100;  // visible and shown
    m.contents.mesh_name = compute_string_hash(demo_mesh);
    m.local_index = static_cast<uint16_t>(i);
    k.members.push_back(m);
    const float x = i == 0 ? -1.0f : 1.0f;
    k.member_world.push_back(image_matrix_at(x, 0.0f, 0.0f));
    k.member_local.push_back(image_matrix_at(x, 0.0f, 0.0f));
  }
  k.has_parents = true;
  k.parents = {255, 255};
  return k;
}

// The first district's twenty crates, which a run drops as props once the
// hero is placed: unit cubes whose collision geometry is the district's
// convex hull "demo_crate_hull", three over each roof and eight over the
// street along the district's south edge, each three units above where it
// lands. Collisions on, out of limbo; never drawn (no mesh).
constexpr const char* demo_crate_hull = "demo_crate_hull";
constexpr uint32_t convex_hull_type = 27;
constexpr uint32_t cg_convex_hull_size = 28;
constexpr uint32_t colgeom_data_key_offset = 16;

std::vector<uint8_t> demo_crate_hull_package() {
  hull_desc d;
  for (int i = 0; i < 8; ++i)
    d.points.push_back(vector3d(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
  return hull_package_write(d, demo_crate_hull);
}

}  // namespace

void give_demo_crate_hull(entity_image_contents& e) {
  e.flags |= 0x4000;    // collisions
  e.flags2 |= 0x800;  // collides by its mesh or hull
  e.colgeom.class_hash = compute_string_hash("cg_convex_hull");
  e.colgeom.size = cg_convex_hull_size;
  e.colgeom.words = {{colgeom_data_key_offset, compute_string_hash(demo_crate_hull)},
                     {colgeom_data_key_offset + 4, convex_hull_type}};
}

namespace {

entity_image_contents demo_crate(const char* name, float x, float y, float z) {
  entity_image_contents crate = demo_entity(name, "actor", x, z);
  crate.position[1] = y;
  crate.flags = 0;  // out of limbo
  give_demo_crate_hull(crate);
  give_demo_crate_interfaces(crate);  // a physical interface
  // A voice, so that a crate landing rings its impact sound.
  crate.interfaces.push_back(sound_interface_schema().table_entry());
  return crate;
}

void add_demo_crates(const city_region_layout& region, scene_entity_container_contents& c) {
  std::vector<std::array<float, 3>> spots;
  for (const city_building& b : region.buildings)
    for (int k = 0; k < 3; ++k) spots.push_back({b.centre[0] - 2.0f + 2.0f * k, 2.0f * b.centre[1] + 3.5f, b.centre[2]});
  const float x0 = region.centre[0] - region.half_extents[0], z0 = region.centre[2] - region.half_extents[2];
  for (int k = 0; k < 8; ++k) spots.push_back({x0 + 15.0f + 2.0f * k, 3.5f, z0 + 5.0f});
  for (size_t i = 0; i < spots.size(); ++i) {
    char name[32];
    snprintf(name, sizeof name, "demo_crate_%02u", static_cast<unsigned>(i));
    c.add(demo_crate(name, spots[i][0], spots[i][1], spots[i][2]));
  }
}

// The gate: a door across the street the README's walk takes from (50, 50)
// to (250, 50), closed, with its enter and exit boxes 3 m either side of it
// along the street, each 16 m across and 12 m up either way (the walk
// carries the hero 10 m above the street) so the walker's line meets them. The
// hero walking east opens it in the enter box and shuts it leaving the exit
// box.
constexpr const char* gate_district = "district_1_0";
constexpr float demo_gate_x = 150.0f;
constexpr float demo_gate_z = 50.0f;
// The street lamp east of the gate flickers by drawing a glowing card at the
// light, lit by the district round it. The card is the level renderer
// package's, loaded before any district, so the behaviour finds it as it
// loads; the behaviour comes ahead of the light set whose lamp names it, and
// the entity list, which holds the lamp's container, after both.
constexpr const char* lamp_district = "district_2_0";
constexpr float lamp_x = 205.0f, lamp_z = 50.0f;
constexpr const char* street_lamp = "demo_street_lamp";
constexpr const char* street_lamp_set = "demo_street_lamp_set";
constexpr const char* street_lamp_flicker = "demo_street_lamp_flicker";
void add_street_lamp(pack_writer& w) {
  flicker_writer f;
  f.behaviour(compute_string_hash(street_lamp_flicker), true);
  f.reference("MeshFlicker", compute_string_hash(demo_ui_card_mesh().name.c_str()));
  w.add(street_lamp_flicker, 31, f.finish());
  qn3_light_desc light;
  light.name = street_lamp;
  light.behaviour = street_lamp_flicker;
  light.colour = {1.0f, 0.8f, 0.5f, 1.0f};
  light.intensity = 1.5f;
  light.radius = 8.0f;
  w.add(street_lamp_set, 33, effect_container_image(compute_string_hash(street_lamp_set), {light}));
}

constexpr float demo_gate_box_offset = 3.0f;

conglomerate_image_contents demo_gate() {
  constexpr uint32_t door_closed = 0x80;
  const float at[3] = {demo_gate_x, 0.0f, demo_gate_z};
  conglomerate_image_contents gate = door_image_contents(compute_string_hash("demo_gate"), door_closed, at,
                                                         -demo_gate_box_offset, demo_gate_box_offset);
  gate.base.name = "demo_gate";
  // The members' boxes are made where the members stand as the door loads.
  for (size_t i = 0; i < gate.members.size(); ++i) {
    conglomerate_image_member& m = gate.members[i];
    const bool enter = m.contents.id == compute_string_hash("trig_enter");
    m.contents.flags |= entity_image_layout::flag_trigger_box;
    const float half[3][3] = {{1.5f, 0.0f, 0.0f}, {0.0f, 12.0f, 0.0f}, {0.0f, 0.0f, 8.0f}};
    std::memcpy(m.trigger_box, half, sizeof half);
    gate.member_world[i] =
        image_matrix_at(demo_gate_x + (enter ? -demo_gate_box_offset : demo_gate_box_offset), 0.0f, demo_gate_z);
  }
  return gate;
}

district_pack_contents district_contents(const std::string& name, const demo_folder_additions& additions) {
  district_pack_contents contents;
  scene_entity_container_contents& c = contents.entities;
  if (name == first_district) {
    // Its script is the demo's own (add_demo_district_script), not the
    // empty one every other district has.
    contents.script = false;
    // Both actors are drawn as the demo figure; an actor draws its mesh only
    // while its shown bit (0x100) is set.
    // They stand in the streets round the district's plots, where no
    // building hides them.
    for (entity_image_contents actor : {demo_entity("demo_guard", "actor", 5.0f, 30.0f),
                                        demo_entity("demo_walker", "actor", 45.0f, 60.0f)}) {
      actor.flags |= 0x100;
      actor.mesh_name = compute_string_hash(demo_mesh);
      if (actor.name == "demo_guard") {
        // The guard thinks: its AI holder names the district's core AI
        // resource, whose behaviour machine is the game pack's guard text.
        // It stands out of limbo, in its region, where the AI frame runs it.
        actor.flags &= ~0x1u;
        actor.ai_holder = true;
        actor.ai_name = compute_string_hash(demo_guard_ai);
        actor.ai_type = core_ai_resource_type_id;
        if (additions.guard) additions.guard(actor);
      }
      if (actor.name == "demo_walker") {
        // The walker is animated: its skeleton, and its animation logic,
        // which makes its controller when the district sets it up. It
        // stands out of limbo, where the logic systems' frame pass updates
        // it.
        make_demo_walker(actor);
        // Its entity interfaces ride in its image: damage, time, script
        // data and a physical interface, made as the district loads.
        give_demo_walker_interfaces(actor);
      }
      c.add(actor);
    }
    // The peds stand along the district's south street until the ped
    // manager takes them; they are drawn as the demo figure.
    // More peds than the demo's stand in further rows behind the first.
    for (uint32_t i = 0; i < demo_ped_count + additions.more_street_peds; ++i) {
      entity_image_contents ped = demo_entity(demo_ped_name(i).c_str(), "actor",
                                              20.0f + 5.0f * static_cast<float>(i % demo_ped_count),
                                              3.0f + 2.0f * static_cast<float>(i / demo_ped_count));
      ped.flags |= 0x100;
      ped.mesh_name = compute_string_hash(demo_mesh);
      make_demo_walker(ped, demo_ped_logic);
      ped.ai_holder = true;
      ped.ai_name = compute_string_hash(demo_ped_ai);
      ped.ai_type = core_ai_resource_type_id;
      c.add(ped);
    }
    add_demo_crates(*demo_city().find(name), c);
    // A copy of the kiosk by the guard's corner, out of limbo where the
    // camera sees it from the start.
    clone_image_contents kiosk;
    kiosk.base = demo_entity("demo_kiosk_copy", "conglomerate_clone", 12.0f, 26.0f);
    kiosk.base.flags = 0x200 | 0x100;
    kiosk.template_name = compute_string_hash(kiosk_template);
    c.add_image(clone_image_write(kiosk));
    for (const demo_folder_prop& p : additions.first_district_props) c.add(demo_crate(p.name.c_str(), p.x, p.y, p.z));
    if (additions.first_district_entities) additions.first_district_entities(c, compute_string_hash(demo_mesh));
    return contents;
  }
  if (name == gate_district) {
    c.add_image(conglomerate_image_write(demo_gate()));
    return contents;
  }
  // A pool on the walk's last leg, at (250, 150): the walking hero goes
  // through it at the height the walk carries him (ten units up), so its
  // box reaches twelve units above the street and as far below.
  {
    const city_region_layout& here = *demo_city().find(name);
    const float pool_x = 250.0f, pool_z = 150.0f;
    if (std::fabs(pool_x - here.centre[0]) < here.half_extents[0] &&
        std::fabs(pool_z - here.centre[2]) < here.half_extents[2]) {
      entity_image_contents pool = demo_entity("demo_pool", "water_box", pool_x, pool_z);
      const float a[3] = {8.0f, 0.0f, 0.0f}, b[3] = {0.0f, 12.0f, 0.0f}, c3[3] = {0.0f, 0.0f, 8.0f};
      c.add_image(water_box_image_write(pool, a, b, c3));
    }
  }
  if (name == lamp_district) {
    // The street lamp east of the gate: a light container at the district's
    // west edge, facing the gate, that places its light set's lamp there
    // each frame the district is drawn.
    entity_image_contents lamp = demo_entity(street_lamp, "qn3light_container", lamp_x, lamp_z);
    lamp.flags = 0;
    lamp.position[1] = 3.0f;
    c.add_image(light_container_image_write(lamp, street_lamp_set));
  }
  if (name != middle_district) return contents;
  c.add_image(conglomerate_image_write(demo_building("demo_shop", 150.0f, 120.0f)));
  clone_image_contents clone;
  clone.base = demo_entity("demo_shop_copy", "conglomerate_clone", 170.0f, 170.0f);
  clone.template_name = compute_string_hash(building_template);
  c.add_image(clone_image_write(clone));
  return contents;
}

// The guard's core AI resource: a basic module whose brain is the guard
// text of the game pack, on a base machine of one idle state that runs the
// brain each frame. It lies in the guard's district pack and goes with it.
void add_demo_guard_ai(pack_writer& w, const demo_folder_additions& additions) {
  std::string graph = ">idle: class=generic_slim_biped_idle_state\n";
  core_ai_resource_desc guard;
  guard.params = {als_param_desc::of_int("team", 4)};
  guard.base_machines = {{compute_string_hash(demo_guard_base_graph), state_graph_type_id}};
  // The animation module stands between the behaviour machine and the
  // actor's animation; a controller runs only with one. The guard has no
  // animation logic of its own, so the module has no system to drive.
  ai_module_desc animation;
  animation.class_name = "als_inode";
  animation.kind = 10;
  animation.size = 56;
  guard.modules = {animation, ai_basic_inode_desc({als_param_desc::of_string("brain_machine", "test_guard"),
                                                   als_param_desc::of_int("is_slim_actor", 1)})};
  if (additions.guard_ai) additions.guard_ai(guard, graph);
  w.add(demo_guard_base_graph + std::string(".ASG"), state_graph_type_id, state_graph_image_from_text(graph));
  w.add(demo_guard_ai + std::string(".BAI"), core_ai_resource_type_id, core_ai_resource_image(guard));
}

// The ped's animation logic: one locomotion state, the one the walking
// layer asks for, steered by the AI (the direct motion compensator takes the
// desired speed and direction the layer writes) over a blend of the
// standing and walking clips, so only the AI moves the ped.
constexpr const char* demo_ped_walk_blend = "ped_walk_blend";
std::vector<uint8_t> demo_ped_logic_image() {
  constexpr uint32_t state_initial = 1u << 4;
  als_definition_desc desc;
  als_state_desc walk;
  walk.name = "Idle_Walk_Run";
  walk.category = "Locomotion";
  walk.flags = state_initial;
  // The state plays a linear blend of the walker's two clips, which eases
  // toward its blend amount at the speed the state's parameter gives.
  walk.anim_name = demo_ped_walk_blend;
  walk.params.present = true;
  walk.params.values = {als_param_desc::of_int("meta_linear_param_index", 0),
                        als_param_desc::of_float("meta_linear_param_blend_speed", 0.25f)};
  walk.mocomp_class_hash = compute_string_hash("als::direct_mocomp");
  desc.base.states = {walk};
  desc.has_anim_set = true;
  desc.meta_anims = {{false, demo_ped_walk_blend, {"idle_a", "walk_a"}}};
  als_category_desc locomotion;
  locomotion.name = "Locomotion";
  desc.base.categories = {locomotion};
  return als_write_definition(desc);
}

// The peds' core AI resource with its machines, beside the peds in the
// first district's pack: the street ped's machine, the walking layer's and
// the flight's layer machines, and the modules a wandering civilian needs.
void add_demo_ped_ai(pack_writer& w) {
  w.add(demo_ped_graph + std::string(".ASG"), state_graph_type_id, state_graph_image_from_text(street_ped_graph_text));
  w.add("biped_layer.ASG", state_graph_type_id, state_graph_image_from_text(loco_biped_layer_graph_text()));
  w.add("flee_layer.ASG", state_graph_type_id, state_graph_image_from_text(loco_flee_layer_graph_text()));
  w.add(demo_ped_logic + std::string(".ALS"), demo_actor_logic_type, demo_ped_logic_image());
  core_ai_resource_desc ped;
  ped.params = {als_param_desc::of_int("team", 3)};
  ped.base_machines = {{compute_string_hash(demo_ped_graph), state_graph_type_id}};
  ped.locomotion = {{compute_string_hash("biped_layer"), state_graph_type_id}};
  auto module = [](const char* class_name, uint32_t kind, uint32_t size) {
    ai_module_desc m;
    m.class_name = class_name;
    m.kind = kind;
    m.size = size;
    return m;
  };
  // Kinds and sizes as the module classes load them.
  ped.modules = {module("als_inode", 10, 56),       biped_layer_inode_desc(),
                 module("quad_path_inode", 14, 56), module("ai_wander_inode", 8, 144),
                 module("std_fear_inode", 20, 104), module("ai_civilian_inode", 17, 96)};
  w.add(demo_ped_ai + std::string(".BAI"), core_ai_resource_type_id, core_ai_resource_image(ped));
}

// The hero's animation logic over his standing clip (the demo actor's): the
// locomotion state moves him along the stick at the speed the standing state
// asks for (up to demo_hero_run_speed units a second at a full stick); the
// take-off ("jump") raises its action moment a quarter second in, the
// moment his launch waits for; the flight ("Falling") leaves his motion to
// his physics; the landing ("Fall_Land") hands him back to the locomotion.
constexpr float demo_hero_run_speed = 6.0f;
std::vector<uint8_t> demo_hero_logic_image() {
  hero_als_state run;
  run.state = "Idle_Walk_Run";
  run.clip.name = hero_standing_clip;
  run.clip.loops = true;
  run.params = {als_param_desc::of_float("min_velocity", 0.0f),
                als_param_desc::of_float("max_velocity", demo_hero_run_speed)};
  hero_als_state jump;
  jump.state = "jump";
  jump.clip.name = hero_standing_clip;
  jump.clip.length = 0.8f;
  jump.clip.events = {{"ANIM_ACTION", 0.25f}};
  hero_als_state fall;
  fall.state = "Falling";
  fall.clip.name = hero_standing_clip;
  fall.clip.loops = true;
  fall.mocomp_class_hash = compute_string_hash("als::simple_orientation");
  // The landing the standing state asks for as he touches down plays out
  // into the locomotion state, so he runs on the stick again.
  // His one clip loops, so the landing leaves after its 0.4 s by the time
  // in the state rather than by a played-out clip.
  hero_als_state land;
  land.state = "Fall_Land";
  land.clip.name = hero_standing_clip;
  land.clip.length = 0.4f;
  land.then = run.state;
  land.params = run.params;
  // The kit's combat moves, each on the standing clip with the kit's length
  // and attack moment: SQUARE lands the light combo's blows.
  std::vector<hero_als_state> states = {run, jump, fall, land};
  for (hero_als_state st : hero_als_combat_states())
    if (st.category == "Combat") {
      st.clip.name = hero_standing_clip;
      states.push_back(st);
    }
  als_definition_desc logic = hero_als_definition(states, compute_string_hash("als::direct_mocomp"));
  logic.base.states.back().entries.longs.push_back(als_after_seconds(0.4f, "Idle_Walk_Run"));
  add_demo_hero_effect_events(logic);
  return als_write_definition(logic);
}

// The level's pack, which the boot requests for the level partition; the
// level's contents join it as the engine learns to read them (its world
// data and renderer resources here, its tree collection through
// add_demo_trees).
void fill_level_pack(pack_writer& w, const demo_folder_additions& additions) {
  w.add("level.TXT", 3, text_resource_image("The demo level"));
  w.add(std::string(level_name) + "_renderer", 25, level_renderer_package(additions), true);
  add_demo_world_data(w);
  add_demo_scripts(w);
  add_demo_suit_behaviours(w);
  // Play runs in this pack's context: the widgets built again in play (the
  // pause menu and the prompts on a change of input device) read their
  // layouts here, and the widgets that first draw in play make their models
  // from here.
  demo_ui_add_layouts(w);
  demo_ui_add_models(w);
  // The world's missions: start-point missions round the hero's start (the
  // kit's cut-scene mission) and round the walk's end (its "m_test").
  w.add("_rovuvura.PCSX", 9, mission_world_image(demo_mission_world(additions.guard_mission)));
  add_mission_kit_marker_template(w);
  w.add(district_graph_file_name(level_name), 6, demo_city_graph().build());
  std::vector<district_info_desc> info;
  for (const std::string& name : district_names()) {
    district_info_desc d;
    d.name = name;
    info.push_back(d);
  }
  w.add(district_info_file_name(level_name), 6, district_info_image(info));
  // The level's road network: a street at every district edge, two lanes a
  // way, crossings at the corners.
  road_grid_desc roads;
  roads.columns = city_side;
  roads.rows = city_side;
  roads.block = district_size;
  if (additions.roads) additions.roads(roads);
  w.add(level_name, 12, road_map_image(road_grid(roads)));
  // The vehicle models the session's traffic chooses from.
  w.add("vehicles", 28, depot_image(demo_city_depot()));
  // The LOD of each district, whose loaded byte district streaming keeps.
  w.add("LODlist", 39, city_lods_image(city_lod_records(demo_city())));
  // The hero the session makes and streams the city around, with his AI,
  // his states and his animation logic; his player interface carries the
  // hero kit's jump table, so X asks for a jump.
  // His jump's take-off and flight need a body under gravity that the
  // street holds up: a physical interface with gravity and a standing
  // interface the standing pass manages.
  {
    physical_interface_desc body;
    body.flags = physical_interface_layout::flag_enabled | physical_interface_layout::flag_gravity;
    body.mass = test_hero_layout::mass;
    // The demo hero's own jog jump sits between the standing and the running
    // one (the kit's table has no jog row), in the table's order of kinds.
    constexpr int32_t jog_kind = 1;  // the jump table's JOG kind
    hero_image kit = hero_kit_image();
    player_jump_fields jog;
    jog.cls = player_jump_fields::plain;
    jog.kind = jog_kind;
    jog.values[0][0] = 2.25f;
    jog.values[0][1] = 3.5f;
    auto after = std::find_if(kit.base.jumps.begin(), kit.base.jumps.end(),
                              [](const player_jump_fields& j) { return j.kind > jog_kind; });
    kit.base.jumps.insert(after, jog);
    // He takes hits through a damage interface (the guard's shots and his
    // grenades' blasts); an enemy's target search finds him by it.
    const damage_interface_desc damage;
    // His hits count in a combo and pay meter through his combo interface.
    add_hero_template(w, kit,
                      {damage_interface_schema(damage), physical_interface_schema(body), test_hero_standing_schema()},
                      {combo_interface_schema()});
  }
  // His base machine is the graph of every hero state, "standing" the start.
  add_hero_ai(w, hero_graph_image(hero_reference_graph_text()), demo_hero_logic_image());
  // The population's spawn resources, the city-life kit's for the demo
  // city: the "global" region interface, the neighbourhood set "default"
  // whose "hood_a" is every district, the global spawn table and "hood_a"'s
  // tables, with a no-spawn sphere at the first district's centre.
  {
    const city_region_layout& first = *demo_city().find(first_district);
    city_life_kit_add_spawn_resources(w, district_names(), {first.centre[0], 0.0f, first.centre[2]});
  }
  // The building that clones in the districts copy.
  w.add(building_template, 92, conglomerate_image_write(demo_building(building_template, 0.0f, 0.0f)));
  // A patrol route round the middle district.
  add_path_graph_loop(w, "demo_patrol", 150.0f, 0.0f, 150.0f, 30.0f, 8);
  // The upgrade store's list: a free one the hero owns at once, a red and a
  // black one behind it, and a collectible-level reward.
  {
    upgrades_writer upgrades;
    upgrade_entry web, red, black, reward;
    web.name = "WEB_UPGRADE";
    web.kind = 2;
    red.name = "WEB_UPGRADE_RANGE_1";
    red.cost = 100.0f;
    red.prerequisites = {0};
    black.name = "COUNTER_ATTACK";
    black.kind = 1;
    black.cost = 150.0f;
    black.prerequisites = {0};
    reward.name = "WEB_UPGRADE_POWER_1";
    reward.kind = 3;
    reward.reward_level = 1;
    upgrades.upgrades = {web, red, black, reward};
    upgrades.thresholds = {5, 10, 20};
    w.add("global_upgrades", 67, upgrades.finish());
  }
  {
    // The combo tracker's move types: a punch, a kick, a held web trick and
    // one power move, so the session's tracker has its table.
    using C = combo_moves_writer;
    C moves;
    moves.moves = {C::combat_move(1, "PUNCH", 10.0f, 0.0f), C::combat_move(2, "KICK", 15.0f, 0.0f),
                   C::power_move(3, "WEB_BLAST", 50.0f)};
    moves.tricks = {C::instant(10, "FLIP", 20.0f, 5.0f, 0.5f), C::holdable(11, "WEB_HANG", 5.0f, 40.0f, 10.0f, 5.0f, 0.5f)};
    add_combo_moves(w, "common_combo_moves", moves);
  }
  // The city's side quest: the errand kit's giver, who stands off the
  // walk's path in the first district, its conversation and its quest. A
  // special giver: it stands in the world while it has its quest to give,
  // made from its template here, and the character slot stays with the
  // population's packs.
  // The first district's script raises the errand's event late in a run
  // (demo_quest_event_wait), so a hero who took the errand by then has done it.
  // The city's one collectible lies where the README's walk and the
  // errand's walk both pass just after the start, at the walked height.
  quest_errand_kit_add_level_resources(w, demo_quest_giver_at, true, {demo_collectible_at});
  quest_errand_kit_fill_giver_pack(w);
  // The effects the game starts by name: the hero's steps, run trail and
  // landing, and the combat hits'.
  add_demo_effect_library(w);
  // The traffic near the camera takes this entity, and with it an engine sound.
  add_demo_light_vehicle(w);
  if (additions.level_pack) additions.level_pack(w);
}

// A district's pack: its entity list and script, its buildings' meshes
// (bound as the region's meshes through the entity list), and its
// environment boxes with their cosmetic environments. Its parent is the
// level's pack, where the environments they name lie.
constexpr uint32_t environment_boxes_per_district = 2;
pack_build city_district_pack(const std::string& name, const demo_folder_additions& additions) {
  pack_writer w =
      city_district_pack_resources(demo_city(), *demo_city().find(name), district_contents(name, additions));
  if (name == first_district) {
    w.add(name + "_renderer", 25, district_renderer_package(additions), true);
    // The kiosk its clone copies, beside the figure mesh its members draw.
    w.add(kiosk_template, 92, conglomerate_image_write(demo_kiosk()));
    // The walker's animation logic, beside its skeleton and animations.
    w.add(std::string(demo_actor_logic) + ".ALS", demo_actor_logic_type, demo_actor_logic_image());
    w.add(demo_crate_hull, convex_hull_type, demo_crate_hull_package());
    // Its script, which hands the peds to the ped manager and deals the
    // walker a few blows once play has begun.
    std::vector<std::string> peds;
    for (uint32_t i = 0; i < demo_ped_count + additions.more_street_peds; ++i) peds.push_back(demo_ped_name(i));
    add_demo_district_script(w, name, peds, additions.zombies);
    // The guard's AI, which the entity list names: its handlers run before
    // the entity list's, so the guard finds it as the district loads.
    add_demo_guard_ai(w, additions);
    // The peds' AI, named by the peds' holders.
    add_demo_ped_ai(w);
    if (additions.first_district_pack) additions.first_district_pack(w);
  }
  if (name == lamp_district) add_street_lamp(w);
  // Every district's own region spawn interface, the kit's district one with
  // its ring of road points round the district's centre, where city life
  // spawns while the district is loaded.
  {
    const city_region_layout& here = *demo_city().find(name);
    w.add(name, 53,
          region_info_image(city_life_kit_district_reactions,
                            city_life_kit_road_points_round(here.centre[0], here.centre[2])));
    // Its ambience, which starts as the hero walks in.
    add_demo_district_ambience(w, here);
  }
  add_district_world_data(w, name, environment_boxes_per_district);
  // Its region graph: a floor of 4 x 4 quads over the district's ground,
  // keyed by the district's name, bound to the district as its pack loads.
  {
    const city_region_layout& r = *demo_city().find(name);
    const float side = 2.0f * r.half_extents[0];
    qp_graph graph;
    graph.navmeshes.push_back(qp_grid_floor(4, 4, side / 4.0f,
                                            {r.centre[0] - r.half_extents[0], 0.0f, r.centre[2] - r.half_extents[2]},
                                            compute_string_hash(name.c_str()), 0));
    w.add(name, 76, write_qp(graph));
  }
  // Swing anchors and one box trigger in every district. Over the first
  // district's streets round the hero's start a grid of anchors hangs 16 m
  // up, 10 m apart, for the web he shoots as he swings: high enough that a
  // web shot at the top of his jump holds him clear of the street along
  // its arc, and inside the district, so that the arc keeps him in it.
  if (name == first_district) {
    std::vector<anchor_point> anchors;
    for (uint32_t i = 0; i < 4; ++i) anchors.push_back({static_cast<float>(i), 0.0f, 0.0f});
    for (int32_t x = 5; x <= 85; x += 10)
      for (int32_t z = 5; z <= 85; z += 10)
        anchors.push_back({static_cast<float>(x), 16.0f, static_cast<float>(z)});
    add_anchor_collection(w, name, anchors);
  } else {
    add_anchor_collection(w, name, 4);
  }
  box_trigger_info_desc gate;
  gate.trigger_name = name + "_gate";
  add_box_trigger_info(w, name + "_gate", gate);
  return w.build();
}

// The starting act's pack (ACT3), for a folder whose crowd a script switches
// on: it carries the zombie template the crowd fills its pool from in that
// partition's context. The act the missions launch in has no pack, so the
// act change they make loads nothing and ACT3 stays resident. A zombie is an
// actor drawn as the demo figure; it stays hidden until the crowd turns an
// impostor into it.
constexpr uint32_t act_pack_partition = 9;
void add_demo_zombie_act_pack(data_root& root) {
  pack_writer w;
  entity_image_contents zombie = demo_entity("s1_zombie", "actor", 0.0f, 0.0f);
  zombie.flags |= 0x100;
  zombie.mesh_name = compute_string_hash(demo_mesh);
  w.add("s1_zombie", 92, entity_image_write(zombie));
  root.add_pack("ACT3", w.build(), act_pack_partition, level_name);
}

// The act the missions launch in, as a pack of its own: it holds no zombie
// template, so once the act change has swapped it in for ACT3 the crowd
// finds nothing to fill its pool from.
void add_demo_second_act_pack(data_root& root) {
  pack_writer w;
  root.add_pack("ACT2", w.build(), act_pack_partition, level_name);
}

// The English text table, in the pack the text code asks for.
pack_build english_text_pack() {
  lang_writer texts;
  texts.set_text(0, "Ruvade");
  texts.set_id_text(0, "Demo data");
  pack_writer w;
  w.add("globaltext_ENGLISH_WIN.LANG", 5, texts.finish());
  w.add("credits_english.TXT", 3, text_resource_image(credits_text()));
  return w.build();
}

}  // namespace

int write_demo_folder(const std::filesystem::path& folder, const demo_folder_additions& additions) {
  std::error_code error;
  std::filesystem::create_directories(folder / "DEBUG", error);
  if (error) {
    fprintf(stderr, "ruvade_demo_data: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  if (!write_text(folder / "game_shared.ini", game_shared_ini)) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "game_shared.ini").c_str());
    return 1;
  }
  // What pad 0 does in a headless run: the hero's controller presses a few
  // commands, which the run's summary reports.
  if (!write_text(folder / "pad_script.txt", demo_readme_pad_script().text())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "pad_script.txt").c_str());
    return 1;
  }

  // The pad of a run that takes the city's errand (its walk ends beside the
  // giver): SQUARE once the hero stands in the giver's sphere, then confirm
  // three times with the conversation's half-second pauses between: the
  // greeting, the offer, the accept.
  if (!write_text(folder / "pad_script_quest.txt", demo_quest_pad_script)) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "pad_script_quest.txt").c_str());
    return 1;
  }
  // The pad of the fight run (written with the enemy guard, --fight).
  if (!write_text(folder / "pad_script_fight.txt", demo_fight_pad_script().text())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "pad_script_fight.txt").c_str());
    return 1;
  }

  // The pad of the retry run (with the guard's mission, --retry).
  if (!write_text(folder / "pad_script_retry.txt", demo_retry_pad_script().text())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "pad_script_retry.txt").c_str());
    return 1;
  }

  // The pad of the tour (played with the enemy guard and a walk held back
  // until the fight and the pause menu are done).
  if (!write_text(folder / "pad_script_tour.txt", demo_tour_pad_script().text())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "pad_script_tour.txt").c_str());
    return 1;
  }

  // The tour's pad with the swing's arc left to carry the hero out past
  // the city's west edge, where the city's bounds push him back in.
  if (!write_text(folder / "pad_script_city_edge.txt", demo_tour_pad_script(false).text())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "pad_script_city_edge.txt").c_str());
    return 1;
  }

  // A windowed 800 x 600 mode with no pending change, so the run asks the
  // user nothing.
  twl_control_reset();
  twl_control_set_title("Ruvade");
  twl_control_set_language("en");
  twl_control_set_number("Windowed", 1.0f);
  twl_control_set_number("VideoW", 800.0f);
  twl_control_set_number("VideoH", 600.0f);
  twl_control_set_number("VideoDesiredW", 0.0f);
  twl_control_set_number("VideoDesiredH", 0.0f);
  twl_control_set_string("GameVideoModeChanged", "The video mode has changed. Keep the new mode?");
  std::filesystem::path twl_ini = folder / "twl.ini";
  if (!twl_control_save(twl_ini.string())) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", twl_ini.c_str());
    return 1;
  }
  data_root root(folder.string());
  root.toc.layouts.push_back(demo_layout());
  if (additions.layout) additions.layout(root.toc.layouts[0]);
  root.toc.pool_size[0] = layout_pool_size(root.toc.layouts[0]);
  pack_writer game, level;
  fill_game_pack(game, additions);
  add_demo_sound(game, root, additions);
  fill_level_pack(level, additions);
  add_demo_trees(game, level, level_name, city_side * city_side);
  root.add_pack("game", game.build(), 0);
  root.add_pack(level_name, level.build(), 6);
  root.add_pack("globaltext_ENGLISH", english_text_pack(), 2);
  // The title logo's pack, which the boot load streams into the user
  // interface's slot of partition 3 before the front end builds its screens
  // there: it holds their layouts.
  pack_writer logo;
  logo.add("logo.TXT", 3, text_resource_image("The demo's title"));
  demo_ui_add_front_end_layouts(logo);
  root.add_pack("quellanlogo", logo.build(), 3);
  add_mission_kit_packs(root);
  mission_kit_add_cut_scene_pack(root);
  if (additions.guard_mission)
    root.add_pack(demo_guard_mission, demo_guard_mission_pack().build(), mission_kit_pack_partition,
                  mission_kit_parent_pack);
  for (const std::string& name : district_names())
    root.add_pack(name, city_district_pack(name, additions), district_pack_partition, level_name);
  // The packs the kit's spawn resources name: its items' script packs and
  // the gang pack of "hood_a"'s pack list, for the region pack manager.
  city_life_kit_add_population_packs(root, level_name);
  if (additions.zombies) add_demo_zombie_act_pack(root);
  if (additions.zombie_act_change) add_demo_second_act_pack(root);
  // The boot's two movies, the idle start screen's attract movies, the
  // credits and the flashback with its language tracks.
  const std::pair<const char*, movie_build> movies[] = {{"intro", boot_movie()},
                                                         {"tolvo", boot_movie()},
                                                         {"attract", attract_movie()},
                                                         {"attract_2", attract_movie()},
                                                         {"credits", credits_movie()},
                                                         {"flashback", flashback_movie()}};
  for (const auto& [name, build] : movies) {
    if (!root.write_file(std::string("movies/") + name + ".bik", write_movie(build))) {
      fprintf(stderr, "ruvade_demo_data: cannot write the movie %s\n", name);
      return 1;
    }
  }
  std::vector<size_t> layout_blocks;
  std::vector<uint8_t> toc = root.toc.build(&layout_blocks);
  if (additions.toc_bytes) additions.toc_bytes(toc, layout_blocks);
  if (!root.write_file("ruvade.toc", toc)) {
    fprintf(stderr, "ruvade_demo_data: cannot write %s\n", (folder / "ruvade.toc").c_str());
    return 1;
  }
  printf("demo data written to %s\n", folder.c_str());
  return 0;
}

#ifndef RUVADE_DEMO_FOLDER_ONLY
namespace {

// Keeps the resource's mashed header and writes over the rest of its bytes,
// so its handler refuses it as the pack loads.
void damage_resource(pack_writer& w, uint32_t type, const char* name) {
  for (pack_writer::resource& r : w.resources) {
    if (r.type != type || r.name_hash != compute_string_hash(name)) continue;
    for (size_t i = 16; i < r.bytes.size(); ++i) r.bytes[i] = 0xff;
    return;
  }
  fprintf(stderr, "ruvade_demo_data: no resource %s of type %u to damage\n", name, type);
}

// One bit of the memory layout's partition descriptors flipped: what is
// left is a layout whose pools cannot fit the pack memory the table asks
// for, though every word stays inside the table's own limits.
struct layout_flip {
  const char* damage;
  uint32_t partition;
  uint32_t word;  // 1 the kind, 2 and 3 the slot sizes, 4 the slot count
  uint32_t bit;
};
constexpr layout_flip layout_flips[] = {
    {"toc_layout_level_slots", 6, 4, 7},     // the level pack's 1 slot becomes 129
    {"toc_layout_district_size", 7, 2, 24},  // each of the 4 district slots grows by 16 MiB
    {"toc_layout_optional_slots", 9, 4, 3},  // the 2 optional slots become 10
};

// Keeps the entity image's mashed header and writes over the rest, so that
// no entity can be made from it.
void damage_entity_image(scene_entity_container_item& item) {
  for (size_t i = 16; i < item.image.size(); ++i) item.image[i] = 0xff;
}

// Writes the ped's machine again with its last state naming a class no
// state is made of.
void damage_ped_graph(pack_writer& w) {
  for (pack_writer::resource& r : w.resources) {
    if (r.type != state_graph_type_id || r.name_hash != compute_string_hash(demo_ped_graph)) continue;
    std::string text = street_ped_graph_text;
    const std::string cower = "class=std_cower_state";
    text.replace(text.find(cower), cower.size(), "class=std_cowering_state");
    r.bytes = state_graph_image_from_text(text);
    return;
  }
  fprintf(stderr, "ruvade_demo_data: no machine %s to damage\n", demo_ped_graph);
}

// --damage writes the folder with one thing the game needs broken, for the
// headless run's damaged-data cases; false for a name it does not know.
bool damage_additions(const char* damage, demo_folder_additions& additions) {
  const std::string name = damage;
  if (name == "district_script") {
    // The first district's script.
    additions.first_district_pack = [](pack_writer& w) { damage_resource(w, 9, first_district); };
  } else if (name == "level_script") {
    // One of the level's variable set-up scripts.
    additions.level_pack = [](pack_writer& w) { damage_resource(w, 9, "init_gv"); };
  } else if (name == "district_entity") {
    // The first district's first street ped (the two actors come first in
    // its entity list).
    additions.first_district_entities = [](scene_entity_container_contents& c, uint32_t) {
      damage_entity_image(c.items[2]);
    };
  } else if (name == "district_anim") {
    // The walking clip of the first district's figures: a multiplier that
    // writes across a word of their pose, which the clip's checks refuse.
    additions.first_district_walk_clip = [](nal_anim_desc& walk) { walk.multipliers = {{1.0f, 2}}; };
  } else if (name == "district_state_graph") {
    // A state of the street peds' machine.
    additions.first_district_pack = damage_ped_graph;
  } else {
    for (const layout_flip& f : layout_flips) {
      if (name != f.damage) continue;
      additions.toc_bytes = [f](std::vector<uint8_t>& toc, const std::vector<size_t>& blocks) {
        const size_t at = blocks.at(0) + 20 * f.partition + 4 * f.word + f.bit / 8;
        toc.at(at) ^= static_cast<uint8_t>(1u << (f.bit % 8));
      };
      return true;
    }
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  demo_folder_additions additions;
  if (argc == 4 && strcmp(argv[2], "--damage") == 0) {
    if (!damage_additions(argv[3], additions)) {
      fprintf(stderr, "ruvade_demo_data: no damage named %s\n", argv[3]);
      return 2;
    }
  } else if (argc == 3 && strcmp(argv[2], "--fight") == 0) {
    // --fight makes the guard the enemy the fight run's pad locks on to.
    make_demo_fight_guard(additions);
  } else if (argc == 3 && strcmp(argv[2], "--retry") == 0) {
    // --retry: the fight's guard, and the mission at the hero's start is
    // the guard's, which the hero's fall fails.
    make_demo_fight_guard(additions);
    additions.guard_mission = true;
  } else if (argc == 3 && strcmp(argv[2], "--zombies") == 0) {
    // --zombies has the first district's script switch the zombie crowd on,
    // and writes the starting act's pack with the zombie template.
    additions.zombies = true;
  } else if (argc == 3 && strcmp(argv[2], "--zombies-act-change") == 0) {
    // --zombies-act-change: --zombies, and the missions' act has a pack of
    // its own, so their act change unloads the zombies' pack.
    additions.zombies = true;
    additions.zombie_act_change = true;
  } else if (argc != 2) {
    fprintf(stderr,
            "usage: ruvade_demo_data <folder> [--damage <what> | --fight | --retry | --zombies | "
            "--zombies-act-change]\n");
    return 2;
  }
  // The depot's cars, so the traffic near the camera becomes full vehicles.
  add_demo_traffic_cars(additions);
  return write_demo_folder(argv[1], additions);
}
#endif
