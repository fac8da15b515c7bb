#include "ui/register_ui.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "core/base/start_steps.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/ui/conversation_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/dialogs/conversation_records.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/radar/poi_placement.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/text.h"
#include "world/missions/objectives/mission_progression_data.h"
#include "world/missions/mission_manager_hooks.h"
#include "world/missions/quests/quest_conversation.h"

// The quest side reads the record through its own view; the two layouts
// must agree to the byte.
static_assert(sizeof(quest_conversation_record) == sizeof(conversation));
static_assert(offsetof(quest_conversation_record, speaker) == offsetof(conversation, owner));
static_assert(offsetof(quest_conversation_record, entries) == offsetof(conversation, entries));
static_assert(offsetof(quest_conversation_record, lines) == offsetof(conversation, lines));
static_assert(sizeof(quest_conversation_record_entry) == sizeof(ConversationEntry));
static_assert(offsetof(quest_conversation_record_entry, parameter) == offsetof(ConversationEntry, parameter));
static_assert(quest_conversation_resource_type == conversation_resource_type);

namespace {

// The game's start-up installs the conversation record's handler: a loaded
// conversation has its lines, and the quest side's view of the same record
// reads its speaker and condition entries.
TEST(RegisterUi, ConversationsLoadAsTheUisRecordAndTheQuestSideReadsThem) {
  resource_handler_table_reset();
  start_runner ui;
  ASSERT_TRUE(ui.start(ui_start));
  pack_writer w;
  w.add("talk", conversation_resource_type, conversation_writer(conversation_kit()));
  pack_test::loaded_pack pack(w);
  bool loaded = false;
  {
    resource_context_scope loading(&pack.slot);
    loaded = pack.slot.directory != nullptr && !pack.slot.load_step(nullptr);
  }
  ASSERT_TRUE(loaded);
  {
    resource_context_scope scope(&pack.slot);
    const auto* record = static_cast<const conversation*>(
        resource_find(resource_key(compute_string_hash("talk"), conversation_resource_type), nullptr, nullptr));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->line_count(), 12u);
    ASSERT_NE(record->line(8), nullptr);
    EXPECT_EQ(record->line(8)->type, 9u);

    const quest_conversation_record* view = find_quest_conversation_record("talk");
    ASSERT_EQ(static_cast<const void*>(view), static_cast<const void*>(record));
    EXPECT_EQ(view->speaker, 3u);
    ASSERT_EQ(view->entries.count, 3u);
    EXPECT_EQ(view->entries[0]->condition_kind, 1u);
    EXPECT_STREQ(view->entries[1]->parameter.c_str(), "q_mission");
    EXPECT_EQ(view->entries[2]->condition_kind, 7u);
  }
  pack.slot.unload_step(nullptr);
  ui.stop();
  resource_handler_table_reset();
}

// The mission manager's destination marker asks the ui's line check, and
// gets its own default back once the ui is gone.
TEST(RegisterUi, TheMissionMarkersLineCheckIsThePointOfInterestOne) {
  const auto before = mission_ui().poi_line_check;
  ASSERT_NE(before, &poi_line_check);
  start_runner ui;
  ASSERT_TRUE(ui.start(ui_start));
  EXPECT_EQ(mission_ui().poi_line_check, &poi_line_check);
  ui.stop();
  EXPECT_EQ(mission_ui().poi_line_check, before);
  resource_handler_table_reset();
}

// The UI registered over a front end with its objectives dialog, for the
// mission manager's dialogs; all put back at the end.
class success_dialog_scope {
 public:
  success_dialog_scope() : saved_(g_fe_manager), fe_(std::make_unique<FEManager>()) {
    ui_.start(ui_start);
    fe_->ui = new UIFrontEnd;
    if (fe_->ui->objectives_dialog == nullptr) fe_->ui->objectives_dialog = new IGO3DPauselessDialogWidget;
    g_fe_manager = fe_.get();
    mission_progression_registry::destroy();
  }
  ~success_dialog_scope() {
    mission_progression_registry::destroy();
    g_fe_manager = saved_;
    fe_.reset();
    ui_.stop();
    resource_handler_table_reset();
  }
  IGO3DPauselessDialogWidget* dialog() const { return fe_->ui->objectives_dialog; }

 private:
  FEManager* saved_;
  std::unique_ptr<FEManager> fe_;
  start_runner ui_;
};

// The mission manager's success screen: the mission's objective lines,
// typed one by one (list mode off), its options by the result kind, opened
// in mode 1 so the lines scroll.
TEST(RegisterUi, TheSuccessScreenListsTheMissionsObjectivesAndOpensToScroll) {
  success_dialog_scope scope;
  mission_progression_registry* reg = mission_progression_registry::instance();
  for (const char* text : {"first", "second"}) {
    mission_objective_data* o = reg->create_global_objective_data(true, false, false, true);
    o->description = mString(text);
    o->set_flag(mission_progression_data::flag_activated, true);
  }
  IGO3DPauselessDialogWidget* d = scope.dialog();
  d->list_mode = 1;
  mission_ui().open_success_dialog(1, 0);
  ASSERT_EQ(d->lines.size(), 2u);
  EXPECT_STREQ(d->lines[1]->GetText().c_str(), "- second");
  EXPECT_EQ(d->list_mode, 0);
  EXPECT_EQ(d->option1_shown, 0);
  EXPECT_EQ(d->option2_shown, 1);
  EXPECT_EQ(d->option_label_ids[1], 689);
  EXPECT_TRUE(d->IsOpen());
  EXPECT_EQ(d->mode, 1);
}

// The success screen's options by the result kind: 0 offers both (410 and
// 689), 1, 2 and 3 only the second (689, 3043, 410), any other none.
TEST(RegisterUi, TheSuccessScreenLabelsItsOptionsByTheResultKind) {
  success_dialog_scope scope;
  IGO3DPauselessDialogWidget* d = scope.dialog();
  const struct {
    int32_t kind;
    uint8_t first_shown, second_shown;
    int32_t first_label, second_label;
  } kinds[] = {{0, 1, 1, 410, 689}, {1, 0, 1, -1, 689}, {2, 0, 1, -1, 3043}, {3, 0, 1, -1, 410}, {7, 0, 0, -1, -1}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    d->Close();
    d->SetVisible(false);
    d->option_label_ids[0] = d->option_label_ids[1] = -1;
    mission_ui().open_success_dialog(k.kind, 0);
    EXPECT_EQ(d->option1_shown, k.first_shown);
    EXPECT_EQ(d->option2_shown, k.second_shown);
    EXPECT_EQ(d->option_label_ids[0], k.first_label);
    EXPECT_EQ(d->option_label_ids[1], k.second_label);
    EXPECT_EQ(d->title_text_id, 3436);
  }
}

}  // namespace
