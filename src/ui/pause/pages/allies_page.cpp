/*
 * Runs a page of seven ally portraits in two columns, with texts, a gauge and a biography that
 * scrolls on a timer. Update recomputes the gauge and the unlocked flags from the two managers,
 * then writes the selected ally's texts if a refresh is pending. Moving the selection changes the
 * index, restarts the scroll clock and asks for that refresh, so new texts wait for the next
 * update. BindAssets stores the model's member indexes, and RenderMember compares against them to
 * decide which parts are drawn, shifted or faded.
 */
#include "ui/pause/pages/allies_page.h"

#include <cmath>
#include <new>
#include <numbers>

#include "core/strings/string_hash.h"
#include "hero/progression/meter_manager.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "resources/text/global_text_table.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_draw.h"
#include "ui/text/scrollable_text.h"
#include "ui/text/text.h"
#include "world/peds/summon_manager.h"

float allies_blink_clock = 0.0f;

namespace {

// One ally's fixed data. The row number is the ally's index throughout the page, so rows 0 to 2
// form the first column and 3 to 6 the second; reordering them changes what the moves reach.
struct ally_row {
  const char* video;
  int32_t id_a, id_b;
  const char* selected;
  const char* off;
  const char* blinking;
  int32_t name_text, bio_text;
};

// The last ally's blinking portrait carries the name the model gives it.
constexpr ally_row ally_rows[IGO3DScrapbook_Skills_Allies::ally_count] = {
    {"ALLIES_BRANNOX", 2, -1, "ui_allies_r_bran_selected", "ui_allies_r_bran_off", "ui_allies_r_bran_selected_blink",
     3251, 3244},
    {"ALLIES_HALVORN", 16, -1, "ui_allies_r_halv_selected", "ui_allies_r_halv_off", "ui_allies_r_halv_selected_blink",
     3253, 3246},
    {"ALLIES_GRETTAN", 17, -1, "ui_allies_r_gret_selected", "ui_allies_r_gret_off", "ui_allies_r_gret_selected_blink",
     3255, 3248},
    {"ALLIES_SORVINA", 5, 46, "ui_allies_b_sorv_selected", "ui_allies_b_sorv_off", "ui_allies_b_sorv_selected_blink",
     3257, 3245},
    {"ALLIES_SKARTH", 18, -1, "ui_allies_b_skar_selected", "ui_allies_b_skar_off", "ui_allies_b_skar_selected_blink",
     3259, 3247},
    {"ALLIES_BROMBO", 21, -1, "ui_allies_b_brom_selected", "ui_allies_b_brom_off", "ui_allies_b_brom_selected_blink",
     3261, 3249},
    {"ALLIES_VORREL", 19, -1, "ui_allies_b_vorr_selected", "ui_allies_b_vorr_off", "ui_allies_b_brom_vorr_blink",
     3263, 3250},
};

mString text_of(int32_t index) {
  const char* t = global_text_by_index(index);
  return mString(t != nullptr ? t : "");
}

}  // namespace

int32_t IGO3DScrapbook_Skills_Allies::name_text_of(int32_t i) {
  return i >= 0 && i < ally_count ? ally_rows[i].name_text : locked_name_text;
}

int32_t IGO3DScrapbook_Skills_Allies::bio_text_of(int32_t i) {
  return i >= 0 && i < ally_count ? ally_rows[i].bio_text : locked_bio_text;
}

IGO3DScrapbook_Skills_Allies::IGO3DScrapbook_Skills_Allies() : IGO3DWidget(compute_string_hash("ui_shell_allies")) {
  for (int32_t i = 0; i < ally_count; ++i) {
    allies[i].video_name = mString(ally_rows[i].video);
    allies[i].summon_id_a = ally_rows[i].id_a;
    allies[i].summon_id_b = ally_rows[i].id_b;
  }
  name_text = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_allies_name_text"));
  biography = new (std::nothrow) IGO3DText_Scrollable(compute_string_hash("ui_shell_allies_bio_text"));
  if (biography != nullptr) biography->SetVisibleLineCount(bio_lines_per_page);
  red_black_label = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_allies_dvx_label_text"));
  if (red_black_label != nullptr) red_black_label->SetTextById(1079);
  instruction = new (std::nothrow) IGO3DText(compute_string_hash("ui_shell_allies_instruction_text"));
  if (instruction != nullptr) {
    mString line = text_of(3266);
    line += " ";
    line += text_of(3267);
    // The keyboard player reads the keys he presses, not the pad's glyphs.
    if (ui_prompts_use_keyboard_face()) replace_button_tokens_with_key_names(line);
    instruction->SetText(line);
  }
}

