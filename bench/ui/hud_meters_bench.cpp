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

#include "bench_hud_scene.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/hud_kit.h"
#include "fixtures/ui/widget_model_kit.h"
#include "hero/progression/game_meter_base.h"
#include "hero/progression/meter_data_file.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/script_data_interface.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/meters/combo_meter.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/hud_test_state.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"
#include "world/peds/summon_manager.h"

namespace {

constexpr int frame_count = 1000;
constexpr float dt = 1.0f / 60.0f;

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
  if (combat_id != nullptr)
    create_script_data_interface_on_demand(e)->set_string(string_hash("Combat_ID"), combat_id, 0);
  return e;
}

void free_actor(entity* e) {
  e->interfaces->clear();
  delete e->interfaces;
  e->interfaces = nullptr;
  delete e;
}

struct scene : hud_bench_world {
  scene() {
    bind_combo_mash_classes();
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
    g_game_state.hero = hero;
    ui_game_links.install({.hero_fighting = [] { return true; }});
    enemy = make_actor("thug");
    player->combat_target = enemy->handle;
    for (entity*& b : bosses) b = make_actor("ogre");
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
    g_summon_manager = nullptr;
    summons.available.clear();
    g_ui_character_info_table = nullptr;
    ui_game_links.reset();
    g_game_state.hero = nullptr;
    for (entity* b : bosses) free_actor(b);
    free_actor(enemy);
    free_actor(hero);
    meters.clear_meters();
    g_meter_manager = nullptr;
  }

  // The game state of frame f: health, the combo and the summoned ally move.
  void step_game(int f) {
    health.value = (f % 120) < 60 ? 1.0f - 0.01f * static_cast<float>(f % 60) : 0.8f;
    special.value = static_cast<float>(f % 300) / 300.0f;
    damage_interface_of(enemy)->hit_points.current = 100 - (f % 100);
    for (int i = 0; i < 3; ++i) damage_interface_of(bosses[i])->hit_points.current = 100 - ((f + 30 * i) % 90);
    combo->combo_timer = (f % 200) < 150 ? 3.0f - 0.01f * static_cast<float>(f % 50) : 0.0f;
    combo->hit_count = 1 + (f % 200) / 10;
    combo->multiplier = 1 + (f % 200) / 50;
    summons.current = (f % 90) < 45 ? &buddies[2] : nullptr;
  }

  // Gives every member of the widget's model a mesh of its own, named by
  // the widget's place in the set (key) and the member's index.
  void give_meshes(IGO3DWidget& w, int key) {
    const std::vector<nglMesh*> made = hud_bench_world::give_meshes(w);
    if (keep[key].size() < made.size()) keep[key].resize(made.size(), 0);
    for (uint32_t i = 0; i < made.size(); ++i) owners[made[i]] = {key, i};
  }
  // Notes the members the frame drew.
  void note_drawn() {
    for (const ngl_mesh_add& m : ngl_current_frame().meshes)
      if (auto it = owners.find(m.mesh); it != owners.end()) keep[it->second.first][it->second.second] = 1;
  }
  void give_back() {
    hud_bench_world::give_back();
    owners.clear();
  }

  // For each widget of the set, the members the meters drew in any frame of
  // their run: the floor draws those.
  std::array<std::vector<uint8_t>, 10> keep;
  std::map<const nglMesh*, std::pair<int, uint32_t>> owners;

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
  state.counters["meshes_per_frame"] =
      static_cast<double>(meshes) / static_cast<double>(state.iterations() * frame_count);
  state.SetItemsProcessed(state.iterations() * frame_count);
}

BENCHMARK(BM_hud)->Name("hud_meters/ruvade/full_set_1000_frames")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Name("hud_meters/floor/full_set_1000_frames")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  scene s;
  g_scene = &s;
  {
    // One run of the meters notes which members they draw.
    resource_context_scope scope(&s.pack->slot);
    s.probing = true;
    run_hud(s);
    s.probing = false;
  }
  const int result = bench_ratio_interleaved_main(argc, argv, {"floor"});
  g_scene = nullptr;
  return result;
}
