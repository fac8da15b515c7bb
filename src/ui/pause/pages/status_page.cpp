/*
 * Fills and draws the status sub page. The constructor makes the texts from a table and sets the
 * fixed ones, BindAssets hands them to the widget and finds the two meter parts, and Update turns
 * the global managers and the hero's combo interface into text and one XP fraction. RenderMember
 * later uses that fraction for the fill, while the markers ask the upgrade store directly. The
 * percentages and the best combo remember what was last shown, so their texts are formatted again
 * only after a change.
 */
#include "ui/pause/pages/status_page.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/strings/string_hash.h"
#include "interfaces/combo_interface.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "resources/text/global_text_table.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/text/text_format.h"
#include "world/missions/quests/quest_manager.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "entity/model/services/game_state.h"

namespace {

struct text_row {
  const char* name;
  int32_t fixed_text;  // -1: set by the update
};

// Row i describes the text of text_slot i, so the rows and the enumerators have to keep the same
// order. A row with a fixed text may still be replaced later, as Update does with desc_label.
constexpr text_row text_rows[IGO3DScrapbook_Skills_Status::text_count] = {
    {"ui_shell_skills_xp_level_title_text", 3268},
    {"ui_shell_skills_xp_level_label_text", 3269},
    {"ui_shell_skills_xp_level_val_text", -1},
    {"ui_shell_skills_xp_to_next_level_text", -1},
    {"ui_shell_skills_desc_label_text", 3269},
    {"ui_shell_skills_desc_val_text", 3276},
    {"ui_shell_skills_best_combo_label_text", 3271},
    {"ui_shell_skills_best_combo_val_text", -1},
    {"ui_shell_skills_upgrades_label_text", 3272},
    {"ui_shell_skills_red_upgrades_label_text", 3273},
    {"ui_shell_skills_red_upgrades_val_text", -1},
    {"ui_shell_skills_black_upgrades_label_text", 3274},
    {"ui_shell_skills_black_upgrades_val_text", -1},
};

// Gives an empty string for a missing entry, so that callers can format or append the result
// without a null check.
const char* text_of(int32_t index) {
  const char* t = global_text_by_index(index);
  return t != nullptr ? t : "";
}

mString number_text(int32_t n) {
  char s[16];
  std::snprintf(s, sizeof s, "%d", n);
  return mString(s);
}

}  // namespace

IGO3DScrapbook_Skills_Status::IGO3DScrapbook_Skills_Status() : IGO3DWidget(compute_string_hash("ui_shell_status")) {
  for (int32_t i = 0; i < text_count; ++i) {
    // A failed allocation leaves a null slot, which is why the uses of texts test for null.
    texts[i] = new (std::nothrow) IGO3DText(compute_string_hash(text_rows[i].name));
    if (texts[i] != nullptr && text_rows[i].fixed_text >= 0) texts[i]->SetTextById(text_rows[i].fixed_text);
  }
}

IGO3DScrapbook_Skills_Status::~IGO3DScrapbook_Skills_Status() {
  for (IGO3DText*& t : texts) hud_delete_owned_text(*this, t);
}

void IGO3DScrapbook_Skills_Status::BindAssets() {
  IGO3DWidget::BindAssets();
  for (IGO3DText* t : texts)
    if (t != nullptr) free_texts.push_back(t);
  meter_part = FindMemberIndex(compute_string_hash("ui_shell_status_meter"));
  marker_part = FindMemberIndex(compute_string_hash("ui_shell_status_meter_marker"));
}

float IGO3DScrapbook_Skills_Status::xp_fraction(int32_t current, int32_t cap) {
  // The cap is tested before the comparison below; otherwise 1 XP with a cap of 0 would count as a
  // full meter.
  if (current < 1 || cap == 0) return 0.0f;
  if (current >= cap) return 1.0f;
  return static_cast<float>(current) / static_cast<float>(cap);
}

float IGO3DScrapbook_Skills_Status::meter_offset(float f) {
  // The exact comparisons work because xp_fraction returns the literals 0 and 1 at the ends. For
  // 0.25 the result is g = 0.014 + 0.974 * 0.25 = 0.2575 and an offset of 0.37125.
  float g = f == 0.0f ? 0.0f : f == 1.0f ? 1.0f : 0.014f + (0.988f - 0.014f) * f;
  if (g >= 0.988f) g = 1.0f;
  return (1.0f - g) * 0.5f;
}

mString IGO3DScrapbook_Skills_Status::percent_text(float fraction) {
  char s[24];
  std::snprintf(s, sizeof s, "%d%%", static_cast<int32_t>(fraction * 100.0f));
  return mString(s);
}

void IGO3DScrapbook_Skills_Status::SetRedPercent(float fraction) {
  // The stored value starts at -1, which no bought share can equal, so the first update sets the
  // text even for 0%.
  if (fraction == red_percent_shown) return;
  red_percent_shown = fraction;
  if (texts[red_upgrades_value] != nullptr) texts[red_upgrades_value]->SetText(percent_text(fraction));
}

