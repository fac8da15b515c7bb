#include "demo_ui.h"

#include <string>

#include "fixtures/city/city_writer.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/hud_kit.h"
#include "fixtures/ui/ui_param_writer.h"
#include "fixtures/ui/uip3dt_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "fixtures/ui/widget_model_kit.h"

namespace {

constexpr uint32_t entity_template_type = 92;

constexpr const char* card_mesh = "demo_ui_card";
constexpr const char* card_effect = "demo_ui_flat";
constexpr const char* card_material = "demo_ui_card_mat";

// A model the demo's own layouts name, beyond the HUD kit's.
struct demo_model {
  const char* layout;
  const char* name;
  float x, y;
  std::vector<std::string> members;
};

// The loading screen's picture: the logo and the two screen forms it picks
// from by the aspect. The pause menu's panel, with a backing card and the
// markers its three pages are drawn at, and its title bar.
const std::vector<demo_model>& demo_models() {
  static const std::vector<demo_model> models = {
      {"ui_loadingscreen_en", "ui_loadingscreen_model", 320.0f, 240.0f, {"logo", "screen_reg", "screen_wide"}},
      {"ui_shell_main_panel",
       "ui_shell_main_panel_model",
       320.0f,
       240.0f,
       {"ui_shell_main_panel_back", "missions_marker", "skills_marker", "options_marker"}},
      {"ui_shell_pause_bar", "ui_shell_pause_bar_model", 320.0f, 40.0f, {"ui_shell_pause_bar_back"}},
  };
  return models;
}

// The front end's screens: the legal notice with its title in each
// language (the screen draws the one of the current language), and the
// start screen's and the main menu's backdrops in the two forms.
const std::vector<demo_model>& front_end_models() {
  static const std::vector<demo_model> models = {
      {"ui_legalscreen",
       "ui_legalscreen_model",
       320.0f,
       240.0f,
       {"notice", "title_en", "title_fr", "title_it", "title_es"}},
      {"ui_startscreen", "ui_startscreen_model", 320.0f, 240.0f, {"logo", "screen_reg", "screen_wide"}},
      {"ui_mainmenu", "ui_mainmenu_model", 320.0f, 240.0f, {"screen_reg", "screen_wide"}},
  };
  return models;
}

// The records the screens' constructors read besides the screens' own: the
// start screen's title, the main menu's prompt, its lists and its prompt bar
// with the texts of its prompt (the kit's, as the HUD's prompts have them).
constexpr const char* front_end_record_names[] = {
    "ui_startscreen_title", "ui_mainmenu_prompt_text", "ui_mainmenu_options_text", "ui_mainmenu_nav_bar",
    "ui_mainmenu_nav_bar_button", "nav_button_text", "nav_button_face", "nav_button_face_PC_FIGS"};

constexpr uint32_t widget_record_type = 42;
constexpr uint32_t text_record_type = 43;

}  // namespace

void demo_ui_add_front_end_layouts(pack_writer& w) {
  // The kit's records for the names it has, the writers' defaults for the rest.
  ui_param_writer records;
  std::vector<std::string> names;
  for (const demo_model& m : front_end_models()) {
    uip3dw_record& r = records.widget(m.layout);
    r.model = m.name;
    r.x = m.x;
    r.y = m.y;
    names.push_back(m.layout);
  }
  names.insert(names.end(), std::begin(front_end_record_names), std::end(front_end_record_names));
  for (const std::string& name : names) {
    w.add(name + ".UIP3DW", widget_record_type, uip3dw_write(records.widget(name)));
    w.add(name + ".UIP3DT", text_record_type, uip3dt_write(records.text(name)));
  }
}

void demo_ui_add_layouts(pack_writer& w) {
  ui_param_writer records;
  hud_kit_add_layouts(records);
  for (const demo_model& m : demo_models()) {
    uip3dw_record& r = records.widget(m.layout);
    r.model = m.name;
    r.x = m.x;
    r.y = m.y;
  }
  records.add_to(w);
}

void demo_ui_add_models(pack_writer& w) {
  for (const hud_kit_model& m : hud_kit_models())
    w.add(m.name, entity_template_type, widget_model_image(m.members, card_mesh));
  for (const demo_model& m : demo_models())
    w.add(m.name, entity_template_type, widget_model_image(m.members, card_mesh));
  for (const demo_model& m : front_end_models())
    w.add(m.name, entity_template_type, widget_model_image(m.members, card_mesh));
}

ngl_fx_writer::effect demo_ui_card_effect() { return ngl_fx_writer::simple_effect(card_effect); }

ngl_fx_writer::material demo_ui_card_material() {
  ngl_fx_writer::material m;
  m.name = card_material;
  m.effect = card_effect;
  m.effect_by_reference = false;  // the effect of the same package
  m.technique = "main";
  m.parameters = {{"Colour", "", 2, 16, ngl_fx_writer::floats({0.9f, 0.8f, 0.2f, 1.0f})}};
  return m;
}

ngl_mesh_desc demo_ui_card_mesh() {
  // A card a tenth of a unit square, a hundredth thick, round the member's
  // origin.
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  const float half_extents[3] = {0.05f, 0.05f, 0.005f};
  return city_box_mesh(card_mesh, centre, half_extents, card_material);
}

std::vector<uint8_t> demo_ui_card_package() {
  apk_writer w;
  ngl_fx_writer::add_effects(w, {demo_ui_card_effect()});
  ngl_fx_writer::add_materials(w, {demo_ui_card_material()});
  add_ngl_meshes(w, {demo_ui_card_mesh()});
  return w.build();
}
