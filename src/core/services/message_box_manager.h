// System message boxes. The game registers its eight boxes (title, text and
// up to three buttons each) once at start-up; a console shows them on
// request. The Windows manager shows none: it accepts the registration and
// answers that nothing is showing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soap {

// Fixed layout, as the game builds them from its text table. A label array
// whose first character is 0 ends the button list.
struct message_box_definition {
  char16_t title[64];
  char16_t text[256];
  char16_t buttons[3][32];
};
static_assert(sizeof(message_box_definition) == (64 + 256 + 3 * 32) * 2, "message box definition is 832 bytes");
static_assert(offsetof(message_box_definition, text) == 128, "text follows the title");
static_assert(offsetof(message_box_definition, buttons) == 640, "buttons follow the text");

struct message_box_record {
  std::u16string title;
  std::u16string text;
  std::vector<std::u16string> buttons;
  uint32_t result = 0;
};

class message_box_manager {
 public:
  // The manager, created on first use and kept for the whole run (on
  // Windows the base class is the implementation).
  static message_box_manager* get();

  message_box_manager();
  message_box_manager(const message_box_manager&) = delete;
  message_box_manager& operator=(const message_box_manager&) = delete;

  // Takes the game's boxes; the caller keeps the records.
  virtual bool show(const std::vector<message_box_record>& records) { return true; }
  virtual void update() {}
  virtual bool is_showing() { return false; }
  // The last box's result (1 = its first button).
  virtual uint32_t get_result() { return 0; }
  virtual bool query_4() { return false; }
  virtual ~message_box_manager();

 private:
  uint8_t* buffer_;
};

// The game registers exactly this many boxes.
constexpr size_t message_box_count = 8;

// A record of a definition: the texts up to their terminator (or the end of
// their array), and the button labels before the first empty one.
message_box_record message_box_record_from(const message_box_definition& definition);

}  // namespace soap

// False unless there are exactly eight definitions; otherwise hands their
// records to the message box manager, tells the notification manager to show,
// and returns true.
bool register_message_boxes(const std::vector<soap::message_box_definition>& definitions);
