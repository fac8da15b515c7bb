/*
 * Calls the natives by their script names, as a script would, and checks both the words they leave
 * and the state of a real UI root. Arguments are raw 32-bit words: num() makes a number, word() a
 * string and held() a widget's serial, while listed() turns an answered serial back into the
 * widget. One fixture runs over an entity world, the other over a world with models, for behaviour
 * that depends on markers and model handles. Tests about ownership also take script instances from
 * the pool and install the release hook, which they must remove again.
 */
#include "natives/ui/ui_widget_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vector3d.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/game_data/lang_writer.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/hud_input_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_root_test_support.h"
#include "ui/text/text.h"
#include "ui/text/text_test_support.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget_model_test_support.h"
#include "ui/widgets/widget_records.h"

namespace {

// A script number travels as the bits of its float, not as an integer: num(3) is the word of 3.0f.
uint32_t num(float f) { return float_word(f); }
// A string argument is the low 32 bits of its address, which is what fits into one word.
uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
// The value a script holds for a widget: its serial.
uint32_t held(const IGO3DScriptWidget* w) { return w->GetId(); }
// The listed widget a script's value names, or null.
IGO3DScriptWidget* listed(UIFrontEnd* ui, uint32_t value) {
  // A creator may file its widget in any of these three lists. They are searched directly and not
  // through the UI's live lookup, because that lookup can destroy a widget whose model is gone and
  // so change what a test is about to check.
  for (const auto* list : {&ui->script_widgets, &ui->mission_texts, &ui->hint_texts})
    for (IGO3DScriptWidget* w : *list)
      if (w->GetId() == value) return w;
  return nullptr;
}
// The index of the clock separator among the game texts. The formatting test sets that text to a
// full stop, the mark seen in 01:01.500.
constexpr int32_t clock_separator_index = 258;

// Returns the words the native left, so an empty vector means that it gave no answer. Without an
// instance the widgets made have no owner and stay until something destroys them.
std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args, script_instance* instance = nullptr) {
  return call_listed_native(ui_widget_natives(), name, args, instance);
}

class UiWidgetNatives : public entity_test::world_fixture {
  using world_fixture = entity_test::world_fixture;
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The root goes up after the world and comes down before it, so the UI's widgets are gone
    // before the world their models live in.
    root = std::make_unique<ui_root_test::root_scope>();
    ui = root->ui;
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    root.reset();
    world_fixture::TearDown();
  }
  IGO3DScriptWidget* created(const char* name, std::vector<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    EXPECT_EQ(out.size(), 1u) << name;
    // EXPECT_EQ does not stop the test, so the empty case is handled here before out[0] is read.
    // The result is also null when the native answered 0 or a serial that is in no list.
    return out.empty() ? nullptr : listed(ui, out[0]);
  }
  std::unique_ptr<ui_root_test::root_scope> root;
  UIFrontEnd* ui = nullptr;
};

