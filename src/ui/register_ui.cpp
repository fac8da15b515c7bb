#include "ui/register_ui.h"

#include <new>

#include "entity/actor/actor_services.h"
#include "hero/progression/progression_messages.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "ui/hud/agility_gauge.h"
#include "ui/hud/face_buttons.h"
#include "ui/hud/hud_notices.h"
#include "ui/igo_interface_list.h"
#include "ui/movie_manager.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "ui/text/hud_text_link.h"
#include "ui/widgets/widget_records.h"

namespace {

// A destroyed entity leaves the root's per-entity tables.
void forget_entity(uint32_t handle) {
  if (UIFrontEnd* root = fe_ui_root()) root->RemoveTargetIcon(handle);
}

bool dialog_free() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && !root->objectives_dialog->IsVisible();
}

// Without a root there is nothing on screen but black.
bool front_end_black() {
  UIFrontEnd* root = fe_ui_root();
  return root == nullptr || root->loading_screen->Shows();
}

}  // namespace

void register_ui() {
  register_widget_record_handlers();
  hud_text_link_install();
  g_igo_interface_list = new (std::nothrow) igo_interface_list();
  g_movie_manager = new (std::nothrow) movie_manager();
  actor_ui.install({forget_entity});
  progression_message_services messages = progression_message_hooks();
  messages.dialog_free = dialog_free;
  progression_message_hooks.install(messages);
  pack_streaming_services streaming = pack_streaming();
  streaming.front_end_black = front_end_black;
  pack_streaming.install(streaming);
  face_buttons_install_hooks();
  hud_notices_install_hooks();
  agility_test_install_hooks();
}

void unregister_ui() {
  agility_test_reset_hooks();
  hud_notices_reset_hooks();
  face_buttons_reset_hooks();
  pack_streaming.reset(&pack_streaming_services::front_end_black);
  progression_message_hooks.reset(&progression_message_services::dialog_free);
  actor_ui.reset();
  hud_text_link_reset();
  delete g_movie_manager;
  g_movie_manager = nullptr;
  delete g_igo_interface_list;
  g_igo_interface_list = nullptr;
}
