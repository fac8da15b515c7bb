/*
 * Drives the dialogs with hand-picked time steps and direct button calls, then checks visibility,
 * states, prompts and the backdrop. The fixture replaces the save service with a counter whose
 * return value decides whether the writer starts, so no real save is needed. Most steps fall just
 * short of a delay and then pass it, to pin down both sides of the limit.
 */
#include "ui/dialogs/modal_dialogs.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/saves/storage.h"
#include "fixtures/game_data/lang_writer.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/meshes/ngl_mesh_test_support.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

namespace {

int g_saves = 0;
// What the replaced save service returns; false plays a writer that will not start.
bool g_writer_starts = true;

class ModalDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Globals outlive a test, so both are set back before each one.
    g_saves = 0;
    g_writer_starts = true;
    // The remaining services stay as the dialog test support supplies them.
    ui_game_services s = dialog_game_services();
    s.save_current_slot = [] {
      ++g_saves;
      return g_writer_starts;
    };
    install.emplace(ui_game_links, s);
  }
  // Into the saving state the way the player gets there.
  static void confirm_save(IGO3DModalSaveDialog& d) {
    d.Show();
    // Exactly the ask delay, so the confirm that follows is taken.
    d.Update(2.0f);
    d.OnButton6(0);
  }
  dialog_game_scope game;
  std::optional<scoped_install<ui_game_services>> install;
};

TEST_F(ModalDialogs, GenericDialogTakesButtonsAfterThreeSeconds) {
  IGO3DGenericModalDialog d;
  d.Init();
  d.Show(100, true, true);
  EXPECT_TRUE(d.IsVisible());
  d.Update(2.0f);
  d.OnButton6(0);
  EXPECT_TRUE(d.IsVisible()) << "2 s after Show";
  // 2 + 1 reaches the 3 s delay, so the same press now counts.
  d.Update(1.0f);
  d.OnButton6(0);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_EQ(d.GetResult(), 1);
  // Showing the dialog again restarts the delay, hence the full 3 s step before cancel.
  d.Show(100, true, true);
  d.Update(3.0f);
  d.OnButton9(0);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_EQ(d.GetResult(), 0);
}

TEST_F(ModalDialogs, ThePromptWaitsOutTheDelayAndTheDisconnectDialogNeverShowsIt) {
  IGO3DGenericModalDialog d;
  d.Show(100, true, false);
  EXPECT_FALSE(d.DrawsText(d.button));
  EXPECT_TRUE(d.DrawsText(d.message));
  d.Update(3.0f);
  EXPECT_TRUE(d.DrawsText(d.button));
  IGO3DControllerDisconnectDialog c;
  c.Show(101);
  // Well past the 3 s display time, so the hidden button text is due to this dialog's own rule and
  // not to a running timer.
  c.Update(5.0f);
  EXPECT_FALSE(c.DrawsText(c.button));
  EXPECT_TRUE(c.DrawsText(c.message));
}

TEST_F(ModalDialogs, SaveDialogStatesWithTheirTimesAndFlags) {
  struct row {
    bool failed;
    int32_t outcome_text;
  } cases[] = {{false, IGO3DModalSaveDialog::text_saved}, {true, IGO3DModalSaveDialog::text_failed}};
  for (const row& r : cases) {
    IGO3DModalSaveDialog d;
    d.Show();
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_ask);
    d.Update(1.9f);
    d.OnButton6(0);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_ask) << "confirm in the first 2.0 s does nothing";
    // 1.9 + 0.2 = 2.1 s, just past the ask delay.
    d.Update(0.2f);
    d.OnButton6(0);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving);
    EXPECT_EQ(g_saves, 1);
    // Cleared so that the next row counts its own save from zero.
    g_saves = 0;
    d.Update(10.0f);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving) << "only the done flag ends the saving";
    // Sets the flags by hand in place of a notice, after the saving state has cleared them.
    d.save_done = 1;
    d.save_failed = r.failed ? 1 : 0;
    // No time has to pass: the 4 s are long over, and this update only has to see the done flag.
    d.Update(0.0f);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_outcome);
    d.OnButton9(0);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_outcome) << "cancel does nothing in the outcome";
    d.Update(0.5f);
    d.OnButton6(0);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_hidden);
    EXPECT_FALSE(d.IsVisible());
    EXPECT_EQ(d.GetChoice(), 0);
  }
}

