#include "ui/widgets/script_widget.h"

#include <algorithm>
#include <new>

#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/widget_records.h"

uint32_t IGO3DScriptWidget::id_counter = 0;

IGO3DScriptWidget::IGO3DScriptWidget(uint32_t layout_name_hash, uint32_t text_record_name_hash)
    : IGO3DWidget(layout_name_hash), text_record_name(text_record_name_hash) {}

IGO3DScriptWidget::~IGO3DScriptWidget() {
  // The base deletes what its bindings made: take out first what is not
  // theirs, the texts made here (deleted now) and the carried widgets.
  for (IGO3DText* text : owned_texts) {
    for (auto it = member_texts.begin(); it != member_texts.end();)
      it = it->second == text ? member_texts.erase(it) : std::next(it);
    delete text;
  }
  owned_texts.clear();
  for (IGO3DWidget* child : carried_)
    for (auto it = member_widgets.begin(); it != member_widgets.end();)
      it = it->second == child ? member_widgets.erase(it) : std::next(it);
  carried_.clear();
}

// 0 is no widget to a script holding the id, so a wrapped counter skips it.
void IGO3DScriptWidget::Init() {
  id = ++id_counter;
  if (id == 0) id = ++id_counter;
}

void IGO3DScriptWidget::Update(float dt) {
  UpdateFade(dt);
  UpdateBlink(dt);
  UpdateModelAnimation(dt);
  UpdateSpin(dt);
  if (lifetime != -1.0f && lifetime > age) age += dt;
  for (IGO3DText* text : owned_texts)
    if (text != nullptr && text->typewriter != 0 && text->IsVisible()) text->UpdateReveal(dt);
}

namespace {

// One wrap into [0, 2π]: the rates are small against a frame.
float wrapped(float angle) {
  if (angle < 0.0f) return angle + two_pi;
  if (angle > two_pi) return angle - two_pi;
  return angle;
}

}  // namespace

void IGO3DScriptWidget::UpdateSpin(float dt) {
  if (parameters == nullptr) return;
  if (rotation_rate != 0.0f) parameters->rotation = wrapped(parameters->rotation + rotation_rate * dt);
  if (tilt_rate != 0.0f) parameters->tilt = wrapped(parameters->tilt + tilt_rate * dt);
  if (spin_rate != 0.0f) parameters->spin = wrapped(parameters->spin + spin_rate * dt);
  if (rotation_rate != 0.0f || tilt_rate != 0.0f || spin_rate != 0.0f) parameters->ComputePlacement();
}

void IGO3DScriptWidget::AttachChild(IGO3DScriptWidget* child, int32_t member) {
  if (child == nullptr) return;
  child->attached = 1;
  if (member == no_member) return;
  member_widgets[member] = child;
  if (std::find(carried_.begin(), carried_.end(), child) == carried_.end()) carried_.push_back(child);
}

void IGO3DScriptWidget::DetachChild(IGO3DScriptWidget* child) {
  if (child == nullptr) return;
  child->attached = 0;
  RemoveChild(child);
}

void IGO3DScriptWidget::RemoveChild(IGO3DWidget* child) {
  for (auto it = member_widgets.begin(); it != member_widgets.end(); ++it)
    if (it->second == child) {
      member_widgets.erase(it);
      break;
    }
  if (auto it = std::find(free_widgets.begin(), free_widgets.end(), child); it != free_widgets.end())
    free_widgets.erase(it);
  if (!Carries(child)) carried_.remove(child);
}

bool IGO3DScriptWidget::Carries(const IGO3DWidget* child) const {
  for (const auto& [index, w] : member_widgets)
    if (w == child) return true;
  return std::find(free_widgets.begin(), free_widgets.end(), child) != free_widgets.end();
}

IGO3DText* IGO3DScriptWidget::GetMemberText(int32_t member) {
  if (member == no_member) return nullptr;
  if (auto it = member_texts.find(member); it != member_texts.end()) return it->second;
  auto* text = new (std::nothrow) IGO3DText(text_record_name);
  // Kept also when it failed, as every text made here is.
  owned_texts.push_back(text);
  if (text != nullptr) member_texts[member] = text;
  return text;
}

void IGO3DScriptWidget::RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                                          const mesh_instance_record* render_flags, mesh_instance_params* params) {
  UIFrontEnd* ui = fe_ui_root();
  const bool camera = ui != nullptr && child != nullptr && child == ui->camera;
  // Asked without destroying: the UI may be walking its lists to draw this
  // widget; a dead child goes at the next script call that names it.
  if (!camera && (ui == nullptr || ui->LiveScriptWidget(child, false) == nullptr)) {
    RemoveChild(child);
    return;
  }
  IGO3DWidget::RenderChildWidget(child, placement, world, render_flags, params);
}
