// 200 widgets drawn per frame into the UI's orthographic scene: each a model
// of 10 meshed members with its layout's value binding (the meter's uv shift
// on every member), a text bound to the hero's health and one free text of
// 40 characters, against the floor in the same run: the steps the Parts ask
// for written plainly on the same data - a parameter block per widget with
// the light set, per member the orthonormalised member matrix with its
// scaled position times the placement, the member's copy of the block with
// its uv matrix and the mesh add, and the two texts' strings (the bound one
// formatted). Recording is off, as in ngl_mesh_bench.cpp. Reported in ms
// per frame of 200 widgets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/math/matrix4x4.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/uip3dt_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "fixtures/ui/widget_model_kit.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "bench_node_shader.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/shaders/ngl_shader.h"
#include "render/ngl/textures/ngl_text.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/text/text_font_test_support.h"
#include "ui/text/ui_fonts.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"

namespace {

constexpr int widget_count = 200;
constexpr int member_count = 10;
const char* const long_text = "Reach the rooftop before the timer ends!";  // 40 characters

// A member with a mesh in place of the kit's bare members.
class meshed_member : public entity {
 public:
  // The entity's world matrix pointer is aimed at this object's own po, so the pose given here is
  // what a reader of world_po sees, and the object must stay at one address while in use.
  explicit meshed_member(nglMesh* m, const matrix4x4& at) : mesh_(m) {
    po = at;
    world_po = &po;
  }
  // po ends its life before the entity base destructor runs, so the pointer to it is cleared first
  // and the base part finds null instead of a dead matrix.
  ~meshed_member() override { world_po = nullptr; }
  nglMesh* get_mesh() const override { return mesh_; }
  matrix4x4 po;

 private:
  nglMesh* mesh_;
};

// Holds everything both benchmarks draw. The constructor goes from tables and services to fonts,
// mesh, pack and finally widgets, since each stage uses the ones before it. The mesh, its slot and
// its section point at one another inside this object, so it must not be copied or moved.
struct scene {
  scene() {
    entity_handle_table_init();
    event_registry_setup();
    register_entity_event_handlers();
    bind_entity_mash_classes();
    register_mash_classes();
    // The service lambdas below capture nothing and reach the scene through current(), so it is
    // set before they are installed.
    current() = this;
    entity_world_services s = {};
    s.world_exists = [] { return true; };
    // Answers for one model name and hands out a pointer into the model vector, not a copy. The
    // vector therefore has to be filled before the first BindAssets and left unresized afterwards.
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      if (name != compute_string_hash("ui_bench_model")) return false;
      *image = current()->model.data();
      *size = static_cast<uint32_t>(current()->model.size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);
    // Starts from the table already in place and replaces one entry, so the other services stay as
    // they were. Destroyed entities are then looked up in this scene's list, the same one set as
    // world_entities below.
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(&current()->list, e); };
    scene_entity_world.install(w);
    g_game_state.world_entities = &list;
    ui_game_services links{};
    links.hero_health_fraction = [](float* f) {
      *f = 0.75f;
      return true;
    };
    ui_game_links.install(links);
    mesh_params_register();
    // Slot 2 and the slots from 5 up get the buttons font, the rest letters. The floor's
    // ui_font(3) is therefore the letters font.
    for (int i = 0; i < ui_font_count; ++i) ui_font_override(i, i == 2 || i >= 5 ? &buttons.font : &letters.font);
    ui_set_aspect_factor(1.0f);

    material.shader = &shader;
    std::memset(static_cast<void*>(&section), 0, sizeof section);
    section.sphere = {0, 0, 0, 0.05f};
    section.material = &material;
    slot = {1, &section};
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    mesh.section_count = 1;
    mesh.sections = &slot;
    mesh.sphere = {0, 0, 0, 0.05f};

    resource_handler_table_reset();
    register_widget_record_handlers();
    uip3dw_record layout;
    layout.model = "ui_bench_model";
    layout.scale = 0.1f;
    layout.effect_source = 2;
    layout.effect_target = 2;
    // The order here decides the order of the widget's free texts: the long text is written into
    // the first, and the second is left to its value binding.
    layout.texts = {{"", "ui_bench_text"}, {"", "ui_bench_value"}};
    writer.add("ui_bench_widget.UIP3DW", igo_widget_parameters_type, uip3dw_write(layout));
    uip3dt_record text;
    text.elements.resize(1);
    writer.add("ui_bench_text.UIP3DT", igo_text_parameters_type, uip3dt_write(text));
    uip3dt_record value;
    value.elements.resize(1);
    value.elements[0].value_source = 1;
    value.elements[0].value_display = 1;
    // With a range of 0 to 100 the health fraction of 0.75 becomes 75, the number the floor
    // formats by hand.
    value.elements[0].value_range[0] = 0.0f;
    value.elements[0].value_range[1] = 100.0f;
    writer.add("ui_bench_value.UIP3DT", igo_text_parameters_type, uip3dt_write(value));
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    context = std::make_unique<resource_context_scope>(&pack->slot);