TEST_F(UiWidgetNatives, TheCreatorsAnswerTheWidgetsTheyFiled) {
  IGO3DScriptWidget* model = created("slf__create_3d_widget__str__t", {word("ui_nothing")});
  IGO3DScriptWidget* button = created("slf__create_3d_button_widget__num__t", {num(3)});
  IGO3DScriptWidget* layout = created("slf__create_3d_widget_from_params__str__t", {word("ui_layout")});
  IGO3DScriptWidget* text =
      created("slf__create_3d_text_widget_from_params__str__str__t", {word("ui_layout"), word("ui_text")});
  IGO3DScriptWidget* mission = created("slf__create_3d_mission_text_widget__str__t", {word("ui_model")});
  IGO3DScriptWidget* hint = created("slf__create_3d_hint_text_widget__str__t", {word("ui_model")});
  // Comparing whole vectors checks three things at once: which list each creator filed its widget
  // in, the order of filing, and that nothing else was added.
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{model, button, layout, text}));
  EXPECT_EQ(ui->mission_texts, (std::vector<IGO3DScriptWidget*>{mission}));
  EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{hint}));
  EXPECT_EQ(text->text_record_name, compute_string_hash("ui_text"));
  // The string the script passed, ui_model, names only the model. The text record is the fixed one
  // of the queue.
  EXPECT_EQ(mission->text_record_name, compute_string_hash("ui_HUD_mission_text"));
  EXPECT_EQ(hint->text_record_name, compute_string_hash("ui_HUD_hint_text"));

  EXPECT_TRUE(call("slf__destroy_3d_widget__widget_3d__t", {held(layout)}).empty());
  EXPECT_EQ(ui->script_widgets.size(), 3u);
  call("slf__destroy_all_3d_hint_text_widgets__t", {});
  EXPECT_TRUE(ui->hint_texts.empty());
  // The mission text made above is still listed at this point, so this also shows that destroying
  // all widgets empties the mission list and not just script_widgets.
  call("slf__destroy_all_3d_widgets__t", {});
  EXPECT_TRUE(ui->script_widgets.empty());
  EXPECT_TRUE(ui->mission_texts.empty());

  // Without a UI there is nothing to make.
  UIFrontEnd* kept = g_fe_manager->ui;
  // The manager is shared by the whole program, so the UI must be put back after the call; the
  // fixture's teardown still has a root to take down. A creator without a UI still leaves one
  // word, 0.
  g_fe_manager->ui = nullptr;
  EXPECT_EQ(call("slf__create_3d_widget__str__t", {word("ui_nothing")}), (std::vector<uint32_t>{0u}));
  g_fe_manager->ui = kept;
}

