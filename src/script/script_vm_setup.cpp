// The script machine's set-up at the start of each game session, before any
// executable loads. The session's end undoes it through
// destroy_script_library (script_library.h).
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/script_manager.h"
#include "script/vm/script_library.h"
#include "script/vm/instances/script_ref_table.h"

void script_vm_setup() {
  create_script_ref_table();
  // The bodies built beside the machine first, so the registration makes
  // them in their slots; the rest stay placeholders until their areas
  // install theirs. A library still registered (its session never ended) is
  // left alone: an install would replace objects that linked code calls.
  if (script_library_class_count() == 0) install_script_core_natives();
  register_script_library();
}
