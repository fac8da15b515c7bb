#include "ui/dialogs/modal_dialogs.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/saves/storage.h"
#include "ui/dialogs/dialog_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"

namespace {

int g_saves = 0;

class ModalDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_saves = 0;
    ui_game_services s = dialog_game_services();
    s.save_current_slot = [] { ++g_saves; };
    install.emplace(ui_game_links, s);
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
  d.Update(1.0f);
  d.OnButton6(0);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_EQ(d.GetResult(), 1);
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
    d.Update(0.2f);
    d.OnButton6(0);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving);
    EXPECT_EQ(g_saves, 1);
    g_saves = 0;
    d.Update(10.0f);
    EXPECT_EQ(d.state, IGO3DModalSaveDialog::state_saving) << "only the done flag ends the saving";
    d.save_done = 1;
    d.save_failed = r.failed ? 1 : 0;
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
  d.SetState(IGO3DModalSaveDialog::state_saving);
  d.save_done = 1;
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
  EXPECT_EQ(g_saves, 0);
}

TEST_F(ModalDialogs, TheStoragesNoticeEndsTheSaving) {
  IGO3DModalSaveDialog d;
  d.SetState(IGO3DModalSaveDialog::state_saving);
  d.on_notify(soap::storage::get());
  EXPECT_EQ(d.save_done, soap::storage::get()->get_pending_request() == 0 ? 1 : 0);
}

TEST_F(ModalDialogs, TheDisconnectDialogHasPriority) {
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
  disconnect->Update(10.0f);
  disconnect->OnButton6(0);
  disconnect->OnButton9(0);
  EXPECT_TRUE(disconnect->IsVisible()) << "no button dismisses it";
  root->Update(3.0f);
  generic->OnButton6(0);
  EXPECT_FALSE(generic->IsVisible()) << "its state went on behind the disconnect dialog";
  delete g_fe_manager;
  g_fe_manager = nullptr;
}

}  // namespace
