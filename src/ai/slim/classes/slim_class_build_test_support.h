// Test support for the sense and command classes: declarations written as
// behaviour text, parsed with the system's vocabulary and built by the real
// builder, so a test sees what each class's constructor was handed from the
// text and its defaults. The run time's enumerations and the range modes
// (which behaviour files declare for themselves) come first.
#pragma once

#include <string>

#include "ai/slim/build/slim_text_build_test_support.h"

namespace slim_test {

// `declarations` are the lines inside one machine.
class real_built_text : public slim_build_test::built_text {
 public:
  explicit real_built_text(const std::string& declarations)
      : slim_build_test::built_text(slim_build_test::in_machine(declarations), "classes",
                                    slim_build_test::within_range_enum) {}
};

}  // namespace slim_test
