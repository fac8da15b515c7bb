// What the builder makes for a class word whose class the runtime does not
// have yet: an object of the right sort and build code that keeps its name
// (so rule conditions find a sense by it) and, for a command, its phases (so
// it joins its state's lists), and that acts as a command or sense missing
// what it needs does: the command does nothing, the sense answers false.
// Every class word has its own build slot now, so no slot makes one; they
// stay for a class word that would come without its class.
#pragma once

#include <cstdint>

#include "ai/slim/runtime/slim_machine.h"

namespace slim {

class slim_stand_in_command : public slim_command {
 public:
  slim_stand_in_command(const mString& command_name, uint32_t phase_mask, const char* class_word);
  const char* get_class_name() const override { return class_word; }

  const char* class_word;  // the class-name table's text, static
};

class slim_stand_in_sense : public slim_sense {
 public:
  slim_stand_in_sense(const mString& sense_name, const char* class_word);
  const char* get_class_name() const override { return class_word; }
  bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const override;

  const char* class_word;
};

}  // namespace slim
