/*
 * Lets the player step the global brightness between three values and shows the current one in a
 * list. OnUp and OnDown change only gamma_brightness; Open and Update turn it into a row through
 * ModeOf and select that row, so the list also follows changes made outside the panel.
 */
#include "ui/pause/panels/gamma_sub_panel.h"

#include <bit>

#include "render/postprocess/post_process_chain.h"
#include "ui/pause/panels/panel_texts.h"
#include "ui/root/ui_game_links.h"
#include "ui/widgets/menus/list_box.h"

// The value the settings and saves hold, bit for bit.
const float IGO3DScrapbook_Options_GammaSubPanel::step = std::bit_cast<float>(0x3E0CCDD9u);

IGO3DScrapbook_Options_GammaSubPanel::IGO3DScrapbook_Options_GammaSubPanel()
    : IGO3DScrapbook_Options_SubPanel(compute_string_hash("ui_shell_options_gamma")) {
  label = make_panel_text("ui_shell_options_gamma_label_text");
  values = new (std::nothrow) IGO3DListBox(compute_string_hash("ui_shell_options_gamma_vals_text"));
  if (values != nullptr) {
    // The order has to match ModeOf, whose result is used directly as the row to select: 0, 1, 2
    // from top to bottom.
    for (int32_t text : {3083, 3084, 3085}) values->AddTextIdBack(text);
    values->SetVisibleRows(3);
  }
  if (label != nullptr) label->SetTextById(3082);
}

IGO3DScrapbook_Options_GammaSubPanel::~IGO3DScrapbook_Options_GammaSubPanel() {
  delete_panel_text(*this, label);
  delete_panel_text(*this, values);
}

void IGO3DScrapbook_Options_GammaSubPanel::BindAssets() {
  if (assets_bound) return;
  IGO3DWidget::BindAssets();
  if (label != nullptr) free_texts.push_back(label);
  if (values != nullptr) free_texts.push_back(values);
}

// Only the sign counts, so a brightness other than the three steps, such as 0.3, still gets a row.
int32_t IGO3DScrapbook_Options_GammaSubPanel::ModeOf(float brightness) {
  if (brightness > 0.0f) return 2;
  if (brightness < 0.0f) return 0;
  return 1;
}

// The brightness belongs to the game's settings: without the game's save
// slot manager there is nothing to change.
void IGO3DScrapbook_Options_GammaSubPanel::OnUp() {
  if (!ui_game_links().slot_manager_present()) return;
  // Any positive value goes to 0 first, and 0 goes to -step; a negative value fails the test and
  // stays.
  if (gamma_brightness >= 0.0f) gamma_brightness = gamma_brightness > 0.0f ? 0.0f : -step;
}

void IGO3DScrapbook_Options_GammaSubPanel::OnDown() {
  if (!ui_game_links().slot_manager_present()) return;
  if (gamma_brightness <= 0.0f) gamma_brightness = gamma_brightness < 0.0f ? 0.0f : step;
}

void IGO3DScrapbook_Options_GammaSubPanel::Open() {
  // Storing the mode here keeps the next Update from selecting the same row again.
  mode = ModeOf(gamma_brightness);
  if (values != nullptr) values->SetSelected(mode);
  IGO3DScrapbook_Options_SubPanel::Open();
}

void IGO3DScrapbook_Options_GammaSubPanel::Update(float dt) {
  if (const int32_t now = ModeOf(gamma_brightness); now != mode) {
    mode = now;
    if (values != nullptr) values->SetSelected(mode);
  }
  if (values != nullptr) values->UpdateReveal(dt);
  IGO3DScrapbook_Options_SubPanel::Update(dt);
}
