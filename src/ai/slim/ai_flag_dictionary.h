#pragma once
// The behaviour system's dictionary of AI flags, built on first use.
//
// TODO(ai): the flags it names.

class ai_flag_dictionary {
 public:
  static ai_flag_dictionary* instance();

 private:
  ai_flag_dictionary();
};
