// The full HUD meter set - hero health, special and mission meters, the enemy
// and grunt bars, three boss meters, the combo meter and the ally strip - each
// updated and drawn for 1,000 frames with the game state moving under it
// (health falling and rising, a combo running, the summoned ally changing),
// against the floor in the same run: plain widgets of the same layouts and
// models drawn through the same Render3D path for the same frames, without
// the meters' polling, trailing, slides or per-member overrides. The floor
// draws every member of each model; the meters leave some out (the other art
// stages, unlit glows, portraits not chosen). Reported in microseconds per
// frame.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/containers/scene_entity_container.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/images/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/hud_kit.h"
#include "fixtures/ui/widget_model_kit.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/combo/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data/script_data_interface.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/hud/boss_meters.h"
#include "ui/hud/buddy_summon.h"
#include "ui/hud/combo_meter.h"
#include "ui/hud/enemy_health.h"
#include "ui/hud/hud_links.h"
#include "ui/hud/hud_meters.h"
#include "ui/hud/hud_test_state.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"
#include "world/peds/summon_manager.h"

namespace {

constexpr int frame_count = 1000;
constexpr float dt = 1.0f / 60.0f;

world_entity_list* g_list = nullptr;
std::map<uint32_t, std::unique_ptr<fixture_buffer>>* g_templates = nullptr;
entity_base* g_hero = nullptr;

using bench_meter = hud_test::test_meter;
using bench_player = hud_test::test_player;

// An entity with a damage interface of 100 hit points.
entity* make_actor(const char* combat_id) {
  auto* e = new entity(string_hash("hud_bench_actor"), 0);
  e->interfaces = new entity_interface_table();
  damage_interface* d = create_damage_interface_on_demand(e);
  d->set_owner(e);
  d->hit_points.minimum = 0;
  d->hit_points.maximum = 100;
  d->hit_points.current = 100;
  // The hero passes null and gets no script data. The ids the others pass are also hashed as keys
  // of the scene's character table, so change both together.
  if (combat_id != nullptr)
    create_script_data_interface_on_demand(e)->set_string(string_hash("Combat_ID"), combat_id, 0);
  return e;
}

void free_actor(entity* e) {
  // The table is emptied and deleted first and the pointer nulled, so that the entity's destructor
  // can't reach a freed table.
  e->interfaces->clear();
  delete e->interfaces;
  e->interfaces = nullptr;
  delete e;
}

// Which members the floor's and the meters' models give a mesh of their own.
struct meshed : entity {
  explicit meshed(nglMesh* m) : entity(string_hash("hud_bench_member"), 0), mesh_(m) {
    po.set_identity();
    // The world matrix is this object's own po. The destructor nulls the pointer because po is
    // already gone when the base destructor runs.
    world_po = &po;
  }
  ~meshed() override { world_po = nullptr; }
  nglMesh* get_mesh() const override { return mesh_; }
  matrix4x4 po;
  nglMesh* mesh_;
};

// The constructor hands out addresses of the scene's own members through globals and service
// tables, so only one scene may exist at a time and it has to stay where it was built.
struct scene {
  scene() {
    entity_handle_table_init();
    event_registry_setup();
    register_entity_event_handlers();
    bind_entity_mash_classes();
    register_mash_classes();
    bind_combo_mash_classes();
    g_list = &list;
    g_templates = &templates;
    for (const hud_kit_model& m : hud_kit_models())
      templates[compute_string_hash(m.name.c_str())] = std::make_unique<fixture_buffer>(widget_model_image(m.members));
    entity_world_services s = {};
    s.world_exists = [] { return true; };
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      auto it = g_templates->find(name);
      if (it == g_templates->end()) return false;
      *image = it->second->data();
      *size = it->second->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    moved_entity_list_process();
    scene_entity_world_services w = {};
    w.world_entities = [] { return g_list; };
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(g_list, e); };
    scene_entity_world.install(w);

    resource_handler_table_reset();
    register_widget_record_handlers();
    hud_kit_add_layouts(writer);
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    mesh_params_register();
    g_igo_draw.light_set = &light_set;

