/*
 * Exercises the 3-D interface widget from its record to its draw calls. The first tests use
 * widgets with the default record and step moves, fades and blinks by hand. WidgetFromPack then
 * loads a pack of layouts, WidgetModel adds models with named members, and WidgetDraw adds the
 * draw state, each fixture building on the one before. Probe subclasses override the draw hooks to
 * log what reaches them. Much of the state is global (handler table, aspect factor, draw state,
 * frame lists, meters), so the tests and fixtures set it up and put it back in a fixed order.
 */
#include "ui/widgets/widget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/mocomp/animation_add_on.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "hero/progression/meter_manager.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_record.h"
#include "audio/game_sound_objects.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ui/widget_model_kit.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ui/uip3dt_writer.h"
#include "fixtures/ui/ui_param_writer.h"
#include "fixtures/ui/uip3dw_writer.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_model_test_support.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/combo_meter.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/widgets/scene/light_widget.h"
#include "ui/widgets/debug_widgets.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/missing_layouts.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget_records.h"

namespace {

TEST(Widget, EmptyNameStandsAtTheCentreWithADefaultRecord) {
  IGO3DWidget w(0);
  ASSERT_NE(w.parameters, nullptr);
  EXPECT_FLOAT_EQ(w.GetX(), 320.0f);
  EXPECT_FLOAT_EQ(w.GetY(), 240.0f);
  EXPECT_FLOAT_EQ(w.GetDepth(), 0.0f);
  EXPECT_FLOAT_EQ(w.GetScale(), 1.0f);
  EXPECT_FLOAT_EQ(w.GetTilt() + w.GetRotation() + w.GetSpin(), 0.0f);
  EXPECT_TRUE(w.IsVisible());
  // Comparing the whole word, not one bit, also shows that flag_pack_record is clear, so the
  // record is the widget's own.
  EXPECT_EQ(w.flags, IGO3DWidget::flag_visible) << "an owned record";
  EXPECT_EQ(w.model, 0u);
  EXPECT_EQ(w.mesh_param_a, -1);
  EXPECT_EQ(w.mesh_param_b, -1);
  // -2 stands for no member, because -1 is a real answer: FindMemberIndex gives it for the model's
  // own name.
  EXPECT_EQ(w.camera_member, -2);
  EXPECT_EQ(w.move_easing, 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(w.parameters) % 64, 0u);
  EXPECT_NEAR(w.parameters->placement->m[3][2], 5.14f, 1e-6f);
}

// SetColor(2, -1, 0.5) stores (1, 0, 0.5). The other setters keep what they are handed, so an
// alpha of 2.5 or a negative scale goes on to whatever reads it later.
TEST(Widget, OnlySetColorClamps) {
  IGO3DWidget w(0);
  w.SetColor(2.0f, -1.0f, 0.5f);
  EXPECT_FLOAT_EQ(w.tint[0], 1.0f);
  EXPECT_FLOAT_EQ(w.tint[1], 0.0f);
  EXPECT_FLOAT_EQ(w.tint[2], 0.5f);
  w.SetAlpha(2.5f);
  w.SetScaleFactor(-3.0f);
  w.SetAlphaFactor(4.0f);
  w.SetUVOffset(-2.0f, 9.0f);
  w.SetScale(-1.0f);
  EXPECT_FLOAT_EQ(w.GetAlpha(), 2.5f);
  EXPECT_FLOAT_EQ(w.GetScaleFactor(), -3.0f);
  EXPECT_FLOAT_EQ(w.GetAlphaFactor(), 4.0f);
  EXPECT_FLOAT_EQ(w.uv_offset[0], -2.0f);
  EXPECT_FLOAT_EQ(w.GetScale(), -1.0f);
}

TEST(Widget, ScaleOffsetTakesXThenZThenY) {
  IGO3DWidget w(0);
  // Three different values are needed to show the order: the second argument goes to slot 2 and
  // the third to slot 1, giving {1, 3, 2}.
  w.SetScaleOffset(1.0f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(w.scale_offset[0], 1.0f);
  EXPECT_FLOAT_EQ(w.scale_offset[1], 3.0f);
  EXPECT_FLOAT_EQ(w.scale_offset[2], 2.0f);
}

TEST(Widget, PlacementSettersRecomputeButScaleDoesNot) {
  IGO3DWidget w(0);
  // Worked through the placement: (420 - 320) x 0.01 = 1, (240 - 140) x 0.01 = 1 and 30 x 0.01 +
  // 5.14 = 5.44.
  w.SetPosition(420.0f, 140.0f, 30.0f);
  // A reference, so it shows what later setters write, provided they write into the same matrix
  // and do not replace it. The copy in before is what the comparisons are made against.
  const matrix4x4& m = *w.parameters->placement;
  EXPECT_NEAR(m.m[3][0], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][1], 1.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][2], 5.44f, 1e-5f);
  const matrix4x4 before = m;
  w.SetScale(5.0f);
  EXPECT_EQ(std::memcmp(&before, &m, sizeof m), 0) << "SetScale does not move the widget";
  w.SetDepth(0.0f);
  EXPECT_FLOAT_EQ(w.GetX(), 420.0f);
  EXPECT_FLOAT_EQ(w.GetY(), 140.0f);
  EXPECT_NEAR(m.m[3][2], 5.14f, 1e-5f);
  w.SetSpin(1.0f);
  EXPECT_NE(std::memcmp(&before, &m, sizeof m), 0);
}

// ---- the move tween ----

TEST(WidgetMove, EasingAtStartHalfAndEnd) {
  // 5.5 is 1 + 9 x 0.5: easing 1 agrees with log10(1 + 9t), which is 0 at the start, 0.7404 at
  // half and 1 at the end. Easing 0 is its mirror image, slow first, and easing 2 is linear.
  struct row {
    uint32_t easing;
    float at_half;
  } rows[] = {{1, std::log10(5.5f)}, {0, 1.0f - std::log10(5.5f)}, {2, 0.5f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.easing);
    EXPECT_NEAR(igo_move_ease(0.0f, r.easing), 0.0f, 1e-6f);
    EXPECT_NEAR(igo_move_ease(1.0f, r.easing), 1.0f, 1e-6f);
    IGO3DWidget w(0);
    // The arguments are the duration, the start point, the end point and the easing. Two steps of
    // 1.0 in a duration of 2.0 reach the half and the end; with easing 1 the half is at x 74.04.
    w.MoveTo(2.0f, 0.0f, 0.0f, 0.0f, 100.0f, 200.0f, -10.0f, r.easing);
    w.Update(0.0f);
    EXPECT_FLOAT_EQ(w.GetX(), 0.0f) << "dt 0 places at the start";
    w.Update(1.0f);
    EXPECT_NEAR(w.GetX(), 100.0f * r.at_half, 1e-3f);
    EXPECT_NEAR(w.GetY(), 200.0f * r.at_half, 1e-3f);
    EXPECT_NEAR(w.GetDepth(), -10.0f * r.at_half, 1e-4f);
    w.Update(1.0f);
    EXPECT_FLOAT_EQ(w.GetX(), 100.0f);
    EXPECT_EQ(w.moving, 0);
  }
  EXPECT_NEAR(igo_move_ease(0.5f, 1), 0.7404f, 1e-4f);
  EXPECT_NEAR(igo_move_ease(0.5f, 0), 0.2596f, 1e-4f);
}

TEST(WidgetMove, NegativeZeroAndNoDuration) {
  IGO3DWidget neg(0);
  neg.MoveTo(-1.0f, 0, 0, 0, 10, 10, 10, 1);
  EXPECT_EQ(neg.moving, 0);
  neg.Update(0.5f);
  EXPECT_FLOAT_EQ(neg.GetX(), 320.0f) << "a negative duration leaves the widget";

  // A duration of 0 is still a move: the next Update lands on the end point and clears moving. A
  // negative duration starts none, so the widget above keeps its 320.
  IGO3DWidget zero(0);
  zero.MoveTo(0.0f, 0, 0, 0, 10, 20, 30, 1);
  zero.Update(0.1f);
  EXPECT_FLOAT_EQ(zero.GetX(), 10.0f);
  EXPECT_FLOAT_EQ(zero.GetDepth(), 30.0f);
  EXPECT_EQ(zero.moving, 0);

  IGO3DWidget never(0);
  never.SetPosition(50, 60, 0);
  never.Update(1.0f);
  EXPECT_FLOAT_EQ(never.GetX(), 50.0f) << "a widget never moved stays where it is";
  EXPECT_FLOAT_EQ(never.GetY(), 60.0f);
}

// ---- fades and blink ----

