#include "render/ngl/device/ngl_init_list.h"

// Constant-initialised, so entries linked by any static initialiser find it.
tlInitList* ngl_init_list_head = nullptr;

void tlInitList::link() {
  next = ngl_init_list_head;
  ngl_init_list_head = this;
}

void tlInitListFunction::init() {
  if (function != nullptr) function();
}

void ngl_run_init_list() {
  for (tlInitList* entry = ngl_init_list_head; entry != nullptr; entry = entry->next) entry->init();
}