TEST_F(UiWidgetNatives, TheClassForwardsToTheWidgetAndItsMemberTexts) {
  IGO3DScriptWidget* w = created("slf__create_3d_widget_from_params__str__t", {word("ui_layout")});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(call("slf__widget_3d__is_valid__t", {held(w)}), (std::vector<uint32_t>{num(1)}));
  call("slf__widget_3d__set_position__num__num__t", {held(w), num(100), num(50)});
  // Set after x and y on purpose: the checks below want them still at 100 and 50, which shows that
  // set_z carries the old values over.
  call("slf__widget_3d__set_z__num__t", {held(w), num(7)});
  call("slf__widget_3d__set_scale__num__t", {held(w), num(2)});
  call("slf__widget_3d__set_scale_offset__vector3d__t", {held(w), num(1), num(2), num(3)});
  call("slf__widget_3d__set_continuous_spin__num__t", {held(w), num(0.5f)});
  call("slf__widget_3d__set_max_timer__num__t", {held(w), num(4)});
  call("slf__widget_3d__set_persistent__num__t", {held(w), num(1)});
  call("slf__widget_3d__set_widescreen_alignment__num__t", {held(w), num(2.9f)});
  call("slf__widget_3d__set_shown__num__t", {held(w), num(0)});
  EXPECT_FLOAT_EQ(w->GetX(), 100.0f);
  EXPECT_FLOAT_EQ(w->GetY(), 50.0f);
  EXPECT_FLOAT_EQ(w->GetDepth(), 7.0f);
  EXPECT_FLOAT_EQ(w->GetScale(), 2.0f);
  // The widget stores the components in another order than the setter takes them, and index 2
  // holds y. Had the native swapped y and z, this would read 3.
  EXPECT_FLOAT_EQ(w->scale_offset[2], 2.0f) << "x, y, z in that order to the setter";
  EXPECT_FLOAT_EQ(w->spin_rate, 0.5f);
  EXPECT_FLOAT_EQ(w->lifetime, 4.0f);
  EXPECT_EQ(w->persistent, 1);
  EXPECT_EQ(w->GetWidescreenAlignment(), 2u);
  EXPECT_FALSE(w->IsVisible());
  // Numbers past the integers are held to the nearest end, infinities are 0.
  const struct {
    float in;
    uint32_t out;
  } alignments[] = {{3.0e9f, 0x7FFFFFFFu}, {-1.0e20f, 0x80000000u}, {INFINITY, 0u}, {2.9f, 2u}};
  // 3.0e9 would fit a uint32_t, but the number goes through int32_t first and stops at 0x7FFFFFFF.
  // In the same way -1.0e20 stops at the lowest int32_t, whose bits read as 0x80000000 when
  // unsigned.
  for (const auto& a : alignments) {
    call("slf__widget_3d__set_widescreen_alignment__num__t", {held(w), num(a.in)});
    EXPECT_EQ(w->GetWidescreenAlignment(), a.out) << a.in;
  }

  call("slf__widget_3d__set_text_shown__num__num__t", {held(w), num(5), num(0)});
  call("slf__widget_3d__set_text_pos__num__num__num__t", {held(w), num(5), num(30), num(40)});
  // GetMemberText makes a text on first use too, so a pointer that is not null proves little by
  // itself. The hidden state and the x of 30 show that this is the text the two calls above worked
  // on.
  IGO3DText* text = w->GetMemberText(5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(w->owned_texts.size(), 1u) << "one text for the member";
  EXPECT_FALSE(text->IsVisible());
  EXPECT_FLOAT_EQ(text->GetElement()->x, 30.0f);
  // Member -2 names nothing: no text is made.
  call("slf__widget_3d__set_text_shown__num__num__t", {held(w), num(-2), num(1)});
  EXPECT_EQ(w->owned_texts.size(), 1u);
  EXPECT_EQ(call("slf__widget_3d__get_child_id_from_name__str__t", {held(w), word("none")}),
            (std::vector<uint32_t>{num(-2)}));
}

// A widget a script hands in that no list holds is left alone, and the
// functions that answer give the invalid value.
TEST_F(UiWidgetNatives, AWidgetInNoListIsLeftAloneAndAnswersTheInvalidValue) {
  // A real widget that was not made through the UI, so it exists but is in none of its lists.
  IGO3DScriptWidget stray(0, 0);
  stray.Init();
  const uint32_t garbage = 0x00001234u;  // never read
  // Three kinds of dead value: the serial of an unlisted widget, a number that names nothing, and
  // the null widget. If a native took any of them for an address, the second would make it read
  // arbitrary memory.
  for (uint32_t handle : {held(&stray), garbage, 0u}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(call("slf__widget_3d__is_valid__t", {handle}), (std::vector<uint32_t>{num(0)}));
    EXPECT_EQ(call("slf__widget_3d__is_anim_playing__t", {handle}), (std::vector<uint32_t>{num(0)}));
    EXPECT_EQ(call("slf__widget_3d__is_text_done_updating__num__t", {handle, num(1)}),
              (std::vector<uint32_t>{num(1)}))
        << "no text has nothing left to reveal";
    EXPECT_EQ(call("slf__widget_3d__get_child_id_from_name__str__t", {handle, word("slot")}),
              (std::vector<uint32_t>{num(-2)}));
    EXPECT_TRUE(call("slf__widget_3d__set_scale__num__t", {handle, num(9)}).empty());
    // The last word counts the slots after the widget: 2, for member 1 and text id 317, with no
    // values to format. The call must take all four words even though the widget is not live.
    EXPECT_TRUE(call("slf__widget_3d__set_text__num__num__t", {handle, num(1), num(317), num(2)}).empty());
    EXPECT_TRUE(call("slf__destroy_3d_widget__widget_3d__t", {handle}).empty());
    EXPECT_TRUE(call("slf__move_ui_camera_to_marker__widget_3d__str__num__t", {handle, word("m"), num(1)}).empty());
  }
  // The scale would be 9 had the setter reached the widget. Likewise the text functions called
  // above made no text, and the camera was not attached to anything.
  EXPECT_FLOAT_EQ(stray.GetScale(), 1.0f);
  EXPECT_TRUE(stray.owned_texts.empty());
  EXPECT_EQ(ui->camera->attached, nullptr);
}

// Each nudge moves one value of the camera by its step from home (320, 240,
// -514), and going home puts every value back, whatever the nudges did.
TEST_F(UiWidgetNatives, TheCameraIsNudgedAndSentHome) {
  IGO3DCameraWidget* c = ui->camera;
  ASSERT_NE(c, nullptr);
  // The order here fixes the meaning of the value column in the table below: 0 to 2 are x, y and
  // depth, 3 to 5 are tilt, spin and rotation.
  auto values = [c] {
    return std::vector<float>{c->GetX(), c->GetY(), c->GetDepth(), c->GetTilt(), c->GetSpin(), c->GetRotation()};
  };
  const std::vector<float> home{320.0f, 240.0f, -514.0f, 0.0f, 0.0f, 0.0f};
  const struct {
    const char* name;
    int value;
    float step;
  } nudges[] = {{"slf__ui_camera_inc_x_pos__t", 0, 10.0f},     {"slf__ui_camera_dec_x_pos__t", 0, -10.0f},
                {"slf__ui_camera_inc_y_pos__t", 1, 10.0f},     {"slf__ui_camera_dec_y_pos__t", 1, -10.0f},
                {"slf__ui_camera_inc_z_pos__t", 2, 10.0f},     {"slf__ui_camera_dec_z_pos__t", 2, -10.0f},
                {"slf__ui_camera_inc_tilt__t", 3, 0.01f},      {"slf__ui_camera_dec_tilt__t", 3, -0.01f},
                {"slf__ui_camera_inc_spin__t", 4, 0.01f},      {"slf__ui_camera_dec_spin__t", 4, -0.01f},
                {"slf__ui_camera_inc_rotation__t", 5, 0.01f},  {"slf__ui_camera_dec_rotation__t", 5, -0.01f}};
  for (const auto& nudge : nudges) {
    SCOPED_TRACE(nudge.name);
    // Each nudge starts from home, so the steps do not add up over the table. From the second pass
    // on, the check that follows also shows that the previous nudge was undone.
    call("slf__move_ui_camera_to_home__num__t", {num(0.0f)});
    EXPECT_EQ(values(), home);
    EXPECT_TRUE(call(nudge.name, {}).empty());
    std::vector<float> want = home;
    want[nudge.value] += nudge.step;
    // The whole set is compared, so a nudge that also moved another value would fail. Exact
    // equality holds for these floats because both sides do the same sum, such as 320 + 10 or 0 +
    // 0.01.
    EXPECT_EQ(values(), want);
  }
  call("slf__ui_camera_set_edit_mode__num__t", {num(1)});
  EXPECT_EQ(c->edit_mode, 1);
  // The last nudge left the rotation at -0.01. All values must be home at once, although the move
  // still has its full 0.75 to run.
  call("slf__move_ui_camera_to_home__num__t", {num(0.75f)});
  EXPECT_FLOAT_EQ(c->move_left, 0.75f);
  EXPECT_EQ(values(), home);
}

// The text a script sets comes from the string table by id, its button
// tokens named by their keys while the keyboard is in use, formatted with
// the values after the id; "$" shows nothing.
TEST_F(UiWidgetNatives, SetTextFormatsTheLocalisedTextWithTheValuesPassed) {
  lang_writer lang;
  // The texts must all be written before global_text_scope is built from the writer further down;
  // the single entries are set over the game texts.
  lang.set_game_texts();
  lang.set_text(clock_separator_index, ".");
  // Under %t, 125.7 seconds are 2 minutes and 5 seconds, with the fraction dropped. Under %T, 61.5
  // seconds are 1 minute, 1 second and 500 milliseconds. A time of 0 or less shows dashes. %d cuts
  // 3.9 to 3, and %f shows a third with three decimals.
  const struct {
    int32_t id;
    const char* format;
    std::vector<float> values;
    const char* shown;
  } cases[] = {
      {10, "Left %t", {125.7f}, "Left 02:05"},
      {11, "Best %T", {61.5f}, "Best 01:01.500"},
      {12, "%t / %T", {0.0f, -1.0f}, "--:-- / --:--.---"},
      {13, "$", {}, ""},
      {14, "%d of %d at %f, 100%%", {3.9f, 7.0f, 1.0f / 3.0f}, "3 of 7 at 0.333, 100%"},
      {15, "Press ~jump now", {}, "Press [Space] now"},
      {16, "%d %d", {4.0f}, "4 0"},  // a value the script did not pass reads 0
  };
  // A script's text id counts from the end of the global texts, so the text that a script calls 10
  // is stored at global_text_count + 10.
  for (const auto& c : cases) lang.set_text(global_text_count + c.id, c.format);
  ui_text_test::global_text_scope texts(lang);
  hud_test::input_in_use input;
  // Puts the keyboard in use with the token bound to key 57. The naming function answers Space for
  // whatever key it is asked about, which gives the [Space] in the expected text.
  input.use(true, {{"~jump", 57}}, [](int) { return std::string("Space"); });

  IGO3DScriptWidget* w = created("slf__create_3d_widget_from_params__str__t", {word("ui_layout")});
  ASSERT_NE(w, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Member 2.5 is truncated to 2, the member read back below.
    std::vector<uint32_t> args = {held(w), num(2.5f), num(static_cast<float>(c.id))};
    for (float value : c.values) args.push_back(num(value));
    // The count is worked out before it is pushed itself. For "Left %t" the vector holds widget,
    // member, id and 125.7, four words, so the count is 3.
    args.push_back(num(static_cast<float>(args.size() - 1)));  // the slots after the widget
    EXPECT_TRUE(call("slf__widget_3d__set_text__num__num__t", args).empty()) << "every slot taken, nothing left";
    // All cases share the text of member 2, so each one must replace what the last one left. The
    // "$" case follows one that shows dashes, and so proves that old text is cleared.
    IGO3DText* text = w->GetMemberText(2);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText().c_str(), c.shown);
  }
}

