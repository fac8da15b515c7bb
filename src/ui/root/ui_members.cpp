/*
 * Starts the letterbox on its base widget with argument 0; each Set stores a new time and target
 * and restarts elapsed.
 */
#include "ui/root/ui_members.h"

#include <string>

#include "core/base/stub_log.h"
#include "core/strings/string_hash.h"
#include "ui/root/ui_names.h"

IGO3DLetterbox::IGO3DLetterbox() : IGO3DWidget(0) {}

void IGO3DLetterbox::Set(float seconds, float wanted) {
  stub_call("IGO3DLetterbox::Set", stub_arg(seconds) + " " + stub_arg(wanted));
  time = seconds;
  elapsed = 0.0f;
  target = wanted;
}