TEST(WidgetFade, AnimatingWhileAFadeRunsOrTheMoveIsUnderWay) {
  // A fade is stepped through UpdateFade and a move through Update, and IsAnimating answers for
  // both. Steps of 0.6 and 1.5 overrun the durations of 0.5 and 1.0, so each one ends within a
  // single call.
  IGO3DWidget w(0);
  EXPECT_FALSE(w.IsAnimating());
  w.FadeIn(0.5f, 0.0f, 1.0f, 0.0f);
  EXPECT_TRUE(w.IsAnimating());
  w.UpdateFade(0.6f);
  EXPECT_FALSE(w.IsAnimating()) << "the fade has ended";
  w.FadeOut(0.5f, 1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(w.IsAnimating());
  w.UpdateFade(0.6f);
  w.MoveTo(1.0f, 0, 0, 0, 10, 10, 10, 1);
  EXPECT_TRUE(w.IsAnimating());
  w.Update(1.5f);
  EXPECT_FALSE(w.IsAnimating()) << "the move has ended";
}

TEST(WidgetFade, FadeInHoldsThroughItsDelayThenRisesToTheTarget) {
  IGO3DWidget w(0);
  // 0.3 is neither end of the fade, so it shows that the start alpha of 0 is not applied while the
  // delay runs.
  w.SetAlpha(0.3f);
  w.FadeIn(1.0f, 0.0f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(w.GetAlpha(), 0.3f);
  w.UpdateFade(0.4f);
  EXPECT_FLOAT_EQ(w.GetAlpha(), 0.3f) << "still in the delay";
  // Time so far is 0.4 + 0.35 = 0.75. Taking off the delay of 0.5 leaves 0.25 of a one-second
  // fade, hence alpha 0.25; what a step has left over after the delay is not lost.
  w.UpdateFade(0.35f);  // 0.75 left of 1.0
  EXPECT_NEAR(w.GetAlpha(), 0.25f, 1e-5f);
  w.UpdateFade(0.5f);
  EXPECT_NEAR(w.GetAlpha(), 0.75f, 1e-5f);
  w.UpdateFade(0.3f);
  EXPECT_FLOAT_EQ(w.GetAlpha(), 1.0f) << "exactly the target at the end";
  EXPECT_EQ(w.fading_in, 0);
  EXPECT_EQ(w.fade_shown, 1);

  // Halfway through 0.5 seconds from 1.0 to 0.2 the alpha is 0.6. The last step reaches 0.55 and
  // must stop at 0.2, not run below it. fade_shown keeps the direction of the fade that ended
  // last.
  w.FadeOut(0.5f, 1.0f, 0.2f, 0.0f);
  EXPECT_NEAR(w.GetAlpha(), 1.0f, 1e-6f);
  w.UpdateFade(0.25f);
  EXPECT_NEAR(w.GetAlpha(), 0.6f, 1e-5f);
  w.UpdateFade(0.3f);
  EXPECT_FLOAT_EQ(w.GetAlpha(), 0.2f);
  EXPECT_EQ(w.fading_out, 0);
  EXPECT_EQ(w.fade_shown, 0);
}

// Samples of the alpha after each step, and where it rests.
TEST(WidgetBlink, PhasesAndRestingAlpha) {
  // With equal flags the duration splits into 2 x count phases, with different flags into one
  // fewer: a count of 2 over one second gives 1/4 or 1/3. Either way the last phase shows the
  // opposite of the resting alpha, so coming to rest is itself the final change.
  struct row {
    const char* what;
    int32_t count;
    uint8_t starts_on_b, ends_on_b;
    float half_period;
    std::vector<float> steps, alphas;
    float rest;
  } rows[] = {
      {"flags equal", 2, 1, 1, 0.25f, {0.1f, 0.25f, 0.25f, 0.25f}, {1, 0, 1, 0}, 1.0f},
      {"flags differ", 2, 0, 1, 1.0f / 3.0f, {0.1f, 0.4f, 0.3f}, {0, 1, 0}, 1.0f},
      {"ends on A", 2, 1, 0, 1.0f / 3.0f, {0.1f, 0.4f, 0.3f}, {1, 0, 1}, 0.0f},
      // A count below 1 blinks once, as a count of 1 does.
      {"count 0", 0, 1, 1, 0.5f, {0.1f, 0.5f}, {1, 0}, 1.0f},
      {"count -3", -3, 0, 1, 1.0f, {0.5f}, {0}, 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    IGO3DWidget w(0);
    // A is alpha 0 and B is alpha 1. The flags choose which of them opens the blink and which one
    // remains afterwards; the last argument is the delay.
    w.StartBlink(0.0f, 1.0f, r.count, 1.0f, r.starts_on_b, r.ends_on_b, 0.0f);
    EXPECT_NEAR(w.blink_half_period, r.half_period, 1e-6f);
    for (size_t i = 0; i < r.steps.size(); ++i) {
      w.UpdateBlink(r.steps[i]);
      EXPECT_FLOAT_EQ(w.GetAlpha(), r.alphas[i]) << "step " << i;
    }
    // Together with the steps above, one more second overruns the duration of 1.0 in all rows.
    w.UpdateBlink(1.0f);
    EXPECT_EQ(w.blinking, 0);
    EXPECT_FLOAT_EQ(w.GetAlpha(), r.rest);
  }
}

TEST(WidgetBlink, DelayLeavesTheAlpha) {
  IGO3DWidget w(0);
  w.SetAlpha(0.7f);
  // The delay of 0.5 covers the first step of 0.4. After 0.6 the blink is 0.1 old and still in its
  // first phase, which is B, so the alpha jumps from 0.7 to 1.
  w.StartBlink(0.0f, 1.0f, 1, 1.0f, 1, 1, 0.5f);
  w.UpdateBlink(0.4f);
  EXPECT_FLOAT_EQ(w.GetAlpha(), 0.7f);
  w.UpdateBlink(0.2f);  // 0.9 left
  EXPECT_FLOAT_EQ(w.GetAlpha(), 1.0f);
}

TEST(WidgetSound, PostsOnlyWhileVisible) {
  IGO3DWidget w(0);
  // The log of sound calls is shared, so entries left by an earlier test are dropped before the
  // sizes are checked.
  sound_object_calls_clear();
  w.SetVisible(false);
  w.PlaySound(0x1234);
  EXPECT_TRUE(sound_object_calls().empty());
  w.SetVisible(true);
  w.PlaySound(0x1234);
  ASSERT_EQ(sound_object_calls().size(), 1u);
  EXPECT_EQ(sound_object_calls()[0].kind, sound_object_call::post);
  EXPECT_EQ(sound_object_calls()[0].name, 0x1234u);
  EXPECT_EQ(sound_object_calls()[0].object, 0x10000000u);
}

TEST(WidgetAssets, NoModelMeansNoMembers) {
  IGO3DWidget w(0);
  // A refused attach must not take the child over: it lives on the stack, and its owner stays
  // responsible for it.
  IGO3DWidget child(0);
  EXPECT_EQ(w.FindMemberIndex(compute_string_hash("anything")), -2);
  EXPECT_FALSE(w.AttachWidgetToMarker(&child, compute_string_hash("anything")));
  EXPECT_TRUE(w.member_widgets.empty());
  w.BindAssets();
  // The mark is set even though there was no model to make, so it means that binding was done and
  // not that a model exists.
  EXPECT_EQ(w.assets_bound, 1);
  EXPECT_EQ(w.model, 0u) << "the default record names no model";
}

// A derived widget that calls ApplyRecord sees every value of its layout
// through its own setters, in order.
struct recording_widget : IGO3DWidget {
  // Virtual calls made while the base constructor runs go to the base versions. ApplyRecord is
  // therefore called here, where the overrides are in force and calls has already been
  // constructed.
  explicit recording_widget(uint32_t name) : IGO3DWidget(name) { ApplyRecord(); }
  void SetPosition(float x, float y, float z) override {
    calls.push_back("position");
    IGO3DWidget::SetPosition(x, y, z);
  }
  void SetRotation(float a) override {
    calls.push_back("rotation");
    IGO3DWidget::SetRotation(a);
  }
  void SetTilt(float a) override {
    calls.push_back("tilt");
    IGO3DWidget::SetTilt(a);
  }
  void SetSpin(float a) override {
    calls.push_back("spin");
    IGO3DWidget::SetSpin(a);
  }
  void SetScale(float s) override {
    calls.push_back("scale");
    IGO3DWidget::SetScale(s);
  }
  void SetWidescreenAlignment(uint32_t m) override {
    calls.push_back("alignment");
    IGO3DWidget::SetWidescreenAlignment(m);
  }
  std::vector<std::string> calls;
};

TEST(Widget, DerivedWidgetSeesEverySetter) {
  recording_widget w(0);
  // The whole list is compared, so a setter called twice, left out or moved fails as well.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"position", "rotation", "tilt", "spin", "scale", "alignment"}));
  EXPECT_FLOAT_EQ(w.GetX(), 320.0f);
}

// ---- widgets built from a loaded pack ----

class WidgetFromPack : public ::testing::Test {
 protected:
  void SetUp() override {
    resource_handler_table_reset();
    // The handlers have to be in the table before the pack is loaded, since it is they who fix the
    // records up.
    register_widget_record_handlers();
    uip3dw_record r;
    r.model = "m";
    r.x = 100.0f;
    r.y = 50.0f;
    r.depth = 2.0f;
    r.spin = 0.125f;
    r.scale = 2.0f;
    r.widescreen_alignment = 3;
    r.tag = 0x20;
    r.texts = {{"a", "txt"}};
    writer.add("ui_test.UIP3DW", igo_widget_parameters_type, uip3dw_write(r));
    pack = std::make_unique<pack_test::loaded_pack>(writer);
    pack->load_in_steps();
    // Lookups by name go through the current context, so the scope must stand before resource_find
    // is called and before a test builds a widget.
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    in_pack = static_cast<IGO3DWidgetParameters*>(
        resource_find(resource_key(compute_string_hash("ui_test"), igo_widget_parameters_type), nullptr, nullptr));
    ASSERT_NE(in_pack, nullptr);
  }
  void TearDown() override {
    // Undone in reverse: the scope points at the pack's slot and goes first, the pack is unloaded
    // next, and the handler table is emptied last. TearDown also runs when SetUp stopped early,
    // hence the test for a null pack.
    scope.reset();
    if (pack) pack->unload_in_steps();
    pack.reset();
    resource_handler_table_reset();
  }
  pack_writer writer;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  IGO3DWidgetParameters* in_pack = nullptr;
};

TEST_F(WidgetFromPack, EveryWidgetCopiesTheRecord) {
  IGO3DWidget a(compute_string_hash("ui_test"));
  IGO3DWidget b(compute_string_hash("ui_test"));
  ASSERT_NE(a.parameters, nullptr);
  EXPECT_NE(a.parameters, in_pack);
  EXPECT_NE(a.parameters, b.parameters);
  EXPECT_EQ(a.flags & IGO3DWidget::flag_pack_record, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.parameters) % 64, 0u);
  EXPECT_EQ(a.parameters->name, 0u) << "a private copy carries no name";
  EXPECT_FLOAT_EQ(a.GetX(), 100.0f);
  EXPECT_FLOAT_EQ(a.GetSpin(), 0.125f);
  EXPECT_FLOAT_EQ(a.GetScale(), 2.0f);
  EXPECT_EQ(a.GetWidescreenAlignment(), 3u);
  EXPECT_EQ(a.GetTag(), 0x20u);
  // The copy's strings and elements lie in the copy, not in the pack.
  const auto* copy = reinterpret_cast<const uint8_t*>(a.parameters);
  // 232 is the record's size without header and stream: 192 fixed bytes, 4 for "m", 4 for the
  // slot, 24 for the element and 4 each for its two strings.
  const auto* text = reinterpret_cast<const uint8_t*>(a.parameters->model_name.c_str());
  EXPECT_STREQ(a.parameters->model_name.c_str(), "m");
  EXPECT_TRUE(text > copy && text < copy + 232);
  ASSERT_EQ(a.parameters->text_bindings.size(), 1u);
  EXPECT_STREQ(a.parameters->text_bindings[0]->record_name.c_str(), "txt");
  EXPECT_TRUE(a.parameters->text_bindings.lies_in_place(a.parameters->text_bindings[0]));
  // The extent runs from the vector at 152 to the end of the strings at 232, which is 80 in the
  // copy as in the pack.
  EXPECT_EQ(a.parameters->text_bindings.in_place_extent, 80u);
  EXPECT_EQ(in_pack->text_bindings.in_place_extent, 80u);

  a.SetPosition(500.0f, 400.0f, 1.0f);
  EXPECT_FLOAT_EQ(b.GetX(), 100.0f) << "two widgets of one layout are placed apart";
  EXPECT_FLOAT_EQ(in_pack->x, 100.0f) << "the pack's record is never written";
  EXPECT_NE(a.parameters->placement->m[3][0], b.parameters->placement->m[3][0]);
}

TEST_F(WidgetFromPack, MissingLayoutGivesTheDefaultRecord) {
  // The list of missing layouts outlives a widget, so it is emptied before the count of 1 is taken
  // and again at the end, which keeps this name away from later tests.
  forget_missing_layouts();
  debug_capture capture;
  IGO3DWidget missing(compute_string_hash("ui_nothing"));
  ASSERT_NE(missing.parameters, nullptr);
  EXPECT_FLOAT_EQ(missing.GetX(), 320.0f);
  EXPECT_EQ(capture.messages(), 0u) << "a missing layout is reported once, at the interface's shut-down";
  EXPECT_EQ(missing_layout_asks(missing_layout_kind::widget, compute_string_hash("ui_nothing")), 1u);
  forget_missing_layouts();
}

TEST_F(WidgetFromPack, AClearHeaderByteSharesThePackRecordUntilTheWidgetReleasesIt) {
  // The 16-byte header lies directly before the record, so four bytes back is its byte 12, the
  // loaded flag. Clear, it tells a widget to use the record where it lies instead of copying it.
  uint8_t* mark = reinterpret_cast<uint8_t*>(in_pack) - 4;
  ASSERT_EQ(*mark, 1);
  *mark = 0;
  // Taken with the pack loaded, so it already includes the record's own seven strings. That is why
  // the count falls below it once the sharing widget has released them.
  const uint32_t before = mString::live_count();
  {
    IGO3DWidget shared(compute_string_hash("ui_test"));
    EXPECT_EQ(shared.parameters, in_pack);
    EXPECT_NE(shared.flags & IGO3DWidget::flag_pack_record, 0u);
    EXPECT_FLOAT_EQ(shared.GetX(), 100.0f);
    EXPECT_FLOAT_EQ(shared.GetScale(), 2.0f);
    EXPECT_EQ(mString::live_count(), before) << "nothing is copied";
    shared.SetPosition(500.0f, 400.0f, 1.0f);
    EXPECT_FLOAT_EQ(in_pack->x, 500.0f) << "the setters write the pack's record";
  }
  // Released in place: its strings uncounted, its matrix gone, the byte
  // still clear so that the pack's unload leaves it alone.
  EXPECT_EQ(mString::live_count(), before - 7);
  EXPECT_EQ(in_pack->placement, nullptr);
  EXPECT_EQ(*mark, 0);

  // A record an earlier widget released is not taken again.
  debug_capture capture;
  // Released, the record has no placement matrix any more, and a widget working on it would use
  // freed parts. The default record is taken instead, with one message.
  IGO3DWidget after(compute_string_hash("ui_test"));
  EXPECT_NE(after.parameters, in_pack);
  EXPECT_FLOAT_EQ(after.GetX(), 320.0f);
  EXPECT_EQ(after.flags & IGO3DWidget::flag_pack_record, 0u);
  EXPECT_EQ(capture.messages(), 1u);
}

TEST_F(WidgetFromPack, ARecordNeverFixedUpIsNotTaken) {
  // Byte 12 clear and word 0 not the name: no handler fixed it up.
  uint8_t* mark = reinterpret_cast<uint8_t*>(in_pack) - 4;
  const uint32_t name = in_pack->name;
  *mark = 0;
  in_pack->name = 0;
  debug_capture capture;
  // The byte and the name are put back straight after this constructor. The unload in TearDown
  // leaves a record with a clear byte alone, and its strings would then stay counted.
  IGO3DWidget unfixed(compute_string_hash("ui_test"));
  *mark = 1;
  in_pack->name = name;
  EXPECT_NE(unfixed.parameters, in_pack);
  EXPECT_FLOAT_EQ(unfixed.GetX(), 320.0f);
  EXPECT_EQ(unfixed.flags & IGO3DWidget::flag_pack_record, 0u);
  EXPECT_TRUE(capture.contains("not fixed up"));
  EXPECT_EQ(capture.messages(), 1u);
}

TEST_F(WidgetFromPack, ARecordShorterThanTheFixedPartGivesTheDefault) {
  // A block of a header and 191 bytes, placed by a handler that takes a
  // 4-byte object so that it reaches the widget as it lies: no byte past it
  // is read.
  std::vector<uint8_t> block(sizeof(mash_header) + 191, 0);
  // These are the first three header words: zero, the offset of the record and the offset where
  // the data ends. Here the end is the end of the block, 16 + 191 = 207, and no stream follows.
  const uint32_t words[3] = {0, sizeof(mash_header), static_cast<uint32_t>(block.size())};
  std::memcpy(block.data(), words, sizeof(words));
  pack_writer w;
  w.add("ui_short.UIP3DW", igo_widget_parameters_type, block);
  // The table is changed before the second pack is loaded, so the fixture's own pack has already
  // been through the real handler.
  resource_handler_table_set(igo_widget_parameters_type, [](worldly_pack_slot* owner, uint32_t type) {
    return static_cast<resource_handler_base*>(new placeholder_resource_handler(owner, type, 4));
  });
  pack_test::loaded_pack second(w);
  second.load_in_steps();
  {
    // Nested inside the fixture's scope, this makes the second pack the current one. The block
    // closes before the unload, so neither the scope nor the widget outlasts the pack they use.
    resource_context_scope inner(&second.slot);
    debug_capture capture;
    IGO3DWidget short_record(compute_string_hash("ui_short"));
    ASSERT_NE(short_record.parameters, nullptr);
    EXPECT_FLOAT_EQ(short_record.GetX(), 320.0f);
    EXPECT_EQ(short_record.flags & IGO3DWidget::flag_pack_record, 0u);
    EXPECT_TRUE(capture.contains("shorter than a widget record"));
    EXPECT_EQ(capture.messages(), 1u);
  }
  second.unload_in_steps();
  register_widget_record_handlers();
}

TEST_F(WidgetFromPack, RegularScreensTakeTheRegLayout) {
  // The factor is global, so the value found here is restored at the end.
  const float k = ui_aspect_factor();
  ui_param_writer layouts;
  layouts.widget("ui_two");
  // x is 11 in this layout and the default 320 in the plain one, so GetX tells which of the two a
  // widget was built from.
  layouts.regular("ui_two").x = 11.0f;
  pack_writer w;
  layouts.add_to(w);
  pack_test::loaded_pack second(w);
  second.load_in_steps();
  {
    resource_context_scope inner(&second.slot);
    ui_set_aspect_factor(1.0f);
    EXPECT_EQ(igo_layout_name_hash("ui_two"), compute_string_hash("ui_two_reg"));
    IGO3DWidget regular(igo_layout_name_hash("ui_two"));
    EXPECT_FLOAT_EQ(regular.GetX(), 11.0f);
    ui_set_aspect_factor(4.0f / 3.0f);
    EXPECT_EQ(igo_layout_name_hash("ui_two"), compute_string_hash("ui_two"));
    IGO3DWidget wide(igo_layout_name_hash("ui_two"));
    EXPECT_FLOAT_EQ(wide.GetX(), 320.0f);
  }
  ui_set_aspect_factor(k);
  second.unload_in_steps();
}

TEST_F(WidgetFromPack, WidgetsLeaveTheStringCountAsTheyFoundIt) {
  // Seven is the same sum as for the pack's record: five strings of its own and two of its
  // binding. The copy counts its strings anew and has to give up that many.
  const uint32_t before = mString::live_count();
  {
    IGO3DWidget a(compute_string_hash("ui_test"));
    EXPECT_EQ(mString::live_count(), before + 7);
  }
  EXPECT_EQ(mString::live_count(), before);
}


// Makes a T in storage of the caller's, or on the heap for null storage.
uint32_t g_teardown_layout = 0;
// Gives widget classes with different constructors one signature, so that they fit in a table of
// function pointers. The layout name comes from g_teardown_layout, which must be set before the
// call.
template <class T>
IGO3DWidget* make_widget(void* at) {
  // if constexpr drops the branches that T has no constructor for; with a plain if they would
  // still have to compile. The form with two arguments is tried first, the default constructor
  // last.
  if constexpr (std::is_constructible_v<T, uint32_t, uint32_t>)
    return at != nullptr ? ::new (at) T(g_teardown_layout, 0) : new T(g_teardown_layout, 0);
  else if constexpr (std::is_constructible_v<T, uint32_t>)
    return at != nullptr ? ::new (at) T(g_teardown_layout) : new T(g_teardown_layout);
  else
    return at != nullptr ? ::new (at) T() : new T();
}

// The widgets' deleting destructors: through the base, each class runs its
// own destructor and gives back what it made (its record, its texts); run
// without the free (an object in storage of its own) the same members go
// and the storage stays the caller's.
TEST_F(WidgetFromPack, EachWidgetClassTearsDownThroughTheBase) {
  // Size and maker are kept side by side because the test provides raw storage itself and
  // afterwards knows the object only as an IGO3DWidget.
  struct teardown_case {
    const char* name;
    size_t size;
    IGO3DWidget* (*make)(void* storage);
  };
  g_teardown_layout = compute_string_hash("ui_test");
  const teardown_case cases[] = {
      {"IGO3DWidget", sizeof(IGO3DWidget), &make_widget<IGO3DWidget>},
      {"IGO3DScriptWidget", sizeof(IGO3DScriptWidget), &make_widget<IGO3DScriptWidget>},
      {"IGO3DCameraWidget", sizeof(IGO3DCameraWidget), &make_widget<IGO3DCameraWidget>},
      {"IGO3DTextDebugWidget", sizeof(IGO3DTextDebugWidget), &make_widget<IGO3DTextDebugWidget>},
      {"IGO3DUILightWidget", sizeof(IGO3DUILightWidget), &make_widget<IGO3DUILightWidget>},
      {"IGO3DIconHealthWidget", sizeof(IGO3DIconHealthWidget), &make_widget<IGO3DIconHealthWidget>},
      {"IGO3DComboMeterWidget", sizeof(IGO3DComboMeterWidget), &make_widget<IGO3DComboMeterWidget>},
      {"IGO3DBossMeterWidget", sizeof(IGO3DBossMeterWidget), &make_widget<IGO3DBossMeterWidget>},
  };
  for (const teardown_case& c : cases) {
    const uint32_t before = mString::live_count();
    // Deleting through the base pointer depends on a virtual destructor; without one the derived
    // class's members would be left behind.
    delete c.make(nullptr);
    EXPECT_EQ(mString::live_count(), before) << c.name;
    // The alignment of 64 is the one the records are checked for elsewhere. Storage obtained with
    // an align_val_t must also be given back with the same one, as is done below.
    void* own = ::operator new(c.size, std::align_val_t(64));
    IGO3DWidget* w = c.make(own);
    EXPECT_GT(mString::live_count(), before) << c.name << " copies its record";
    // An explicit call still goes to the derived destructor but frees nothing, so the storage
    // stays valid until it is handed back.
    w->~IGO3DWidget();
    EXPECT_EQ(mString::live_count(), before) << c.name;
    ::operator delete(own, std::align_val_t(64));
  }
}

}  // namespace

namespace {

// Adds models with the members slot_a and slot_b, and layouts that refer to them. The layouts go
// into writer before the base SetUp, which turns writer into the loaded pack; entries added after
// that would come too late.
class WidgetModel : public WidgetFromPack {
 protected:
  void SetUp() override {
    world = std::make_unique<widget_model_world>();
    world->add_model("ui_model", {"slot_a", "slot_b"});
    world->add_plain_model("ui_plain");

    uip3dw_record bound;
    bound.model = "ui_model";
    // The three bindings cover the three outcomes: a member the model has, a name it does not
    // have, and no name at all.
    bound.widgets = {{"slot_b", "ui_child"}, {"no_such_member", "ui_child"}, {"", "ui_child"}};
    writer.add("ui_bound.UIP3DW", igo_widget_parameters_type, uip3dw_write(bound));
    uip3dw_record plain;
    plain.model = "ui_plain";
    plain.widgets = {{"slot_a", "ui_child"}};
    writer.add("ui_plain_bound.UIP3DW", igo_widget_parameters_type, uip3dw_write(plain));
    uip3dw_record absent;
    absent.model = "ui_not_a_template";
    writer.add("ui_absent.UIP3DW", igo_widget_parameters_type, uip3dw_write(absent));
    uip3dw_record animated;
    animated.model = "ui_model";
    // start_anim makes BindAssets ask for the first clip by itself, which is how a missing clip
    // shows up without a call to play it.
    animated.start_anim = 1;
    animated.first_anim = "ui_missing_clip";
    animated.second_anim = "ui_second_clip";
    writer.add("ui_animated.UIP3DW", igo_widget_parameters_type, uip3dw_write(animated));
    uip3dw_record labelled;
    labelled.model = "ui_model";
    labelled.texts = {{"slot_a", "ui_label"}, {"no_such_member", "ui_label"}, {"", "ui_label"}};
    writer.add("ui_labelled.UIP3DW", igo_widget_parameters_type, uip3dw_write(labelled));
    uip3dt_record label;
    label.elements.resize(1);
    label.elements[0].box_width = 55.0f;
    writer.add("ui_label.UIP3DT", igo_text_parameters_type, uip3dt_write(label));
    uip3dw_record child;
    child.x = 10.0f;
    writer.add("ui_child.UIP3DW", igo_widget_parameters_type, uip3dw_write(child));
    WidgetFromPack::SetUp();
  }
  void TearDown() override {
    WidgetFromPack::TearDown();
    // The world goes after the pack and its layouts, as it was also made before them.
    world.reset();
  }
  std::unique_ptr<widget_model_world> world;
};

TEST_F(WidgetModel, BindAssetsMakesAHiddenModelAndPlacesChildrenAtItsMembers) {
  IGO3DWidget w(compute_string_hash("ui_bound"));
  w.BindAssets();
  auto* model = static_cast<entity_base*>(entity_from_handle(w.model));
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(world->list.contains(model));
  EXPECT_EQ(model->flags & entity_base::flag_visible, 0u) << "the widget draws its model itself";
  EXPECT_EQ(w.assets_bound, 1);
  // slot_b; the missing member's child was deleted; the unnamed one is free.
  ASSERT_EQ(w.member_widgets.size(), 1u);
  // The index depends on the order of the model's members, so it is looked up and compared by
  // name, never written as a number.
  const int32_t slot_b = w.FindMemberIndex(compute_string_hash("slot_b"));
  EXPECT_GE(slot_b, 0);
  ASSERT_EQ(w.member_widgets.count(slot_b), 1u);
  EXPECT_FLOAT_EQ(w.member_widgets[slot_b]->GetX(), 10.0f) << "built from its own layout";
  EXPECT_EQ(w.member_widgets[slot_b]->assets_bound, 1);
  EXPECT_EQ(w.free_widgets.size(), 1u);
  EXPECT_EQ(w.FindMemberIndex(compute_string_hash("no_such_member")), -2);

  const uint32_t handle = w.model;
  // A second call would make another model and more children if the bound mark did not stop it;
  // handle and map size show that it does.
  w.BindAssets();
  EXPECT_EQ(w.model, handle) << "bound once";
  EXPECT_EQ(w.member_widgets.size(), 1u);

  // The model's own name is member -1, stored like any index; a second
  // child at a member replaces the first in the map.
  EXPECT_EQ(w.FindMemberIndex(model->id), -1);
  // Declared after w, these are destroyed before it. Their entries are therefore erased at the
  // end, or w would find pointers to dead stack objects in its map.
  IGO3DWidget own(0), first(0), second(0);
  EXPECT_TRUE(w.AttachWidgetToMarker(&own, model->id));
  EXPECT_EQ(w.member_widgets[-1], &own);
  const int32_t slot_a = w.FindMemberIndex(compute_string_hash("slot_a"));
  EXPECT_TRUE(w.AttachWidgetToMarker(&first, compute_string_hash("slot_a")));
  EXPECT_TRUE(w.AttachWidgetToMarker(&second, compute_string_hash("slot_a")));
  EXPECT_EQ(w.member_widgets[slot_a], &second);
  // Not the widget's to delete.
  w.member_widgets.erase(-1);
  w.member_widgets.erase(slot_a);
}

TEST_F(WidgetModel, BindAssetsMakesATextPerBindingAtItsMemberOrFree) {
  // ui_label sets a box width of 55 where the default is 240, so the width shows which record a
  // text was built from.
  IGO3DWidget w(compute_string_hash("ui_labelled"));
  w.BindAssets();
  const int32_t slot_a = w.FindMemberIndex(compute_string_hash("slot_a"));
  ASSERT_GE(slot_a, 0);
  // slot_a's text; the missing member's text was deleted; the unnamed one is free.
  ASSERT_EQ(w.member_texts.size(), 1u);
  ASSERT_EQ(w.member_texts.count(slot_a), 1u);
  EXPECT_FLOAT_EQ(w.member_texts[slot_a]->GetBoxWidth(), 55.0f) << "built from its own text layout";
  ASSERT_EQ(w.free_texts.size(), 1u);
  EXPECT_FLOAT_EQ(w.free_texts.front()->GetBoxWidth(), 55.0f);
}

TEST_F(WidgetModel, AModelThatIsNoConglomerateHasNoMembers) {
  // The model exists here but is a single entity. The named child finds no member and is deleted;
  // a name that fails does not turn the child into a free one.
  IGO3DWidget w(compute_string_hash("ui_plain_bound"));
  w.BindAssets();
  EXPECT_NE(entity_from_handle(w.model), nullptr);
  EXPECT_EQ(w.FindMemberIndex(compute_string_hash("slot_a")), -2);
  EXPECT_TRUE(w.member_widgets.empty()) << "the child was deleted";
  EXPECT_TRUE(w.free_widgets.empty());
}

TEST_F(WidgetModel, AnUnknownModelLeavesTheWidgetWithoutOne) {
  IGO3DWidget w(compute_string_hash("ui_absent"));
  // The end state is that of a record without a model name: handle 0, yet marked as bound.
  w.BindAssets();
  EXPECT_EQ(w.model, 0u);
  EXPECT_EQ(w.assets_bound, 1);
}

TEST_F(WidgetModel, DestroyingTheWidgetDestroysItsModel) {
  // Kept beyond the widget's life just to ask the list about the address; it must not be
  // dereferenced after the block.
  entity_base* model = nullptr;
  {
    IGO3DWidget w(compute_string_hash("ui_bound"));
    w.BindAssets();
    model = static_cast<entity_base*>(entity_from_handle(w.model));
    ASSERT_NE(model, nullptr);
  }
  EXPECT_FALSE(world->list.contains(model));
}

TEST_F(WidgetModel, AMissingClipIsReportedByName) {
  // The services are installed before the widget exists and removed after its block has closed, so
  // that its model's controller never runs or ends without them.
  install_animation_controller_services();
  debug_capture capture;
  {
    IGO3DWidget w(compute_string_hash("ui_animated"));
    w.BindAssets();
    EXPECT_NE(entity_from_handle(w.model), nullptr);
    EXPECT_TRUE(capture.contains("nalGetAnim returned NULL in IGO3dWidget::PlayAnim. Anim name = ui_missing_clip"));
    EXPECT_FALSE(w.IsAnimPlaying());
    w.PlaySecondAnim();
    EXPECT_TRUE(capture.contains("Anim name = ui_second_clip"));
    w.PlayThirdAnim();  // no third name: nothing is asked for
    // Asking for an empty name would put a line break right behind the equals sign, and this looks
    // for exactly that trace.
    EXPECT_FALSE(capture.contains("Anim name = \n"));
  }
  remove_animation_controller_services();
}

// While the model's animation plays the tween keeps running: a widget whose
// move has ended goes back to its end point each frame, and one that was
// never moved stays where it is.
TEST_F(WidgetModel, WhileTheModelAnimatesOnlyAMovedWidgetIsTweened) {
  install_animation_controller_services();
  debug_capture capture;  // the layout's own first clip is not in the library
  // Declared outside the block so that it outlives the widgets, whose controllers hold on to it
  // while it plays.
  controller_test::fake_anim clip;
  {
    IGO3DWidget moved(compute_string_hash("ui_animated"));
    IGO3DWidget still(compute_string_hash("ui_animated"));
    moved.BindAssets();
    still.BindAssets();
    moved.MoveTo(0.5f, 0, 0, 0, 40.0f, 30.0f, 2.0f, 1);
    // One second overruns the duration of 0.5, so this move is finished and its end point is (40,
    // 30, 2) before an animation starts.
    moved.Update(1.0f);
    EXPECT_EQ(moved.moving, 0);
    for (IGO3DWidget* w : {&moved, &still}) {
      auto* model = static_cast<actor*>(static_cast<entity_base*>(entity_from_handle(w->model)));
      ASSERT_NE(model, nullptr);
      ASSERT_NE(model->anim_controller, nullptr);
      // The clip is not in the animation library, so it cannot be asked for by name and is handed
      // to the controller directly.
      animation_controller_play_base_layer(model->anim_controller, controller_test::as_nal(clip), nullptr, 0.0f,
                                           0.0f, 0, 1, nullptr, nullptr, 0);
      ASSERT_TRUE(w->IsAnimPlaying());
      // Both widgets are pushed to (5, 6, 7). The next Update pulls back the one with a finished
      // move and leaves the other, which has no end point to return to.
      w->SetPosition(5.0f, 6.0f, 7.0f);
      w->Update(0.1f);
    }
    EXPECT_FLOAT_EQ(moved.GetX(), 40.0f) << "back at the end point";
    EXPECT_FLOAT_EQ(moved.GetY(), 30.0f);
    EXPECT_FLOAT_EQ(still.GetX(), 5.0f) << "never moved: left where it was";
    EXPECT_FLOAT_EQ(still.GetDepth(), 7.0f);
    // Refused without an effect on moving; a caller that wants a new move has to wait for the
    // animation or stop it first.
    moved.MoveTo(1.0f, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(moved.moving, 0) << "no move starts while the model animates";
    moved.StopAnim();
    EXPECT_FALSE(moved.IsAnimPlaying());
  }
  remove_animation_controller_services();
}

// ---- the 3-D draw ----

// What the draw hooks were handed, in order.
struct draw_hook_call {
  std::string hook;
  // -3 marks text and child calls, which are given no member; -1 and -2 already have meanings as
  // indices.
  int32_t member;
  matrix4x4 world;
  // The record is copied, since the hook's pointer need not hold after the call. params stays a
  // pointer, because the tests ask whether the calls share one block.
  mesh_instance_record flags;
  mesh_instance_params* params;
  void* target;  // the text or child widget
};

// Logs the member, text and child hooks instead of drawing them.
class probe_widget : public IGO3DWidget {
 public:
  using IGO3DWidget::IGO3DWidget;
  void DrawMember(nglMesh*, int32_t member, const matrix4x4&, const matrix4x4& world,
                  const mesh_instance_record* f, mesh_instance_params* p) override {
    calls.push_back({"member", member, world, *f, p, nullptr});
  }
  void RenderChildWidget(IGO3DWidget* child, const matrix4x4&, const matrix4x4& world,
                         const mesh_instance_record* f, mesh_instance_params* p) override {
    calls.push_back({"widget", -3, world, *f, p, child});
  }
  void RenderChildText(IGO3DText* text, const matrix4x4&, const matrix4x4& world, const mesh_instance_record* f,
                       mesh_instance_params* p) override {
    calls.push_back({"text", -3, world, *f, p, text});
  }
  std::vector<draw_hook_call> calls;
};

// A member with a mesh: the kit's members have none.
class meshed_member : public entity {
 public:
  explicit meshed_member(nglMesh* m) : mesh_(m) {
    po.set_identity();
    world_po = &po;
  }
  // The matrix is the stand-in's own, not the entity heap's.
  ~meshed_member() override { world_po = nullptr; }
  nglMesh* get_mesh() const override { return mesh_; }
  matrix4x4 po;

 private:
  nglMesh* mesh_;
};

// Stands meshed members in for a model's members while it lives; declared
// after the widget so that the model gets its own members back first.
struct member_swap {
  conglomerate* c = nullptr;
  std::vector<entity_base*> kept;
  std::vector<std::unique_ptr<meshed_member>> stand_ins;
  member_swap(conglomerate* model, nglMesh* mesh) : c(model) {
    // bind returns null for a widget without a conglomerate, and the swap then does nothing, so a
    // test can use it for both cases.
    if (c == nullptr) return;
    for (uint32_t i = 0; i < c->member_count(); ++i) {
      kept.push_back(c->members.data[i]);
      stand_ins.push_back(std::make_unique<meshed_member>(mesh));
      c->members.data[i] = stand_ins.back().get();
    }
  }
  ~member_swap() {
    for (size_t i = 0; i < kept.size(); ++i) c->members.data[i] = kept[i];
  }
};

class WidgetDraw : public WidgetModel {
 protected:
  void SetUp() override {
    WidgetModel::SetUp();
    // The tests index parameter blocks with the numbers in mesh_param, so the kinds are registered
    // before any block is built or read.
    mesh_params_register();
    ngl_reset_frame();
    g_igo_draw = igo_draw_state{};
    // Draw gives up without a light set, so each test starts with one; only its address is used.
    g_igo_draw.light_set = &light_set;
  }
  void TearDown() override {
    // The draw state holds plain pointers to this fixture's light set and to widgets on a test's
    // stack, so it is cleared before those addresses can be used again.
    g_igo_draw = igo_draw_state{};
    // Takes back a small arena that a test may have set, then empties the frame, so that the next
    // test allocates as usual.
    ngl_frame_arena_set(nullptr, 0);
    ngl_reset_frame();
    WidgetModel::TearDown();
  }
  // Binds the widget; its model, when a conglomerate.
  static conglomerate* bind(IGO3DWidget& w) {
    w.BindAssets();
    auto* c = static_cast<entity_base*>(entity_from_handle(w.model));
    return c != nullptr && c->is_conglomerate() ? static_cast<conglomerate*>(c) : nullptr;
  }
  int light_set = 0;
  nglMesh member_mesh{};
};

// For the kinds read here the block holds the address of their floats in one 32-bit word, which is
// widened before the cast. Kinds such as int_a keep the value itself in that word and must not be
// read this way.
float block_float(const ngl_mesh_add& add, uint32_t kind, int word) {
  // Words 0 and 1 are the mask; the kinds' values follow.
  auto* p = reinterpret_cast<const float*>(static_cast<uintptr_t>(add.params[2 + kind]));
  return p[word];
}

TEST_F(WidgetDraw, EveryMemberGetsTheOneBlockWithOnlyTheParametersThatAreNotNeutral) {
  // Neutral means alpha and colour at 1, a shift of 0 and integers at -1. The second row uses 0
  // for parameter A on purpose: 0 is a value to send, and just a negative one means none.
  struct row {
    const char* name;
    float alpha, g, u;
    int32_t a, b;
    bool tint, uv;
  };
  const row rows[] = {
      {"neutral", 1.0f, 1.0f, 0.0f, -1, -1, false, false},
      {"alpha and tint", 0.5f, 0.25f, 0.0f, 0, -1, true, false},
      {"uv and B", 1.0f, 1.0f, 0.5f, -1, 7, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ngl_reset_frame();
    IGO3DWidget widget(0);
    widget.LoadModel(compute_string_hash("ui_model"));
    member_swap meshed(bind(widget), &member_mesh);
    ASSERT_NE(meshed.c, nullptr);
    widget.SetAlpha(r.alpha);
    // With alpha 0.5 the factor is 0.75, and their product 0.375 is what the tint's fourth float
    // must hold. Using two different numbers shows that both take part.
    widget.SetAlphaFactor(0.5f + 0.5f * r.alpha);  // 1 for the neutral row
    widget.SetColor(1.0f, r.g, 1.0f);
    widget.SetUVOffset(r.u, 0.0f);
    widget.SetMeshParamA(r.a);
    widget.SetMeshParamB(r.b);
    widget.Draw();
    const auto& meshes = ngl_current_frame().meshes;
    ASSERT_EQ(meshes.size(), 2u) << "one add per member";
    EXPECT_EQ(meshes[0].params, meshes[1].params) << "the same block for every member";
    const ngl_mesh_add& m = meshes[0];
    ASSERT_TRUE(m.has_record);
    EXPECT_EQ(m.record.flags, 0x40u) << "unit scale sends no scale vector";
    // A kind's number is also its bit in a 64-bit mask, which is stored as two words with the low
    // one first.
    const uint64_t mask = uint64_t{m.params[0]} | uint64_t{m.params[1]} << 32;
    // The lights go into the block in all rows; the other bits depend on the row.
    uint64_t want = uint64_t{1} << mesh_param.lights;
    if (r.tint) want |= uint64_t{1} << mesh_param.tint;
    if (r.uv) want |= uint64_t{1} << mesh_param.texture_transform;
    if (r.a >= 0) want |= uint64_t{1} << mesh_param.int_a;
    if (r.b >= 0) want |= uint64_t{1} << mesh_param.int_b;
    EXPECT_EQ(mask, want);
    EXPECT_EQ(m.params[2 + mesh_param.lights], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&light_set)));
    if (r.tint) {
      EXPECT_FLOAT_EQ(block_float(m, mesh_param.tint, 1), r.g);
      EXPECT_FLOAT_EQ(block_float(m, mesh_param.tint, 3), 0.375f) << "alpha factor x alpha";
    }
    if (r.uv) {
      // Word 12 is row 3, column 0 of a 4 by 4 matrix stored by rows, the place of the
      // translation.
      EXPECT_FLOAT_EQ(block_float(m, mesh_param.texture_transform, 12), 0.5f) << "translation u";
      EXPECT_FLOAT_EQ(block_float(m, mesh_param.texture_transform, 13), 0.0f);
      EXPECT_FLOAT_EQ(block_float(m, mesh_param.texture_transform, 0), 1.0f) << "scale 1";
    }
    if (r.a >= 0) {
      EXPECT_EQ(m.params[2 + mesh_param.int_a], static_cast<uint32_t>(r.a));
    }
    if (r.b >= 0) {
      EXPECT_EQ(m.params[2 + mesh_param.int_b], static_cast<uint32_t>(r.b));
    }
  }
}

TEST_F(WidgetDraw, NoModelNoAlphaOrNoLightSetDrawsNothing) {
  enum class cut { alpha_zero, alpha_negative, no_light_set, no_model };
  for (cut c : {cut::alpha_zero, cut::alpha_negative, cut::no_light_set, cut::no_model}) {
    SCOPED_TRACE(static_cast<int>(c));
    ngl_reset_frame();
    // Set anew on each pass, because the pass without a light set leaves a null behind.
    g_igo_draw.light_set = c == cut::no_light_set ? nullptr : &light_set;
    // ui_labelled has texts both at a member and free, so a draw that skipped the meshes alone
    // would still show up in the log.
    probe_widget w(compute_string_hash(c == cut::no_model ? "ui_absent" : "ui_labelled"));
    member_swap meshed(bind(w), &member_mesh);
    if (c == cut::alpha_zero) w.SetAlpha(0.0f);
    if (c == cut::alpha_negative) w.SetAlpha(-0.5f);
    w.Draw();
    // Two checks, because the probe's hooks log and add no mesh: this one catches meshes added
    // past the hooks, the next one the hooks themselves.
    EXPECT_TRUE(ngl_current_frame().meshes.empty());
    EXPECT_TRUE(w.calls.empty()) << "not even the texts, whatever their own alpha factors";
  }
}

TEST_F(WidgetDraw, AFullArenaStopsTheDrawWithoutWritingAnything) {
  IGO3DWidget w(0);
  w.LoadModel(compute_string_hash("ui_model"));
  member_swap meshed(bind(w), &member_mesh);
  ASSERT_NE(meshed.c, nullptr);
  // Sixteen bytes cannot hold a parameter block. The array is static because the arena stays set
  // until TearDown, after this test's locals are gone.
  alignas(16) static uint8_t tiny[16];
  ngl_frame_arena_set(tiny, sizeof tiny);
  debug_capture capture;
  w.Draw();
  EXPECT_TRUE(ngl_current_frame().meshes.empty());
  EXPECT_NE(capture.text().find("Render list allocation overflow"), std::string::npos);
}

TEST_F(WidgetDraw, ScaleMovesMemberPositionsButNotTheirAxes) {
  probe_widget w(0);
  w.LoadModel(compute_string_hash("ui_model"));
  member_swap meshed(bind(w), &member_mesh);
  conglomerate* c = meshed.c;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(meshed.stand_ins.size(), 2u);
  // The second member one unit along x, its axes scaled by 3.
  matrix4x4& second = meshed.stand_ins[1]->po;
  second.m[3][0] = 1.0f;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) second.m[r][k] *= 3.0f;
  w.SetScaleFactor(2.0f);
  w.Draw();
  ASSERT_EQ(w.calls.size(), 2u);
  // Neither the member's own axis scale of 3 nor the widget's 2 may reach the axes of the world
  // matrix, which stay 1. The 2 multiplies the position and travels to the mesh in the record's
  // scale vector.
  for (const draw_hook_call& call : w.calls) {
    matrix4x4 po;
    po.set_identity();
    c->get_member_abs_po(static_cast<int16_t>(call.member), po);
    EXPECT_EQ(call.hook, "member");
    EXPECT_FLOAT_EQ(call.world.m[3][0], 2.0f * po.m[3][0]);
    EXPECT_FLOAT_EQ(call.world.m[0][0], 1.0f) << "axes unscaled";
    EXPECT_FLOAT_EQ(call.world.m[2][2], 1.0f);
    EXPECT_FLOAT_EQ(call.world.m[3][3], 1.0f);
    // This is 0x40, as for unit scale, plus 0x02 now that a scale vector goes along.
    EXPECT_EQ(call.flags.flags, 0x42u);
    EXPECT_FLOAT_EQ(call.flags.scale[0], 2.0f);
    EXPECT_FLOAT_EQ(call.flags.scale[1], 2.0f);
    EXPECT_FLOAT_EQ(call.flags.scale[2], 2.0f);
    EXPECT_FLOAT_EQ(call.flags.scale[3], 0.0f);
  }
  EXPECT_EQ(w.calls[1].member, 1);
  EXPECT_FLOAT_EQ(w.calls[1].world.m[3][0], 2.0f) << "one unit along x drawn two along it";
}

TEST_F(WidgetDraw, TextsWinOverChildWidgetsAndFreeChildrenStandAtTheirRecordOffsets) {
  probe_widget w(compute_string_hash("ui_bound"));
  conglomerate* model = bind(w);
  const int32_t slot_b = w.FindMemberIndex(compute_string_hash("slot_b"));
  member_swap meshed(model, &member_mesh);
  ASSERT_GE(slot_b, 0);
  // Made with new and not deleted here: a text in this map belongs to the widget, like those
  // BindAssets puts there.
  IGO3DText* label = new IGO3DText(0);
  w.member_texts[slot_b] = label;  // slot_b also holds a child widget
  ASSERT_EQ(w.free_widgets.size(), 1u);
  IGO3DWidget* free_child = w.free_widgets.front();
  free_child->SetPosition(100.0f, 50.0f, 0.0f);
  // A null entry in the free list has to be passed over. It is taken out again after the draw, so
  // the list ends as it began.
  w.free_widgets.push_back(nullptr);
  w.SetAlpha(0.5f);
  w.Draw();
  w.free_widgets.pop_back();

  std::vector<std::string> hooks;
  for (const auto& call : w.calls) hooks.push_back(call.hook);
  // slot_a's mesh and slot_b's text in member order, then the free child;
  // slot_b's child widget is not drawn.
  ASSERT_EQ(hooks.size(), 3u);
  // slot_b may be the model's first or second member, so the test works out which of the first two
  // calls is the text's.
  const size_t text_at = hooks[0] == "text" ? 0 : 1;
  EXPECT_EQ(hooks[1 - text_at], "member");
  EXPECT_EQ(hooks[text_at], "text");
  EXPECT_EQ(hooks[2], "widget");
  EXPECT_EQ(w.calls[text_at].target, label);
  EXPECT_FLOAT_EQ(label->GetAlphaFactor(), 0.5f);
  EXPECT_EQ(w.calls[2].target, free_child);
  EXPECT_FLOAT_EQ(free_child->GetAlphaFactor(), 0.5f);
  // The child's record now says x 100, y 50 and depth 0. A free child is not placed from the
  // screen's centre: x is negated, -100 x 0.01 = -1, and y goes to the third axis, 50 x 0.01 =
  // 0.5.
  EXPECT_FLOAT_EQ(w.calls[2].world.m[3][0], -1.0f);
  EXPECT_FLOAT_EQ(w.calls[2].world.m[3][1], 0.0f);
  EXPECT_FLOAT_EQ(w.calls[2].world.m[3][2], 0.5f);
  for (const auto& call : w.calls) EXPECT_EQ(call.params, w.calls[0].params) << "one block for all";
}

TEST_F(WidgetDraw, TheCameraMemberDrawsTheAttachedCameraOrDetachesSilently) {
  probe_widget w(0);
  w.LoadModel(compute_string_hash("ui_model"));
  conglomerate* model = bind(w);
  const int32_t slot_a = w.FindMemberIndex(compute_string_hash("slot_a"));
  member_swap meshed(model, &member_mesh);
  // The camera stands for a child at camera_member, but is known just through g_igo_draw. Both
  // global pointers have to agree with the widget for it to be drawn there.
  IGO3DWidget camera(0);
  w.camera_member = slot_a;
  w.SetAlpha(0.25f);
  g_igo_draw.camera = &camera;
  g_igo_draw.camera_attached_to = &w;
  w.Draw();
  ASSERT_GE(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0].hook, "widget");
  EXPECT_EQ(w.calls[0].target, &camera);
  EXPECT_FLOAT_EQ(camera.GetAlphaFactor(), 1.0f) << "whatever the widget's alpha";
  EXPECT_EQ(w.camera_member, slot_a);

  IGO3DWidget other(0);
  // The widget still names a member, but the camera now belongs to another one. The draw then
  // resets camera_member, so the widget does not pick the camera up again by itself.
  g_igo_draw.camera_attached_to = &other;
  w.calls.clear();
  debug_capture capture;
  w.Draw();
  EXPECT_EQ(w.camera_member, IGO3DWidget::no_member);
  for (const auto& call : w.calls) EXPECT_NE(call.target, &camera);
  EXPECT_EQ(capture.text(), "");

  // Without a camera the member is forgotten the same way.
  w.camera_member = slot_a;
  g_igo_draw.camera = nullptr;
  // Attached to w again, so that the missing camera is the one reason left for forgetting the
  // member.
  g_igo_draw.camera_attached_to = &w;
  w.Draw();
  EXPECT_EQ(w.camera_member, IGO3DWidget::no_member);
  EXPECT_EQ(capture.text(), "");
}

