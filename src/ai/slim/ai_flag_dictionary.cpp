#include "ai/slim/ai_flag_dictionary.h"

#include "common/call_log.h"

ai_flag_dictionary::ai_flag_dictionary() {
  platform::call_log_record("engine", "ai_flag_dictionary::ai_flag_dictionary");
}

ai_flag_dictionary* ai_flag_dictionary::instance() {
  // Lives for the whole process once built.
  static ai_flag_dictionary* dictionary = new ai_flag_dictionary();
  return dictionary;
}