    // The three meters are members of the scene, so the list must not free them. They go in by the
    // numbers they were built with: special 0, alignment 1, health 2.
    file.meters.owns_elements = 0;
    for (bench_meter* m : {&special, &alignment, &health}) file.meters.push_back(m);
    meters.register_meters(&file);
    g_meter_manager = &meters;

    hero = make_actor(nullptr);
    player = new bench_player();
    interface_table_insert(hero->interfaces, player);
    player->owner = hero;
    combo = new combo_interface();
    interface_table_insert(hero->interfaces, combo);
    combo->owner = hero;
    g_hero = hero;
    hud_game_links.install({[]() -> entity_base* { return g_hero; }, [] { return true; }});
    enemy = make_actor("thug");
    player->combat_target = enemy->handle;
    for (entity*& b : bosses) b = make_actor("ogre");
    // Indexes 0 and 1 belong to the thug and the ogre below, so the allies start at 2: ally3 gets
    // index 5 and value_c 3. The summon list keeps pointers into buddies, a fixed array whose
    // elements don't move.
    for (int i = 0; i < 6; ++i) {
      const std::string name = "ally" + std::to_string(i);
      buddies[i].name = mString(name.c_str());
      summons.available.push_back(&buddies[i]);
      ui_character_info c;
      c.index = i + 2;
      c.value_c = static_cast<uint32_t>(i);
      table.add(compute_string_hash(name.c_str()), c);
    }
    ui_character_info thug;
    thug.index = 0;
    thug.value_c = 2;
    table.add(compute_string_hash("thug"), thug);
    ui_character_info ogre;
    ogre.index = 1;
    ogre.value_c = 5;
    table.add(compute_string_hash("ogre"), ogre);
    g_ui_character_info_table = &table;
    summons.selected = 2;
    g_summon_manager = &summons;
  }
  ~scene() {
    // The hero pointer and the links are cleared before the actors are freed, and the actors are
    // freed while the entity services, event registry and handle table are still up. Those three
    // go last, in the reverse of the order they were set up.
    g_summon_manager = nullptr;
    summons.available.clear();
    g_ui_character_info_table = nullptr;
    hud_game_links.reset();
    g_hero = nullptr;
    for (entity* b : bosses) free_actor(b);
    free_actor(enemy);
    free_actor(hero);
    meters.clear_meters();
    g_meter_manager = nullptr;
    g_igo_draw = igo_draw_state{};
    pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
    scene_entity_world.reset();
    moved_entity_list_process();
    entity_world.reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }

  // The game state of frame f: health, the combo and the summoned ally move.
  void step_game(int f) {
    // Every value depends on f alone, so both benchmarks see the same game in each run. Health
    // falls from 1.0 to 0.41 over 60 frames, then jumps to 0.8 and holds for 60.
    health.value = (f % 120) < 60 ? 1.0f - 0.01f * static_cast<float>(f % 60) : 0.8f;
    special.value = static_cast<float>(f % 300) / 300.0f;
    // The enemy falls from 100 to 1 and starts again, so it never reaches zero. The bosses run 30
    // frames apart, at 100, 70 and 40 in frame 0, and go no lower than 11.
    damage_interface_of(enemy)->hit_points.current = 100 - (f % 100);
    for (int i = 0; i < 3; ++i) damage_interface_of(bosses[i])->hit_points.current = 100 - ((f + 30 * i) % 90);
    // In each 200 frames the timer runs for 150, dropping from 3.0 to 2.51 and refilling every 50,
    // then stays at 0 for 50. The hit count and multiplier keep climbing through that gap: frame
    // 170 has timer 0, 18 hits and multiplier 4.
    combo->combo_timer = (f % 200) < 150 ? 3.0f - 0.01f * static_cast<float>(f % 50) : 0.0f;
    combo->hit_count = 1 + (f % 200) / 10;
    combo->multiplier = 1 + (f % 200) / 50;
    summons.current = (f % 90) < 45 ? &buddies[2] : nullptr;
  }

