/*
 * Tests drive the button prompt system and its glyph widget by direct calls and read the results
 * back from their fields and queries. Time moves by the steps handed to Update, so timers, fades
 * and the row layout are checked at chosen moments. The input in use is switched per test through
 * the fixture, with keys bound by glyph_bindings and named by key_name. Most tests build a system
 * or widget of their own, and the last goes through the UI root and the services table. State that
 * outlives a test, such as the confirm swap, the front-end manager and that table, is put back
 * before the test ends.
 */
#include "ui/hud/prompts/face_buttons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ai/civilian/carry/std_carry_inode.h"
#include "core/strings/mstring.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/player/face_button_system.h"
#include "ui/interfaces_ui_link.h"
#include "ui/hud/hud_input_test_support.h"
#include "ui/hud/hud_test_support.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/button_tokens.h"
#include "ui/text/text.h"

namespace {

// Each glyph's control token bound to an action of its own (10 + type),
// action n named "Key<n>".
std::map<std::string, int> glyph_bindings() {
  std::map<std::string, int> b;
  // The order must match the glyph types, since the action comes from the index: "~circle" is
  // entry 3, so it gets action 13, and glyph type 3 is labelled "[Key13]".
  const char* const tokens[] = {"~cross", "~triangle", "~square", "~circle", "~l1", "~r1", "~l2", "~r2"};
  for (int i = 0; i < 8; ++i) b[tokens[i]] = 10 + i;
  return b;
}
std::string key_name(int action) { return "Key" + std::to_string(action); }

class FaceButtons : public hud_test::hud_fixture {
 protected:
  void TearDown() override {
    // The test input is cleared while the base fixture is still set up.
    input.clear();
    hud_fixture::TearDown();
  }
  void use_device(bool keyboard) { input.use(keyboard, glyph_bindings(), key_name); }
  // Positions come in list order, which the row test relies on to match them to the order the
  // glyphs were shown in.
  static std::vector<float> xs(IGO3DFaceButtonSystem& s) {
    std::vector<float> out;
    for (IGO3DFaceButtonWidget* g : s.glyphs) out.push_back(g->GetX());
    return out;
  }
  hud_test::input_in_use input;
};

TEST_F(FaceButtons, IdsStartAtTwoAndAreNeverReusedAndBadTypesMakeNoGlyph) {
  IGO3DFaceButtonSystem s;
  EXPECT_EQ(s.ShowGameButton(0, -1.0f, 0.0f), 2);
  EXPECT_EQ(s.ShowGameButton(11, -1.0f, 0.0f), 3);
  s.RemoveGameButton(3);
  // Id 3 is free again by now, yet the counter moves on to 4, so an old id held by a script cannot
  // come to mean a newer glyph.
  EXPECT_EQ(s.ShowGameButton(3, -1.0f, 0.0f), 4);
  // Types outside 0..11 name no glyph: the empty name and no id.
  for (int32_t type : {12, -1, 100}) {
    EXPECT_EQ(s.ShowGameButton(type, -1.0f, 0.0f), -1) << type;
    EXPECT_STREQ(face_button_glyph_name(type), "") << type;
  }
  EXPECT_EQ(s.glyphs.size(), 2u);
  // The three refused types used up no id: the last glyph got 4 and this one gets 5.
  EXPECT_EQ(s.ShowGameButton(5, -1.0f, 0.0f), 5);
  EXPECT_STREQ(face_button_glyph_name(11), "ui_button_xe_dpad");
  // The widget itself can be built with a bad type and then has no model name; it is the system
  // that refuses to list such a glyph.
  EXPECT_EQ(IGO3DFaceButtonWidget(-1).glyph_name, 0u);
}

TEST_F(FaceButtons, UnknownIdsChangeNothingAndAnswerFalseOrMinusOne) {
  IGO3DFaceButtonSystem s;
  // One real glyph is listed, so a call with id 99 that fell through to some glyph would show up
  // in the checks below.
  const int32_t id = s.ShowGameButton(2, -1.0f, 0.0f);
  s.RemoveGameButton(99);
  s.SetGameButtonPos(99, 1.0f, 2.0f);
  s.SetGameButtonScale(99, 4.0f);
  s.SetGameButtonBracket(99, true);
  s.ShowXOverButton(99, true);
  ASSERT_EQ(s.glyphs.size(), 1u);
  EXPECT_TRUE(s.IsGameButtonShown(id));
  EXPECT_FALSE(s.IsGameButtonShown(99));
  EXPECT_FALSE(s.IsXOverButtonShown(99));
  EXPECT_FLOAT_EQ(s.GetButtonAnimPhase(99), -1.0f);
  EXPECT_FLOAT_EQ(s.GetButtonAnimLength(99), -1.0f);
  EXPECT_FALSE(s.IsButtonAnimPlaying(99));
  EXPECT_FALSE(s.glyphs.front()->HasBracket());
  s.RemoveGameButton(id);
  EXPECT_FALSE(s.IsGameButtonShown(id));
}

TEST_F(FaceButtons, ATimedGlyphHidesDuringItsDelayShowsForItsDurationAndIsThenDeleted) {
  IGO3DFaceButtonSystem s;
  // Two seconds after a delay of one: the glyph is due on screen from 1.0 to 3.0. The second step
  // stops at 0.99, just short of the delay's end.
  const int32_t id = s.ShowGameButton(0, 2.0f, 1.0f);
  IGO3DFaceButtonWidget* g = s.Find(id);
  struct step {
    float dt;
    bool shown;
  };
  // Times after each step: 0.5, 0.99, 1.5, 2.9, then the timer ends at 3.1.
  for (const step& st : {step{0.5f, false}, step{0.49f, false}, step{0.51f, true}, step{1.4f, true}}) {
    s.Update(st.dt);
    EXPECT_EQ(g->IsShown(), st.shown);
    EXPECT_TRUE(g->IsAlive());
  }
  s.Update(0.2f);  // the timer stops: still listed until the next update
  EXPECT_FALSE(g->IsShown());
  // This query asks whether the id is still listed, not whether the glyph is drawn, so it can be
  // true while the widget's own IsShown is false.
  EXPECT_TRUE(s.IsGameButtonShown(id));
  // A step of zero is enough to drop a glyph whose timer has already stopped. The pointer g must
  // not be used after this update.
  s.Update(0.0f);
  EXPECT_FALSE(s.IsGameButtonShown(id));

  // Duration and delay 0: gone by the next update, never drawn.
  const int32_t now = s.ShowGameButton(1, 0.0f, 0.0f);
  EXPECT_FALSE(s.Find(now)->IsShown());
  s.Update(0.016f);
  EXPECT_FALSE(s.IsGameButtonShown(now));
}

TEST_F(FaceButtons, ANegativeDurationMakesTheGlyphPermanentUntilALaterTimedStart) {
  IGO3DFaceButtonWidget g(0);
  g.StartDecay(2.0f, 1.0f);
  // The negative duration overrides the timed start above, although its delay has not run out.
  g.StartDecay(-1.0f, 0.0f);
  EXPECT_TRUE(g.permanent);
  EXPECT_TRUE(g.IsShown());
  g.StartDecay(0.5f, 0.0f);
  EXPECT_FALSE(g.permanent);
  // Shown once time has run: the full duration is still ahead at the start.
  EXPECT_FALSE(g.IsShown());
  g.Update(0.1f);
  EXPECT_TRUE(g.IsShown());
  // The timer has now run 0.6 seconds in all, past its duration of 0.5.
  g.Update(0.5f);
  EXPECT_FALSE(g.IsAlive());
}

TEST_F(FaceButtons, AShownRowIsCentredOnItsHomeSixtyTimesTheScaleApart) {
  IGO3DFaceButtonSystem s;
  for (int i = 0; i < 3; ++i) s.SetGameButtonPos(s.ShowGameButton(i, -1.0f, 0.0f), 200.0f, 100.0f);
  // Another row, and a glyph still in its delay that takes no place.
  s.SetGameButtonPos(s.ShowGameButton(4, -1.0f, 0.0f), 500.0f, 300.0f);
  // If this waiting glyph were counted, the row would hold four and start at 200 - 90 = 110
  // instead of 140.
  s.SetGameButtonPos(s.ShowGameButton(5, 2.0f, 5.0f), 200.0f, 100.0f);
  // The zero step runs the layout without advancing the waiting glyph's delay. Three glyphs 60
  // apart around 200 land on 140, 200 and 260.
  s.Update(0.0f);
  const std::vector<float> x = xs(s);
  EXPECT_FLOAT_EQ(x[0], 140.0f);
  EXPECT_FLOAT_EQ(x[1], 200.0f);
  EXPECT_FLOAT_EQ(x[2], 260.0f);
  EXPECT_FLOAT_EQ(x[3], 500.0f);
  EXPECT_FLOAT_EQ(s.glyphs.front()->GetY(), 100.0f);
  // A move puts the glyph elsewhere until the next layout.
  s.MoveGameButton(2, 10.0f, 20.0f);
  EXPECT_FLOAT_EQ(s.Find(2)->GetX(), 10.0f);
  s.Update(0.0f);
  // The move left the home position alone, so the layout brings the glyph back to its place in the
  // row.
  EXPECT_FLOAT_EQ(s.Find(2)->GetX(), 140.0f);
}

TEST_F(FaceButtons, TokensMapToTypesWithoutRegardToCaseAndFollowTheConfirmSwap) {
  struct row {
    const char* token;
    int32_t type;
  };
  // The last row lacks the "~", which is part of the token, so it names no glyph.
  for (const row& r : {row{"~confirm", 0}, row{"~CANCEL", 3}, row{"~Jump", 0}, row{"~interact", 11},
                       row{"~attack_mod", 5}, row{"~heavy_attack", 1}, row{"~sprint", 6}, row{"~nothing", -1},
                       row{"confirm", -1}})
    EXPECT_EQ(GlyphTypeForToken(r.token), r.type) << r.token;
  ui_set_confirm_swap(true);
  EXPECT_EQ(GlyphTypeForToken("~confirm"), 3);
  EXPECT_EQ(GlyphTypeForToken("~Cancel"), 0);
  // Only the two tokens of meaning trade places.
  EXPECT_EQ(GlyphTypeForToken("~cross"), 0);
  EXPECT_EQ(GlyphTypeForToken("~circle"), 3);
  // The swap outlives this test and has to be cleared here. The checks above are EXPECTs, which
  // carry on after a failure, so this line is still reached.
  ui_set_confirm_swap(false);
}

TEST_F(FaceButtons, KeyboardLabelsNameTheBoundKeyInBrackets) {
  hud_test::test_keys keys(true, glyph_bindings(), key_name);
  EXPECT_EQ(std::string(glyph_key_label(3, &keys).c_str()), "[Key13]");
  EXPECT_EQ(std::string(glyph_key_label(7, &keys).c_str()), "[Key17]");
  // Types 8, 9 and 11 have no key to name, and 12 and -1 are out of range; the brackets remain
  // with nothing between them.
  for (int32_t type : {8, 9, 11, 12, -1}) EXPECT_EQ(std::string(glyph_key_label(type, &keys).c_str()), "[]") << type;
  // Without the global texts the right stick's text is empty.
  EXPECT_EQ(std::string(glyph_key_label(10, &keys).c_str()), "[]");
}

TEST_F(FaceButtons, WithTheKeyboardInUseTheGlyphDrawsItsKeyTextOnly) {
  IGO3DFaceButtonSystem s;
  const int32_t id = s.ShowGameButton(3, -1.0f, 0.0f);
  IGO3DFaceButtonWidget* g = s.Find(id);
  auto meshes = give_meshes(*g, "ui_button_xe_b");
  // The same glyph is drawn under both devices, which shows that the choice between model and text
  // is not fixed when the glyph is made.
  use_device(false);
  EXPECT_NE(find(draw(*g), "ui_button_xe_b_face"), nullptr);
  // Drawing for the pad makes no text widget; it appears with the first keyboard draw below.
  EXPECT_EQ(g->key_text, nullptr);
  use_device(true);
  EXPECT_TRUE(draw(*g).empty());
  ASSERT_NE(g->key_text, nullptr);
  EXPECT_EQ(std::string(g->key_text->GetText().c_str()), "[Key13]");
  EXPECT_TRUE(g->key_text->IsVisible());
}

TEST_F(FaceButtons, TheDpadMarksItsUpDirectionOnlyForTypeEleven) {
  // Both types use the same d-pad model and differ in whether its "dpad_up" member is drawn.
  for (int32_t type : {8, 11}) {
    IGO3DFaceButtonWidget g(type);
    g.Init();
    auto meshes = give_meshes(g, "ui_button_xe_dpad");
    const auto drawn = draw(g);
    EXPECT_NE(find(drawn, "ui_button_xe_dpad_face"), nullptr) << type;
    EXPECT_EQ(find(drawn, "dpad_up") != nullptr, type == 11) << type;
    for (const char* never : {"dpad_down", "dpad_right", "dpad_left"}) EXPECT_EQ(find(drawn, never), nullptr);
  }
}

TEST_F(FaceButtons, TheCrossIsMadeOnceAtTwiceTheScaleAndTheBracketFadesWithTheGlyph) {
  IGO3DFaceButtonSystem s;
  const int32_t id = s.ShowGameButton(0, -1.0f, 0.0f);
  IGO3DFaceButtonWidget* g = s.Find(id);
  g->SetScale(0.5f);
  // The fade starts before the overlays exist, so the bracket made later has to pick up a fade
  // already under way.
  g->FadeIn(1.0f, 0.0f, 1.0f, 0.0f);
  s.ShowXOverButton(id, true);
  IGO3DWidget* cross = g->bomb;
  ASSERT_NE(cross, nullptr);
  s.ShowXOverButton(id, true);
  EXPECT_EQ(g->bomb, cross);
  EXPECT_TRUE(s.IsXOverButtonShown(id));
  // Twice the glyph's 0.5. After the glyph goes to 0.75 the cross must read 1.5, so later scale
  // changes reach it too.
  EXPECT_FLOAT_EQ(cross->GetScale(), 1.0f);
  g->SetScale(0.75f);
  EXPECT_FLOAT_EQ(cross->GetScale(), 1.5f);

  s.SetGameButtonBracket(id, true);
  ASSERT_NE(g->bracket, nullptr);
  EXPECT_FLOAT_EQ(g->bracket->GetScale(), 0.75f);
  s.Update(0.5f);
  EXPECT_FLOAT_EQ(g->bracket->GetAlpha(), g->GetAlpha());
  // The fade is still running at this point, so the equal alphas above are not just two finished
  // fades.
  EXPECT_TRUE(g->bracket->fading_in);
  s.SetGameButtonBracket(id, false);
  // Taking the bracket off clears the pointer, whereas the cross is only hidden and its widget
  // kept.
  EXPECT_EQ(g->bracket, nullptr);
  s.ShowXOverButton(id, false);
  EXPECT_FALSE(s.IsXOverButtonShown(id));
}

TEST_F(FaceButtons, ArrowsAreNeverMadeAndTheirTurnsFollowTheTable) {
  IGO3DFaceButtonSystem s;
  const int32_t id = s.ShowGameButton(9, -1.0f, 0.0f);
  // Indices 1 to 22 cover the four arrow groups, with 0 and 23 just outside them; the arrow flag
  // is set throughout.
  for (int32_t anim = 0; anim <= 23; ++anim) s.PlayGameButtonAnim(id, anim, true, 0);
  EXPECT_FALSE(s.Find(id)->HasArrow());
  EXPECT_FALSE(s.Find(id)->IsArrowVisible());

  struct row {
    int32_t code, group;
    float rotation, spin;
  };
  // Half a turn and a quarter turn, in radians.
  const float p = 3.14159265f, h = 1.57079633f;
  for (const row& r : {row{1, 0, h, 0}, row{2, 0, -h, 0}, row{4, 0, 0, 0}, row{5, 1, p, p}, row{6, 1, 0, 0},
                       row{9, 2, 0, p}, row{13, 2, -h, p}, row{15, 3, -h, 0}, row{16, 3, 0, p}, row{21, 3, 0, 0},
                       row{22, 3, h, p}, row{0, 4, 0, 0}, row{23, 4, 0, 0}}) {
    // Starting from 9 shows that both outputs are written even when the answer is zero, as for
    // codes 0 and 23, which belong to no arrow group.
    float rotation = 9.0f, spin = 9.0f;
    face_button_arrow_turn(r.code, rotation, spin);
    EXPECT_FLOAT_EQ(rotation, r.rotation) << r.code;
    EXPECT_FLOAT_EQ(spin, r.spin) << r.code;
    EXPECT_EQ(face_button_arrow_group(r.code), r.group) << r.code;
  }
  EXPECT_STREQ(face_button_arrow_name(2), "ui_button_arrow_half");
  EXPECT_EQ(face_button_arrow_name(4), nullptr);
}

TEST_F(FaceButtons, TheButtonTestHandlersShowNothingWhileTheFlagIsClear) {
  IGO3DFaceButtonSystem s;
  EXPECT_FALSE(IGO3DFaceButtonSystem::button_test);
  // Each bit is sent by itself. Bits 2 to 21 have handlers that call ButtonTest, which must show
  // nothing with the flag clear.
  for (uint32_t bit = 0; bit < 22; ++bit) s.DispatchButton(1u << bit, 0);
  EXPECT_TRUE(s.glyphs.empty());
}

TEST_F(FaceButtons, AScriptThreadShowingAndRemovingWhileTheMainThreadReadsKeepsTheListWhole) {
  IGO3DFaceButtonSystem s;
  std::atomic<bool> done{false};
  std::thread script([&] {
    for (int i = 0; i < 3000; ++i) {
      // The type stays within 0..11, so each pass takes one id. Every third glyph has no duration
      // and is expired by the main thread's updates while this thread is still adding and
      // removing, so the id may already be gone in the calls below.
      const int32_t id = s.ShowGameButton(i % 12, (i % 3) == 0 ? 0.0f : -1.0f, 0.0f);
      s.SetGameButtonPos(id, 100.0f, 100.0f);
      if (i % 2 == 0) s.RemoveGameButton(id);
      if (i % 500 == 0) s.RemoveAllGameButtons();
    }
    done = true;
  });
  int reads = 0;
  // At least 100 passes are made even if the script thread finishes first.
  while (!done || reads < 100) {
    // Ids cycle through 2..51, so lookups meet glyphs that are listed, already removed or not yet
    // made.
    const int32_t id = 2 + reads % 50;
    s.IsGameButtonShown(id);
    s.SetGameButtonScale(id, 1.0f);
    s.SetGameButtonAlpha(id, 0.5f);
    s.Update(0.001f);
    ++reads;
  }
  // The list is read below without the system's lock, which is sound only once the script thread
  // has ended.
  script.join();
  // One more update clears zero-duration glyphs left after the loop, so what remains must be
  // permanent.
  s.Update(0.0f);
  for (IGO3DFaceButtonWidget* g : s.glyphs) EXPECT_TRUE(g->permanent);
  // The 3000 passes took ids 2 to 3001, so a lost or doubled count would show here.
  EXPECT_EQ(s.ShowGameButton(0, -1.0f, 0.0f), 3002);
}

TEST_F(FaceButtons, TheRootsSystemAnswersTheChallengeCarryAndPickUpPrompts) {
  interfaces_ui_install();
  // The table is installed but there is no UI root yet, so the answers are false and -1.
  EXPECT_FALSE(interfaces_ui().face_buttons_exist());
  EXPECT_EQ(interfaces_ui().show_timed_glyph(0, -1.0f), -1);
  g_fe_manager = new FEManager;
  g_fe_manager->CreateFrontEnd();
  ASSERT_NE(fe_ui_root(), nullptr);
  IGO3DFaceButtonSystem* s = fe_ui_root()->face_buttons;
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(interfaces_ui().face_buttons_exist());
  const int32_t challenge = interfaces_ui().show_game_button(9, -1.0f, 0.0f);
  const int32_t pick_up = interfaces_ui().show_timed_glyph(manip_glyph_pick_up, -1.0f);
  // Both services draw on the same system and so on the same id counter.
  EXPECT_EQ(pick_up, challenge + 1);
  EXPECT_TRUE(interfaces_ui().is_game_button_shown(pick_up));
  face_buttons_set_glyph_alpha(challenge, 0.5f);
  EXPECT_FLOAT_EQ(s->Find(challenge)->GetAlpha(), 0.5f);
  interfaces_ui().remove_game_button(challenge);
  EXPECT_FALSE(interfaces_ui().is_game_button_shown(challenge));
  interfaces_ui().remove_all_game_buttons();
  // The system was reached through the UI root, so this is its last use before the manager is
  // deleted.
  EXPECT_TRUE(s->glyphs.empty());
  delete g_fe_manager;
  // The global is cleared so that nothing later reaches the deleted manager through it.
  g_fe_manager = nullptr;
  interfaces_ui_reset();
  EXPECT_FALSE(interfaces_ui().face_buttons_exist());
}

}  // namespace
