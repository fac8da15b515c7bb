/*
 * Builds definitions from ordinary strings, converts them to records and compares the result, then
 * tries the registration with right and wrong counts. The last two tests ask the shared managers
 * for their idle answers. Those managers outlive a single test, so the tests check only what holds
 * in whatever order they run.
 */
#include "core/services/message_box_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/notification_manager.h"
#include "core/services/soap_update.h"

namespace {

template <size_t N>
void put(char16_t (&field)[N], const std::u16string& text) {
  // Writes the whole field, with zeros after the text. A text of N or more characters is cut to N
  // and leaves no terminator, so a 32-character label fills its array and 31 is the longest that
  // still ends in 0.
  for (size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : 0;
}

soap::message_box_definition definition(const std::u16string& title, const std::u16string& text,
                                        std::vector<std::u16string> buttons) {
  soap::message_box_definition d{};
  put(d.title, title);
  put(d.text, text);
  for (size_t i = 0; i < buttons.size() && i < 3; ++i) put(d.buttons[i], buttons[i]);
  return d;
}

TEST(MessageBoxDefinition, ButtonsEndAtTheFirstEmptyLabel) {
  struct {
    std::vector<std::u16string> labels;
    std::vector<std::u16string> expected;
  } cases[] = {
      {{u"Yes", u"No"}, {u"Yes", u"No"}},
      {{u"OK"}, {u"OK"}},
      {{u"A", u"B", u"C"}, {u"A", u"B", u"C"}},
      {{u"A", u"", u"C"}, {u"A"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    soap::message_box_record r = soap::message_box_record_from(definition(u"Title", u"Body", c.labels));
    EXPECT_EQ(r.title, u"Title");
    EXPECT_EQ(r.text, u"Body");
    EXPECT_EQ(r.buttons, c.expected);
    EXPECT_EQ(r.result, 0u);
  }
}

TEST(MessageBoxDefinition, AFullFieldWithoutTerminatorStopsAtItsEnd) {
  // The fields lie back to back, so a read past the title's 64 characters would pick up 'x' from
  // the text. The second label stays zero from the initializer, which is why one button is
  // expected.
  soap::message_box_definition d{};
  for (auto& ch : d.title) ch = u'T';
  for (auto& ch : d.text) ch = u'x';
  for (auto& ch : d.buttons[0]) ch = u'b';
  soap::message_box_record r = soap::message_box_record_from(d);
  EXPECT_EQ(r.title, std::u16string(64, u'T'));
  EXPECT_EQ(r.text, std::u16string(256, u'x'));
  ASSERT_EQ(r.buttons.size(), 1u);
  EXPECT_EQ(r.buttons[0], std::u16string(32, u'b'));
}

TEST(RegisterMessageBoxes, ExactlyEightAreTaken) {
  std::vector<soap::message_box_definition> boxes(8, definition(u"t", u"x", {u"OK", u"Cancel"}));
  boxes[6] = definition(u"t6", u"x6", {u"OK"});
  EXPECT_TRUE(register_message_boxes(boxes));
  // 7 and 9 are the nearest counts on either side of the accepted one, and 0 covers the empty
  // list.
  for (size_t count : {0u, 7u, 9u}) {
    std::vector<soap::message_box_definition> wrong(count, definition(u"t", u"x", {u"OK"}));
    EXPECT_FALSE(register_message_boxes(wrong)) << count;
  }
}

TEST(MessageBoxManager, TheWindowsManagerShowsNothing) {
  soap::message_box_manager* m = soap::message_box_manager::get();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(soap::message_box_manager::get(), m);
  EXPECT_TRUE(m->show({}));
  m->update();
  EXPECT_FALSE(m->is_showing());
  EXPECT_EQ(m->get_result(), 0u);
  EXPECT_FALSE(m->query_4());
}

TEST(NotificationManager, TheWindowsManagerHasNoEvents) {
  soap::notification_manager* n = soap::notification_manager::get();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(soap::notification_manager::get(), n);
  soap_update();
  ASSERT_NE(n->get_events(), nullptr);
  EXPECT_TRUE(n->get_events()->empty());
  // Both calls must give the same pointer: the list belongs to the manager, so a caller reads it
  // and does not delete it.
  EXPECT_EQ(n->get_events(), n->get_events());
}

}  // namespace