  // Gives every member of the widget's model a mesh of its own, named by
  // the widget's place in the set (key) and the member's index.
  void give_meshes(IGO3DWidget& w, int key) {
    if (!w.assets_bound) w.BindAssets();
    w.assets_bound = 1;
    auto* e = static_cast<entity_base*>(entity_from_handle(w.model));
    if (e == nullptr || !e->is_conglomerate()) return;
    auto* c = static_cast<conglomerate*>(e);
    // The flags only ever grow in number, and new ones start at 0, so the marks of the probing run
    // survive the later calls made for the timed runs.
    if (keep[key].size() < c->member_count()) keep[key].resize(c->member_count(), 0);
    for (uint32_t i = 0; i < c->member_count(); ++i) {
      // The original pointer is saved before it is overwritten, for give_back. Each mesh sits
      // behind a unique_ptr, so its address, the key in owners, holds while the vector grows.
      kept.push_back({c, i, c->members.data[i]});
      meshes.push_back(std::make_unique<nglMesh>());
      owners[meshes.back().get()] = {key, i};
      stand_ins.push_back(std::make_unique<meshed>(meshes.back().get()));
      c->members.data[i] = stand_ins.back().get();
    }
  }
  // Notes the members the frame drew.
  void note_drawn() {
    for (const ngl_mesh_add& m : ngl_current_frame().meshes)
      if (auto it = owners.find(m.mesh); it != owners.end()) keep[it->second.first][it->second.second] = 1;
  }
  void give_back() {
    for (auto& k : kept) k.c->members.data[k.i] = k.member;
    kept.clear();
    stand_ins.clear();
    owners.clear();
    meshes.clear();
  }

  // For each widget of the set, the members the meters drew in any frame of
  // their run: the floor draws those.
  std::array<std::vector<uint8_t>, 10> keep;
  std::map<const nglMesh*, std::pair<int, uint32_t>> owners;
  std::vector<std::unique_ptr<nglMesh>> meshes;

  int light_set = 0;
  world_entity_list list;
  std::map<uint32_t, std::unique_ptr<fixture_buffer>> templates;
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  meter_manager meters;
  meter_data_file file{};
  bench_meter special{0}, alignment{1}, health{2};
  entity* hero = nullptr;
  bench_player* player = nullptr;
  combo_interface* combo = nullptr;
  entity* enemy = nullptr;
  std::array<entity*, 3> bosses{};
  std::array<summon_descriptor, 6> buddies{};
  summon_manager summons;
  ui_character_info_table table;
  struct kept_member {
    conglomerate* c;
    uint32_t i;
    entity_base* member;
  };
  std::vector<kept_member> kept;
  std::vector<std::unique_ptr<meshed>> stand_ins;
  bool probing = false;
};

scene* g_scene = nullptr;

// One set of the meters, made, run and drawn for the frames; the meshes drawn.
uint64_t run_hud(scene& s) {
  uint64_t meshes = 0;
  IGO3DHeroHealthWidget hero_health;
  IGO3DSpecialMeterWidget special;
  IGO3DMissionSpecificMeter mission;
  IGO3DEnemyHealthManager enemies;
  IGO3DBossMeterSystem bosses;
  IGO3DComboMeterWidget combo;
  IGO3DBuddySummonWidget buddies;
  hero_health.Init();
  special.Init();
  mission.SetVisible(true);
  enemies.SetBossMode(true);
  enemies.SetBossEntity(s.bosses[0]->handle);
  for (entity* b : s.bosses) bosses.AddBossMeterEntity(b->handle, 0);
  buddies.Init();
  // The order sets the keys and must match the layouts in BM_floor: these seven take 0 to 6 and
  // the boss meters follow from 7. keep has ten slots, which leaves room for three boss meters.
  IGO3DWidget* widgets[] = {&hero_health, &special, &mission, enemies.enemy, enemies.grunt, &combo, &buddies};
  int key = 0;
  for (IGO3DWidget* w : widgets) s.give_meshes(*w, key++);
  for (IGO3DBossMeterWidget* m : bosses.meters) s.give_meshes(*m, key++);
  for (int f = 0; f < frame_count; ++f) {
    s.step_game(f);
    ngl_reset_frame();
    hero_health.Update(dt);
    special.Update(dt);
    mission.SetValue(0.5f);
    mission.Update(dt);
    enemies.Update(dt);
    bosses.Update(dt);
    combo.Update(dt);
    buddies.Update(dt);
    hero_health.Draw();
    special.Draw();
    mission.Draw();
    enemies.Draw();
    bosses.Draw();
    combo.Draw();
    buddies.Draw();
    meshes += ngl_current_frame().meshes.size();
    if (s.probing) s.note_drawn();
  }
  s.give_back();
  return meshes;
}