// A widget that went without its script's doing (its hint timed out, or
// every widget was destroyed) leaves the script a value that stays dead,
// even when the next widget made stands at its address: the value never
// reaches the new widget, and the first script's end does not take it.
TEST_F(UiWidgetNatives, AGoneWidgetsValueNeverReachesTheNextWidgetMade) {
  // The pool has to be set up before instances can be taken from it, and the hook installed before
  // release_owned can destroy any widgets.
  vm_pools_setup();
  install_ui_widget_release_hook();
  const struct {
    const char* how;
    void (*go)(UIFrontEnd* ui, uint32_t value);
  } ways[] = {
      {"hint timed out",
       [](UIFrontEnd* ui, uint32_t value) {
         // With a lifetime of 0 the hint is over at the queue's next update, so it goes without
         // its script having destroyed it.
         call("slf__widget_3d__set_max_timer__num__t", {value, num(0)});
         ui->UpdateHintTextQueue(0.1f);
       }},
      {"all destroyed", [](UIFrontEnd*, uint32_t) { call("slf__destroy_all_3d_widgets__t", {}); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    // The first instance makes a widget and loses it; the second makes the next one, which may
    // land at the same address.
    auto* first = static_cast<script_instance*>(script_instance_pool.take());
    auto* second = static_cast<script_instance*>(script_instance_pool.take());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->construct(0x1111, 0, 0);
    second->construct(0x2222, 0, 0);
    const std::vector<uint32_t> made = call("slf__create_3d_hint_text_widget__str__t", {word("x")}, first);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(listed(ui, made[0]), nullptr);
    way.go(ui, made[0]);
    ASSERT_TRUE(ui->hint_texts.empty());

    const std::vector<uint32_t> next = call("slf__create_3d_hint_text_widget__str__t", {word("x")}, second);
    ASSERT_EQ(next.size(), 1u);
    IGO3DScriptWidget* other = listed(ui, next[0]);
    ASSERT_NE(other, nullptr);
    // The serials must differ even if the memory was used again, since the checks that follow
    // depend on the old value naming nothing.
    EXPECT_NE(next[0], made[0]);
    EXPECT_EQ(call("slf__widget_3d__is_valid__t", {made[0]}), (std::vector<uint32_t>{num(0)}));
    call("slf__widget_3d__set_scale__num__t", {made[0], num(9)});
    EXPECT_FLOAT_EQ(other->GetScale(), 1.0f) << "the old value drives nothing";
    // The first instance still has the lost widget on its record, because neither way of losing it
    // went through slf__destroy_3d_widget. The release hands that dead serial to the UI, which
    // must find nothing and leave the second widget alone.
    first->release_owned();
    EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{other})) << "not the first script's";
    // The same must hold when the first script asks for the destruction itself with its old value.
    call("slf__destroy_3d_widget__widget_3d__t", {made[0]}, first);
    EXPECT_EQ(ui->hint_texts, (std::vector<IGO3DScriptWidget*>{other}));
    EXPECT_EQ(call("slf__widget_3d__is_valid__t", {next[0]}), (std::vector<uint32_t>{num(1)}));
    // The living widget belongs to the second instance, so this release does destroy it. That also
    // leaves the list empty for the next way.
    second->release_owned();
    EXPECT_TRUE(ui->hint_texts.empty());
    script_instance_pool.give_back(first);
    script_instance_pool.give_back(second);
  }
  // The hook is set for the owned kind and not for one instance, so it has to be cleared here or
  // it would stay in place for the tests that follow.
  remove_ui_widget_release_hook();
}

