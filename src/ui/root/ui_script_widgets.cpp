// The widgets game scripts make: their three lists (general, mission texts,
// hint texts), kept under the UI's widget-list lock because script threads
// create and destroy them while the main thread updates and draws them.

#include <algorithm>
#include <new>
#include <vector>

#include "entity/handles/entity_handle.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"

namespace {

using script_list = std::vector<IGO3DScriptWidget*>;

script_list::iterator find_in(script_list& list, const void* widget) {
  return std::find_if(list.begin(), list.end(), [widget](const IGO3DScriptWidget* w) { return w == widget; });
}

}  // namespace

void UIFrontEnd::HideAllMissionTextWidgets() {
  recursive_lock_guard guard(&widget_list_lock());
  for (IGO3DScriptWidget* w : mission_texts)
    if (w != nullptr) w->SetVisible(false);
}

void UIFrontEnd::HideAllHintTextWidgets() {
  recursive_lock_guard guard(&widget_list_lock());
  for (IGO3DScriptWidget* w : hint_texts)
    if (w != nullptr) w->SetVisible(false);
}

namespace {

// The lists' entries together, for the update's test without the lock.
void recount(UIFrontEnd& ui) {
  ui.script_widget_count.store(
      static_cast<uint32_t>(ui.script_widgets.size() + ui.mission_texts.size() + ui.hint_texts.size()),
      std::memory_order_release);
}

enum class made_from { model, layout };

// One creator for all five: what the widget is built from and which list
// takes it.
IGO3DScriptWidget* create_script_widget(UIFrontEnd& ui, script_list& list, made_from from,
                                               uint32_t model, uint32_t layout, uint32_t text_record) {
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  auto* w = new (std::nothrow) IGO3DScriptWidget(layout, text_record);
  if (w == nullptr) return nullptr;
  w->Init();
  if (from == made_from::model) {
    w->LoadModel(model);
    w->SetVisible(true);
    w->ResetModelAnims();
  } else {
    w->SetVisible(true);
    w->BindAssets();
  }
  list.push_back(w);
  recount(ui);
  return w;
}

}  // namespace

IGO3DScriptWidget* UIFrontEnd::CreateScriptModelWidget(uint32_t model) {
  return create_script_widget(*this, script_widgets, made_from::model, model, 0, 0);
}

IGO3DScriptWidget* UIFrontEnd::CreateScriptWidget(uint32_t layout) {
  return create_script_widget(*this, script_widgets, made_from::layout, 0, layout, 0);
}

IGO3DScriptWidget* UIFrontEnd::CreateScriptTextWidget(uint32_t layout, uint32_t text_record) {
  return create_script_widget(*this, script_widgets, made_from::layout, 0, layout, text_record);
}

IGO3DScriptWidget* UIFrontEnd::CreateMissionTextWidget(uint32_t model, uint32_t layout, uint32_t text_record) {
  return create_script_widget(*this, mission_texts, made_from::model, model, layout, text_record);
}

IGO3DScriptWidget* UIFrontEnd::CreateHintTextWidget(uint32_t model, uint32_t layout, uint32_t text_record) {
  return create_script_widget(*this, hint_texts, made_from::model, model, layout, text_record);
}

namespace {

// A listed widget is live while its model is there; one whose model went
// is destroyed when asked to be.
IGO3DScriptWidget* live_listed(UIFrontEnd& ui, IGO3DScriptWidget* w, bool destroy_dead) {
  // A widget that never had a model has none to lose.
  if (w->model == 0 || entity_from_handle(w->model) != nullptr) return w;
  if (destroy_dead) ui.DestroyScriptWidget(w);
  return nullptr;
}

IGO3DScriptWidget* listed_with_id(UIFrontEnd& ui, uint32_t id) {
  if (id == 0) return nullptr;
  // find_if over the vector, not a range loop: the library unrolls it, and
  // the test every widget native makes of its serial is this scan.
  const auto has_id = [id](const IGO3DScriptWidget* w) { return w != nullptr && w->id == id; };
  for (script_list* list : {&ui.script_widgets, &ui.mission_texts, &ui.hint_texts}) {
    auto it = std::find_if(list->begin(), list->end(), has_id);
    if (it != list->end()) return *it;
  }
  return nullptr;
}

}  // namespace