TEST_F(ModalDialogs, SavingLastsAtLeastFourSeconds) {
  IGO3DModalSaveDialog d;
  // Enters the state directly, so no writer is asked to start and the flag below is the only sign
  // of an end.
  d.SetState(IGO3DModalSaveDialog::state_saving);
  d.save_done = 1;
  // The flag is already up, but 3.9 s is short of the 4 s minimum; the next step makes it 4.1 s.
  d.Update(3.9f);
  EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving);
  d.Update(0.2f);
  EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_outcome);
}

TEST_F(ModalDialogs, CancelInTheAskStateHidesWithChoiceOne) {
  IGO3DModalSaveDialog d;
  d.Show();
  d.Update(2.0f);
  d.OnButton9(0);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_hidden);
  EXPECT_EQ(d.GetChoice(), 1);
  // Cancelling must never reach the save service.
  EXPECT_EQ(g_saves, 0);
}

TEST_F(ModalDialogs, TheStoragesNoticeEndsTheSaving) {
  IGO3DModalSaveDialog d;
  d.SetState(IGO3DModalSaveDialog::state_saving);
  d.on_notify(soap::storage::get());
  // The expected flag follows the storage's own pending request, so the check holds whether or not
  // one is open.
  EXPECT_EQ(d.save_done, soap::storage::get()->get_pending_request() == 0 ? 1 : 0);
}

TEST_F(ModalDialogs, TheDisconnectDialogHasPriority) {
  // The dialogs look up the disconnect dialog through the UI root, so this test needs a real front
  // end.
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  UIFrontEnd* root = g_fe_manager->ui;
  ASSERT_NE(root, nullptr);
  auto* generic = static_cast<IGO3DGenericModalDialog*>(root->message_dialog);
  auto* disconnect = static_cast<IGO3DControllerDisconnectDialog*>(root->controller_dialog);
  ASSERT_NE(generic, nullptr);
  ASSERT_NE(disconnect, nullptr);
  generic->Show(100, true, false);
  disconnect->Show(101);
  EXPECT_TRUE(disconnect->IsVisible());
  // Past the display time, so an unsettled timer cannot be why the buttons do nothing.
  disconnect->Update(10.0f);
  disconnect->OnButton6(0);
  disconnect->OnButton9(0);
  EXPECT_TRUE(disconnect->IsVisible()) << "no button dismisses it";
  // Updating through the root gives the generic dialog its 3 s while the disconnect dialog is
  // still visible.
  root->Update(3.0f);
  generic->OnButton6(0);
  EXPECT_FALSE(generic->IsVisible()) << "its state went on behind the disconnect dialog";
  delete g_fe_manager;
  // Later tests must not find a root that has been deleted.
  g_fe_manager = nullptr;
}

TEST_F(ModalDialogs, TheWritersEndMovesTheSavingOnWithItsOutcome) {
  for (bool failed : {false, true}) {
    IGO3DModalSaveDialog d;
    confirm_save(d);
    ASSERT_EQ(d.state, IGO3DModalSaveDialog::state_saving);
    // Longer than the 4 s minimum, so only the missing done flag holds the state.
    d.Update(5.0f);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving) << "the writer has not ended";
    d.OnSaveWriterFinished(failed);
    d.Update(0.0f);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_outcome);
    EXPECT_EQ(d.save_failed, failed ? 1 : 0);
  }
}

