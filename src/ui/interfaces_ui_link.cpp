/*
 * Each subsystem writes its own answers into a value-initialised table, which reaches the
 * interfaces in one install after all four have run.
 */
#include "ui/interfaces_ui_link.h"

#include "interfaces/base/interfaces_ui.h"
#include "ui/hud/meters/health_ring.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/text/hud_text_link.h"
#include "ui/trackers/entity_tracker_links.h"

void interfaces_ui_install() {
  interfaces_ui_services s{};
  hud_text_answers(s);
  health_ring_answers(s);
  face_buttons_answers(s);
  entity_tracker_carry_answers(s);
  interfaces_ui.install(s);
}

void interfaces_ui_reset() { interfaces_ui.reset(); }
