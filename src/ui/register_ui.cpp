#include "ui/register_ui.h"

#include <new>

#include "ui/igo_interface_list.h"
#include "ui/movie_manager.h"
#include "ui/widgets/widget_records.h"

void register_ui() {
  register_widget_record_handlers();
  g_igo_interface_list = new (std::nothrow) igo_interface_list();
  g_movie_manager = new (std::nothrow) movie_manager();
}

void unregister_ui() {
  delete g_movie_manager;
  g_movie_manager = nullptr;
  delete g_igo_interface_list;
  g_igo_interface_list = nullptr;
}
