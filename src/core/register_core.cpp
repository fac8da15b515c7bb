#include "core/register_core.h"
#include "core/base/start_steps.h"

#include "core/debug/host_file.h"
#include "core/options/ini_file.h"
#include "core/strings/mstring.h"

namespace {
// Developer settings of this machine, when the file is there. The settings
// read stay: they are plain values, and a second start reads the file again
// over them.
void load_host_ini() {
  mString host_ini(get_host_root_path(), "DEBUG\\HOST.INI");
  if (host_file_exists(host_ini.c_str())) ini_load_file(host_ini.c_str());
}

const start_step core_steps[] = {
    // No undo: the settings read stay in the ini table for the process.
    start_only<load_host_ini>("host settings"),
};
}  // namespace

const start_list core_start = make_start_list("core", core_steps);