TEST_F(ModalDialogs, AWriterThatWillNotStartEndsTheSavingAsAFailure) {
  g_writer_starts = false;
  IGO3DModalSaveDialog d;
  confirm_save(d);
  EXPECT_EQ(g_saves, 1);
  EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving);
  // The failure is recorded during the button call itself, with the state still at saving.
  EXPECT_EQ(d.save_done, 1);
  EXPECT_EQ(d.save_failed, 1);
  d.Update(3.9f);
  EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving) << "the saving message still shows 4.0 s";
  d.Update(0.2f);
  EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_outcome);
}

TEST_F(ModalDialogs, TheGenericButtonLinePutsEachGlyphBeforeItsLabel) {
  lang_writer w;
  // Known labels at the two indices the prompts read make the whole line predictable.
  w.set_text(261, "Yes");
  w.set_text(322, "No");
  ui_text_test::global_text_scope texts(w);
  ASSERT_NE(texts.table, nullptr);
  struct row {
    bool confirm, cancel;
    const char* line;
  } cases[] = {{true, true, "~confirm  Yes     ~cancel  No"},
               {true, false, "~confirm  Yes"},
               {false, true, "~cancel  No"},
               {false, false, ""}};
  for (const row& r : cases) {
    IGO3DGenericModalDialog d;
    d.Show(100, r.confirm, r.cancel);
    EXPECT_STREQ(d.button->GetText().c_str(), r.line) << r.confirm << r.cancel;
    d.Update(3.0f);
    d.OnButton9(0);
    EXPECT_FALSE(d.IsVisible()) << "cancel answers whatever the prompts";
    EXPECT_EQ(d.GetResult(), 0);
  }
  IGO3DModalSaveDialog save;
  save.Show();
  EXPECT_STREQ(save.button->GetText().c_str(), "~confirm  Yes     ~cancel  No");
}

TEST_F(ModalDialogs, TheBackdropDarkensToHalfBlackOverHalfASecond) {
  IGO3DControllerDisconnectDialog d;
  d.Show(101);
  EXPECT_EQ(d.BackdropColour(), 0u);
  d.Update(0.25f);
  // Half the fade gives 0.5 x 0.5 x 255 = 63.75, cut to 63.
  EXPECT_EQ(d.BackdropColour() >> 24, 63u);
  d.Update(0.25f);
  EXPECT_EQ(d.BackdropColour(), 127u << 24) << "black at the integer part of 127.5";
  // The fade is over, and further time must not darken the backdrop beyond 127.
  d.Update(1.0f);
  EXPECT_EQ(d.BackdropColour(), 127u << 24);

  ngl_dynamic_buffers buffers;
  buffers.make();
  nglTexture screen;
  ui_text_test::begin_virtual_screen_scene(screen);
  // No model is bound here, so the index is set by hand to match the member drawn below.
  d.highlight_member = 4;
  matrix4x4 id;
  id.set_identity();
  // The null mesh is never read, because the matching index takes the backdrop branch.
  d.DrawMember(nullptr, 4, id, id, nullptr, nullptr);
  ASSERT_EQ(ngl_current_frame().meshes.size(), 1u) << "the backdrop in place of the member";
  nglMeshSection* section = ngl_current_frame().meshes[0].mesh->sections[0].section;
  ASSERT_NE(section, nullptr);
  // Repeats the layout of the backdrop's vertex, which is local to its own source; the two must
  // change together.
  struct vertex {
    int16_t x, y, z, pad;
    uint32_t colour;
    int16_t u, v;
  };
  const std::vector<vertex> v = ngl_section_vertices<vertex>(section);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].x, 1000);
  EXPECT_EQ(v[0].y, -9);
  EXPECT_EQ(v[3].z, 1000);
  EXPECT_EQ(v[3].u, 1024);
  EXPECT_EQ(v[1].colour, 127u << 24);
  // The frame still lists the backdrop mesh, so it is emptied before the buffers are released.
  ngl_reset_frame();
  buffers.release();
}

}  // namespace