IGO3DScrapbook_Skills_Allies::~IGO3DScrapbook_Skills_Allies() {
  IGO3DText* texts[] = {name_text, biography, red_black_label, instruction};
  // The array holds copies of the pointers, so the loop leaves the members as they were; they are
  // cleared below.
  for (IGO3DText*& t : texts) hud_delete_owned_text(*this, t);
  name_text = nullptr;
  biography = nullptr;
  red_black_label = nullptr;
  instruction = nullptr;
}

void IGO3DScrapbook_Skills_Allies::SetVisible(bool on) {
  if (on == IsVisible()) return;
  if (!on) {
    IGO3DWidget::SetVisible(false);
    return;
  }
  // Brings the gauge and the unlocked flags up to date before the page is shown. The refresh is
  // requested after it, so the texts for ally 0 wait for the next update.
  Update(0.0f);
  IGO3DWidget::SetVisible(true);
  selected_ally = 0;
  scroll_clock = 0.0f;
  refresh_pending = 1;
}

float IGO3DScrapbook_Skills_Allies::gauge_of(float v, float m, float M) {
  const bool one_side = (m < 0.0f && M < 0.0f) || (m > 0.0f && M > 0.0f);
  // The reach is the shorter half: for a range of -100 to 50 it is 50, so -50 or less gives 0, 0
  // gives 0.5, 25 gives 0.75 and 50 gives 1.
  const float r = std::fabs(m) > M ? M : std::fabs(m);
  if (one_side || r <= 0.0f) return M > m ? (v - m) / (M - m) : 0.0f;
  const float c = std::fmin(std::fmax(v, -r), r);
  return (c + r) / (2.0f * r);
}

// One clock times three phases, told apart by the first visible line: the top page, the lines
// after it, and the restart once that line number reaches the line count. Each step resets the
// clock, so a wait runs from the last scroll or selection change.
void IGO3DScrapbook_Skills_Allies::scroll_biography(float dt) {
  if (biography == nullptr) return;
  if (biography->GetVisibleLineCount() != bio_lines_per_page) biography->SetVisibleLineCount(bio_lines_per_page);
  scroll_clock += dt;
  const int32_t lines = biography->GetLineCount();
  const int32_t top = biography->GetFirstVisible();
  const int32_t page = biography->GetVisibleLineCount();
  more_below = 0;
  if (top == 0 && lines > page) {
    more_below = 1;
    if (scroll_clock > first_scroll_seconds) {
      biography->ScrollDown(1, false);
      scroll_clock = 0.0f;
    }
  } else if (top < lines) {
    // With 14 lines and 10 to a page, top 3 still leaves a line below (13 < 14), while top 4 shows
    // the last one and clears the flag.
    more_below = top + page < lines ? 1 : 0;
    if (scroll_clock > line_scroll_seconds) {
      biography->ScrollDown(1, false);
      scroll_clock = 0.0f;
    }
  } else if (scroll_clock >= restart_seconds) {
    biography->SetFirstVisible(0);
    scroll_clock = 0.0f;
  }
}

void IGO3DScrapbook_Skills_Allies::Update(float dt) {
  scroll_biography(dt);
  gauge = g_meter_manager != nullptr
              ? gauge_of(g_meter_manager->get_meter_value(1), g_meter_manager->get_meter_min(1),
                         g_meter_manager->get_meter_max(1))
              : 0.0f;
  // Rebuilt from nothing on each update, so an ally locks again once its summon is no longer on
  // offer.
  for (ally_record& a : allies) a.unlocked = 0;
  if (g_summon_manager != nullptr) {
    for (const summon_descriptor* s : g_summon_manager->available) {
      const int32_t id = g_summon_manager->summon_id(s);
      // A negative id must be dropped: -1 would match summon_id_b of each ally that has no second
      // id and unlock them together.
      if (id < 0) continue;
      for (ally_record& a : allies)
        if (a.summon_id_a == id || a.summon_id_b == id) a.unlocked = 1;
    }
  }
  // Must follow the loop above, because RefreshTexts picks the real or the locked texts by the
  // unlocked flag.
  if (refresh_pending) {
    RefreshTexts();
    refresh_pending = 0;
  }
  allies_blink_clock += dt;
  if (allies_blink_clock > blink_period) allies_blink_clock = 0.0f;
}

