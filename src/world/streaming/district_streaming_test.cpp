// District streaming over a 3 x 3 city made by the writers: the districts a
// walking hero wants, which packs the district partition requests, loads and
// evicts, with the region events and the district script callbacks; and the
// wanted-list walk, the unload step and the streaming suspension on small
// hand-made cities.
#include "world/streaming/district_streaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "world/streaming/regions/region_pathfinding.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/ai_path.h"
#include "audio/sound_resources.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/entity_image.h"
#include "entity/frame/moved_entity_list.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/game_state.h"
#include "fixtures/city/city_writer.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/city/districts/district_pack_writer.h"
#include "fixtures/city/spawn/region_info_writer.h"
#include "fixtures/physics_data/qp_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/city/world_data_writer.h"
#include "render/world_data/city_data.h"
#include "render/world_data/world_data.h"
#include "physics/collision/static_world/lego_record.h"
#include "physics/collision/static_world/static_collision_world.h"
#include "physics/collision/static_world/static_collision_data.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/pack_test_support.h"
#include "script/calls/script_calls.h"
#include "script/events/script_event_raise.h"
#include "script/script_manager.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/script_library.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/district_lod_list.h"
#include "world/streaming/pack_entity_list.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"
#include "world/streaming/regions/region.h"
#include "world/streaming/stream_suspension.h"

namespace {

// The streaming's limbo answers over the table in force, as the app's scene
// entity link fills them in.
void install_streaming_limbo_answers() {
  scene_entity_world_services answers = scene_entity_world();
  stream_suspension_answers(answers);
  scene_entity_world.install(answers);
}
void remove_streaming_limbo_answers() {
  stream_suspension_reset();
  scene_entity_world.reset(&scene_entity_world_services::limbo_add);
  scene_entity_world.reset(&scene_entity_world_services::limbo_remove);
  scene_entity_world.reset(&scene_entity_world_services::belongs_in_limbo);
}

// The game as district streaming sees it.
bool g_hero_placed = true;
bool g_has_camera = false;
vector3d g_camera;
int g_hook_calls = 0;

world_game_services test_game() {
  world_game_services s = world_game();
  s.world_exists = [] { return true; };
  s.hero_placed = [] { return g_hero_placed; };
  s.camera_position = [](vector3d* out) {
    if (g_has_camera) *out = g_camera;
    return g_has_camera;
  };
  return s;
}

// The game's hero is the test's.
std::unique_ptr<scoped_game_state> game_with_hero(entity* hero) {
  game_state_record game = g_game_state;
  game.hero = hero;
  return std::make_unique<scoped_game_state>(game);
}

std::unique_ptr<region_table> table_of(const district_graph_writer& writer) {
  std::vector<uint8_t> bytes = writer.build();
  district_graph graph;
  EXPECT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "test"));
  return std::make_unique<region_table>(graph);
}

// District info for every district: all stream; flags per name (2 = a
// lockable inner district).
void apply_info(region_table& table, const std::map<std::string, uint32_t>& flags = {}) {
  std::vector<district_info_entry> info(table.regions.size());
  for (size_t i = 0; i < info.size(); ++i) {
    snprintf(info[i].name, sizeof info[i].name, "%s", table.regions[i]->name.c_str());
    info[i].ground_height = FLT_MAX;
    auto it = flags.find(table.regions[i]->name.c_str());
    info[i].flags = it != flags.end() ? it->second : 0;
  }
  table.apply_district_info(info.data(), static_cast<uint32_t>(info.size()));
}

std::string grid_name(uint32_t c, uint32_t r) { return district_grid_name("district", c, r); }

std::vector<std::string> grid_names() {
  std::vector<std::string> names;
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) names.push_back(grid_name(c, r));
  return names;
}

// ---- the walk through a 3 x 3 city --------------------------------------------

// The global script object answers both district callbacks through the test
// natives' record: the loaded one records the district id, the unloaded one
// records 0 and then the id.
const char* const global_source = R"asm(
executable city
native record 0 2
object city global size=4
function city() args=4 ctor
  return
function district_loaded_callback(uint) args=8
  push.1 local -4
  call_native native record
  return
function district_unloaded_callback(uint) args=8
  push.1 num 0
  call_native native record
  push.1 local -4
  call_native native record
  return
globals city
)asm";

std::vector<std::string>* g_log = nullptr;
std::map<uint32_t, std::string>* g_names = nullptr;
size_t g_natives_seen = 0;

void flush_script_calls() {
  auto& calls = script_test_native_calls();
  for (; g_natives_seen < calls.size(); ++g_natives_seen) {
    uint32_t word = calls[g_natives_seen].argument;
    if (word == 0 && g_natives_seen + 1 < calls.size()) {
      ++g_natives_seen;
      g_log->push_back("unloaded callback " + (*g_names)[calls[g_natives_seen].argument]);
    } else if (word != 0) {
      g_log->push_back("loaded callback " + (*g_names)[word]);
    }
  }
}

void on_region_event(event* e, uint32_t, uint32_t loaded) {
  flush_script_calls();
  script_event_parameter_bytes p = script_event_parameters(e);
  uint32_t hash = 0;
  if (p.bytes != nullptr && p.size >= 4) memcpy(&hash, p.bytes, 4);
  g_log->push_back(std::string(loaded ? "REGION_LOADED " : "REGION_UNLOADED ") + (*g_names)[hash]);
}

// The entity lists of district packs make their entities as they load,
// file them in their district and take them away with their pack.
struct entity_list_services {
  entity_list_services() {
    bind_entity_mash_classes();
    register_mash_classes();
  }
  static resource_handler_services handlers() {
    resource_handler_services h = resource_handler();
    scene_entity_container_fill_services(h);
    h.region_of_pack = [](uint32_t name_hash) -> void* { return region_table_find(world_region_table(), name_hash); };
    return h;
  }
  static scene_entity_world_services world() {
    scene_entity_world_services w = scene_entity_world();
    w.add_to_pack_group = [](worldly_pack_slot* slot, entity_base* e) {
      if (slot != nullptr) pack_entity_list_add(slot->get_entity_list(), e);
    };
    return w;
  }
  scoped_install<resource_handler_services> with_handlers{resource_handler, handlers()};
  scoped_install<scene_entity_world_services> with_world{scene_entity_world, world()};
  scoped_install<pack_streaming_services> with_lists{pack_streaming, [] {
    pack_streaming_services s = pack_streaming();
    s.entity_list_step = pack_entity_list_step;
    s.take_entity_list = pack_entity_list_take;
    return s;
  }()};
};

