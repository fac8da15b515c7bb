/*
 * Drives the list box through its public calls and checks two kinds of result: the state its
 * getters report, and the string nodes it leaves in the scene. Tests that draw go through the
 * fixture's draw(), which opens a scene, lets the list place and draw itself, and returns the
 * height and colour found for a row's text. Comparing such a result with an earlier one shows what
 * a selection or a blend changed. The scene and the button reader are global, so TearDown resets
 * both between tests.
 */
#include "ui/widgets/menus/list_box.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/game_data/lang_writer.h"
#include "fixtures/support/debug_capture.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/textures/ngl_text.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/input/ui_buttons.h"
#include "ui/text/text_test_support.h"
#include "ui/widgets/widget_records.h"

namespace {

// Every character measures 6 at scale 1 (text_fixture's fonts).
class ListBox : public ui_text_test::text_fixture {
 protected:
  // The button reader outlives the test that installed it, so it is cleared here; otherwise a
  // later test's poll would still call it.
  void TearDown() override {
    ngl_reset_frame();
    ui_set_button_reader(nullptr);
    text_fixture::TearDown();
  }
  // Reads by list position and not by window, so rows scrolled out of view are included.
  static std::vector<std::string> texts(const IGO3DListBox& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < static_cast<int32_t>(list.GetCount()); ++i) out.push_back(list.GetItem(i)->GetText().c_str());
    return out;
  }
  // Row i reads "r" followed by i, so a row can still be recognised by its text after insertions
  // or removals have changed its index.
  static void add_rows(IGO3DListBox& list, int n) {
    for (int i = 0; i < n; ++i) list.AddTextBack(mString(("r" + std::to_string(i)).c_str()));
  }

  // A frame on the 640 × 480 virtual screen; what the list draws, by text.
  struct drawn {
    float y;
    // Packed with alpha in the top byte, then red, green and blue: opaque blue is 0xFF0000FF and
    // opaque red 0xFFFF0000.
    uint32_t colour;
  };
  // The result is keyed by text, so two rows with equal text would collapse into one entry and
  // spoil a size check. Tests that draw therefore give their rows distinct texts.
  std::map<std::string, drawn> draw(IGO3DListBox& list) {
    ui_text_test::begin_virtual_screen_scene(target);
    list.DrawPlaced();
    std::map<std::string, drawn> out;
    for (nglRenderNode* n = nglGetCurrentScene()->transparent.head; n != nullptr; n = n->next) {
      // The cast is unchecked: it holds only while the scene's transparent nodes are all strings,
      // so a list that drew another kind of node would need a test of the node type here.
      auto* s = static_cast<nglStringNode*>(n);
      out[s->text] = drawn{s->y, s->colour};
    }
    return out;
  }
  nglTexture target{};
};

TEST_F(ListBox, ANewListBoxShowsEightRowsWithNoSelectionAndScrollInputOff) {
  IGO3DListBox list(0);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetFirstVisible(), 0);
  EXPECT_EQ(list.GetVisibleRows(), 8);
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(list.GetPreviouslySelected(), -1);
  EXPECT_EQ(list.GetHighlightTransition(), 0.0f);
  const IGO3DScrollable& s = list;
  EXPECT_EQ(s.enabled, 0);
  EXPECT_FLOAT_EQ(s.repeat_delay, 0.5f);
  EXPECT_FLOAT_EQ(s.repeat_interval, 0.05f);
  EXPECT_EQ(s.up_code, 4u);
  EXPECT_EQ(s.down_code, 8u);
  EXPECT_EQ(s.alternative_up_code, 0x4000u);
  EXPECT_EQ(s.alternative_down_code, 0x8000u);
  EXPECT_EQ(list.GetItem(0), nullptr);
}