    std::vector<std::string> names;
    for (int i = 0; i < member_count; ++i) names.push_back("member_" + std::to_string(i));
    model = widget_model_image(names);
    for (int i = 0; i < widget_count; ++i) {
      auto w = std::make_unique<IGO3DWidget>(compute_string_hash("ui_bench_widget"));
      // A grid of 20 columns and 10 rows. Widget 45 is in column 5, row 2, at x = 40 + 5 * 28 =
      // 180 and y = 40 + 2 * 40 = 120.
      w->SetPosition2D(40.0f + static_cast<float>(i % 20) * 28.0f, 40.0f + static_cast<float>(i / 20) * 40.0f);
      w->BindAssets();
      auto* c = static_cast<conglomerate*>(entity_from_handle(w->model));
      // A widget whose model does not resolve to a conglomerate is dropped here and never reaches
      // the widgets list, which is why the floor uses the model without testing it.
      if (c == nullptr || !c->is_conglomerate()) continue;
      for (uint32_t m = 0; m < c->member_count(); ++m) {
        matrix4x4 at;
        at.set_identity();
        // The pose is read while the original member is still in its slot, so the meshed
        // replacement stands exactly where that member stood.
        c->get_member_abs_po(static_cast<int16_t>(m), at);
        kept.push_back({c, m, c->members.data[m]});
        // Each member is allocated on its own, so the raw pointer put into the conglomerate stays
        // valid when this vector grows.
        members.push_back(std::make_unique<meshed_member>(&mesh, at));
        c->members.data[m] = members.back().get();
      }
      // The free texts, in the layout's order: the long one, then the bound one.
      auto text_it = w->free_texts.begin();
      if (text_it != w->free_texts.end()) (*text_it)->SetText(mString(long_text));
      widgets.push_back(std::move(w));
    }
  }
  ~scene() {
    // The original members go back first, so that each conglomerate is torn down with its own
    // members and the meshed ones are freed once, by members.clear(). The widgets go before the
    // context and the pack because their parameters were loaded from that pack.
    for (const kept_member& k : kept) k.c->members.data[k.index] = k.member;
    widgets.clear();
    members.clear();
    context.reset();
    pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
    ui_font_overrides_clear();
    ui_game_links.reset();
    scene_entity_world.reset();
    moved_entity_list_process();
    entity_world.reset();
    entity_regions.reset();
    event_registry_shutdown();
    // The handle table goes after the widgets, the pack and the services, as widgets name their
    // models by handle.
    entity_handle_table_free();
    current() = nullptr;
  }
  static scene*& current() {
    static scene* s = nullptr;
    return s;
  }

  // The frame's UI scene, with a light set for the widgets.
  void begin_frame() {
    // Starts the frame's arena afresh, so memory taken in the last frame must not be used after
    // this call. Each call needs a matching end_frame, which closes the scene opened here.
    ngl_reset_frame();
    nglListBeginScene(0);
    nglSetSceneOrtho(2.4f, 2.4f, 1.0f, 10000.0f);
    g_igo_draw.light_set = &light_set;
  }
  void end_frame(benchmark::State& state) {
    // What the frame made: the arena's bytes and the string nodes.
    state.counters["arena_bytes"] = static_cast<double>(render_list_used());
    // Read while the UI scene is still the current one, hence before nglListEndScene. Both
    // counters are assigned, not summed, so the report shows the last frame's figures.
    state.counters["strings"] = static_cast<double>(nglGetCurrentScene()->transparent.count);
    nglListEndScene();
    // Drops the pointer to light_set along with the rest of the draw state, so nothing set for
    // this frame carries over.
    g_igo_draw = igo_draw_state{};
  }

  // Remembers which slot a meshed member took over and what was in it, for the destructor to put
  // back.
  struct kept_member {
    conglomerate* c;
    uint32_t index;
    entity_base* member;
  };
  world_entity_list list;
  // Declared after list and so destroyed before it, and constructed before the constructor body
  // changes the game state.
  scoped_game_state record{g_game_state};  // the scene's list is the world's while it lasts
  std::vector<uint8_t> model;
  ui_text_test::memory_font letters{6};
  ui_text_test::memory_font buttons{11};
  bench_shader shader;
  nglMaterial material{};
  nglMeshSection section;
  nglMeshSectionSlot slot;
  nglMesh mesh;
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> context;
  std::vector<std::unique_ptr<IGO3DWidget>> widgets;
  std::vector<std::unique_ptr<meshed_member>> members;
  std::vector<kept_member> kept;
  int light_set = 0;
};