// Logs what reaches RenderMember.
class member_probe : public IGO3DWidget {
 public:
  member_probe() : IGO3DWidget(0) {}
  void RenderMember(nglMesh*, int32_t, const matrix4x4&, const matrix4x4&, const mesh_instance_record*,
                    mesh_instance_params* p) override {
    drawn.push_back(p);
  }
  std::vector<mesh_instance_params*> drawn;
};

float g_test_health = 0.25f;
bool g_test_hero = true;
// The fraction is written even when the answer is false, so code that used it without looking at
// the result would show a quarter of health where 0 is expected.
bool test_health(float* fraction) {
  *fraction = g_test_health;
  return g_test_hero;
}

// The app's answer to the hero's health, as the test sets it.
ui_game_services test_health_links() {
  // Starts from the links in force and replaces one of them, so the other services keep working
  // during the test.
  ui_game_services s = ui_game_links();
  s.hero_health_fraction = test_health;
  return s;
}

TEST(WidgetValueBinding, SourcesDriveUvShiftsAndIntegerParameters) {
  mesh_params_register();
  ngl_reset_frame();
  scoped_install<ui_game_services> links(ui_game_links, test_health_links());
  meter_manager* kept_meters = g_meter_manager;
  // Without meters a source that reads them has no value, and the row with source 2 expects 0 for
  // it.
  g_meter_manager = nullptr;
  // Health is 0.25, so start 0.5 and end 1.0 give 0.5 + 0.25 x 0.5 = 0.625. Without a hero the
  // shift is 0 and not the start value. In the integer rows start and end are both 100, which
  // makes the result 100 at any health.
  struct row {
    uint32_t source, target;
    bool hero;
    float start, end;
    bool drawn, copied;
    float u, v;       // the copy's uv shift
    int32_t a, b;     // the integer parameters afterwards
  };
  const row rows[] = {
      {0, 2, true, 0.5f, 1.0f, true, false, 0, 0, -1, -1},          // no source: plain
      {1, 0, true, 0.5f, 1.0f, true, false, 0, 0, -1, -1},          // no target: plain
      {1, 2, true, 0.5f, 1.0f, true, true, 0.625f, 0, -1, -1},      // along u
      {1, 3, true, 0.5f, 1.0f, true, true, 0, 0.625f, -1, -1},      // along v
      {1, 10, true, 0.5f, 1.0f, true, true, -0.625f, 0, -1, -1},    // along -u
      {1, 2, false, 0.5f, 1.0f, true, true, 0, 0, -1, -1},          // no hero: v stays 0
      {1, 4, true, 100.0f, 100.0f, true, false, 0, 0, -1, 100},     // "100" into B
      {1, 5, true, 100.0f, 100.0f, true, false, 0, 0, 100, -1},     // and into A
      {2, 5, true, 100.0f, 100.0f, true, false, 0, 0, 0, -1},       // no meters: 0
      {9, 4, true, 100.0f, 100.0f, true, false, 0, 0, -1, 0},       // unknown source: 0
      {1, 7, true, 0.5f, 1.0f, true, false, 0, 0, -1, -1},          // others: plain
      {1, 11, true, 0.5f, 1.0f, true, false, 0, 0, -1, -1},
  };
  nglMesh mesh{};
  matrix4x4 identity;
  identity.set_identity();
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "source " << r.source << " target " << r.target);
    // A new widget per row, so both integer parameters start at -1 and a value set by one row
    // cannot pass for the next one's.
    member_probe w;
    w.parameters->effect_source = r.source;
    w.parameters->effect_target = r.target;
    w.parameters->effect_start = r.start;
    w.parameters->effect_end = r.end;
    g_test_hero = r.hero;
    mesh_instance_params* block = frame_ptr_list_alloc();
    ASSERT_NE(block, nullptr);
    // Its address serves as a marker: the block must still point here after the call, and a copy
    // must not. int_a, set to 3, shows that the rest of the block was carried over.
    float old_shift[16] = {};
    mesh_params_set_ptr(block, mesh_param.texture_transform, old_shift);
    mesh_params_set(block, mesh_param.int_a, 3);
    mesh_instance_record flags{};
    w.DrawMember(&mesh, 0, identity, identity, &flags, block);
    ASSERT_EQ(w.drawn.size(), r.drawn ? 1u : 0u);
    EXPECT_EQ(w.mesh_param_a, r.a);
    EXPECT_EQ(w.mesh_param_b, r.b);
    if (!r.drawn) continue;
    mesh_instance_params* got = w.drawn[0];
    EXPECT_EQ(mesh_params_get(block, mesh_param.texture_transform),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(old_shift)))
        << "the widget's block is never changed";
    // Integer targets store their value in the widget's own parameter, so they need no copy and
    // the same block is handed on, as for rows without a binding.
    if (!r.copied) {
      EXPECT_EQ(got, block);
      continue;
    }
    ASSERT_NE(got, block);
    EXPECT_EQ(mesh_params_get(got, mesh_param.int_a), 3u) << "a copy of the block";
    auto* uv = reinterpret_cast<const matrix4x4*>(
        static_cast<uintptr_t>(mesh_params_get(got, mesh_param.texture_transform)));
    ASSERT_NE(uv, nullptr);
    EXPECT_NE(static_cast<const void*>(uv), static_cast<const void*>(old_shift)) << "replaced";
    EXPECT_EQ(mesh_params_get(got, mesh_param.int_a), 3u);
    EXPECT_FLOAT_EQ(uv->m[3][0], r.u);
    EXPECT_FLOAT_EQ(uv->m[3][1], r.v);
    EXPECT_FLOAT_EQ(uv->m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(uv->m[1][1], 1.0f);
  }
  g_meter_manager = kept_meters;
  ngl_reset_frame();
}