void IGO3DScrapbook_Skills_Allies::RefreshTexts() {
  const bool open = selected_ally >= 0 && selected_ally < ally_count && allies[selected_ally].unlocked;
  if (biography != nullptr) {
    biography->SetTextById(open ? bio_text_of(selected_ally) : locked_bio_text);
    biography->SetFirstVisible(0);
  }
  if (name_text != nullptr) name_text->SetTextById(open ? name_text_of(selected_ally) : locked_name_text);
}

// Shared end of each successful move: the new biography gets its full first-page wait, and the
// texts are left to Update, which renews the unlocked flags first.
void IGO3DScrapbook_Skills_Allies::moved() {
  scroll_clock = 0.0f;
  refresh_pending = 1;
}

bool IGO3DScrapbook_Skills_Allies::MoveUp() {
  // 0 and 3 head the two columns; without the test for 3, moving up from the second column would
  // land on ally 2 in the first.
  if (selected_ally == 0 || selected_ally == 3 || selected_ally < 0 || selected_ally >= ally_count) return false;
  --selected_ally;
  moved();
  return true;
}

bool IGO3DScrapbook_Skills_Allies::MoveDown() {
  if (selected_ally == 2 || selected_ally < 0 || selected_ally >= ally_count - 1) return false;
  ++selected_ally;
  moved();
  return true;
}

bool IGO3DScrapbook_Skills_Allies::MoveRight() {
  if (selected_ally < 0 || selected_ally > 2) return false;
  selected_ally += 3;
  moved();
  return true;
}

bool IGO3DScrapbook_Skills_Allies::MoveLeft() {
  // Ally 6 sits in a fourth row that the first column lacks, so left is refused there; 5 goes to
  // 2.
  if (selected_ally < 3 || selected_ally > 5) return false;
  selected_ally -= 3;
  moved();
  return true;
}

bool IGO3DScrapbook_Skills_Allies::SelectAlly(int32_t index) {
  if (index < 0 || index >= ally_count) return false;
  selected_ally = index;
  moved();
  return true;
}

mString IGO3DScrapbook_Skills_Allies::GetVideoName() const {
  if (selected_ally < 0 || selected_ally >= ally_count || !allies[selected_ally].unlocked) return mString("");
  return allies[selected_ally].video_name;
}

void IGO3DScrapbook_Skills_Allies::BindAssets() {
  IGO3DWidget::BindAssets();
  for (IGO3DText* t : {name_text, static_cast<IGO3DText*>(biography), red_black_label, instruction})
    if (t != nullptr) free_texts.push_back(t);
  meter_member = FindMemberIndex(compute_string_hash("ui_allies_meter"));
  for (int32_t i = 0; i < ally_count; ++i) {
    allies[i].selected_member = FindMemberIndex(compute_string_hash(ally_rows[i].selected));
    allies[i].off_member = FindMemberIndex(compute_string_hash(ally_rows[i].off));
    allies[i].blinking_member = FindMemberIndex(compute_string_hash(ally_rows[i].blinking));
  }
  scroll_fade_member = FindMemberIndex(compute_string_hash("ui_allies_scroll_fade"));
}

void IGO3DScrapbook_Skills_Allies::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                               const matrix4x4& world, const mesh_instance_record* f,
                                               mesh_instance_params* p) {
  if (g_summon_manager == nullptr) return;
  // Member indexes below 0 (the model itself, or a member the model lacks)
  // belong to no portrait.
  if (member >= 0) {
    for (int32_t i = 0; i < ally_count; ++i) {
      const ally_record& a = allies[i];
      const bool portrait = member == a.selected_member || member == a.blinking_member;
      if (!portrait && member != a.off_member) continue;
      // The selected and blinking parts belong to the selected ally alone, locked or not; the off
      // part is drawn for a locked ally, selected or not.
      if (portrait ? i != selected_ally : a.unlocked != 0) return;
      if (member == a.blinking_member) {
        // Half a sine wave per period: 0 at clock 0, full at 0.375 and back to 0 at 0.75.
        // Multiplying by GetAlpha keeps the blink within the page's own fade.
        const float pulse = std::sin(std::numbers::pi_v<float> * allies_blink_clock / blink_period);
        p = hud_block_with_colour(p, tint[0], tint[1], tint[2], GetAlpha() * pulse);
      }
      IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
      return;
    }
  }
  if (member >= 0 && member == meter_member) {
    // A full gauge leaves the part in place, 0.5 shifts it by 0.25 and 0 by 0.5.
    p = hud_block_with_offset(p, (1.0f - gauge) * 0.5f, 0.0f);
  } else if (member >= 0 && member == scroll_fade_member && !more_below) {
    return;
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}
