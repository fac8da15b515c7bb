#include "ui/front_end_input.h"

#include "ui/igo_scrapbook.h"

bool front_end_running() { return false; }

void refresh_controller_widgets() {
  if (!front_end_running()) return;
}

bool ui_exists() { return false; }

bool ui_scrapbook_open() { return IGO3DScrapbook::instance().is_active(); }

bool conversation_menu_active() { return false; }

bool ui_objective_text_idle() { return false; }

bool ui_pauseless_dialog_active() { return false; }

bool ui_return_acts_as_jump() { return false; }
