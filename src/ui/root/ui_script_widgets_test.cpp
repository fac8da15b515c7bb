/*
 * Runs the script widget lists through a real front end built for each test: creation, liveness,
 * destruction, drawing, queue turns and use from two threads. Model widgets get their model from
 * the fixture's world, and removing that entity stands for the game taking it away. A widget is
 * then found dead and destroyed by the next liveness call, not at the moment its model goes. After
 * such a call, or any destroy, the test's own pointer is stale and may only be compared, which the
 * lists and lookups do by address.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/front_end.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget_model_test_support.h"

namespace {

// Begins with the answering_nothing links and overrides one, so the code under test is told that a
// world is running.
ui_game_services running_world() {
  ui_game_services s = answering_nothing<ui_game_services>();
  s.world_running = [] { return true; };
  return s;
}

// The world and the links are members, so they exist before SetUp makes the UI root. TearDown
// resets the root by hand so that the UI goes while both are still in place, and resets the frame
// last.
class ui_script_widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    world.add_model("ui_script_model", {"slot_a", "slot_b"});
    root = std::make_unique<ui_root_test::root_scope>();
    ui = root->ui;
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    root.reset();
    ngl_reset_frame();
  }
  static uint32_t hash(const char* name) { return compute_string_hash(name); }

  widget_model_world world;
  scoped_install<ui_game_services> links{ui_game_links, running_world()};
  std::unique_ptr<ui_root_test::root_scope> root;
  UIFrontEnd* ui = nullptr;
};

TEST_F(ui_script_widgets, the_five_creators_file_visible_widgets_in_their_lists) {
  // Restarting the counter makes the serials predictable: the first widget created gets 1 and the
  // fifth gets 5.
  IGO3DScriptWidget::id_counter = 0;
  IGO3DScriptWidget* model = ui->CreateScriptModelWidget(hash("ui_script_model"));
  IGO3DScriptWidget* layout = ui->CreateScriptWidget(hash("ui_no_layout"));
  IGO3DScriptWidget* text = ui->CreateScriptTextWidget(hash("ui_no_layout"), hash("ui_text_record"));
  IGO3DScriptWidget* mission = ui->CreateMissionTextWidget(hash("ui_script_model"), 0, hash("ui_HUD_mission_text"));
  IGO3DScriptWidget* hint = ui->CreateHintTextWidget(hash("ui_script_model"), 0, hash("ui_HUD_hint_text"));
  for (IGO3DScriptWidget* w : {model, layout, text, mission, hint}) {
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsVisible());
  }
  // Three of the creators share the general list, which keeps creation order; the mission and hint
  // creators each file in their own.
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{model, layout, text}));
  EXPECT_EQ(ui->mission_texts, (std::vector<IGO3DScriptWidget*>{mission}));
  EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{hint}));
  EXPECT_EQ(ui->script_widget_count.load(), 5u);
  EXPECT_EQ(model->GetId(), 1u);
  EXPECT_EQ(hint->GetId(), 5u);
  EXPECT_NE(entity_from_handle(model->model), nullptr);
  EXPECT_NE(entity_from_handle(mission->model), nullptr);
  EXPECT_EQ(text->text_record_name, hash("ui_text_record"));
  EXPECT_EQ(layout->assets_bound, 1) << "a layout widget binds its assets";
}

// A pointer a script hands back that no list holds is never touched: it is
// not live and destroying it does nothing.
TEST_F(ui_script_widgets, a_widget_in_no_list_is_not_live_and_is_left_alone) {
  IGO3DScriptWidget stray(0, 0);
  EXPECT_FALSE(ui->IsLiveScriptWidget(nullptr));
  // The widget is on the stack, so deleting it would be fatal. The lookup compares its address
  // with the list entries and stops there.
  EXPECT_FALSE(ui->IsLiveScriptWidget(&stray));
  EXPECT_FALSE(ui->DestroyScriptWidget(&stray));
  EXPECT_FALSE(ui->DestroyScriptWidget(nullptr));
  int not_a_widget = 7;
  // The parameter is a plain const void pointer, so even the address of an int may be asked about:
  // it is compared and not read.
  EXPECT_FALSE(ui->IsLiveScriptWidget(&not_a_widget));
  EXPECT_TRUE(stray.IsVisible());
}

TEST_F(ui_script_widgets, a_widget_whose_model_the_world_removed_is_destroyed_when_a_script_next_hands_it_in) {
  IGO3DScriptWidget* w = ui->CreateScriptModelWidget(hash("ui_script_model"));
  IGO3DScriptWidget* bare = ui->CreateScriptWidget(0);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(ui->IsLiveScriptWidget(w));
  EXPECT_TRUE(ui->IsLiveScriptWidget(bare)) << "a widget that never had a model has none to lose";
  scene_entity_world().destroy_entity(static_cast<entity_base*>(entity_from_handle(w->model)));
  // Asking is what destroys it. The stored model handle is nonzero but no longer resolves to an
  // entity, so the widget leaves its list and is deleted; bare has handle 0 and stays.
  EXPECT_FALSE(ui->IsLiveScriptWidget(w));
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{bare}));
  EXPECT_EQ(ui->script_widget_count.load(), 1u);
}

// By serial, a widget that went stays gone whoever stands at its address
// now; a dead model destroys it as the pointer test does.
TEST_F(ui_script_widgets, a_serial_names_only_the_widget_it_was_given_to) {
  // Serial 0 is refused before the lists are searched.
  EXPECT_EQ(ui->LiveScriptWidgetById(0), nullptr);
  IGO3DScriptWidget* gone = ui->CreateHintTextWidget(0, 0, 0);
  ASSERT_NE(gone, nullptr);
  // The serial must be copied out now, since the widget is deleted below and can no longer be
  // read.
  const uint32_t gone_id = gone->GetId();
  EXPECT_EQ(ui->LiveScriptWidgetById(gone_id), gone);
  ui->DestroyAllScriptWidgets();
  // The allocator may place this widget at the address just freed. A pointer could then match the
  // wrong widget, but the serial is new.
  IGO3DScriptWidget* next = ui->CreateHintTextWidget(0, 0, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(ui->LiveScriptWidgetById(gone_id), nullptr);
  EXPECT_FALSE(ui->DestroyScriptWidgetById(gone_id));
  EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{next}));
  EXPECT_EQ(ui->LiveScriptWidgetById(next->GetId()), next);

  IGO3DScriptWidget* modelled = ui->CreateMissionTextWidget(hash("ui_script_model"), 0, 0);
  ASSERT_NE(modelled, nullptr);
  const uint32_t modelled_id = modelled->GetId();
  scene_entity_world().destroy_entity(static_cast<entity_base*>(entity_from_handle(modelled->model)));
  // The lookup by serial also destroys a listed widget whose model has gone, so the mission list
  // is empty after this call.
  EXPECT_EQ(ui->LiveScriptWidgetById(modelled_id), nullptr);
  EXPECT_TRUE(ui->mission_texts.empty()) << "destroyed by the test";
  EXPECT_TRUE(ui->DestroyScriptWidgetById(next->GetId()));
  EXPECT_TRUE(ui->hint_texts.empty());
}

TEST_F(ui_script_widgets, destroys_singly_by_list_and_all_dropping_carried_widgets_and_the_camera) {
  IGO3DScriptWidget* parent = ui->CreateScriptModelWidget(hash("ui_script_model"));
  IGO3DScriptWidget* child = ui->CreateScriptModelWidget(hash("ui_script_model"));
  IGO3DScriptWidget* mission = ui->CreateMissionTextWidget(0, 0, 0);
  IGO3DScriptWidget* hint = ui->CreateHintTextWidget(0, 0, 0);
  parent->AttachChild(child, parent->FindMemberIndex(hash("slot_a")));
  ASSERT_TRUE(parent->Carries(child));
  ASSERT_NE(ui->camera, nullptr);
  ui->camera->MoveToMarker(child, hash("slot_b"), 0.5f, matrix4x4{});
  ASSERT_EQ(ui->camera->attached, child);

  // The child is in the general list. This call searches just the mission list, finds nothing and
  // leaves the child alone.
  EXPECT_FALSE(ui->DestroyMissionTextWidget(child)) << "only its own list";
  EXPECT_FALSE(ui->DestroyHintTextWidget(mission));
  // DestroyScriptWidget tries all three lists. Before the delete, the child is removed from the
  // parent that carries it and from the camera's attached pointer, either of which would otherwise
  // be left dangling.
  EXPECT_TRUE(ui->DestroyScriptWidget(child));
  EXPECT_FALSE(parent->Carries(child));
  EXPECT_EQ(ui->camera->attached, nullptr);
  EXPECT_FALSE(ui->DestroyScriptWidget(child)) << "gone";

  EXPECT_TRUE(ui->DestroyMissionTextWidget(mission));
  ui->CreateMissionTextWidget(0, 0, 0);
  ui->CreateMissionTextWidget(0, 0, 0);
  ui->DestroyAllMissionTextWidgets();
  EXPECT_TRUE(ui->mission_texts.empty());
  // Clearing the mission texts leaves the other lists alone, so the hint made at the start is
  // still there.
  EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{hint}));
  ui->CreateMissionTextWidget(0, 0, 0);
  ui->DestroyAllScriptWidgets();
  EXPECT_TRUE(ui->script_widgets.empty());
  EXPECT_TRUE(ui->mission_texts.empty());
  EXPECT_TRUE(ui->hint_texts.empty());
  EXPECT_EQ(ui->script_widget_count.load(), 0u);
}

// The parent drops a carried child whose model is gone while the UI walks
// its lists to draw: the child is not drawn, and goes at the next script
// call that names it.
TEST_F(ui_script_widgets, a_carried_child_whose_model_is_gone_is_dropped_by_the_draw_and_destroyed_later) {
  IGO3DScriptWidget* parent = ui->CreateScriptModelWidget(hash("ui_script_model"));
  IGO3DScriptWidget* child = ui->CreateScriptModelWidget(hash("ui_script_model"));
  // A third widget after the child shows that the draw goes on past it without removing an entry
  // from the list being walked.
  IGO3DScriptWidget* after = ui->CreateScriptModelWidget(hash("ui_script_model"));
  parent->AttachChild(child, parent->FindMemberIndex(hash("slot_a")));
  scene_entity_world().destroy_entity(static_cast<entity_base*>(entity_from_handle(child->model)));
  ngl_reset_frame();
  fe_manager_draw_igo();
  EXPECT_FALSE(parent->Carries(child));
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{parent, child, after})) << "the lists stay whole";
  // The draw only detached the child from its parent; this liveness call takes it out of the list
  // and deletes it.
  EXPECT_FALSE(ui->IsLiveScriptWidget(child));
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{parent, after}));
}

TEST_F(ui_script_widgets, only_the_first_visible_text_of_a_queue_ages_and_goes_at_its_lifetime) {
  IGO3DScriptWidget* hidden = ui->CreateMissionTextWidget(0, 0, 0);
  IGO3DScriptWidget* first = ui->CreateMissionTextWidget(0, 0, 0);
  IGO3DScriptWidget* second = ui->CreateMissionTextWidget(0, 0, 0);
  hidden->SetVisible(false);
  // A lifetime of 0 would end a visible text at its first turn, but the queue skips hidden widgets
  // before it looks at lifetimes.
  hidden->lifetime = 0.0f;
  first->lifetime = 0.25f;
  second->lifetime = 0.1f;
  for (int i = 0; i < 3; ++i) ui->UpdateMissionTextQueue(0.1f);
  // The lifetime is tested before the update. At the third turn the age is 0.2, below 0.25, so the
  // text is updated once more and reaches 0.3.
  EXPECT_NEAR(first->age, 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(second->age, 0.0f) << "waits its turn";
  // Now 0.3 is past 0.25, so this turn is spent on removing the first text; the second starts to
  // age only at the next call.
  ui->UpdateMissionTextQueue(0.1f);
  EXPECT_EQ(ui->mission_texts, (std::vector<IGO3DScriptWidget*>{hidden, second}));
  ui->UpdateMissionTextQueue(0.1f);
  EXPECT_NEAR(second->age, 0.1f, 1e-6f);
  // The second text's age has reached its lifetime of 0.1, and equality is enough for it to go.
  ui->UpdateMissionTextQueue(0.1f);
  EXPECT_EQ(ui->mission_texts, (std::vector<IGO3DScriptWidget*>{hidden})) << "a hidden text never goes";

  // A lifetime of 0 goes at the first turn; -1 never.
  IGO3DScriptWidget* at_once = ui->CreateHintTextWidget(0, 0, 0);
  at_once->lifetime = 0.0f;
  ui->UpdateHintTextQueue(0.1f);
  EXPECT_TRUE(ui->hint_texts.empty());
  IGO3DScriptWidget* forever = ui->CreateHintTextWidget(0, 0, 0);
  for (int i = 0; i < 100; ++i) ui->UpdateHintTextQueue(1.0f);
  EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{forever}));

  // The conversation menu holds the queues outside the pause menu.
  forever->lifetime = 0.5f;
  ui->conversation_menu->active = 1;
  ui->UpdateHintTextQueue(1.0f);
  // The age is still 0 after the hundred turns above, so time passed with a negative lifetime was
  // not counted, and the open conversation menu stopped this turn before the update.
  EXPECT_FLOAT_EQ(forever->age, 0.0f);
  ui->scrapbook->active = true;
  ui->UpdateHintTextQueue(1.0f);
  // An open scrapbook makes the queue skip the conversation menu test, so the same call now ages
  // the text. It is past its lifetime of 0.5, but would go only at the following turn.
  EXPECT_FLOAT_EQ(forever->age, 1.0f);
  ui->scrapbook->active = false;
  ui->conversation_menu->active = 0;
}

// A script thread makes and destroys widgets while the main thread updates
// and draws the UI: every change is under the lock, so the draw never sees
// a half-filed or deleted widget (the sanitizer build runs this too).
TEST_F(ui_script_widgets, a_script_thread_creates_and_destroys_while_the_ui_updates_and_draws) {
  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  std::thread script([&] {
    for (int i = 0; i < 400; ++i) {
      // No models: the world's entity list is the main thread's.
      IGO3DScriptWidget* w = i % 3 == 0   ? ui->CreateMissionTextWidget(0, 0, 0)
                             : i % 3 == 1 ? ui->CreateScriptWidget(0)
                                          : ui->CreateHintTextWidget(0, 0, 0);
      if (w != nullptr) ++made;
      // Even passes destroy their own widget at once, while odd ones leave theirs filed, so the
      // drawing thread meets lists of changing length.
      if (i % 2 == 0 && ui->IsLiveScriptWidget(w)) ui->DestroyScriptWidget(w);
      // Clears at i = 49, 99 and so on up to 399, so the last pass also ends with a clear.
      if (i % 50 == 49) ui->DestroyAllScriptWidgets();
    }
    done = true;
  });
  int frames = 0;
  // Runs until the script thread is done, and for at least ten frames even if it finishes early.
  // The cap below ends the loop if the thread never reports.
  while (!done.load() || frames < 10) {
    ui_front_end_update(1.0f / 30.0f);
    ngl_reset_frame();
    fe_manager_draw_igo();
    ++frames;
    if (frames > 100000) break;
  }
  // The lists are read below without the lock, which is allowed only once the other thread has
  // ended.
  script.join();
  EXPECT_EQ(made.load(), 400);
  const size_t left = ui->script_widgets.size() + ui->mission_texts.size() + ui->hint_texts.size();
  EXPECT_EQ(ui->script_widget_count.load(), left);
}

}  // namespace
