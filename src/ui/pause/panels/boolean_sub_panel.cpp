/*
 * Shows one on/off setting and flips it. The panel keeps no copy of the setting: OnLeft only
 * toggles it through kind, and Update reads it back and derives the two dimmed flags. Those flags
 * set the look of the texts and decide in DrawMember which highlight part is skipped, so a change
 * shows after the next Update.
 */
#include "ui/pause/panels/boolean_sub_panel.h"

#include "ui/pause/panels/option_switches.h"
#include "ui/pause/panels/panel_texts.h"

IGO3DScrapbook_Options_BooleanSubPanel::IGO3DScrapbook_Options_BooleanSubPanel()
    : IGO3DScrapbook_Options_SubPanel(compute_string_hash("ui_shell_options_boolean")) {
  label = make_panel_text("ui_shell_options_boolean_label_text");
  on_text = make_panel_text("ui_shell_options_boolean_on_text");
  off_text = make_panel_text("ui_shell_options_boolean_off_text");
}

IGO3DScrapbook_Options_BooleanSubPanel::~IGO3DScrapbook_Options_BooleanSubPanel() {
  delete_panel_text(*this, label);
  delete_panel_text(*this, on_text);
  delete_panel_text(*this, off_text);
}

void IGO3DScrapbook_Options_BooleanSubPanel::Update(float dt) {
  // Read anew each time, so a change made elsewhere or a toggle that had no effect is shown
  // correctly.
  const bool on = option_switch_value(kind);
  on_dimmed = !on;
  off_dimmed = on;
  show_panel_text_dimmed(on_text, on_dimmed);
  show_panel_text_dimmed(off_text, off_dimmed);
  IGO3DScrapbook_Options_SubPanel::Update(dt);
}

void IGO3DScrapbook_Options_BooleanSubPanel::BindAssets() {
  // A second pass would add the same texts to free_texts again.
  if (assets_bound) return;
  IGO3DWidget::BindAssets();
  for (IGO3DText* text : {label, on_text, off_text})
    if (text != nullptr) free_texts.push_back(text);
  on_member = FindMemberIndex(compute_string_hash("ui_options_3_selected_on"));
  off_member = FindMemberIndex(compute_string_hash("ui_options_3_selected_off"));
}

bool IGO3DScrapbook_Options_BooleanSubPanel::IsMemberHidden(int32_t member) const {
  // The part is hidden only while its text exists; without the text it is drawn whatever the flag
  // says.
  if (member == on_member && on_text != nullptr) return on_dimmed;
  if (member == off_member && off_text != nullptr) return off_dimmed;
  return false;
}

void IGO3DScrapbook_Options_BooleanSubPanel::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                                        const matrix4x4& world, const mesh_instance_record* render_flags,
                                                        mesh_instance_params* params) {
  if (!IsMemberHidden(member)) IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

void IGO3DScrapbook_Options_BooleanSubPanel::OnLeft() { option_switch_toggle(kind); }
