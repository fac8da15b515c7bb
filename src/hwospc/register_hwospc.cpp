/*
 * Pairs creation and deletion of each global input manager in one start step, gathered into a
 * list.
 */
#include "hwospc/register_hwospc.h"
#include "core/base/start_steps.h"

#include <new>

#include "hwospc/input/devices/dinput_mgr.h"
#include "hwospc/input/input_mgr.h"

namespace {
// A failed allocation leaves the pointer null, which the delete below accepts.
void create_dinput_mgr() { g_dinput_mgr = new (std::nothrow) dinput_mgr(); }
void delete_dinput_mgr() {
  delete g_dinput_mgr;
  g_dinput_mgr = nullptr;
}
void create_input_mgr() { g_input_mgr = new (std::nothrow) input_mgr(); }
void delete_input_mgr() {
  delete g_input_mgr;
  g_input_mgr = nullptr;
}

// Order matters: stopped in reverse, the input manager is deleted first.
const start_step hwospc_steps[] = {
    step<create_dinput_mgr, delete_dinput_mgr>("direct input manager"),
    step<create_input_mgr, delete_input_mgr>("input manager"),
};
}  // namespace

const start_list hwospc_start = make_start_list("hwospc", hwospc_steps);