TEST_F(UiWidgetNatives, FadesAndNamedChildrenAndFonts) {
  IGO3DScriptWidget* w = created("slf__create_3d_widget_from_params__str__t", {word("ui_layout")});
  ASSERT_NE(w, nullptr);
  // An alpha between the two ends, so that the checks can tell a fade with a fixed start from one
  // that continues at the current alpha.
  call("slf__widget_3d__set_alpha__num__t", {held(w), num(0.5f)});
  call("slf__widget_3d__fade_in__num__t", {held(w), num(2.0f)});
  EXPECT_FLOAT_EQ(w->GetAlpha(), 0.0f) << "a fade in starts from alpha 0";
  call("slf__widget_3d__fade_out__num__t", {held(w), num(2.0f)});
  EXPECT_FLOAT_EQ(w->GetAlpha(), 1.0f) << "a fade out starts from alpha 1";
  // No widget keeps children by name; a model without markers has no text id.
  for (const char* name : {"slf__widget_3d__get_child_id_from_name__str__t",
                           "slf__widget_3d__get_text_id_from_name__str__t", "slf__widget_3d__get_text_id__str__t"})
    EXPECT_EQ(call(name, {held(w), word("slot")}), (std::vector<uint32_t>{num(-2)})) << name;
  call("slf__widget_3d__set_text_font__num__num__t", {held(w), num(1), num(3.7f)});
  IGO3DText* text = w->GetMemberText(1);
  ASSERT_NE(text, nullptr);
  // A positive alpha turns the shadow on and stores the value; the 0 that follows must turn it off
  // without being stored.
  call("slf__widget_3d__set_text_shadow_alpha__num__num__t", {held(w), num(1), num(0.25f)});
  EXPECT_EQ(text->GetElement()->drop_shadow, 1);
  EXPECT_FLOAT_EQ(text->GetShadowAlpha(), 0.25f);
  call("slf__widget_3d__set_text_shadow_alpha__num__num__t", {held(w), num(1), num(0.0f)});
  EXPECT_EQ(text->GetElement()->drop_shadow, 0);
  EXPECT_FLOAT_EQ(text->GetShadowAlpha(), 0.25f) << "turned off, its alpha kept";
  // The debug form takes its slots and shows nothing.
  EXPECT_TRUE(call("slf__widget_3d__set_text_debug__num__str__t", {held(w), num(1), word("x"), num(7), num(3)}).empty());
}

