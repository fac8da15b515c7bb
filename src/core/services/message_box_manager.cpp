/*
 * Turns fixed-size box definitions into records that own their strings and passes them to one
 * shared manager. register_message_boxes checks the count before it converts anything, so a
 * refused call changes nothing. An accepted call reaches the message box manager first, then the
 * notification manager, and last the call log.
 */
#include "core/services/message_box_manager.h"

#include <string>

#include "common/call_log.h"
#include "core/services/notification_manager.h"

namespace soap {
namespace {

message_box_manager* the_message_box_manager = nullptr;

template <size_t N>
std::u16string text_of(const char16_t (&chars)[N]) {
  // Definitions come from loaded texts: a full array has no terminator.
  size_t length = 0;
  while (length < N && chars[length] != 0) ++length;
  return std::u16string(chars, length);
}

}  // namespace

message_box_manager* message_box_manager::get() {
  if (the_message_box_manager == nullptr) the_message_box_manager = new message_box_manager;
  return the_message_box_manager;
}

message_box_manager::message_box_manager() : buffer_(new uint8_t[1]()) {}

message_box_manager::~message_box_manager() { delete[] buffer_; }

message_box_record message_box_record_from(const message_box_definition& definition) {
  message_box_record record;
  record.title = text_of(definition.title);
  record.text = text_of(definition.text);
  for (const auto& label : definition.buttons) {
    // Labels after an empty one are dropped even when filled: "A", "", "C" gives the single button
    // "A". A button's index in the record therefore equals its index in the definition.
    if (label[0] == 0) break;
    record.buttons.push_back(text_of(label));
  }
  return record;
}

}  // namespace soap

bool register_message_boxes(const std::vector<soap::message_box_definition>& definitions) {
  if (definitions.size() != soap::message_box_count) return false;
  std::vector<soap::message_box_record> records;
  records.reserve(definitions.size());
  for (const auto& definition : definitions) records.push_back(soap::message_box_record_from(definition));
  soap::message_box_manager::get()->show(records);
  soap::notification_manager::get()->show();
  platform::call_log_record("engine", "register_message_boxes", std::to_string(records.size()));
  return true;
}
