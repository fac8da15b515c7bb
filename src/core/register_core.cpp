#include "core/register_core.h"

#include "core/debug/host_file.h"
#include "core/options/ini_file.h"
#include "core/strings/mstring.h"

void register_core() {
  // Developer settings of this machine, when the file is there.
  mString host_ini(get_host_root_path(), "DEBUG\\HOST.INI");
  if (host_file_exists(host_ini.c_str())) ini_load_file(host_ini.c_str());
}

// The settings read stay: they are plain values, and a second start reads the
// file again over them.
void unregister_core() {}