// Widgets over real models: a marker's index is a text id, never a child's;
// a button widget takes its glyph's model; a widget whose model the world
// removed is destroyed by the next test.
class UiWidgetNativesOverModels : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<widget_model_world>();
    // Gives the model one marker, score, for the text id test. The plain model after it carries
    // the glyph name of button kind 3.
    world->add_model("ui_marked", {"score"});
    world->add_plain_model("ui_button_xe_b");
    root = std::make_unique<ui_root_test::root_scope>();
    ui = root->ui;
    ASSERT_NE(ui, nullptr);
  }
  void TearDown() override {
    // The UI goes first, as its widgets refer to models by handles into this world.
    root.reset();
    world.reset();
  }
  IGO3DScriptWidget* created(const char* name, std::vector<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    EXPECT_EQ(out.size(), 1u) << name;
    return out.empty() ? nullptr : listed(ui, out[0]);
  }
  std::unique_ptr<widget_model_world> world;
  std::unique_ptr<ui_root_test::root_scope> root;
  UIFrontEnd* ui = nullptr;
};

TEST_F(UiWidgetNativesOverModels, AMarkerIsATextIdAndNoChild) {
  IGO3DScriptWidget* w = created("slf__create_3d_widget__str__t", {word("ui_marked")});
  ASSERT_NE(w, nullptr);
  // A handle that is not 0 shows that the model was found by name. Without it the marker lookup
  // below would have nothing to search.
  ASSERT_NE(w->model, 0u);
  const std::vector<uint32_t> id = call("slf__widget_3d__get_text_id__str__t", {held(w), word("score")});
  ASSERT_EQ(id.size(), 1u);
  EXPECT_GE(word_float(id[0]), 0.0f) << "the marker's index";
  // The marker does exist on this model, and still both by-name functions answer -2, since they
  // look nothing up.
  EXPECT_EQ(call("slf__widget_3d__get_child_id_from_name__str__t", {held(w), word("score")}),
            (std::vector<uint32_t>{num(-2)}));
  EXPECT_EQ(call("slf__widget_3d__get_text_id_from_name__str__t", {held(w), word("score")}),
            (std::vector<uint32_t>{num(-2)}));
}