TEST_F(ListBox, TheWindowStaysBetweenTheFirstRowAndTheLastFullWindow) {
  const struct {
    int rows;
    // With 8 rows shown, 10 rows allow a first row of at most 10 - 8 = 2, so 5 and 100 both end at
    // 2. With 3 rows the difference is -5, and the lower bound of 0 must win.
    int32_t wanted, first;
  } cases[] = {{10, 5, 2}, {10, -3, 0}, {10, 100, 2}, {10, 1, 1}, {3, 2, 0}, {3, -1, 0}, {0, 4, 0}};
  for (const auto& c : cases) {
    IGO3DListBox list(0);
    add_rows(list, c.rows);
    list.SetFirstVisible(c.wanted);
    EXPECT_EQ(list.GetFirstVisible(), c.first) << c.rows << " rows, " << c.wanted;
  }
  // Steps move the window within the same bounds and never wrap around,
  // however large they are.
  IGO3DListBox list(0);
  add_rows(list, 10);
  list.ScrollDown(1);
  EXPECT_EQ(list.GetFirstVisible(), 1);
  // In 32 bits 1 + UINT32_MAX wraps to 0, so a plain addition would jump back to the top row
  // instead of stopping at 2.
  list.ScrollDown(UINT32_MAX);
  EXPECT_EQ(list.GetFirstVisible(), 2);
  list.ScrollUp(1);
  EXPECT_EQ(list.GetFirstVisible(), 1);
  // The same trap upwards: 1 - UINT32_MAX wraps to 2 in 32 bits, which would look like a valid
  // window position.
  list.ScrollUp(UINT32_MAX);
  EXPECT_EQ(list.GetFirstVisible(), 0);
  EXPECT_EQ(list.GetSelected(), -1) << "scrolling leaves the selection";
}

TEST_F(ListBox, RowsArePlacedOneSpacingApartFromTheWindowsTopRow) {
  IGO3DListBox list(0);
  list.SetRowSpacing(10.0f);
  list.SetOffsetY(100.0f);
  add_rows(list, 12);
  list.SetFirstVisible(2);
  // Rows outside the window are placed too: row 0 lies above the list at 80, row 2 at the list's
  // own 100, and row 11 at 190.
  for (int32_t i = 0; i < 12; ++i)
    EXPECT_FLOAT_EQ(list.GetItem(i)->GetOffsetY(), 100.0f + 10.0f * static_cast<float>(i - 2)) << i;

  // A continuation row keeps its row offset under SetOffsetY but not under
  // SetOffset, until the next SetOffsetY.
  list.SetLineSpacing(3.0f);
  // At 6 per character a width of 30 holds five characters, so "aaaa bbbb" is split into two rows
  // and the second one carries the line spacing of 3 as its row offset.
  list.SetBoxSize(30.0f, 100.0f);
  list.SetWordWrap(true);
  list.Clear();
  list.AddTextBack(mString("aaaa bbbb"));
  ASSERT_EQ(list.GetCount(), 2u);
  // 100 + 10 * 1 + 3: the list's offset, one row spacing and the row offset. Clear has put the
  // window back to row 0; with the earlier first row of 2 the result would be 93.
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetOffsetY(), 113.0f);
  list.SetOffset(5.0f, 50.0f, 1.0f);
  // 50 + 10, without the row offset of 3; the SetOffsetY below brings it back to 63.
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetOffsetY(), 60.0f);
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetOffsetX(), 5.0f);
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetOffsetZ(), 1.0f);
  list.SetOffsetY(50.0f);
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetOffsetY(), 63.0f);
  list.SetRowSpacing(20.0f);
  // 50 + 20 + 3, so placing the rows for a new spacing includes the row offset, as SetOffsetY
  // does.
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetOffsetY(), 73.0f) << "a new spacing places the rows again";
  EXPECT_FLOAT_EQ(list.GetItem(1)->GetRowSpacing(), 8.0f) << "rows keep their own spacing";
}

TEST_F(ListBox, AWrappedEntryTakesOneRowPerLineInReadingOrderAtTheBackReversedAtTheFront) {
  IGO3DListBox list(0);
  list.SetBoxSize(30.0f, 100.0f);  // "aaaa " fills a line
  list.SetWordWrap(true);
  list.SetLineSpacing(3.0f);
  list.AddTextBack(mString("one"));
  IGO3DText* first = list.AddTextBack(mString("aaaa bbbb cccc"));
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(first, list.GetItem(1));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"one", "aaaa", " bbbb", " cccc"}));
  const struct {
    int32_t index;
    int32_t source_lines;
    float row_offset;
  } rows[] = {{0, 0, 0.0f}, {1, 3, 0.0f}, {2, 0, 3.0f}, {3, 0, 3.0f}};
  for (const auto& r : rows) {
    IGO3DText* row = list.GetItem(r.index);
    EXPECT_EQ(row->GetSourceLineCount(), r.source_lines) << r.index;
    EXPECT_FLOAT_EQ(row->GetRowOffset(), r.row_offset) << r.index;
    // Row 0 is left out because "one" fitted on its line and keeps the list's word wrap; only rows
    // produced by a split have it turned off.
    EXPECT_FALSE(row->GetWordWrap() && r.index > 0) << "split rows do not wrap again";
    EXPECT_EQ(row->GetLineCount(), 1) << r.index;
  }
  // Each line is linked before the one made previously, so the entry reads bottom to top, while
  // the returned pointer still names its first line.
  IGO3DText* front = list.AddTextFront(mString("aaaa bbbb cccc"));
  EXPECT_EQ(texts(list), (std::vector<std::string>{" cccc", " bbbb", "aaaa", "one", "aaaa", " bbbb", " cccc"}));
  EXPECT_EQ(front, list.GetItem(2)) << "the first line made, now third";
  EXPECT_EQ(front->GetSourceLineCount(), 3);

  // An entry that fits is one row, and the rows take the list's style.
  list.SetColor2(0.0f, 1.0f, 0.0f);
  // Added after SetColor2, so the colour can only have come from the style a row receives when it
  // is made, not from the setter's pass over existing rows.
  IGO3DText* plain = list.AddTextFront(mString("ok"));
  EXPECT_EQ(plain, list.GetItem(0));
  EXPECT_EQ(plain->GetSourceLineCount(), 0);
  EXPECT_TRUE(plain->GetWordWrap());
  EXPECT_FLOAT_EQ(plain->GetBoxWidth(), 30.0f);
  EXPECT_FLOAT_EQ(plain->GetColor2().y, 1.0f);
}