TEST(WidgetValueBinding, ATextBoundToHealthShowsTheWholeNumber) {
  scoped_install<ui_game_services> links(ui_game_links, test_health_links());
  // The range is 0 to 100 and the fraction is cut off, not rounded: 0.499 gives 49.9 and shows
  // "49". A bound text without a value shows "0", while source 0 or display 2 leaves the text as
  // it was.
  struct row {
    bool hero;
    float health;
    uint32_t source, display;
    const char* shown;
  };
  const row rows[] = {
      {true, 1.0f, 1, 1, "100"}, {true, 0.499f, 1, 1, "49"}, {false, 1.0f, 1, 1, "0"},
      {true, 1.0f, 2, 1, "0"},   // meters give a text no value
      {true, 1.0f, 1, 2, "keep"}, {true, 1.0f, 0, 1, "keep"},
  };
  matrix4x4 identity;
  identity.set_identity();
  for (const row& r : rows) {
    SCOPED_TRACE(r.shown);
    g_test_hero = r.hero;
    g_test_health = r.health;
    IGO3DText text(0);
    text.SetText(mString("keep"));
    IGO3DTextElement* e = text.GetElement();
    ASSERT_NE(e, nullptr);
    e->value_source = r.source;
    e->value_display = r.display;
    e->value_first = 0.0f;
    e->value_second = 100.0f;
    IGO3DWidget w(0);
    // Flags and block are null here, and the number must still be put into the text, so setting it
    // cannot depend on them.
    w.RenderChildText(&text, identity, identity, nullptr, nullptr);
    EXPECT_STREQ(text.GetText().c_str(), r.shown);
  }
  // Null children are accepted by both hooks and do nothing, which matters because the lists they
  // come from may hold null entries.
  IGO3DWidget w(0);
  w.RenderChildText(nullptr, identity, identity, nullptr, nullptr);
  w.RenderChildWidget(nullptr, identity, identity, nullptr, nullptr);
  // Puts back the values the globals begin with, since the uv test counts on a health of 0.25.
  g_test_health = 0.25f;
  g_test_hero = true;
}

TEST(WidgetAnims, ButtonAnimationTable) {
  // In these rows buttons 0 to 3 have a name for animation 0, and button 9 for 1, 4, 15 and 22.
  // Any other pair gives an empty string and not null: EXPECT_STREQ tells the two apart.
  struct row {
    uint32_t button, animation;
    const char* name;
  } rows[] = {
      {0, 0, "ui_button_xe_a"},         {1, 0, "ui_button_xe_y"},       {2, 0, "ui_button_xe_x"},
      {3, 0, "ui_button_xe_b"},         {9, 1, "ui_btx_tgls_LT"},       {9, 4, "ui_btx_tgls_DN"},
      {9, 15, "ui_btx_tgls_crqlr_ccw"}, {9, 22, "ui_btx_tgls_crqll_cw"}, {9, 0, ""},
      {0, 1, ""},                       {4, 0, ""},                     {11, 22, ""},
      {12, 0, ""},                      {9, 23, ""},
  };
  for (const row& r : rows)
    EXPECT_STREQ(IGO3DWidget::ButtonAnimName(r.button, r.animation), r.name) << r.button << "," << r.animation;
}

}  // namespace