class CityWalk : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    entity_handle_table_init();
    event_registry_setup();
    g_log = &log;
    g_names = &names;
    g_natives_seen = 0;
    g_hero_placed = true;
    g_has_camera = false;
    g_hook_calls = 0;
    active_region_table_reset();
    installed = std::make_unique<scoped_install<world_game_services>>(world_game, test_game());
    context = game_with_hero(&hero);
    // The pathfinder's region answers over the live table, as the game lends
    // them.
    ai_world_services regions = ai_world();
    region_pathfinding_answers(regions);
    region_answers = std::make_unique<scoped_install<ai_world_services>>(ai_world, regions);

    destroy_script_library();
    machine = std::make_unique<script_machine>();
    ASSERT_TRUE(register_script_test_natives());
    machine->load_master_vars();
    std::string error;
    ASSERT_NE(machine->load_source(global_source, &error), nullptr) << error;
    script_object* city = script_find_object(compute_string_hash("city"), "city");
    ASSERT_NE(city, nullptr);
    script_set_global_object(city, city->global_instance);

    add_global_event_callback(compute_string_hash("REGION_LOADED"), on_region_event, 1, false);
    add_global_event_callback(compute_string_hash("REGION_UNLOADED"), on_region_event, 0, false);
  }

  void TearDown() override {
    table.reset();
    set_world_region_table(nullptr);
    script_clear_global_object();
    machine.reset();
    destroy_script_library();
    region_answers.reset();
    context.reset();
    installed.reset();
    stream_suspension_clear();
    event_registry_shutdown();
    entity_handle_table_free();
    system_test::TearDown();
  }

  // The city, its packs in a district partition of `slots` slots (each with
  // what `extra` adds to it), and the stream set started.
  void start_city(uint32_t slots = 4, const std::vector<std::string>& without_packs = {},
                  const district_pack_contents& contents = {},
                  const std::function<void(pack_writer&, const std::string&)>& extra = {}) {
    for (const std::string& n : grid_names()) {
      names[compute_string_hash(n.c_str())] = n;
      if (std::find(without_packs.begin(), without_packs.end(), n) != without_packs.end()) continue;
      pack_writer w = district_pack_resources(n, contents);
      if (extra) extra(w, n);
      root_.add_pack(n, w.build(), district_pack_partition);
    }
    std::vector<uint32_t> layout(district_partition_index + 1, 0);
    layout[district_partition_index] = slots;
    start(layout);
    table = table_of(district_grid(3, 3, 100.0f, 50.0f));
    set_world_region_table(table.get());
    apply_info(*table);
    table->start_streaming([] { ++g_hook_calls; });
  }

  // The generated city's packs already added: its table and streaming.
  void start_generated_city(const city_layout& city) {
    std::vector<uint32_t> layout(district_partition_index + 1, 0);
    layout[district_partition_index] = 4;
    start(layout);
    table = table_of(city.graph());
    set_world_region_table(table.get());
    apply_info(*table);
    table->start_streaming(nullptr);
  }

  region* district(const std::string& name) { return region_table_find(table.get(), compute_string_hash(name.c_str())); }

  void frame() {
    table->frame_update(1.0f / 60.0f);
    // What the district partition has started to read this frame.
    for (worldly_pack_slot* s : resource_partition_get(district_partition_index)->slots)
      if (s->state == pack_slot_reading && (requested.empty() || requested.back() != s->name.c_str()))
        requested.push_back(s->name.c_str());
    nflUpdate();
    pack_streaming_step(1.0f / 60.0f, 0.03f);
    flush_script_calls();
  }

  std::vector<std::string> wanted() {
    std::vector<std::string> out;
    for (pack_stream_node* n : district_request_list(table.get())->selection) out.push_back(n->name);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> loaded() {
    std::vector<std::string> out;
    for (region* r : table->regions)
      if (r->is_loaded()) out.push_back(r->name.c_str());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Frames until the loaded districts are the wanted ones and the streamer
  // has settled; false after two seconds.
  bool walk_to(float x, float z) {
    hero.set_rel_position(vector3d(x, 10.0f, z));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
      frame();
      if (std::chrono::steady_clock::now() > deadline) return false;
    } while (!(streamer_is_at_equilibrium() && loaded() == wanted()));
    return true;
  }
  std::vector<std::string> of_kind(const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.rfind(kind, 0) == 0) out.push_back(line.substr(kind.size()));
    return out;
  }
  // Each district's own lines, in order.
  std::vector<std::string> lines_of(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
        out.push_back(line.substr(0, line.size() - name.size() - 1));
    return out;
  }

  entity hero;
  std::unique_ptr<scoped_install<world_game_services>> installed;
  std::unique_ptr<scoped_game_state> context;  // the game: the test's hero
  std::unique_ptr<scoped_install<ai_world_services>> region_answers;
  std::unique_ptr<script_machine> machine;
  std::unique_ptr<region_table> table;
  std::vector<std::string> log;
  std::vector<std::string> requested;
  std::map<uint32_t, std::string> names;
};

TEST_F(CityWalk, TheHeroWalksAcrossTheCityAndTheDistrictsFollow) {
  // The first district's own script, for the script machine to find when its
  // pack loads.
  std::string error;
  ASSERT_NE(machine->add("executable district_0_0\nobject district size=4 singleton\nfunction run() ctor\n  return\n",
                         &error),
            nullptr)
      << error;
  start_city(4);
  const std::string d00 = grid_name(0, 0), d10 = grid_name(1, 0), d20 = grid_name(2, 0), d01 = grid_name(0, 1),
                    d11 = grid_name(1, 1), d21 = grid_name(2, 1), d12 = grid_name(1, 2), d22 = grid_name(2, 2);

  // In the first district, a little nearer its northern neighbour than its
  // eastern one: the four nearest districts, nearest first.
  ASSERT_TRUE(walk_to(40, 45));
  EXPECT_EQ(wanted(), (std::vector<std::string>{d00, d01, d10, d11}));
  EXPECT_EQ(requested, (std::vector<std::string>{d00, d01, d10, d11}));
  EXPECT_EQ(loaded(), wanted());
  EXPECT_TRUE(of_kind("REGION_UNLOADED ").empty());
  EXPECT_TRUE(g_script_manager->is_loaded(script_machine::key(d00)));

  // Steps of up to 4 units from where the list was made do not recompute
  // it; a step past 4 units does.
  uint32_t stamp = district_streaming_stamp();
  hero.set_rel_position(vector3d(44, 10, 45));
  frame();
  EXPECT_EQ(district_streaming_stamp(), stamp);
  hero.set_rel_position(vector3d(44.5f, 10, 45));
  frame();
  EXPECT_EQ(district_streaming_stamp(), stamp + 1);

  // East across the city: the western districts go, first in slot order.
  ASSERT_TRUE(walk_to(255, 40));
  EXPECT_EQ(wanted(), (std::vector<std::string>{d10, d11, d20, d21}));
  EXPECT_EQ(of_kind("REGION_UNLOADED "), (std::vector<std::string>{d00, d01}));
  EXPECT_FALSE(g_script_manager->is_loaded(script_machine::key(d00)));  // unloaded with its district

  // North-east corner.
  ASSERT_TRUE(walk_to(258, 252));
  EXPECT_EQ(wanted(), (std::vector<std::string>{d11, d12, d21, d22}));
  EXPECT_EQ(requested, (std::vector<std::string>{d00, d01, d10, d11, d20, d21, d22, d12}));
  EXPECT_EQ(of_kind("REGION_LOADED "), requested);
  EXPECT_EQ(of_kind("REGION_UNLOADED "), (std::vector<std::string>{d00, d01, d20, d10}));

  // Each district: the event first, then its script callback.
  EXPECT_EQ(lines_of(d00), (std::vector<std::string>{"REGION_LOADED", "loaded callback", "REGION_UNLOADED",
                                                     "unloaded callback"}));
  EXPECT_EQ(lines_of(d22), (std::vector<std::string>{"REGION_LOADED", "loaded callback"}));
  EXPECT_EQ(lines_of(d11), (std::vector<std::string>{"REGION_LOADED", "loaded callback"}));

  // A loaded district holds its bounds entry; an unloaded one gave it back.
  EXPECT_NE(active_region_find(static_cast<uint16_t>(district(d22)->index)), nullptr);
  EXPECT_EQ(active_region_find(static_cast<uint16_t>(district(d00)->index)), nullptr);
  EXPECT_EQ(district(d00)->unload_state, 2u);
  EXPECT_EQ(district(d00)->pack_slot, nullptr);
  EXPECT_EQ(g_hook_calls, 0);  // the hero was placed all along
}

// The district info, applied again while the city streams, runs one update
// of no time: the districts round the hero are wanted afresh and the first
// of those not loaded starts its read before any frame.
TEST_F(CityWalk, ApplyingTheDistrictInfoStartsTheWantedDistrictsAtOnce) {
  start_city(4);
  ASSERT_TRUE(walk_to(40, 45));
  hero.set_rel_position(vector3d(250.0f, 10.0f, 250.0f));
  apply_info(*table);
  const std::vector<std::string> now = wanted();
  EXPECT_NE(std::find(now.begin(), now.end(), grid_name(2, 2)), now.end()) << "the hero's new district is wanted";
  bool reading = false;
  for (worldly_pack_slot* s : resource_partition_get(district_partition_index)->slots)
    reading = reading || s->state == pack_slot_reading || s->state == pack_slot_unloading;
  EXPECT_TRUE(reading) << "the stream set has moved without a frame";
}

