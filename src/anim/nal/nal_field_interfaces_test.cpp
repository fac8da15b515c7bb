/*
 * Checks that static initialisation filled the interface table with the expected kinds in field
 * order.
 */
#include "anim/nal/nal_field_interfaces.h"

#include <gtest/gtest.h>

namespace {

TEST(NalFieldInterfaces, ElevenSlotsOfTheirKindsInOrder) {
  const char* kinds[nal_field_interface_count] = {
      "nalFieldPositionInterface",     "nalFieldQuaternionInterface",   "nalFieldAxis1AngleInterface",
      "nalFieldFKCorrectionInterface", "nalFieldFKTrajectoryInterface", "nalFieldDefaultInterface",
      "nalFieldDefaultInterface",      "nalFieldDefaultInterface",      "nalFieldScaleInterface",
      "nalFieldDefaultInterface",      "nalFieldDefaultInterface"};
  for (int i = 0; i < nal_field_interface_count; ++i) {
    // Stops the test here, as the next line calls through the pointer.
    ASSERT_NE(nal_field_interfaces[i], nullptr) << i;
    EXPECT_STREQ(nal_field_interfaces[i]->get_name(), kinds[i]) << i;
    // The five default slots share one name, so only comparing pointers shows they are separate
    // objects.
    for (int j = 0; j < i; ++j) EXPECT_NE(nal_field_interfaces[i], nal_field_interfaces[j]) << "own objects";
  }
}

}  // namespace
