#include "ui/register_ui.h"

#include <new>

#include "ui/igo_interface_list.h"
#include "ui/movie_manager.h"
#include "ui/text/hud_text_link.h"
#include "ui/widgets/widget_records.h"

void register_ui() {
  register_widget_record_handlers();
  hud_text_link_install();
  g_igo_interface_list = new (std::nothrow) igo_interface_list();
  g_movie_manager = new (std::nothrow) movie_manager();
}

void unregister_ui() {
  hud_text_link_reset();
  delete g_movie_manager;
  g_movie_manager = nullptr;
  delete g_igo_interface_list;
  g_igo_interface_list = nullptr;
}