IGO3DScriptWidget* UIFrontEnd::LiveScriptWidget(const void* widget, bool destroy_dead) {
  if (widget == nullptr) return nullptr;
  recursive_lock_guard guard(&widget_list_lock());
  for (script_list* list : {&script_widgets, &mission_texts, &hint_texts}) {
    auto it = find_in(*list, widget);
    if (it != list->end()) return live_listed(*this, *it, destroy_dead);
  }
  return nullptr;
}

IGO3DScriptWidget* UIFrontEnd::LiveScriptWidgetById(uint32_t id) {
  recursive_lock_guard guard(&widget_list_lock());
  IGO3DScriptWidget* w = listed_with_id(*this, id);
  return w != nullptr ? live_listed(*this, w, true) : nullptr;
}

bool UIFrontEnd::DestroyScriptWidgetById(uint32_t id) {
  recursive_lock_guard guard(&widget_list_lock());
  return DestroyScriptWidget(listed_with_id(*this, id));
}

namespace {

// Deletes a widget already out of its list: no other script widget keeps
// carrying it and the camera forgets it, so nothing reaches it again.
void delete_script_widget(UIFrontEnd& ui, IGO3DScriptWidget* w) {
  if (w == nullptr) return;
  for (script_list* list : {&ui.script_widgets, &ui.mission_texts, &ui.hint_texts})
    for (IGO3DScriptWidget* other : *list)
      if (other != nullptr && other->Carries(w)) other->RemoveChild(w);
  if (ui.camera != nullptr && ui.camera->attached == w) ui.camera->attached = nullptr;
  recount(ui);
  delete w;
}

bool destroy_from(UIFrontEnd& ui, script_list& list, const void* widget) {
  if (widget == nullptr) return false;
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  auto it = find_in(list, widget);
  if (it == list.end()) return false;
  IGO3DScriptWidget* w = *it;
  list.erase(it);
  delete_script_widget(ui, w);
  return true;
}

void destroy_all(UIFrontEnd& ui, script_list& list) {
  recursive_lock_guard guard(&UIFrontEnd::widget_list_lock());
  while (!list.empty()) {
    IGO3DScriptWidget* w = list.back();
    list.pop_back();
    if (w != nullptr) delete_script_widget(ui, w);
  }
  recount(ui);
}

}  // namespace

bool UIFrontEnd::DestroyScriptWidget(const void* widget) {
  if (widget == nullptr) return false;
  recursive_lock_guard guard(&widget_list_lock());
  for (script_list* list : {&script_widgets, &mission_texts, &hint_texts})
    if (destroy_from(*this, *list, widget)) return true;
  return false;
}

bool UIFrontEnd::DestroyMissionTextWidget(const void* widget) { return destroy_from(*this, mission_texts, widget); }
bool UIFrontEnd::DestroyHintTextWidget(const void* widget) { return destroy_from(*this, hint_texts, widget); }
void UIFrontEnd::DestroyAllMissionTextWidgets() { destroy_all(*this, mission_texts); }
void UIFrontEnd::DestroyAllHintTextWidgets() { destroy_all(*this, hint_texts); }

void UIFrontEnd::DestroyAllScriptWidgets() {
  recursive_lock_guard guard(&widget_list_lock());
  destroy_all(*this, script_widgets);
  destroy_all(*this, mission_texts);
  destroy_all(*this, hint_texts);
}

namespace {

// The queue's turn: the first visible widget ages (or goes) and updates.
void update_queue(UIFrontEnd& ui, script_list& list, float dt) {
  const bool book_open = ui.scrapbook != nullptr && ui.scrapbook->IsOpen();
  if (!book_open && ui.conversation_menu != nullptr && ui.conversation_menu->IsActive()) return;
  if (ui.objectives_dialog != nullptr && ui.objectives_dialog->IsVisible() && ui.objectives_dialog->fade_shown != 0)
    return;
  auto it = std::find_if(list.begin(), list.end(), [](IGO3DScriptWidget* w) { return w != nullptr && w->IsVisible(); });
  if (it == list.end()) return;
  IGO3DScriptWidget* w = *it;
  if (w->lifetime >= 0.0f && w->age >= w->lifetime) {
    destroy_from(ui, list, w);
    return;
  }
  w->Update(dt);
}

}  // namespace

void UIFrontEnd::UpdateMissionTextQueue(float dt) { update_queue(*this, mission_texts, dt); }
void UIFrontEnd::UpdateHintTextQueue(float dt) { update_queue(*this, hint_texts, dt); }