scene* g_scene = nullptr;

// One iteration is one whole frame. Opening and closing the scene is timed here and in the floor
// alike, so that cost is on both sides of the ratio.
void BM_widgets(benchmark::State& state) {
  scene& s = *g_scene;
  ngl_set_recording(false);
  for (auto _ : state) {
    s.begin_frame();
    for (auto& w : s.widgets) w->Draw();
    s.end_frame(state);
  }
  ngl_set_recording(true);
}

// The floor: the same widgets' data drawn with the steps written out.
void BM_floor(benchmark::State& state) {
  scene& s = *g_scene;
  ngl_set_recording(false);
  nglFont* font = ui_font(3);
  for (auto _ : state) {
    s.begin_frame();
    for (auto& w : s.widgets) {
      const matrix4x4& placement = *w->parameters->placement;
      const float scale = w->parameters->scale;
      // A full frame takes one block per widget and one copy per member, 200 + 200 * 10 = 2200 in
      // all. If the allocation fails, the widget is skipped.
      mesh_instance_params* block = frame_ptr_list_alloc();
      if (block == nullptr) continue;
      mesh_params_set_ptr(block, mesh_param.lights, &s.light_set);
      mesh_instance_record draw{};
      draw.flags = mesh_instance_card | mesh_instance_scaled;
      draw.scale[0] = draw.scale[1] = draw.scale[2] = scale;
      auto* c = static_cast<conglomerate*>(entity_from_handle(w->model));
      for (uint32_t i = 0; i < c->member_count(); ++i) {
        matrix4x4 m;
        c->get_member_abs_po(static_cast<int16_t>(i), m);
        matrix4x4_orthonormalize_keep_z(m);
        matrix4x4 shift, member, at;
        // Moves the member from its position t to t * scale without touching its axes: the shift
        // is t * scale - t, so t = 2 at scale 0.1 gives -1.8 and the member ends at 0.2. The size
        // itself is passed separately, in draw.scale.
        matrix4x4_translation(shift, vector3d(m.m[3][0] * scale - m.m[3][0], m.m[3][1] * scale - m.m[3][1],
                                              m.m[3][2] * scale - m.m[3][2]));
        matrix4x4_multiply(member, m, shift);
        matrix4x4_multiply(at, member, placement);
        mesh_instance_params* copy = frame_ptr_list_alloc();
        if (copy == nullptr) continue;
        // Each member gets its own copy because the uv matrix pointer is set per member; writing
        // it into the shared block would change it for the whole widget. The copy comes first, or
        // it would overwrite that pointer.
        std::memcpy(copy, block, ngl_instance_params_size());
        auto* uv = static_cast<matrix4x4*>(render_list_alloc(sizeof(matrix4x4), 16));
        // Without memory for the uv matrix the mesh is still added, with the parameters copied
        // from the widget's block.
        if (uv != nullptr) {
          uv->set_identity();
          mesh_params_set_ptr(copy, mesh_param.texture_transform, uv);
        }
        nglListAddMesh(&s.mesh, at, &draw, instance_holder(copy), 0);
      }
      char digits[16];
      // Gives "75". The cast drops any fraction, and 16 characters hold every int32_t with its
      // sign and terminator.
      std::snprintf(digits, sizeof digits, "%d", static_cast<int32_t>(0.75f * 100.0f));
      nglListAddString(font, long_text, placement.m[3][0], placement.m[3][1], placement.m[3][2], 0xFFFFFFFFu, 0.1f,
                       0.1f);
      nglListAddString(font, digits, placement.m[3][0], placement.m[3][1], placement.m[3][2], 0xFFFFFFFFu, 0.1f, 0.1f);
    }
    s.end_frame(state);
  }
  ngl_set_recording(true);
}

BENCHMARK(BM_widgets)->Name("widget_draw/ruvade/200_widgets")->Unit(benchmark::kMillisecond);
// The "floor" part of this name is the word main hands to the ratio runner.
BENCHMARK(BM_floor)->Name("widget_draw/floor/200_widgets")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The scene is built before the runner starts, so its setup is not timed, and it outlives both
  // benchmarks, which reach it through g_scene.
  scene s;
  g_scene = &s;
  const int result = bench_ratio_interleaved_main(argc, argv, {"floor"});
  g_scene = nullptr;
  return result;
}