TEST_F(UiWidgetNativesOverModels, AButtonWidgetTakesItsGlyphsModel) {
  ASSERT_NE(ui->face_buttons, nullptr);
  // 3.9 is cut to kind 3, whose glyph model the fixture has added. A value rounded to 4 would ask
  // for another glyph.
  IGO3DScriptWidget* b = created("slf__create_3d_button_widget__num__t", {num(3.9f)});
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->model, 0u) << "kind 3: ui_button_xe_b";
  // A kind without a glyph still gives a listed widget; only its model handle is 0.
  IGO3DScriptWidget* none = created("slf__create_3d_button_widget__num__t", {num(12)});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->model, 0u) << "no glyph of kind 12: the empty name";
}

TEST_F(UiWidgetNativesOverModels, AWidgetWhoseModelDiedIsDestroyedByTheNextTest) {
  IGO3DScriptWidget* w = created("slf__create_3d_mission_text_widget__str__t", {word("ui_marked")});
  ASSERT_NE(w, nullptr);
  auto* model = static_cast<entity_base*>(entity_from_handle(w->model));
  ASSERT_NE(model, nullptr);
  // Removes the model in the world without telling the UI, so the widget stays listed with a
  // handle that leads nowhere.
  world_destroy_entity(&world->list, model);
  // This call does two things: it answers 0 and it destroys the widget. The list checked next is
  // empty because of the question, not because of the removal above.
  EXPECT_EQ(call("slf__widget_3d__is_valid__t", {held(w)}), (std::vector<uint32_t>{num(0)}));
  EXPECT_TRUE(ui->mission_texts.empty()) << "destroyed by the test";
}

// An ending instance takes the widgets it made and that are still alive.
TEST_F(UiWidgetNatives, AnEndingInstanceDestroysItsWidgets) {
  vm_pools_setup();
  install_ui_widget_release_hook();
  auto* instance = static_cast<script_instance*>(script_instance_pool.take());
  ASSERT_NE(instance, nullptr);
  instance->construct(0x1234, 0, 0);
  // Made directly through the UI and not by a native, so no instance has it on record and the
  // release must pass it by.
  IGO3DScriptWidget* other = ui->CreateScriptWidget(0);
  const std::vector<uint32_t> a = call("slf__create_3d_widget__str__t", {word("x")}, instance);
  const std::vector<uint32_t> b = call("slf__create_3d_hint_text_widget__str__t", {word("x")}, instance);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  // Destroying through the native also takes the serial off the instance's record, which leaves
  // only the hint for the release below.
  call("slf__destroy_3d_widget__widget_3d__t", {a[0]}, instance);
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{other}));
  // Runs the installed hook over the record. The hint is in another list than the first widget,
  // which shows that the release works by serial and not by list.
  instance->release_owned();
  EXPECT_TRUE(ui->hint_texts.empty());
  EXPECT_EQ(ui->script_widgets, (std::vector<IGO3DScriptWidget*>{other})) << "not its own";
  script_instance_pool.give_back(instance);
  remove_ui_widget_release_hook();
}

}  // namespace