TEST_F(ListBox, AddingAndRemovingMoveNeitherTheWindowNorTheSelection) {
  IGO3DListBox list(0);
  add_rows(list, 12);
  list.SetFirstVisible(3);
  // The selection is an index, not a row. Inserting at the front therefore puts "r1" under it, and
  // an owner that wants to keep the same entry selected has to move the index itself.
  list.SetSelected(2);
  list.AddTextFront(mString("new"));
  EXPECT_EQ(list.GetFirstVisible(), 3);
  EXPECT_EQ(list.GetSelected(), 2);
  EXPECT_STREQ(list.GetItem(2)->GetText().c_str(), "r1") << "the rows shift under the selection";

  list.RemoveItemAt(0);
  EXPECT_EQ(list.GetSelected(), 2);
  EXPECT_STREQ(list.GetItem(2)->GetText().c_str(), "r2");
  EXPECT_EQ(list.GetCount(), 12u);

  // Bad indices find no row and remove nothing.
  for (int32_t bad : {-1, 12, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(list.GetItem(bad), nullptr) << bad;
    list.RemoveItemAt(bad);
  }
  list.RemoveItem(nullptr);
  EXPECT_EQ(list.GetCount(), 12u);
  {
    // A row the list does not hold is not the list's to destroy.
    debug_capture capture;
    // This row lives on the stack, so a list that destroyed whatever it was handed would delete
    // memory that never came from new.
    IGO3DText stranger(0);
    list.RemoveItem(&stranger);
    EXPECT_EQ(list.GetCount(), 12u);
    EXPECT_TRUE(capture.contains("not in the list"));
  }

  // Clear resets the window but not the selection, which stays at 2 with no rows left; code that
  // uses the selected index must allow for GetItem returning null.
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.GetFirstVisible(), 0);
  EXPECT_EQ(list.GetSelected(), 2);
}

TEST_F(ListBox, SelectionStartsABlendThatFallsToZeroInAFifthOfASecond) {
  IGO3DListBox list(0);
  list.SetSelected(5);
  list.UpdateReveal(0.2f);
  // The update of 0 s lets the blend settle: a step that reaches 0 or less is brought to exactly 0
  // by the following update.
  list.UpdateReveal(0.0f);
  list.SetSelected(3);
  EXPECT_EQ(list.GetSelected(), 3);
  EXPECT_EQ(list.GetPreviouslySelected(), 5);
  EXPECT_FLOAT_EQ(list.GetHighlightTransition(), 1.0f);
  list.UpdateReveal(0.1f);
  EXPECT_FLOAT_EQ(list.GetHighlightTransition(), 0.5f);

  // Selecting the selected row again starts no blend.
  list.SetSelected(3);
  EXPECT_EQ(list.GetPreviouslySelected(), 3);
  EXPECT_FLOAT_EQ(list.GetHighlightTransition(), 0.5f);

  // 0.5 - 0.15 / 0.2 is -0.25, so the check allows a value below 0 until the next update.
  list.UpdateReveal(0.15f);
  EXPECT_LE(list.GetHighlightTransition(), 0.0f);
  list.UpdateReveal(0.01f);
  EXPECT_EQ(list.GetHighlightTransition(), 0.0f) << "at or below 0 it rests at 0";

  // Starts a new blend first, so that ClearSelection has a running one to stop.
  list.SetSelected(1);
  list.ClearSelection();
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(list.GetPreviouslySelected(), -1);
  EXPECT_EQ(list.GetHighlightTransition(), 0.0f);
}