TEST_F(CityWalk, AHeroPastTheCitysEdgeIsStreamedAroundTheDistrictHisBoundsAreFiledIn) {
  start_city(4);
  const std::string d00 = grid_name(0, 0);
  ASSERT_TRUE(walk_to(10, 45));
  // A jump that ends a millimetre past the first district's western edge,
  // his bounds still filed in it: the list is made again around it.
  ASSERT_TRUE(hero.add_region(district(d00)));
  hero.set_rel_position(vector3d(-0.001f, 10, 45));
  for (int i = 0; i < 30; ++i) frame();
  const std::vector<std::string> now = wanted();
  EXPECT_NE(std::find(now.begin(), now.end(), d00), now.end());
  EXPECT_EQ(loaded(), now);
  const std::vector<std::string> gone = of_kind("REGION_UNLOADED ");
  EXPECT_EQ(std::find(gone.begin(), gone.end(), d00), gone.end());
  // Filed in none, he is in none: nothing is wanted.
  hero.remove_region(district(d00));
  hero.set_rel_position(vector3d(-0.002f, 10, 40));
  table->invalidate_viewpoint();
  frame();
  EXPECT_TRUE(wanted().empty());
}

TEST_F(CityWalk, WithoutAHeroEveryLoadedDistrictIsUnloadedOnePerUpdate) {
  start_city(4);
  ASSERT_TRUE(walk_to(40, 45));
  g_game_state.hero = nullptr;
  table->invalidate_viewpoint();
  frame();
  EXPECT_TRUE(wanted().empty());
  EXPECT_EQ(of_kind("REGION_UNLOADED ").size(), 1u);
  ASSERT_TRUE(pump_until([&] {
    frame();
    return loaded().empty() && streamer_is_at_equilibrium();
  }));
  EXPECT_EQ(of_kind("REGION_UNLOADED ").size(), 4u);
}

// The session's end releases the stream set with its packs, even while the
// game quits (when the blocking waits give up): no district pack outlives
// the table that asked for it.
TEST_F(CityWalk, ReleasingTheStreamingUnloadsEveryDistrictPackEvenWhileQuitting) {
  start_city(4);
  ASSERT_TRUE(walk_to(40, 45));
  ASSERT_EQ(loaded().size(), 4u);
  pack_streaming_services quit = pack_streaming();
  quit.quit_requested = [] { return true; };
  scoped_install<pack_streaming_services> quitting(pack_streaming, quit);
  table->flush_and_release_streaming();
  for (worldly_pack_slot* s : resource_partition_get(district_partition_index)->slots)
    EXPECT_EQ(s->state, pack_slot_empty) << s->name.c_str();
  EXPECT_TRUE(loaded().empty());
  EXPECT_EQ(of_kind("REGION_UNLOADED ").size(), 4u) << "each district unbound as its pack went";
  for (region* r : table->regions) EXPECT_EQ(r->stream_item, nullptr);
}

// The entities a district's pack makes as it loads are filed in that
// district while it is loaded, and go with its pack.
TEST_F(CityWalk, TheEntitiesOfADistrictsPackLiveInItWhileItIsLoaded) {
  entity_list_services lists;
  // One lamp in each district's list, at the district's own corner.
  district_pack_contents contents;
  entity_image_contents lamp;
  lamp.id = compute_string_hash("lamp");
  lamp.name = "lamp";
  lamp.position[0] = 5;
  lamp.position[2] = 5;
  contents.entities.add(lamp);
  start_city(4, {}, contents);
  ASSERT_TRUE(walk_to(40, 45));
  region* first = district(grid_name(0, 0));
  ASSERT_TRUE(first->is_loaded());
  ASSERT_EQ(first->entities.size(), 1u) << debug_capture::text();
  entity* made = *first->entities.begin();
  EXPECT_EQ(made->id, lamp.id);
  const uint32_t handle = made->handle;
  EXPECT_NE(entity_from_handle(handle), nullptr);
  // Walking away unloads the district: its entity leaves it and is
  // destroyed with its pack.
  ASSERT_TRUE(walk_to(255, 255));
  EXPECT_FALSE(first->is_loaded());
  EXPECT_TRUE(first->entities.empty());
  EXPECT_EQ(entity_from_handle(handle), nullptr);
}

TEST_F(CityWalk, ALoadedDistrictBindsTheMeshOfEachEntryOfItsEntityListInEntryOrder) {
  entity_list_services lists;
  // The generated city's districts: four buildings each, named meshes in the
  // district's merged package; a lamp after them has no mesh of its name.
  city_layout_desc desc;
  city_layout city = city_generate(desc);
  district_pack_contents contents;
  entity_image_contents lamp;
  lamp.id = compute_string_hash("lamp");
  lamp.name = "lamp";
  contents.entities.add(lamp);
  for (const city_region_layout& r : city.regions) {
    names[compute_string_hash(r.name.c_str())] = r.name;
    root_.add_pack(r.name, city_district_pack_resources(city, r, contents).build(), district_pack_partition);
  }
  start_generated_city(city);
  ASSERT_TRUE(walk_to(40, 45));
  const city_region_layout& first = city.regions[0];
  region* r = district(first.name);
  ASSERT_TRUE(r->is_loaded());
  // The lamp came first in the list, the buildings after it.
  ASSERT_EQ(r->meshes.size(), first.buildings.size() + 1) << debug_capture::text();
  EXPECT_EQ(r->meshes[0], nullptr);
  for (size_t k = 0; k < first.buildings.size(); ++k) {
    const auto* mesh = static_cast<const nglMesh*>(r->meshes[k + 1]);
    ASSERT_NE(mesh, nullptr) << k;
    EXPECT_EQ(mesh->sphere.x, first.buildings[k].centre[0]) << k;
    EXPECT_EQ(mesh->sphere.z, first.buildings[k].centre[2]) << k;
  }
  // Its collision resources are fixed up in place: the static tree holds the
  // buildings, and each street lamp's render object is the district's lamp.
  ASSERT_NE(r->static_collision, nullptr);
  EXPECT_NE(static_colgeom_root_tree(r->static_collision), nullptr);
  auto* legos = static_cast<const lego_map_root_node*>(r->lego_map);
  ASSERT_NE(legos, nullptr);
  ASSERT_EQ(legos->small_count, first.lamps.size());
  EXPECT_EQ(legos->large_count, first.roof_boxes.size());
  const auto* records = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(legos->legos));
  for (uint32_t i = 0; i < legos->small_count; ++i) {
    const auto* lamp = static_cast<const nglMesh*>(sphere_lego_render_object(records + 32 * i));
    ASSERT_NE(lamp, nullptr) << i;
    EXPECT_EQ(lamp->sphere.y, 2.0f);
  }
  // Unbinding drops them.
  ASSERT_TRUE(walk_to(255, 255));
  EXPECT_FALSE(r->is_loaded());
  EXPECT_TRUE(r->meshes.empty());
  EXPECT_EQ(r->static_collision, nullptr);
  EXPECT_EQ(r->lego_map, nullptr);
}

