/*
 * Runs three modal panels on one shared frame. A Show call fills the texts, makes the panel
 * visible and restarts two timers; Update advances them while the panel is visible, and the button
 * handlers drop presses until the display timer has ended. The save dialog puts a state machine on
 * top: confirming starts a save, and the storage's notice or the writer's end only raises flags,
 * which Update later turns into the outcome state. Drawing swaps one member of the model for a
 * backdrop whose darkness follows the fade timer.
 */
#include "ui/dialogs/modal_dialogs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "core/saves/storage.h"
#include "core/strings/string_hash.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/text/text.h"

namespace {

// The fallback keeps a null pointer out of the prompts when no text table is there.
const char* local_text(int32_t index) {
  const localized_string_table* table = global_text_table();
  return table != nullptr ? table->get_string_by_index(index) : "";
}

}  // namespace

// ---- the shared frame ----

IGO3DModalDialog::IGO3DModalDialog() : IGO3DWidget(compute_string_hash("modal_dialog")) {
  // A failed allocation leaves the pointer null, which is why each later use of message and button
  // tests it first.
  message = new (std::nothrow) IGO3DText(compute_string_hash("modal_dialog_text"));
  button = new (std::nothrow) IGO3DText(compute_string_hash("modal_dialog_button_text"));
}

IGO3DModalDialog::~IGO3DModalDialog() {
  // The binding placed the two texts; they are the dialog's to delete.
  for (auto it = member_texts.begin(); it != member_texts.end();)
    it = it->second == message || it->second == button ? member_texts.erase(it) : std::next(it);
  // member_texts has to be cleared of both texts by now: the widget base is destroyed after this
  // body and would otherwise still hold pointers to freed texts.
  delete message;
  delete button;
  delete backdrop_material;
}

// Only the top byte is set, so the colour is black at varying alpha. Half way through the fade,
// 0.5 x 0.5 x 255 = 63.75 gives 63, or 0x3f000000. The clamp keeps the alpha within the eight bits
// that survive the shift.
uint32_t IGO3DModalDialog::BackdropColour() const {
  const int32_t alpha = static_cast<int32_t>(fade_timer.value * 0.5f * 255.0f);
  return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24;
}

void IGO3DModalDialog::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                                  const mesh_instance_record* render_flags, mesh_instance_params* params) {
  // highlight_member is negative before binding and when the model lacks the member, so the first
  // test stops a negative index from matching it.
  if (member >= 0 && member == highlight_member)
    DrawBackdrop(placement, world);
  else
    IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

namespace {

// x, y and z, two bytes of padding, the colour, u and v with 1024 = 1.0.
struct backdrop_vertex {
  int16_t x, y, z, pad;
  uint32_t colour;
  int16_t u, v;
};
// The corners are copied as raw bytes, so the struct must stay at 8 + 4 + 4 bytes; the padding
// puts the colour at offset 8.
static_assert(sizeof(backdrop_vertex) == 16);

}  // namespace

void IGO3DModalDialog::DrawBackdrop(const matrix4x4& placement, const matrix4x4& world) {
  // The material is made once and kept for later draws; after a failed allocation the next draw
  // tries again.
  if (backdrop_material == nullptr) {
    backdrop_material = new (std::nothrow) pcuv_material;
    if (backdrop_material == nullptr) return;
    pcuv_material_init(backdrop_material);
    // Blended over the scene as the front end's quads are.
    backdrop_material->words[0] = 0x6c10000;
    backdrop_material->words[1] = 5;
  }
  // The mesh is built anew on each draw because the vertices carry the current fade colour. A null
  // mesh also yields a null section, so the one test below covers both failures.
  nglMesh* mesh = nglCreateMesh(0x40000, 1);
  nglMeshSection* section = mesh != nullptr ? nglCreateMeshSection(5, 4, 4, &pcuv_vertex_format) : nullptr;
  if (section == nullptr) return;
  const uint32_t colour = BackdropColour();
  // In strip order the corners form triangles 0-1-2 and 1-2-3, which together cover a square 2000
  // units wide in x and z.
  const backdrop_vertex corners[4] = {{1000, -9, -1000, 0, colour, 0, 0},
                                      {1000, -9, 1000, 0, colour, 0, 1024},
                                      {-1000, -9, -1000, 0, colour, 1024, 0},
                                      {-1000, -9, 1000, 0, colour, 1024, 1024}};
  if (void* v = nglMeshSectionLockVertices(section)) {
    std::memcpy(v, corners, sizeof(corners));
    nglMeshSectionUnlockVertices(section);
  }
  if (auto* idx = static_cast<uint16_t*>(nglMeshSectionLockIndices(section))) {
    for (uint16_t q = 0; q < 4; ++q) idx[q] = q;
    nglMeshSectionUnlockIndices(section);
  }
  nglMeshAddSection(mesh, section, reinterpret_cast<nglMaterial*>(backdrop_material), 0);
  matrix4x4 at;
  matrix4x4_multiply(at, world, placement);
  nglListAddMesh(mesh, at, nullptr, nullptr, 0);
}

void IGO3DModalDialog::Init() { SetVisible(false); }

void IGO3DModalDialog::RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                                       const mesh_instance_record* render_flags, mesh_instance_params* params) {
  if (DrawsText(text)) IGO3DWidget::RenderChildText(text, placement, world, render_flags, params);
}