void IGO3DScrapbook_Skills_Status::SetBlackPercent(float fraction) {
  if (fraction == black_percent_shown) return;
  black_percent_shown = fraction;
  if (texts[black_upgrades_value] != nullptr) texts[black_upgrades_value]->SetText(percent_text(fraction));
}

void IGO3DScrapbook_Skills_Status::ShowBestCombo() {
  if (texts[best_combo_text] == nullptr) return;
  // The text table's format receives the hit count first and the name second, so its placeholders
  // have to come in that order.
  texts[best_combo_text]->SetText(ui_format_text(text_of(928), {best_combo_value, best_combo_name.c_str()}));
}

void IGO3DScrapbook_Skills_Status::SetBestComboName(mString name) {
  // An unchanged name skips the formatting. The name starts empty, so a hero with an empty best
  // name gets the line through the change of the hit count.
  if (std::strncmp(name.c_str(), best_combo_name.c_str(), 65535) == 0) return;
  best_combo_name = name;
  ShowBestCombo();
}

void IGO3DScrapbook_Skills_Status::Update(float) {
  const upgrade_manager* store = g_upgrade_manager;
  const quest_manager* quests = g_quest_manager;
  const int32_t current = quests != nullptr ? quests->collected_count : 0;
  const int32_t cap = quests != nullptr ? quests->total_collectibles : 0;
  xp = store != nullptr && quests != nullptr ? xp_fraction(current, cap) : 0.0f;

  entity_base* hero = game_hero();
  // Without a hero or a combo interface the last combo stays on show.
  if (const combo_interface* combo = hero != nullptr ? combo_interface_of(hero) : nullptr; combo != nullptr) {
    mString name;
    combo->get_best_level_name(name);
    // If count and name change together, the line is built here with the old name and again by
    // SetBestComboName with the new one.
    if (combo->best_hit_count != best_combo_value) {
      best_combo_value = combo->best_hit_count;
      ShowBestCombo();
    }
    SetBestComboName(name);
  }

  int32_t red = 0, red_bought = 0, black = 0, black_bought = 0;
  if (store != nullptr) {
    for (int32_t i = 0; i < store->get_upgrade_count(); ++i) {
      const int32_t suit = store->get_kind(i);
      const bool bought = store->is_upgrade_purchased(i);
      // An upgrade of kind_either enters both totals. One such upgrade bought and one black one
      // not bought give 1/1 red and 1/2 black, shown as 100% and 50%.
      if (suit == upgrade_manager::kind_red || suit == upgrade_manager::kind_either) {
        ++red;
        red_bought += bought ? 1 : 0;
      }
      if (suit == upgrade_manager::kind_black || suit == upgrade_manager::kind_either) {
        ++black;
        black_bought += bought ? 1 : 0;
      }
    }
  }
  // A suit without upgrades shows 0% and avoids a division by zero.
  SetRedPercent(red > 0 ? static_cast<float>(red_bought) / static_cast<float>(red) : 0.0f);
  SetBlackPercent(black > 0 ? static_cast<float>(black_bought) / static_cast<float>(black) : 0.0f);

  // The level texts need both managers; without them they keep what they last showed.
  if (store == nullptr || quests == nullptr) return;
  const int32_t level = store->level_for_count(current);
  if (texts[xp_level_value] != nullptr) texts[xp_level_value]->SetText(number_text(level));
  // Above the top level there is no threshold to read, so the cap takes its place. With thresholds
  // 10, 20, 30 and a cap of 40, 11 XP is level 1 and needs 20 - 11 = 9, while 30 XP is level 3 and
  // needs 40 - 30 = 10.
  const int32_t needed = level + 1 > store->get_level_count() ? cap : store->get_level_threshold(level + 1);
  if (texts[xp_to_next_level] != nullptr) {
    mString line = number_text(needed - current);
    line += " ";
    line += text_of(3270);
    texts[xp_to_next_level]->SetText(line);
  }
  if (texts[desc_label] != nullptr) texts[desc_label]->SetText(ui_format_text(text_of(2657), {current}));
}

void IGO3DScrapbook_Skills_Status::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                               const matrix4x4& world, const mesh_instance_record* f,
                                               mesh_instance_params* p) {
  // A part that was not found is -1, so the range test keeps a negative member from matching it.
  if (member >= 0 && member == meter_part) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, hud_block_with_offset(p, meter_offset(xp), 0.0f));
    return;
  }
  if (member >= 0 && member == marker_part) {
    if (g_upgrade_manager == nullptr) return;
    if (marker_level_count < 0) marker_level_count = g_upgrade_manager->get_level_count();
    // The end is inclusive: a count of 2 draws markers 0, 1 and 2.
    for (int32_t k = 0; k <= marker_level_count; ++k) {
      const float x = marker_start_x + (marker_end_x - marker_start_x) * g_upgrade_manager->get_threshold_fraction(k);
      // The passed placement followed by a move of x along the bar.
      matrix4x4 at = placement;
      // In an affine placement column 3 is 0 in the first three rows and 1 in the last, so only
      // m[3][0] changes, by x.
      for (int r = 0; r < 4; ++r) at.m[r][0] += placement.m[r][3] * x;
      IGO3DWidget::RenderMember(mesh, member, at, world, f, p);
    }
    return;
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}