// A district pack's region graph is loaded by its handler, bound to the
// district while it is loaded (pathfinding data, flag 0x400, exit-cell
// cache) and dropped with the pack: a district active again before its
// graph is bound hands out nothing.
TEST_F(CityWalk, ALoadedDistrictBindsItsRegionGraphAndDropsItWithItsPack) {
  install_region_graph_resource_handler();
  std::vector<qp_city_region> graphs = qp_city(3, 3, 2, 50.0f, "district");
  for (const qp_city_region& g : graphs) {
    names[g.name_hash] = g.name;
    pack_writer w = district_pack_resources(g.name);
    w.add(g.name, region_graph_resource_type, write_qp(g.graph));
    root_.add_pack(g.name, w.build(), district_pack_partition);
  }
  std::vector<uint32_t> layout(district_partition_index + 1, 0);
  layout[district_partition_index] = 4;
  start(layout);
  table = table_of(district_grid(3, 3, 100.0f, 50.0f));
  set_world_region_table(table.get());
  apply_info(*table);
  table->start_streaming(nullptr);

  ASSERT_TRUE(walk_to(40, 45));
  region* r = district(grid_name(0, 0));
  ASSERT_TRUE(r->is_loaded());
  auto* graph = static_cast<ai_pf_region_graph*>(r->get_pathfinding_data());
  ASSERT_NE(graph, nullptr) << debug_capture::text();
  EXPECT_NE(r->flags & region_flag_has_pathfinding, 0u);
  EXPECT_EQ(graph->name_hash, compute_string_hash(grid_name(0, 0).c_str()));
  EXPECT_EQ(graph->owner_region, r);
  EXPECT_NE(graph->exit_cache, nullptr);
  navmesh* mesh = graph->get_navmesh(0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->bound_mark, navmesh_bound_mark);
  EXPECT_EQ(mesh->cells.data[0]->neighbor[2], mesh->cells.data[1]);
  // The pathfinder sees the district through its region services.
  EXPECT_EQ(ai_world().pf_find_by_hash(graph->name_hash), r);
  EXPECT_EQ(ai_world().pf_get_pathfinding_data(r), graph);
  EXPECT_STREQ(ai_world().pf_name(r), grid_name(0, 0).c_str());
  std::vector<region*> at;
  ai_world().pf_find_regions_at_point(vector3d(40, 10, 45), &at);
  EXPECT_EQ(at, std::vector<region*>{r});
  std::vector<region*> linked;
  for (uint32_t i = 0; i < ai_world().pf_connection_count(r); ++i) linked.push_back(ai_world().pf_connected_region(r, i));
  std::sort(linked.begin(), linked.end());
  std::vector<region*> want = {district(grid_name(1, 0)), district(grid_name(0, 1))};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(linked, want);

  ASSERT_TRUE(walk_to(255, 255));
  EXPECT_FALSE(r->is_loaded());
  EXPECT_EQ(r->pathfinding_data, nullptr);
  EXPECT_EQ(r->flags & region_flag_has_pathfinding, 0u);
  // Active again before any pack binds: still no data.
  r->flags |= region_flag_loaded;
  EXPECT_EQ(r->get_pathfinding_data(), nullptr);
  r->flags &= ~region_flag_loaded;
  // Away from the city every district unloads, and with it every graph's
  // run-time lists.
  ASSERT_TRUE(walk_to(5000.0f, 5000.0f));
  EXPECT_TRUE(loaded().empty());
}

// As each district's pack loads, the region spawn manager enters it in its
// region table with the spawn interface from the district's own pack; as it
// unloads it leaves the table again.
TEST_F(CityWalk, LoadedDistrictsEnterTheRegionSpawnTableWithTheirOwnSpawnData) {
  install_region_spawn_interface_resource_handler();
  for (const std::string& n : grid_names()) {
    names[compute_string_hash(n.c_str())] = n;
    pack_writer w = district_pack_resources(n);
    // district_0_0 has no spawn data of its own, and there is no "global".
    if (n != grid_name(0, 0)) w.add(n, region_spawn_interface_resource_type, region_info_image({1, 2, 3}));
    root_.add_pack(n, w.build(), district_pack_partition);
  }
  std::vector<uint32_t> layout(district_partition_index + 1, 0);
  layout[district_partition_index] = 4;
  start(layout);
  table = table_of(district_grid(3, 3, 100.0f, 50.0f));
  set_world_region_table(table.get());
  apply_info(*table);
  region_spawn_manager spawn;
  g_region_spawn_manager = &spawn;
  table->start_streaming(nullptr);

  auto entries = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < region_spawn_manager::region_entry_count; ++i)
      if (spawn.entry_interface[i] != nullptr) {
        EXPECT_EQ(spawn.entry_interface[i]->name_word, spawn.entry_name_hash[i]) << "its own pack's interface";
        out.push_back(spawn.entry_region[i]->name.c_str());
      }
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(walk_to(40, 45));
  std::vector<std::string> expected = loaded();
  expected.erase(std::remove(expected.begin(), expected.end(), grid_name(0, 0)), expected.end());
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(entries(), expected);
  EXPECT_NE(spawn.flags & 1u, 0u) << "no \"global\": looked up once";

  ASSERT_TRUE(walk_to(5000.0f, 5000.0f));
  EXPECT_TRUE(loaded().empty());
  EXPECT_TRUE(entries().empty());
  g_region_spawn_manager = nullptr;
}

// In the third act, with its pack resident, a district that loads gets its
// street wreckage laid (here on no roads: an empty record) and one that
// unloads has it cleared; in another act the streaming leaves it alone.
TEST_F(CityWalk, InTheThirdActLoadedDistrictsGetTheirWreckageAndUnloadedOnesLoseIt) {
  for (const std::string& n : grid_names()) {
    names[compute_string_hash(n.c_str())] = n;
    root_.add_pack(n, district_pack(n, {}), district_pack_partition);
  }
  pack_writer act;
  act.add("act_marker", 13, std::vector<uint8_t>(16, 0));
  root_.add_pack("ACT3", act.build(), 9);
  std::vector<uint32_t> layout(10, 0);
  layout[district_partition_index] = 4;
  layout[9] = 1;
  start(layout);
  ASSERT_TRUE(resource_partition_get(9)->streamer.queue_request("ACT3", 0));
  resource_partition_get(9)->streamer.wait_until_settled(nullptr, 0.02f);
  table = table_of(district_grid(3, 3, 100.0f, 50.0f));
  set_world_region_table(table.get());
  apply_info(*table);
  mission_manager missions;
  missions.current_act = 1;
  g_mission_manager = &missions;
  struct forget {
    ~forget() {
      g_mission_manager = nullptr;
      clear_all_wreckage();
      region_wreckage_records().clear();
    }
  } forget_missions;
  table->start_streaming(nullptr);
  auto with_vectors = [] {
    std::vector<std::string> out;
    for (const region_wreckage_record& r : region_wreckage_records())
      if (r.entities != nullptr) out.push_back((*g_names)[r.region_name_hash]);
    std::sort(out.begin(), out.end());
    return out;
  };

  ASSERT_TRUE(walk_to(40, 45));
  EXPECT_TRUE(region_wreckage_records().empty()) << "the second act";
  ASSERT_TRUE(walk_to(5000.0f, 5000.0f));

  missions.current_act = 2;
  ASSERT_TRUE(walk_to(40, 45));
  const std::vector<std::string> first = loaded();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(with_vectors(), first);
  ASSERT_TRUE(walk_to(5000.0f, 5000.0f));
  EXPECT_TRUE(with_vectors().empty());
  EXPECT_EQ(region_wreckage_records().size(), first.size()) << "the records stay";

  resource_partition_get(9)->unload_all();
  resource_partition_get(9)->streamer.wait_until_settled(nullptr, 0.02f);
}

// Damaged collision data is refused at the binding: the district binds
// without it and says so; its meshes still bind.
TEST_F(CityWalk, ADistrictWithDamagedCollisionDataBindsWithoutIt) {
  entity_list_services lists;
  city_layout city = city_generate({});
  for (const city_region_layout& r : city.regions) {
    names[compute_string_hash(r.name.c_str())] = r.name;
    pack_writer w = district_pack_resources(r.name, [&] {
      district_pack_contents c;
      city_region_entities(r, c.entities);
      return c;
    }());
    w.add(r.name + "_city", 25, city_region_mesh_package(city, r), true);
    // A tree header offset past the end, and a lego array far outside.
    std::vector<uint8_t> tree = static_colgeom_write(city_region_static_collision(r));
    tree[collision_image_root + 8] = 0xF0, tree[collision_image_root + 9] = 0xFF;
    w.add(r.name, 74, tree);
    std::vector<uint8_t> legos = lego_map_write(city_region_legos(r));
    legos[collision_image_root + 25] = 0x7F;  // the lego array's offset
    w.add(r.name, 75, legos);
    root_.add_pack(r.name, w.build(), district_pack_partition);
  }
  start_generated_city(city);
  ASSERT_TRUE(walk_to(40, 45));
  region* r = district(city.regions[0].name);
  ASSERT_TRUE(r->is_loaded());
  EXPECT_EQ(r->static_collision, nullptr);
  EXPECT_EQ(r->lego_map, nullptr);
  EXPECT_EQ(r->meshes.size(), city.regions[0].buildings.size());
  EXPECT_TRUE(capture_.contains("district district_0_0: its static collision is damaged; the district has none"))
      << capture_.text();
  EXPECT_TRUE(capture_.contains("district district_0_0: its lego map is damaged; the district has none"));
}

