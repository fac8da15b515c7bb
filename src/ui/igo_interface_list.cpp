/*
 * The constructor and destructor each record their call under "engine"; the global pointer starts
 * as null.
 */
#include "ui/igo_interface_list.h"

#include "common/call_log.h"

igo_interface_list* g_igo_interface_list = nullptr;

igo_interface_list::igo_interface_list() {
  platform::call_log_record("engine", "igo_interface_list::igo_interface_list");
}
igo_interface_list::~igo_interface_list() {
  platform::call_log_record("engine", "igo_interface_list::~igo_interface_list");
}