// An iteration covers the whole of run_hud, so making the widgets and swapping the members is
// timed too, spread over 1,000 frames. BM_floor pays for the same kind of setup.
void BM_hud(benchmark::State& state) {
  scene& s = *g_scene;
  resource_context_scope scope(&s.pack->slot);
  uint64_t meshes = 0;
  for (auto _ : state) meshes += run_hud(s);
  state.counters["meshes_per_frame"] =
      static_cast<double>(meshes) / static_cast<double>(state.iterations() * frame_count);
  state.SetItemsProcessed(state.iterations() * frame_count);
}

// A plain widget that draws the members the meters drew, as the base draws
// them.
class floor_widget : public IGO3DWidget {
 public:
  floor_widget(uint32_t name_hash, const std::vector<uint8_t>* members) : IGO3DWidget(name_hash), keep(members) {}
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* f, mesh_instance_params* p) override {
    // A member outside the flags isn't drawn, so an empty list draws nothing.
    if (member >= 0 && static_cast<size_t>(member) < keep->size() && (*keep)[static_cast<size_t>(member)])
      IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
  }
  const std::vector<uint8_t>* keep;
};

void BM_floor(benchmark::State& state) {
  scene& s = *g_scene;
  resource_context_scope scope(&s.pack->slot);
  static const char* const layouts[] = {"ui_hud_hero_health", "ui_hud_hero_special", "ui_hud_mission_specific_meter",
                                        "ui_hud_enemy",       "ui_hud_grunt",        "ui_hud_combo",
                                        "ui_hud_buddy"};
  uint64_t meshes = 0;
  for (auto _ : state) {
    {
      std::vector<std::unique_ptr<IGO3DWidget>> widgets;
      int key = 0;
      for (const char* name : layouts)
        widgets.push_back(std::make_unique<floor_widget>(compute_string_hash(name), &s.keep[key++]));
      // The boss meters go by no layout name here: each is made with name hash 0 and given its
      // model by hand. They take keys 7 to 9.
      for (int i = 0; i < 3; ++i) {
        widgets.push_back(std::make_unique<floor_widget>(0, &s.keep[key++]));
        widgets.back()->LoadModel(compute_string_hash("ui_ally_meter2"));
      }
      key = 0;
      for (auto& w : widgets) s.give_meshes(*w, key++);
      for (int f = 0; f < frame_count; ++f) {
        s.step_game(f);
        ngl_reset_frame();
        for (auto& w : widgets) w->Update(dt);
        for (auto& w : widgets) w->Draw();
        meshes += ngl_current_frame().meshes.size();
      }
      s.give_back();
    }
  }
  // The flags cover the whole run, so the floor can draw a member in frames where the meter left
  // it out, and its figure can be higher than the meters'.
  state.counters["meshes_per_frame"] =
      static_cast<double>(meshes) / static_cast<double>(state.iterations() * frame_count);
  state.SetItemsProcessed(state.iterations() * frame_count);
}

// One iteration is 1,000 frames, so the milliseconds shown read directly as microseconds per
// frame: 2.5 ms means 2.5 us a frame.
BENCHMARK(BM_hud)->Name("hud_meters/ruvade/full_set_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("hud_meters/floor/full_set_1000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  {
    // One run of the meters notes which members they draw.
    resource_context_scope scope(&s.pack->slot);
    // Has to run before the benchmarks: until it does, the flags are empty and the floor would
    // draw nothing.
    s.probing = true;
    run_hud(s);
    s.probing = false;
  }
  const int result = bench_ratio_interleaved_main(argc, argv, {"floor"});
  g_scene = nullptr;
  return result;
}