TEST_F(CityWalk, LockedDistrictsAreNotWalkedThroughAndForcedOnesAreWantedFromAfar) {
  start_city(4);
  const std::string d00 = grid_name(0, 0), d10 = grid_name(1, 0), d20 = grid_name(2, 0), d01 = grid_name(0, 1),
                    d11 = grid_name(1, 1), d22 = grid_name(2, 2);
  table->lock_district(compute_string_hash(d01.c_str()));
  ASSERT_TRUE(walk_to(40, 45));
  EXPECT_EQ(wanted(), (std::vector<std::string>{d00, d10, d11, d20}));

  // Forced: the far corner is wanted at distance 0, ahead of the others.
  table->force_region(compute_string_hash(d22.c_str()));
  ASSERT_TRUE(walk_to(40, 45));
  EXPECT_EQ(wanted(), (std::vector<std::string>{d00, d10, d11, d22}));
  EXPECT_EQ(district(d22)->stream_item->priority, 0.0f);

  // Forcing the locked district lets the walk through it again.
  table->force_region(compute_string_hash(d01.c_str()));
  ASSERT_TRUE(walk_to(40, 45));
  EXPECT_EQ(wanted(), (std::vector<std::string>{d00, d01, d10, d22}));
}

TEST_F(CityWalk, TheCameraDistrictIsWantedUnlessItIsLockedAndNotForced) {
  start_city(4);
  const std::string d22 = grid_name(2, 2);
  g_has_camera = true;
  g_camera = vector3d(250, 10, 250);
  ASSERT_TRUE(walk_to(40, 45));
  std::vector<std::string> before = wanted();
  EXPECT_NE(std::find(before.begin(), before.end(), d22), before.end());
  EXPECT_EQ(district(d22)->stream_item->priority, 0.0f);

  table->lock_district(compute_string_hash(d22.c_str()));
  ASSERT_TRUE(walk_to(40, 45));
  std::vector<std::string> now = wanted();
  EXPECT_EQ(std::find(now.begin(), now.end(), d22), now.end());
}

TEST_F(CityWalk, BeforeTheHeroIsPlacedTheFirstLoadedDistrictPlacesIt) {
  start_city(4);
  g_hero_placed = false;
  ASSERT_TRUE(walk_to(40, 45));
  EXPECT_EQ(g_hook_calls, 4);  // once for each district that loaded while unplaced
}

TEST_F(CityWalk, AMissingPackOrEntityListIsReportedAndTheRestStreams) {
  start_city(4, {grid_name(1, 0)}, district_pack_contents{false, true});
  EXPECT_TRUE(capture_.contains("district district_1_0 has no pack in the table of contents"));
  EXPECT_EQ(district(grid_name(1, 0))->stream_item, nullptr);
  ASSERT_TRUE(walk_to(40, 45));
  // district_1_0 never streams; the walk still passes through it.
  EXPECT_EQ(wanted(), (std::vector<std::string>{grid_name(0, 0), grid_name(0, 1), grid_name(0, 2), grid_name(1, 1)}));
  EXPECT_EQ(loaded(), wanted());
  EXPECT_TRUE(capture_.contains("district district_0_0: pack district_0_0 holds no entity list"));
}

TEST_F(CityWalk, ALoadedDistrictAttachesItsAudioBoxSet) {
  install_sound_resource_handlers();
  start_city(4, {}, {}, [](pack_writer& w, const std::string& n) {
    // district_1_1 has no set: it has no audio boxes.
    if (n == grid_name(1, 1)) return;
    region_audio_box_writer boxes;
    boxes.boxes.resize(1);
    boxes.emitter_names = {compute_string_hash(n.c_str())};
    w.add(n + "_audio.AB", region_audio_box_set_resource_type, boxes.finish());
  });
  ASSERT_TRUE(walk_to(40, 45));
  region* r = district(grid_name(0, 0));
  ASSERT_NE(r->audio_boxes, nullptr);
  auto* set = static_cast<region_audio_box_set*>(r->audio_boxes);
  EXPECT_EQ(set->region, r);
  EXPECT_EQ(set->emitter_region(), r);
  ASSERT_EQ(set->emitters.count, 1u);
  EXPECT_EQ(set->emitters.data[0]->name, compute_string_hash(grid_name(0, 0).c_str()));
  // Its box is bound to leaf 0 of the set's tree.
  ASSERT_EQ(set->boxes.count, 1u);
  EXPECT_NE(set->boxes.data[0]->leaf, nullptr);
  EXPECT_EQ(set->boxes.data[0]->leaf, subdivision_leaf_at(set->tree, 0));
  ASSERT_TRUE(district(grid_name(1, 1))->flags & region_flag_loaded);
  EXPECT_EQ(district(grid_name(1, 1))->audio_boxes, nullptr);
  EXPECT_FALSE(capture_.contains("left out")) << capture_.text();
  ASSERT_TRUE(walk_to(255, 40));
  EXPECT_EQ(r->audio_boxes, nullptr);
  g_game_state.hero = nullptr;
  table->invalidate_viewpoint();
  ASSERT_TRUE(pump_until([&] {
    frame();
    return loaded().empty() && streamer_is_at_equilibrium();
  }));
}

TEST_F(CityWalk, ALoadedDistrictBindsItsCosmeticEnvironmentsThroughTheLevelPack) {
  // The level's pack (the district packs' parent) holds the "global"
  // environment that each district's cosmetic set names once per box.
  install_world_data_resource_handlers();
  pack_writer level;
  add_demo_world_data(level);
  root_.add_pack("level", level.build(), 6);
  for (const std::string& n : grid_names()) {
    names[compute_string_hash(n.c_str())] = n;
    pack_writer w = district_pack_resources(n);
    add_district_world_data(w, n, 2);
    root_.add_pack(n, w.build(), district_pack_partition, "level");
  }
  std::vector<uint32_t> layout(district_partition_index + 1, 0);
  layout[6] = 1;
  layout[district_partition_index] = 4;
  start(layout);
  ASSERT_TRUE(resource_partition_get(6)->streamer.queue_request("level", 0));
  ASSERT_TRUE(pump_until_settled(6));
  table = table_of(district_grid(3, 3, 100.0f, 50.0f));
  set_world_region_table(table.get());
  apply_info(*table);
  table->start_streaming(nullptr);
  // The level pack is no district pack: no stream item for it.
  EXPECT_EQ(table->stream_set.find(compute_string_hash("level")), nullptr);
  ASSERT_TRUE(walk_to(40, 45));
  region* r = district(grid_name(0, 0));
  ASSERT_NE(r->cosmetic_environments, nullptr);
  ASSERT_NE(r->environment_boxes, nullptr);
  auto* set = static_cast<cosmetic_environments_set*>(r->cosmetic_environments);
  ASSERT_NE(set->resolved, nullptr);
  EXPECT_EQ(set->resolved->size(), 2u);
  for (Environment* e : *set->resolved) EXPECT_NE(e, nullptr);
  // The boxes are bound to the district: leaf i of their tree is box i's,
  // and each found "global" through the level pack.
  auto* boxes = static_cast<environment_box_set*>(r->environment_boxes);
  EXPECT_EQ(boxes->owner, r);
  ASSERT_EQ(boxes->boxes.count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(boxes->boxes.data[i]->leaf, subdivision_leaf_at(boxes->collision, i)) << i;
    EXPECT_NE(boxes->boxes.data[i]->leaf, nullptr) << i;
    EXPECT_EQ(boxes->boxes.data[i]->environment, set->resolved->at(0)) << i;
  }
  EXPECT_FALSE(capture_.contains("left out")) << capture_.text();
  // Unbound with the district.
  ASSERT_TRUE(walk_to(255, 40));
  EXPECT_EQ(r->cosmetic_environments, nullptr);
  EXPECT_EQ(r->environment_boxes, nullptr);
  // Without a hero every district goes, releasing what its pack made.
  g_game_state.hero = nullptr;
  table->invalidate_viewpoint();
  ASSERT_TRUE(pump_until([&] {
    frame();
    return loaded().empty() && streamer_is_at_equilibrium();
  }));
}

TEST_F(CityWalk, AStartAfterTheFirstMakesTheItemsAnewAndStreamingGoesOn) {
  start_city(4);
  ASSERT_TRUE(walk_to(40, 45));
  table->start_streaming(nullptr);
  for (region* r : table->regions) EXPECT_EQ(r->stream_item, table->stream_set.find(compute_string_hash(r->name.c_str())));
  ASSERT_TRUE(walk_to(255, 40));
  EXPECT_EQ(wanted(), (std::vector<std::string>{grid_name(1, 0), grid_name(1, 1), grid_name(2, 0), grid_name(2, 1)}));
}

