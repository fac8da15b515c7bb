/*
 * Builds the pad picture's two labels from lists of global text indices and adds them to the
 * widget's child texts; the destructor takes them off that list and deletes them.
 */
#include "ui/pause/panels/options_controller.h"

#include <initializer_list>

#include "resources/text/global_text_table.h"
#include "ui/pause/panels/panel_texts.h"

namespace {

// The texts one per line; an empty text still keeps its line.
mString lines_of(std::initializer_list<int32_t> texts) {
  mString out;
  bool first = true;
  for (int32_t index : texts) {
    // Putting the break before a text, not after it, leaves none at the end: 3070 and 3071 give
    // two lines with one break.
    if (!first) out += "\n";
    first = false;
    const char* text = global_text_by_index(index);
    if (text != nullptr) out += text;
  }
  return out;
}

}  // namespace

IGO3DScrapbook_Options_Controller::IGO3DScrapbook_Options_Controller(uint32_t name_hash) : IGO3DWidget(name_hash) {
  right_stick = make_panel_text("ui_shell_controller_rs_text_xe");
  dpad = make_panel_text("ui_shell_controller_dpad_text_xe");
  if (right_stick != nullptr) free_texts.push_back(right_stick);
  if (dpad != nullptr) free_texts.push_back(dpad);
  if (right_stick != nullptr) right_stick->SetText(lines_of({3070, 3071}));
  if (dpad != nullptr) dpad->SetText(lines_of({3434, 3074, 3433}));
}

IGO3DScrapbook_Options_Controller::~IGO3DScrapbook_Options_Controller() {
  delete_panel_text(*this, right_stick);
  delete_panel_text(*this, dpad);
}
