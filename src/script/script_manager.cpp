#include "script/script_manager.h"

#include <new>

#include "core/base/stub_log.h"
#include "script/vm/vm_pools.h"

script_manager* g_script_manager = nullptr;

script_manager::script_manager() {
  stub_call("script_manager::script_manager");
  // The machine's record and stack pools get their first blocks before any
  // executable loads; only the first manager makes them.
  vm_pools_setup();
}
script_manager::~script_manager() { stub_call("script_manager::~script_manager"); }

void script_manager::frame_advance(float dt, int flag) { frame_trace("script_manager::frame_advance", dt); }

void script_manager::frame(float dt, int flag) { frame_trace("script_manager::frame", dt); }

void script_manager::end_session() { stub_call("script_manager::end_session"); }

void script_manager_create() {
  if (g_script_manager == nullptr) g_script_manager = new (std::nothrow) script_manager();
}

void install_script_vm_hooks() { stub_call("install_script_vm_hooks"); }
void script_link_create() { stub_call("script_link_create"); }
void script_controllers_release() { stub_call("script_controllers_release"); }
void script_debugger_link_delete() { stub_call("script_debugger_link_delete"); }

// TODO(script): placeholder until the manager's queries land; the thread
// instructions that kill by id link against it.
vm_thread* script_manager::find_thread(uint32_t) { return nullptr; }