TEST_F(CityWalk, TheUnloadStepRemovesEntitiesWithinItsBudgetAndSuspendsThem) {
  start_city(4);
  install_streaming_limbo_answers();
  ASSERT_TRUE(walk_to(40, 45));
  region* r = district(grid_name(1, 1));
  ASSERT_TRUE(r->is_loaded());
  entity a, b, c;
  for (entity* e : {&a, &b, &c}) {
    e->set_rel_position(vector3d(150, 10, 150));
    r->add_entity(e);
  }
  ASSERT_EQ(r->entities.size(), 3u);
  // As the unload begins the district is no longer loaded; a spent budget
  // lets one entity go per step.
  resource_pack_slot* slot = r->pack_slot;
  district_pack_event_callback(pack_event_unload_requested, nullptr, slot, nullptr);
  time_budget spent(0.0f);
  EXPECT_TRUE(district_pack_event_callback(pack_event_unload_step, nullptr, slot, &spent));
  EXPECT_EQ(r->entities.size(), 2u);
  EXPECT_TRUE(stream_suspension_contains(&a) || stream_suspension_contains(&b) || stream_suspension_contains(&c));
  EXPECT_FALSE(district_pack_event_callback(pack_event_unload_step, nullptr, slot, nullptr));
  EXPECT_TRUE(r->entities.empty());
  EXPECT_EQ(stream_suspension_count(), 3u);
  for (entity* e : {&a, &b, &c}) EXPECT_NE(e->flags & entity_base::flag_in_limbo, 0u);
  // When a district that holds them loads, the suspended entities inside its
  // box are marked moved, to be evaluated again; the others are not.
  moved_entity_list_process();
  c.set_rel_position(vector3d(950, 10, 950));
  moved_entity_list_process();
  stream_suspension_wake_check(r);
  std::vector<uint32_t> moved(moved_entity_list, moved_entity_list + moved_entity_list_count());
  EXPECT_NE(std::find(moved.begin(), moved.end(), a.handle), moved.end());
  EXPECT_NE(std::find(moved.begin(), moved.end(), b.handle), moved.end());
  EXPECT_EQ(std::find(moved.begin(), moved.end(), c.handle), moved.end());
  moved_entity_list_process();
  flush_script_calls();
  EXPECT_EQ(lines_of(grid_name(1, 1)).back(), "unloaded callback");
  // A repeated unload step does nothing more.
  size_t lines = log.size();
  EXPECT_FALSE(district_pack_event_callback(pack_event_unload_step, nullptr, slot, nullptr));
  flush_script_calls();
  EXPECT_EQ(log.size(), lines);
  // Dependency packs and unknown events change nothing.
  EXPECT_FALSE(district_pack_event_callback(77, nullptr, slot, nullptr));
  for (entity* e : {&a, &b, &c}) e->leave_limbo();
  remove_streaming_limbo_answers();
}

TEST_F(CityWalk, ADistrictUnloadFailsTheLivePathsThroughItAndLeavesTheOthers) {
  start_city(4);
  ASSERT_TRUE(walk_to(40, 45));
  region* r = district(grid_name(1, 1));
  region* other = district(grid_name(0, 0));
  ASSERT_TRUE(r->is_loaded());
  // A navmesh of the district, as binding leaves it, and the district's
  // pathfinding pointer (the unload only clears it).
  alignas(8) uint8_t graph_bytes[sizeof(ai_pf_region_graph)] = {};
  r->set_pathfinding_data(graph_bytes);
  navmesh mesh;
  std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
  mesh.owner_region = r;
  ai_path through, elsewhere;
  through.region_route = {other, r};
  through.navmesh_route = {&mesh};
  elsewhere.region_route = {other};
  resource_pack_slot* slot = r->pack_slot;
  district_pack_event_callback(pack_event_unload_requested, nullptr, slot, nullptr);
  EXPECT_EQ(r->get_pathfinding_data(), nullptr);
  EXPECT_EQ(through.status, ai_path_status_failed);
  EXPECT_STREQ(through.message.c_str(), ai_path_invalidated_message);
  EXPECT_NE(through.request_flags & ai_path_request_invalidated, 0u);
  EXPECT_TRUE(through.navmesh_route.empty());
  EXPECT_EQ(through.region_route.size(), 2u);  // the region route stays
  EXPECT_EQ(elsewhere.status, ai_path_status_ok);
  while (district_pack_event_callback(pack_event_unload_step, nullptr, slot, nullptr)) {
  }
  flush_script_calls();
}

// ---- district packs that do not load -------------------------------------------