TEST_F(ListBox, TheSelectedRowBlendsIntoItsSelectionColourAndLiftWhileThePreviousOneBlendsBack) {
  IGO3DListBox list(0);
  list.SetColor(0.0f, 0.0f, 1.0f);
  list.SetColor2(1.0f, 0.0f, 0.0f);
  list.SetSelectOffset(10.0f);
  add_rows(list, 6);
  // Taken before anything is selected, as the reference that later heights are compared with.
  const std::map<std::string, drawn> plain = draw(list);
  ASSERT_EQ(plain.size(), 6u);
  for (const auto& [text, d] : plain) EXPECT_EQ(d.colour, 0xFF0000FFu) << text;

  list.SetSelected(5);
  list.UpdateReveal(0.2f);
  list.UpdateReveal(0.0f);
  list.SetSelected(3);
  // At once: the new row still looks plain, the old one fully selected.
  std::map<std::string, drawn> now = draw(list);
  EXPECT_EQ(now["r3"].colour, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(now["r3"].y, plain.at("r3").y);
  EXPECT_EQ(now["r5"].colour, 0xFFFF0000u);
  EXPECT_NE(now["r5"].y, plain.at("r5").y) << "lifted";
  const float lift5 = now["r5"].y - plain.at("r5").y;

  list.UpdateReveal(0.1f);
  now = draw(list);
  // Half of 255 is 127.5, cut to 127 or 0x7F, in both red and blue, while alpha stays full.
  EXPECT_EQ(now["r3"].colour, 0xFF7F007Fu) << "half way";
  const float half3 = now["r3"].y - plain.at("r3").y;

  list.UpdateReveal(0.1f);
  list.UpdateReveal(0.0f);
  now = draw(list);
  EXPECT_EQ(now["r3"].colour, 0xFFFF0000u);
  // The lift is along the frame's y axis, so it projects the same way for
  // both rows (each by its own depth) and half of it half way.
  const float lift3 = now["r3"].y - plain.at("r3").y;
  EXPECT_NEAR(half3, lift3 * 0.5f, 1e-3f);
  EXPECT_GT(lift3 * lift5, 0.0f);
  // The tolerance is wide because the two rows are projected at different depths, so equal lifts
  // give slightly different screen distances.
  EXPECT_NEAR(lift3 / lift5, 1.0f, 0.1f);
  EXPECT_EQ(now["r5"].colour, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(now["r5"].y, plain.at("r5").y);
  EXPECT_EQ(now["r0"].colour, 0xFF0000FFu);

  // Selected again, the row is both the selected and the previous one: it
  // draws as the selected row.
  list.SetSelected(3);
  now = draw(list);
  EXPECT_EQ(now["r3"].colour, 0xFFFF0000u);
  EXPECT_NEAR(now["r3"].y - plain.at("r3").y, lift3, 1e-3f);
}

TEST_F(ListBox, OnlyTheWindowIsDrawnAndASelectionPastTheRowsHighlightsNothing) {
  IGO3DListBox list(0);
  list.SetColor(0.0f, 0.0f, 1.0f);
  add_rows(list, 6);
  // Three rows from row 2 cover r2, r3 and r4; hiding r3 leaves two drawn, and r5 does not move up
  // to fill the gap.
  list.SetVisibleRows(3);
  list.SetFirstVisible(2);
  list.GetItem(3)->SetVisible(false);  // hidden, but it keeps its place
  std::map<std::string, drawn> d = draw(list);
  EXPECT_EQ(d.size(), 2u);
  EXPECT_TRUE(d.count("r2") && d.count("r4"));

  for (int32_t past : {6, 99, -7, INT32_MAX, INT32_MIN}) {
    list.ClearSelection();
    // Called twice so that the bad index becomes both the selected and the previously selected
    // one, which puts both highlight cases to the test.
    list.SetSelected(past);
    list.SetSelected(past);
    d = draw(list);
    ASSERT_EQ(d.size(), 2u) << past;
    for (const auto& [text, row] : d) EXPECT_EQ(row.colour, 0xFF0000FFu) << past << " " << text;
  }

  // A hidden list draws nothing and leaves a changed element for later.
  list.GetElement()->alpha = 0.5f;
  ++list.GetElement()->revision;
  list.SetVisible(false);
  EXPECT_TRUE(draw(list).empty());
  EXPECT_FLOAT_EQ(list.GetItem(2)->GetAlpha(), 1.0f);
  list.SetVisible(true);
  d = draw(list);
  EXPECT_FLOAT_EQ(list.GetItem(2)->GetAlpha(), 0.5f) << "the changed element restyles the rows";
  EXPECT_EQ(d["r2"].colour >> 24, 127u);
}

TEST_F(ListBox, StyleSettersReachEveryRowButWordWrapAndRowSpacingStayTheLists) {
  IGO3DListBox list(0);
  add_rows(list, 3);
  list.SetScale(2.0f);
  list.SetScale(0.0f);
  list.SetAlpha(0.25f);
  list.SetColor(2.0f, -1.0f, 0.5f);
  list.SetColor3(0.1f, 0.2f, 0.3f);
  list.SetCharSpacing(1.5f);
  list.SetShadow(true);
  list.SetShadowOffset(1, 2, 3);
  list.SetHorizontalAlignment(2);
  list.SetFont(4, 1);
  list.SetIconScale(-1.0f);
  list.SetWordWrap(true);
  list.SetRowSpacing(30.0f);
  for (int32_t i = 0; i < 3; ++i) {
    IGO3DText* row = list.GetItem(i);
    EXPECT_FLOAT_EQ(row->GetScale(), 2.0f) << "a scale of 0 is ignored by the list and each row";
    EXPECT_FLOAT_EQ(row->GetAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(row->GetColor().x, 1.0f) << "rows clamp what they are passed";
    EXPECT_FLOAT_EQ(row->GetColor().y, 0.0f);
    EXPECT_FLOAT_EQ(row->GetColor3().z, 0.3f);
    EXPECT_FLOAT_EQ(row->GetCharSpacing(), 1.5f);
    EXPECT_FLOAT_EQ(row->GetShadow(), 1.0f);
    EXPECT_FLOAT_EQ(row->GetShadowOffset().z, 3.0f);
    EXPECT_EQ(row->GetHorizontalAlignment(), 2u);
    EXPECT_EQ(row->GetFontId(), 4u);
    EXPECT_FLOAT_EQ(row->GetIconScale(), 1.0f);
    // Word wrap set on the list is not passed to existing rows; it matters for entries added
    // afterwards.
    EXPECT_FALSE(row->GetWordWrap());
    EXPECT_FLOAT_EQ(row->GetRowSpacing(), 8.0f);
  }
  EXPECT_FLOAT_EQ(list.GetScale(), 2.0f);
  EXPECT_FLOAT_EQ(list.GetColor().x, 1.0f);
}

// Localised entries go through the text table; one outside it is an empty
// row, reported, and the list goes on.
TEST_F(ListBox, EntriesByTextIndexReadTheTableAndAnIndexOutsideItGivesAnEmptyRow) {
  lang_writer w;
  w.set_text(12, "twelve");
  w.set_id_text(1, "id one");
  std::vector<uint8_t> bytes = w.finish();
  localized_string_table* table = localized_string_table_fixup(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  {
    IGO3DListBox list(0);
    list.AddTextIdBack(12);
    list.AddTextIdFront(lang_writer::named_text_count + 1);
    // Capture starts after the two valid entries, so the message can only come from the bad
    // indices: -1 and size(), the first one past the end.
    debug_capture capture;
    list.AddTextIdBack(-1);
    list.AddTextIdBack(static_cast<int32_t>(table->size()));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"id one", "twelve", "", ""}));
    EXPECT_TRUE(capture.contains("outside the table"));
  }
  global_text_table_set(nullptr);
  table->release_members();
}

// Held directions scroll the window through the scrollable base.
TEST_F(ListBox, HeldDownScrollsOneRowAtOnceThenRepeatsAndNeverPastTheLastWindow) {
  // Static so that the reader can use it without a capture. The value survives the test, which is
  // why it is set back to false at the end.
  static bool down = false;
  ui_set_button_reader([](int index) { return down && index == 3; });  // code 8
  IGO3DListBox list(0);
  add_rows(list, 12);
  list.Update(1.0f / 64.0f);
  EXPECT_EQ(list.GetFirstVisible(), 0) << "scroll input is off until enabled";
  list.SetEnabled(true);
  down = true;
  list.Update(1.0f / 64.0f);
  EXPECT_EQ(list.GetFirstVisible(), 1);
  // Counting the press as update 0, the repeats fall on updates 33, 37 and 41, which take the
  // window from 1 to 4.
  for (int i = 0; i < 44; ++i) list.Update(1.0f / 64.0f);
  EXPECT_EQ(list.GetFirstVisible(), 4) << "after the delay, one row every fourth update of a 64th of a second";
  for (int i = 0; i < 100; ++i) list.Update(1.0f / 64.0f);
  EXPECT_EQ(list.GetFirstVisible(), 4) << "12 rows, 8 shown";
  down = false;
}

}  // namespace