void IGO3DModalDialog::BindAssets() {
  // A model that is already there means the texts are attached too, so repeated calls change
  // nothing.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_sb_plate"));
  // The member lookup needs the model loaded just above.
  highlight_member = FindMemberIndex(compute_string_hash("highlight"));
  if (message != nullptr) AttachTextToMarker(message, compute_string_hash("column 1 of 1"));
  if (button != nullptr) AttachTextToMarker(button, compute_string_hash("column 2 of 2"));
}

// Restarting the fade takes the backdrop back to clear, so it darkens again at each Show and at
// each visible state of the save dialog.
void IGO3DModalDialog::StartTimers(float display_seconds) {
  display_timer.Start(0.0f, 1.0f, display_seconds);
  fade_timer.Start(0.0f, 1.0f, fade_seconds);
}

void IGO3DModalDialog::AdvanceTimers(float dt) {
  display_timer.Update(dt);
  fade_timer.Update(dt);
}

bool IGO3DModalDialog::DisconnectShowing() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr && root->controller_dialog != nullptr && root->controller_dialog->IsVisible();
}

// ---- the controller-disconnect dialog ----

void IGO3DControllerDisconnectDialog::Update(float dt) {
  if (!IsVisible()) return;
  // The end of the display timer does not hide this panel; it stays up until something calls
  // SetVisible(false).
  AdvanceTimers(dt);
  ProcessInput();
}

void IGO3DControllerDisconnectDialog::Show(int32_t text_id) {
  if (message != nullptr) message->SetTextById(text_id);
  SetVisible(true);
  IGO3DScrapbook::instance().StartFade();
  StartTimers(display_seconds);
}

// ---- the generic dialog ----

void IGO3DGenericModalDialog::Update(float dt) {
  if (!IsVisible()) return;
  // Time advances before input, so a press handled in the frame that completes the delay already
  // counts.
  AdvanceTimers(dt);
  ProcessInput();
}

void IGO3DGenericModalDialog::Draw() {
  if (!DisconnectShowing() && IsVisible()) IGO3DWidget::Draw();
}

// The two flags shape only the prompt; both handlers answer whatever was offered. The result keeps
// its last value until a button is taken, so read it once the panel is hidden.
void IGO3DGenericModalDialog::Show(int32_t text_id, bool confirm, bool cancel) {
  if (message != nullptr) message->SetTextById(text_id);
  mString prompt;
  if (confirm) {
    prompt += "~confirm  ";
    prompt += local_text(261);
  }
  if (cancel) {
    // The gap goes in only after a confirm prompt, so a lone cancel prompt starts the line.
    if (confirm) prompt += "     ";
    prompt += "~cancel  ";
    prompt += local_text(322);
  }
  if (button != nullptr) button->SetText(prompt);
  SetVisible(true);
  IGO3DScrapbook::instance().StartFade();
  StartTimers(prompt_delay_seconds);
}

void IGO3DGenericModalDialog::OnButton6(uint32_t) {
  if (!Settled()) return;
  result = 1;
  SetVisible(false);
}

void IGO3DGenericModalDialog::OnButton9(uint32_t) {
  if (!Settled()) return;
  result = 0;
  SetVisible(false);
}

// ---- the save dialog ----

