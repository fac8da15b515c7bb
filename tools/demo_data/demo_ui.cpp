#include "demo_ui.h"

#include <string>

#include "fixtures/ai_data/demo_actor_writer.h"
#include "fixtures/anim_data/nal_writer.h"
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

// A widget's layout record (.UIP3DW) or a text's (.UIP3DT), standing where
// it is drawn; only the record the name is asked for as is written, since
// both the game's pack and the level's carry them (the level's pack sits
// near its slot's size). These name no model: the widgets and texts read
// their placement, scale, lights and text boxes from them, and the ones
// that draw pieces of their own (the pause menu's panel and bar, the HUD's
// meters) are demo_models' and the HUD kit's.
enum demo_layout_kind : uint8_t { as_widget, as_text };
struct demo_layout {
  const char* name;
  float x, y;
  demo_layout_kind kind;  // the record the name is asked for as
};

// Every other layout the interface asks for by name as it builds its
// widgets: the UI root's lights, debug widget, save indicator, saving
// notice and message texts; the dialogs' and the conversation's texts and
// buttons; the radar's default marker; and the pause menu's tab bars, confirmation box, mission
// log, skills and status pages, upgrade tree, allies page and options page
// with its panels.
constexpr demo_layout demo_layouts[] = {
    // The UI root.
    {"ui_light_1", 320.0f, 240.0f, as_widget},
    {"ui_light_2", 320.0f, 240.0f, as_widget},
    {"ui_light_3", 320.0f, 240.0f, as_widget},
    {"ui_light_scrapbook_1", 320.0f, 240.0f, as_widget},
    {"ui_light_scrapbook_2", 320.0f, 240.0f, as_widget},
    {"ui_light_scrapbook_3", 320.0f, 240.0f, as_widget},
    {"ui_light_zoom_map_1", 320.0f, 240.0f, as_widget},
    {"ui_light_zoom_map_2", 320.0f, 240.0f, as_widget},
    {"ui_light_zoom_map_3", 320.0f, 240.0f, as_widget},
    {"ui_light_dialog_1", 320.0f, 240.0f, as_widget},
    {"ui_light_dialog_2", 320.0f, 240.0f, as_widget},
    {"ui_light_dialog_3", 320.0f, 240.0f, as_widget},
    {"ui_debug_widget", 40.0f, 440.0f, as_widget},
    {"ui_hud_autosave", 600.0f, 440.0f, as_widget},
    {"ui_saving_or_loading_screen", 320.0f, 240.0f, as_widget},
    {"ui_HUD_unified_message_text", 320.0f, 380.0f, as_text},
    {"ui_loadscreen_message_text", 320.0f, 420.0f, as_text},
    // The dialogs and the conversation menu.
    {"objectives_title", 320.0f, 170.0f, as_text},
    {"objectives_subtitle", 320.0f, 200.0f, as_text},
    {"objectives_text", 320.0f, 240.0f, as_text},
    {"ui_shell_dialog_button_text", 320.0f, 320.0f, as_text},
    {"ui_shell_skills_select_btn", 280.0f, 360.0f, as_widget},
    {"ui_shell_skills_nav_btn", 360.0f, 360.0f, as_widget},
    {"ui_HUD_conversation_name_text", 160.0f, 260.0f, as_text},
    {"ui_HUD_conversation_text", 320.0f, 300.0f, as_text},
    {"ui_HUD_conversation_replies_text", 320.0f, 340.0f, as_text},
    // The radar.
    {"radar_poi_default", 80.0f, 400.0f, as_widget},
    // The pause menu's tab bar, its bottom bar and its title.
    {"ui_shell_tab_bar", 320.0f, 80.0f, as_widget},
    {"ui_shell_tab_bar_text", 320.0f, 80.0f, as_text},
    {"ui_shell_tab_bar_lt_btn", 120.0f, 80.0f, as_widget},
    {"ui_shell_tab_bar_rt_btn", 520.0f, 80.0f, as_widget},
    {"ui_shell_tab_bar_bottom", 320.0f, 440.0f, as_widget},
    {"ui_shell_sub_tab_bar_lb_btn", 120.0f, 440.0f, as_widget},
    {"ui_shell_pause_bar_text", 320.0f, 40.0f, as_text},
    // Its confirmation box.
    {"ui_shell_confirmation", 320.0f, 240.0f, as_widget},
    {"ui_shell_confirmation_label_text", 320.0f, 210.0f, as_text},
    {"ui_HUD_dialog_verify_text", 320.0f, 230.0f, as_text},
    {"ui_shell_confirmation_button_text", 320.0f, 290.0f, as_text},
    {"ui_shell_confirmation_ok_btn", 280.0f, 290.0f, as_widget},
    {"ui_shell_confirmation_cancel_btn", 360.0f, 290.0f, as_widget},
    // The mission log and its lines.
    {"ui_shell_missions", 320.0f, 240.0f, as_widget},
    {"ui_shell_missions_line_optional", 100.0f, 100.0f, as_text},
    {"ui_shell_missions_line_title", 150.0f, 100.0f, as_text},
    {"ui_shell_missions_line_xp_text", 420.0f, 100.0f, as_text},
    {"ui_shell_missions_line_progress_text", 500.0f, 100.0f, as_text},
    // The skills page, its sub-tab bar and its upgrade tree.
    {"ui_shell_skills", 320.0f, 240.0f, as_widget},
    {"ui_shell_skills_tab_bar_text", 320.0f, 120.0f, as_text},
    {"ui_shell_skills_tab_bar_lb_btn", 160.0f, 120.0f, as_widget},
    {"ui_shell_skills_tab_bar_rb_btn", 480.0f, 120.0f, as_widget},
    {"ui_shell_skills_upgrade_name_text", 480.0f, 160.0f, as_text},
    {"ui_shell_skills_upgrade_description_text", 480.0f, 200.0f, as_text},
    {"ui_shell_skills_upgrade_cost_text", 480.0f, 260.0f, as_text},
    {"ui_shell_skills_upgrade_instruction_text", 480.0f, 290.0f, as_text},
    {"ui_shell_skills_num_orbs_text", 440.0f, 330.0f, as_text},
    {"ui_shell_skills_num_orbs_val_text", 540.0f, 330.0f, as_text},
    {"ui_shell_skills_auto_upgrade_text", 440.0f, 360.0f, as_text},
    {"ui_shell_skills_auto_upgrade_on_text", 540.0f, 360.0f, as_text},
    {"ui_shell_skills_auto_upgrade_off_text", 580.0f, 360.0f, as_text},
    {"ui_shell_upgrade_tree", 200.0f, 260.0f, as_widget},
    {"ui_shell_upgrade_node", 200.0f, 260.0f, as_widget},
    {"ui_shell_upgrade_node_name_text", 200.0f, 280.0f, as_text},
    {"ui_shell_connector_dot", 200.0f, 260.0f, as_widget},
    // The status sub-page: a label and a value a row.
    {"ui_shell_skills_xp_level_title_text", 320.0f, 150.0f, as_text},
    {"ui_shell_skills_xp_level_label_text", 200.0f, 180.0f, as_text},
    {"ui_shell_skills_xp_level_val_text", 440.0f, 180.0f, as_text},
    {"ui_shell_skills_xp_to_next_level_text", 200.0f, 210.0f, as_text},
    {"ui_shell_skills_upgrades_label_text", 200.0f, 240.0f, as_text},
    {"ui_shell_skills_red_upgrades_label_text", 200.0f, 270.0f, as_text},
    {"ui_shell_skills_red_upgrades_val_text", 440.0f, 270.0f, as_text},
    {"ui_shell_skills_black_upgrades_label_text", 200.0f, 300.0f, as_text},
    {"ui_shell_skills_black_upgrades_val_text", 440.0f, 300.0f, as_text},
    {"ui_shell_skills_best_combo_label_text", 200.0f, 330.0f, as_text},
    {"ui_shell_skills_best_combo_val_text", 440.0f, 330.0f, as_text},
    {"ui_shell_skills_desc_label_text", 200.0f, 360.0f, as_text},
    {"ui_shell_skills_desc_val_text", 440.0f, 360.0f, as_text},
    // The allies sub-page.
    {"ui_shell_allies_name_text", 440.0f, 160.0f, as_text},
    {"ui_shell_allies_dvx_label_text", 440.0f, 190.0f, as_text},
    {"ui_shell_allies_bio_text", 440.0f, 260.0f, as_text},
    {"ui_shell_allies_instruction_text", 440.0f, 380.0f, as_text},
    // The options page and its panels.
    {"ui_shell_options", 320.0f, 240.0f, as_widget},
    {"ui_shell_options_text", 200.0f, 160.0f, as_text},
    {"ui_shell_options_subpanel", 440.0f, 240.0f, as_widget},
    {"ui_shell_options_subpanel_slot_name_text", 400.0f, 200.0f, as_text},
    {"ui_shell_options_subpanel_slot_time_text", 520.0f, 200.0f, as_text},
    {"ui_shell_options_save_load_label_text", 440.0f, 160.0f, as_text},
    {"ui_shell_options_save_load_cant_save_text", 440.0f, 300.0f, as_text},
    {"ui_shell_options_controller", 440.0f, 240.0f, as_widget},
    {"ui_shell_options_controller_xe", 440.0f, 240.0f, as_widget},
    {"ui_shell_controller_dpad_text_xe", 380.0f, 300.0f, as_text},
    {"ui_shell_controller_rs_text_xe", 500.0f, 300.0f, as_text},
    {"ui_shell_options_slider", 440.0f, 200.0f, as_widget},
    {"ui_shell_options_slider_sound", 440.0f, 200.0f, as_widget},
    {"ui_shell_options_slider_music", 440.0f, 240.0f, as_widget},
    {"ui_shell_options_slider_voice", 440.0f, 280.0f, as_widget},
    {"ui_shell_options_slider_label_text", 360.0f, 200.0f, as_text},
    {"ui_shell_options_slider_minus_text", 420.0f, 200.0f, as_text},
    {"ui_shell_options_slider_val_text", 460.0f, 200.0f, as_text},
    {"ui_shell_options_slider_plus_text", 500.0f, 200.0f, as_text},
    {"ui_shell_options_gamma", 440.0f, 240.0f, as_widget},
    {"ui_shell_options_gamma_label_text", 400.0f, 240.0f, as_text},
    {"ui_shell_options_gamma_vals_text", 480.0f, 240.0f, as_text},
    {"ui_shell_options_boolean", 440.0f, 240.0f, as_widget},
    {"ui_shell_options_boolean_label_text", 400.0f, 240.0f, as_text},
    {"ui_shell_options_boolean_on_text", 480.0f, 240.0f, as_text},
    {"ui_shell_options_boolean_off_text", 520.0f, 240.0f, as_text},
};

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
  for (const demo_layout& l : demo_layouts) {
    if (l.kind == as_widget) {
      uip3dw_record r;
      r.x = l.x;
      r.y = l.y;
      w.add(std::string(l.name) + ".UIP3DW", widget_record_type, uip3dw_write(r));
    } else {
      uip3dt_record r;
      r.elements.resize(1);
      r.elements[0].x = l.x;
      r.elements[0].y = l.y;
      w.add(std::string(l.name) + ".UIP3DT", text_record_type, uip3dt_write(r));
    }
  }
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
  demo_ui_add_animations(w);
  return w.build();
}

void demo_ui_add_animations(apk_writer& w) {
  // The district flag's clip plays once through and ends, so the flag
  // hides again after it.
  nal_skeleton_desc skeleton = demo_actor_skeleton_desc();
  skeleton.name = "ui_district_flag_skeleton";
  nal_anim_desc flag = demo_actor_anim(skeleton, "ui_district_flag", 0);
  flag.looping = false;
  const nal_memory_image skeleton_image = nal_write_skeleton(skeleton);
  const nal_memory_image anims_image = nal_write_anims(skeleton, {flag});
  nal_package_add(w, {{"ASKL", skeleton.name.c_str(), &skeleton_image}, {"ANIM", "ui_district_flag_anims", &anims_image}});
}