class DamagedCityWalk : public CityWalk {
 protected:
  std::string pack_path(const std::string& name) const { return "packs/" + name + ".PCPACK"; }
  // Overwrites the district's pack with zeros of its size: the table still
  // names it, but its directory no longer checks out. The bytes it had.
  std::vector<uint8_t> zero_pack(const std::string& name) {
    std::ifstream in(root_.folder + "/" + pack_path(name), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(root_.write_file(pack_path(name), std::vector<uint8_t>(bytes.size(), 0)));
    return bytes;
  }
  const region_table::load_retry* retry_of(const std::string& name) {
    auto it = table->load_retries.find(district(name)->index);
    return it != table->load_retries.end() ? &it->second : nullptr;
  }
  bool reading(const std::string& name) {
    for (worldly_pack_slot* s : resource_partition_get(district_partition_index)->slots)
      if (s->state == pack_slot_reading && name == s->name.c_str()) return true;
    return false;
  }
  // Frames until `done` holds (false after ten seconds), with the stream
  // clock at each start of a read of the district's pack.
  template <typename F>
  bool frames_until(const std::string& name, F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      frame();
      const bool now = reading(name);
      if (now && !was_reading) read_starts.push_back(table->stream_clock);
      was_reading = now;
    }
    return true;
  }
  bool given_up(const std::string& name) {
    const region_table::load_retry* retry = retry_of(name);
    return retry != nullptr && retry->given_up;
  }
  size_t reports(const std::string& text) {
    size_t n = 0;
    const std::string& all = debug_capture::text();
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  std::vector<float> read_starts;
  bool was_reading = false;
};

TEST_F(DamagedCityWalk, AFailedDistrictIsAskedForAgainAfterDoublingWaitsThenGivenUpWhileTheRestStreams) {
  const std::string bad = grid_name(1, 1);
  start_city(4);
  zero_pack(bad);
  hero.set_rel_position(vector3d(40.0f, 10.0f, 45.0f));
  ASSERT_TRUE(frames_until(bad, [&] { return given_up(bad); })) << debug_capture::text();
  // Two more seconds: it is not asked for again.
  const float end = table->stream_clock + 2.0f;
  ASSERT_TRUE(frames_until(bad, [&] { return table->stream_clock >= end && streamer_is_at_equilibrium(); }));

  ASSERT_EQ(read_starts.size(), district_load_tries);
  EXPECT_EQ(reports("pack " + bad + ": the load is cancelled"), district_load_tries);
  float wait = district_retry_first_wait;
  for (size_t i = 1; i < read_starts.size(); ++i, wait *= 2.0f)
    EXPECT_GE(read_starts[i] - read_starts[i - 1], wait - 0.001f) << "before try " << i + 1;
  // Its state changed twice and was told twice; the pack's own reports say
  // why each try failed.
  EXPECT_EQ(reports("district " + bad + ": its pack did not load;"), 1u) << debug_capture::text();
  EXPECT_EQ(reports("district " + bad + ": its pack did not load in 5 tries; it is not asked for again"), 1u);
  // The other districts round the hero stream as they would.
  EXPECT_FALSE(district(bad)->is_loaded());
  std::vector<std::string> now = wanted();
  EXPECT_EQ(std::find(now.begin(), now.end(), bad), now.end());
  EXPECT_EQ(now.size(), 4u);
  EXPECT_EQ(loaded(), now);
  // With the hero placed, the world load has not been stopped.
  EXPECT_EQ(district_streaming_failed_start(table.get()), nullptr);
}

// A pack that cannot even be opened starts no read: the request that came
// to nothing is a failed try all the same.
TEST_F(DamagedCityWalk, ADistrictPackThatCannotBeOpenedIsRetriedAndGivenUpAlike) {
  const std::string bad = grid_name(1, 1);
  start_city(4);
  ASSERT_EQ(std::remove((root_.folder + "/" + pack_path(bad)).c_str()), 0);
  hero.set_rel_position(vector3d(40.0f, 10.0f, 45.0f));
  ASSERT_TRUE(frames_until(bad, [&] { return given_up(bad); })) << debug_capture::text();
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_EQ(reports("pack " + bad + ": cannot open"), district_load_tries) << debug_capture::text();
  EXPECT_EQ(reports("district " + bad + ": its pack did not load;"), 1u);
  std::vector<std::string> now = wanted();
  EXPECT_EQ(std::find(now.begin(), now.end(), bad), now.end());
  EXPECT_EQ(loaded(), now);
}

TEST_F(DamagedCityWalk, BeforeTheHeroIsPlacedAFailedDistrictHoldsTheOthersBackAndIsGivenUpAsHisStart) {
  const std::string bad = grid_name(0, 0);
  start_city(4);
  zero_pack(bad);
  g_hero_placed = false;
  hero.set_rel_position(vector3d(40.0f, 10.0f, 45.0f));
  ASSERT_TRUE(frames_until(bad, [&] { return given_up(bad); })) << debug_capture::text();
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(read_starts.size(), district_load_tries);
  EXPECT_EQ(reports("pack " + bad + ": the load is cancelled"), district_load_tries);
  // Only the district he starts in was ever asked for: no other loaded to
  // place him where nothing stands under him.
  EXPECT_EQ(requested, std::vector<std::string>{bad});
  EXPECT_TRUE(loaded().empty());
  EXPECT_EQ(g_hook_calls, 0);
  EXPECT_EQ(district_streaming_failed_start(table.get()), district(bad));
  EXPECT_TRUE(capture_.contains("(the world load waits for it)")) << debug_capture::text();
}

TEST_F(DamagedCityWalk, ADistrictThatLoadsOnARetryStreamsOnAndSaysSoOnce) {
  const std::string bad = grid_name(1, 1);
  start_city(4);
  const std::vector<uint8_t> good = zero_pack(bad);
  hero.set_rel_position(vector3d(40.0f, 10.0f, 45.0f));
  ASSERT_TRUE(frames_until(bad, [&] { return retry_of(bad) != nullptr; })) << debug_capture::text();
  ASSERT_TRUE(root_.write_file(pack_path(bad), good));
  ASSERT_TRUE(frames_until(bad, [&] { return district(bad)->is_loaded(); })) << debug_capture::text();
  EXPECT_EQ(read_starts.size(), 2u);
  EXPECT_EQ(retry_of(bad), nullptr);
  EXPECT_EQ(reports("district " + bad + ": its pack loaded after 1 failed tries"), 1u) << debug_capture::text();
}

// ---- the wanted-list walk on small cities -----------------------------------

class DistrictWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    g_hero_placed = true;
    g_has_camera = false;
    installed = std::make_unique<scoped_install<world_game_services>>(world_game, test_game());
    context = game_with_hero(&hero);
  }
  void TearDown() override {
    if (table) table->stream_set.clear();
    table.reset();
    set_world_region_table(nullptr);
    context.reset();
    installed.reset();
    entity_handle_table_free();
  }
  // Items for every district, as start-up makes them but without packs.
  void make(const district_graph_writer& writer, const std::map<std::string, uint32_t>& flags = {}) {
    table = table_of(writer);
    set_world_region_table(table.get());
    apply_info(*table, flags);
    descriptor.slot_count = 16;
    table->stream_set.add_group(&descriptor, nullptr);
    table->stream_set.collect = district_wanted_list_callback;
    for (region* r : table->regions) {
      const uint32_t key[2] = {stream_request_district, static_cast<uint32_t>(r->index)};
      r->stream_item = table->stream_set.add_node(r->name.c_str(), key, &descriptor);
    }
    table->stream_set.built = 1;
  }
  std::map<std::string, float> distances_at(float x, float z) {
    hero.set_rel_position(vector3d(x, 10, z));
    std::vector<pack_stream_pair> out;
    table->compute_wanted_districts(out);
    std::map<std::string, float> m;
    for (const pack_stream_pair& p : out) m[p.node->name] = p.priority;
    return m;
  }

  entity hero;
  std::unique_ptr<scoped_install<world_game_services>> installed;
  std::unique_ptr<scoped_game_state> context;  // the game: the test's hero
  std::unique_ptr<region_table> table;
  partition_descriptor descriptor{};
};

TEST_F(DistrictWalk, ADistrictKeepsTheDistanceOfTheFirstRouteThatReachedIt) {
  // h's first neighbour is the far one, so far's route reaches near_end first.
  district_graph_writer w;
  uint32_t h = w.add_box("h", 50, 25, 50, 50, 25, 50);
  uint32_t far = w.add_box("far", 50, 25, 550, 50, 25, 50);
  uint32_t next = w.add_box("next", 150, 25, 50, 50, 25, 50);
  uint32_t end = w.add_box("end", 250, 25, 50, 50, 25, 50);
  w.connect(h, far);
  w.connect(h, next);
  w.connect(far, end);
  w.connect(next, end);
  make(w);
  std::map<std::string, float> d = distances_at(50, 50);
  EXPECT_FLOAT_EQ(d["h"], 0.0f);
  EXPECT_FLOAT_EQ(d["far"], 450.0f);
  EXPECT_FLOAT_EQ(d["next"], 50.0f);
  // Over far: 450 + |(200, 10, 500) - (50, 10, 500)|... to end's nearest point.
  EXPECT_NEAR(d["end"], 450.0f + std::sqrt(150.0f * 150.0f + 400.0f * 400.0f), 0.01f);
}

TEST_F(DistrictWalk, TheWalkStopsAt900) {
  make(district_grid(12, 1, 100.0f, 50.0f));
  std::map<std::string, float> d = distances_at(50, 50);
  EXPECT_EQ(d.count(district_grid_name("district", 9, 0)), 1u);   // 850
  EXPECT_EQ(d.count(district_grid_name("district", 10, 0)), 0u);  // 950
}

TEST_F(DistrictWalk, BeforeTheHeroIsPlacedAnIsolatedStartListsEveryDistrictByStraightDistance) {
  district_graph_writer w;
  w.add_box("alone", 50, 25, 50, 50, 25, 50);
  w.add_box("east", 450, 25, 50, 50, 25, 50);
  w.add_box("far_north", 50, 25, 2050, 50, 25, 50);
  make(w);
  g_hero_placed = false;
  std::map<std::string, float> d = distances_at(50, 50);
  EXPECT_FLOAT_EQ(d["alone"], 0.0f);
  EXPECT_FLOAT_EQ(d["east"], 350.0f);
  EXPECT_FLOAT_EQ(d["far_north"], 1950.0f);  // no limit here
  g_hero_placed = true;
  d = distances_at(50, 50);
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(d.count("alone"), 1u);
}

TEST_F(DistrictWalk, AParentPackIsWantedJustNearerThanItsNearestChild) {
  make(district_grid(2, 1, 100.0f, 50.0f));
  const uint32_t key[2] = {stream_request_dependency, 0xFFFFFFFFu};
  pack_stream_node* common = table->stream_set.add_node("common", key, &descriptor);
  for (region* r : table->regions) {
    r->stream_item->required = common;
    common->dependants.push_back(r->stream_item);
  }
  std::map<std::string, float> d = distances_at(150, 50);  // in the second district
  EXPECT_FLOAT_EQ(d["common"], -0.01f);
  table->stream_set.run_pass();
  ASSERT_FALSE(table->stream_set.groups[0]->selection.empty());
  EXPECT_EQ(table->stream_set.groups[0]->selection[0], common);
}

TEST_F(DistrictWalk, NothingIsWantedOutsideEveryDistrictOrWhileTheSessionEnds) {
  make(district_grid(2, 2, 100.0f, 50.0f));
  EXPECT_TRUE(distances_at(5000, 5000).empty());
  world_game_services s = test_game();
  s.session_ending = [] { return true; };
  scoped_install<world_game_services> ending(world_game, s);
  EXPECT_TRUE(distances_at(50, 50).empty());
}