IGO3DModalSaveDialog::IGO3DModalSaveDialog() {
  if (soap::storage* s = soap::storage::get()) s->attach(this);
}

IGO3DModalSaveDialog::~IGO3DModalSaveDialog() {
  // Detaching keeps the storage from notifying a destroyed dialog.
  if (soap::storage* s = soap::storage::get()) s->detach(this);
}

void IGO3DModalSaveDialog::on_notify(soap::subject* source) {
  // Notices about requests outside the saving state must not touch the flags.
  if (state != state_saving || source != soap::storage::get()) return;
  soap::storage* s = soap::storage::get();
  // A request still pending means the save has not ended, so its result is not read yet.
  if (s->get_pending_request() != 0) return;
  save_done = 1;
  save_failed = s->get_request_failed() != 0 ? 1 : 0;
}

// Only raises the flags; Update makes the move, which keeps the minimum display time. There is no
// state test, since entering the saving state clears whatever was set before.
void IGO3DModalSaveDialog::OnSaveWriterFinished(bool failed) {
  save_done = 1;
  save_failed = failed ? 1 : 0;
}

void ui_save_writer_finished(bool failed) {
  UIFrontEnd* root = fe_ui_root();
  if (auto* d = root != nullptr ? dynamic_cast<IGO3DModalSaveDialog*>(root->save_dialog) : nullptr)
    d->OnSaveWriterFinished(failed);
}

void IGO3DModalSaveDialog::Draw() {
  if (!DisconnectShowing() && IsVisible()) IGO3DWidget::Draw();
}

void IGO3DModalSaveDialog::Show() {
  IGO3DScrapbook::instance().StartFade();
  SetState(state_ask);
}

void IGO3DModalSaveDialog::SetState(int32_t s) {
  state = s;
  mString prompt;
  switch (s) {
    case state_ask:
      if (message != nullptr) message->SetTextById(text_ask);
      prompt = "~confirm  ";
      prompt += local_text(261);
      prompt += "     ~cancel  ";
      prompt += local_text(322);
      StartTimers(ask_seconds);
      break;
    case state_saving:
      if (message != nullptr) message->SetTextById(text_saving);
      // Flags left from an earlier save would end this one as soon as its display time ran out.
      save_done = save_failed = 0;
      StartTimers(saving_seconds);
      break;
    case state_outcome:
      if (message != nullptr) message->SetTextById(save_failed != 0 ? text_failed : text_saved);
      prompt = "~confirm  ";
      prompt += local_text(261);
      StartTimers(outcome_seconds);
      break;
    // The hidden state lands here, as does any unlisted value; returning early leaves the texts
    // and timers as they were.
    default:
      SetVisible(false);
      return;
  }
  if (button != nullptr) button->SetText(prompt);
  SetVisible(true);
}

void IGO3DModalSaveDialog::AdvanceState() {
  if (state < state_ask || state > state_outcome) return;
  // The choice matters only when leaving the ask state, so the handlers must store it before
  // calling this.
  SetState(state == state_ask && choice == 1 ? state_hidden : state + 1);
}

void IGO3DModalSaveDialog::Update(float dt) {
  if (!IsVisible()) return;
  // Input is not processed while saving, so no button can cut it short.
  if (state == state_saving) {
    AdvanceTimers(dt);
    // Only the done flag ends the saving, however long the save takes.
    if (save_done != 0 && Settled()) AdvanceState();
  } else if (state == state_ask || state == state_outcome) {
    AdvanceTimers(dt);
    ProcessInput();
  }
}

void IGO3DModalSaveDialog::OnButton6(uint32_t) {
  if (!Settled()) return;
  if (state == state_ask) {
    choice = 0;
    // Into the saving state first: a save that ends at once must find the
    // dialog waiting for it. A writer that will not start ends it as a
    // failure, so the saving message never waits on nothing.
    AdvanceState();
    if (!ui_game_links().save_current_slot()) OnSaveWriterFinished(true);
  } else if (state == state_outcome) {
    choice = 0;
    AdvanceState();
  }
}

void IGO3DModalSaveDialog::OnButton9(uint32_t) {
  // Cancel counts only in the ask state; the outcome can be left by confirm alone.
  if (state != state_ask || !Settled()) return;
  choice = 1;
  AdvanceState();
}
