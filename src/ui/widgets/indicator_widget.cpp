/*
 * Drives the save icon from the storage's busy state: each update picks the phase text, shows the
 * icon or begins its close, then places it and advances its clocks. The closing time feeds both
 * halves of the exit, the turn given to each rendered member and the later squash through the
 * scale offset. Hiding ends a close, and the next busy update resets the clocks.
 */
#include "ui/widgets/indicator_widget.h"

#include <cmath>
#include <string>

#include "core/strings/mstring.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"

IGO3DIndicatorWidget::IGO3DIndicatorWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {}

// Walks the list, so an index past its end gives null; callers test for that.
IGO3DText* IGO3DIndicatorWidget::free_text(uint32_t index) const {
  uint32_t i = 0;
  for (IGO3DText* text : free_texts)
    if (i++ == index) return text;
  return nullptr;
}

void IGO3DIndicatorWidget::Update(float dt) {
  const bool busy = ui_game_links().storage_busy();
  const bool second_phase = busy && ui_game_links().storage_second_phase();
  if (busy) {
    // The text changes only between the phases; without a text the phases
    // run all the same.
    const bool wanted = second_phase;
    // The flag outlives a hide: if the last save ended in its second phase, the next one's first
    // phase sees a change and writes its own text.
    if ((second_text != 0) != wanted) {
      if (IGO3DText* text = free_text(0)) text->SetTextById(wanted ? second_phase_text : first_phase_text);
      second_text = wanted ? 1 : 0;
    }
    // Only a hidden icon starts afresh. Storage that turns busy during a close does not cancel it;
    // the icon hides first and returns on a later busy update.
    if (!IsVisible()) {
      SetVisible(true);
      closing = 0;
      shown_time = 0.0f;
      closing_time = 0.0f;
    }
  } else if (IsVisible() && !closing) {
    closing = 1;
  }
  if (!IsVisible()) return;

  Place();
  UpdateWaitText();
  shown_time += dt;
  // The 0.4 s is time on screen, not time since the close began, so an icon that has been up
  // longer starts closing at once.
  if (closing && shown_time > 0.4f) closing_time += dt;
  // Stays 1 during the turn, then falls to about 0 at 0.75 s, where the angle is 0.25 x 4 x
  // 1.5707, a quarter circle.
  const float f = closing_time <= 0.5f ? 1.0f : std::cos((closing_time - 0.5f) * 4.0f * 1.5707f);
  SetScaleOffset(1.0f, 1.0f, f);
  if (closing_time > 0.75f) SetVisible(false);
}

void IGO3DIndicatorWidget::Place() {
  const UIFrontEnd* ui = fe_ui_root();
  const bool book_open = ui != nullptr && ui->scrapbook != nullptr && ui->scrapbook->IsOpen();
  if (book_open) {
    SetWidescreenAlignment(0);
    SetPosition2D(290.0f, 130.0f);
    return;
  }
  SetWidescreenAlignment(1);
  // The conversation menu is tested before the loading screen, so it wins when both are up.
  if (ui != nullptr && ui->conversation_menu != nullptr && ui->conversation_menu->IsActive())
    SetPosition2D(70.0f, 280.0f);
  else if (ui != nullptr && ui->loading_screen != nullptr && ui->loading_screen->IsVisible())
    SetPosition2D(70.0f, 430.0f);
  else
    SetPosition2D(70.0f, 310.0f);
}

void IGO3DIndicatorWidget::UpdateWaitText() {
  if (!IsVisible() || free_texts.size() < 2) return;
  IGO3DText* text = free_text(1);
  if (text == nullptr) return;
  if (shown_time <= 15.0f) {
    text->SetVisible(false);
    return;
  }
  const localized_string_table* table = global_text_table();
  std::string message = table != nullptr ? table->get_string_by_index(wait_text) : "";
  // One more dot every half second, back to none after three.
  const int dots = static_cast<int>((shown_time - 15.0f) * 2.0f) % 4;
  // At 15.6 s the count is int(1.2) = 1, so "Wait..." becomes "Wait."; a message without three
  // dots in a row is shown unchanged.
  if (const size_t at = message.find("..."); at != std::string::npos)
    message.replace(at, 3, std::string(static_cast<size_t>(dots), '.'));
  if (message.empty()) {
    text->SetVisible(false);
    return;
  }
  text->SetVisible(true);
  text->SetText(mString(message.c_str()));
}

float IGO3DIndicatorWidget::ClosingTurn() const {
  if (closing_time <= 0.0f) return 0.0f;
  // At 0.5 s this slope reaches 1.5707, so the constant below takes over without a jump.
  if (closing_time < 0.5f) return 3.1414f * closing_time;
  return 1.5707f;
}

void IGO3DIndicatorWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                        const matrix4x4& world, const mesh_instance_record* render_flags,
                                        mesh_instance_params* params) {
  const float a = ClosingTurn();
  // The exact compare holds because the turn is a literal 0 until the closing clock moves.
  if (a == 0.0f) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, render_flags, params);
    return;
  }
  matrix4x4 turn, turned;
  matrix4x4_from_axis_angle(turn, vector3d(0.0f, 0.0f, 1.0f), a);
  matrix4x4_multiply(turned, turn, world);
  IGO3DWidget::RenderMember(mesh, member, placement, turned, render_flags, params);
}