TEST_F(DistrictWalk, TheDistrictSlotsStepReadSlotsFirstThenWantedNearestFirstThenTheRest) {
  make(district_grid(3, 1, 100.0f, 50.0f));
  distances_at(50, 50);  // 0, 50 and 150
  table->stream_set.run_pass();
  worldly_pack_slot slots[5];
  struct fill {
    const char* name;
    uint32_t state;
  };
  const fill fills[5] = {{"", pack_slot_empty},
                         {"district_2_0", pack_slot_loaded},
                         {"stranger", pack_slot_loaded},
                         {"district_1_0", pack_slot_read},
                         {"district_0_0", pack_slot_loaded}};
  std::vector<worldly_pack_slot*> order;
  for (int i = 0; i < 5; ++i) {
    slots[i].name = fills[i].name;
    slots[i].key = resource_key(compute_string_hash(fills[i].name), packfile_type);
    slots[i].state = fills[i].state;
    order.push_back(&slots[i]);
  }
  district_slot_order(nullptr, order);
  std::vector<std::string> names;
  for (worldly_pack_slot* s : order) names.push_back(s->state == pack_slot_empty ? "-" : s->name.c_str());
  // The free slot and the stranger keep their order among the rest.
  EXPECT_EQ(names, (std::vector<std::string>{"district_1_0", "district_0_0", "district_2_0", "-", "stranger"}));
}

// ---- streaming suspension ---------------------------------------------------

// An entity that went into limbo outside every district comes out as soon
// as it stands in a loaded one again, whether it moved back in or the
// district around it loaded; the moved-entity pass re-files it.
TEST_F(DistrictWalk, AnEntityInLimboIsCheckedAgainWhenItComesBackOrItsDistrictLoads) {
  district_graph_writer w;
  w.add_box("only", 100, 25, 100, 100, 25, 100);
  make(w);
  event_registry_setup();
  register_entity_event_handlers();  // the game's: IN_LIMBO marks the entity
  install_streaming_limbo_answers();
  region* only = region_table_find(table.get(), compute_string_hash("only"));
  worldly_pack_slot loaded_slot;
  loaded_slot.state = pack_slot_loaded;
  only->pack_slot = &loaded_slot;
  only->flags |= region_flag_loaded;
  auto settle = [] {
    entity_sphere_regions_update(0.0f);
    moved_entity_list_process();
  };
  {
    entity e;
    e.set_rel_position(vector3d(100, 10, 100));
    settle();
    ASSERT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
    // Out past the district's edge: limbo.
    e.set_rel_position(vector3d(300, 10, 100));
    settle();
    ASSERT_NE(e.flags & entity_base::flag_in_limbo, 0u);
    ASSERT_TRUE(stream_suspension_contains(&e));
    // Back inside: out of limbo.
    e.set_rel_position(vector3d(120, 10, 100));
    settle();
    EXPECT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
    EXPECT_FALSE(stream_suspension_contains(&e));
    // Its district unloads under it, then loads again.
    only->remove_entity(&e);
    only->pack_slot = nullptr;
    only->flags &= ~region_flag_loaded;
    entity_update_region_suspension(&e);
    ASSERT_NE(e.flags & entity_base::flag_in_limbo, 0u);
    settle();
    only->pack_slot = &loaded_slot;
    only->flags |= region_flag_loaded;
    stream_suspension_wake_check(only);
    settle();
    EXPECT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
    EXPECT_FALSE(stream_suspension_contains(&e));
    only->remove_entity(&e);
  }
  {
    // One filed in the district by hand (as a district's pack files what its
    // load walk makes, before the district counts as loaded): its filing
    // does not follow the moved list, yet the load still wakes it.
    only->pack_slot = nullptr;
    only->flags &= ~region_flag_loaded;
    entity e;
    e.set_rel_position(vector3d(100, 10, 100));
    only->pack_slot = &loaded_slot;  // the pack is read: the district takes entities
    loaded_slot.state = pack_slot_reading;
    e.set_region(only);
    settle();
    ASSERT_NE(e.flags & entity_base::flag_in_limbo, 0u);
    ASSERT_TRUE(stream_suspension_contains(&e));
    loaded_slot.state = pack_slot_loaded;
    only->flags |= region_flag_loaded;
    stream_suspension_wake_check(only);
    settle();
    EXPECT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
    EXPECT_FALSE(stream_suspension_contains(&e));
    EXPECT_EQ(e.get_primary_region(), only) << "still filed by hand";
    only->remove_entity(&e);
  }
  only->pack_slot = nullptr;
  only->flags &= ~region_flag_loaded;
  remove_streaming_limbo_answers();
  event_registry_shutdown();
}

TEST_F(DistrictWalk, AnEntityInALoadedAndAnUnloadedDistrictStaysAwakeOnlyInALoadedInnerOne) {
  // "inner" lies inside "outer"; inner is a lockable inner district.
  district_graph_writer w;
  w.add_box("outer", 100, 25, 100, 100, 25, 100);
  w.add_box("inner", 100, 25, 100, 20, 25, 20);
  make(w, {{"inner", 2}});
  event_registry_setup();
  install_streaming_limbo_answers();
  region* outer = region_table_find(table.get(), compute_string_hash("outer"));
  region* inner = region_table_find(table.get(), compute_string_hash("inner"));
  worldly_pack_slot loaded_slot;
  loaded_slot.state = pack_slot_loaded;
  auto set_loaded = [&](region* r, bool on) {
    r->pack_slot = on ? &loaded_slot : nullptr;
    if (on)
      r->flags |= region_flag_loaded;
    else
      r->flags &= ~region_flag_loaded;
  };
  entity e;
  e.set_rel_position(vector3d(100, 10, 100));
  struct step {
    bool outer_loaded, inner_loaded, suspended;
  };
  for (const step& s : {step{true, true, false}, step{false, true, false}, step{true, false, true},
                        step{false, false, true}, step{true, true, false}}) {
    set_loaded(outer, s.outer_loaded);
    set_loaded(inner, s.inner_loaded);
    entity_update_region_suspension(&e);
    EXPECT_EQ(stream_suspension_contains(&e), s.suspended) << s.outer_loaded << s.inner_loaded;
    EXPECT_EQ((e.flags & entity_base::flag_in_limbo) != 0, s.suspended);
  }
  // Outside every district: suspended.
  e.set_rel_position(vector3d(900, 10, 900));
  entity_update_region_suspension(&e);
  EXPECT_TRUE(stream_suspension_contains(&e));
  e.leave_limbo();
  EXPECT_FALSE(stream_suspension_contains(&e));
  set_loaded(outer, false);
  set_loaded(inner, false);
  remove_streaming_limbo_answers();
  event_registry_shutdown();
}

TEST(DistrictLodList, TheLoadedByteOfEveryRecordNamedAfterTheDistrictInLowerCase) {
  struct record {
    mString name;
    uint8_t bytes[60];
  };
  record a{mString("district_0_0"), {}}, b{mString("District_0_0"), {}}, c{mString("district_0_0"), {}};
  uint8_t* pointers[] = {reinterpret_cast<uint8_t*>(&a), reinterpret_cast<uint8_t*>(&b),
                         reinterpret_cast<uint8_t*>(&c)};
  struct {
    uint32_t class_word;
    mash_record_vector<uint8_t> records;
  } list{0, {0, 3, pointers, 3, 0, {}}};
  // The byte at 32 of the record; the position before it stays.
  constexpr size_t loaded = city_lod_loaded_offset - sizeof(mString);
  EXPECT_EQ(city_lods_set_district_loaded(&list, "DISTRICT_0_0", true), 2u);
  EXPECT_EQ(a.bytes[loaded], 1);
  EXPECT_EQ(b.bytes[loaded], 0);
  EXPECT_EQ(c.bytes[loaded], 1);
  EXPECT_EQ(a.bytes[0], 0);
  EXPECT_EQ(city_lods_set_district_loaded(&list, "district_0_0", false), 2u);
  EXPECT_EQ(a.bytes[loaded], 0);
  EXPECT_EQ(city_lods_set_district_loaded(nullptr, "district_0_0", true), 0u);
}

}  // namespace
