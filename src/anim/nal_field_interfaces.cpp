#include "anim/nal_field_interfaces.h"

#include <new>

nalFieldTypeInterface* nal_field_interfaces[nal_field_interface_count] = {};

namespace {
// Lives for the process: the objects are never deleted, as the slots are read
// until exit.
struct field_interfaces_initialiser {
  field_interfaces_initialiser() {
    nalFieldTypeInterface** slot = nal_field_interfaces;
    *slot++ = new nalFieldPositionInterface;
    *slot++ = new nalFieldQuaternionInterface;
    *slot++ = new nalFieldAxis1AngleInterface;
    *slot++ = new nalFieldFKCorrectionInterface;
    *slot++ = new nalFieldFKTrajectoryInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldScaleInterface;
    *slot++ = new nalFieldDefaultInterface;
    *slot++ = new nalFieldDefaultInterface;
  }
};
field_interfaces_initialiser initialiser;
}  // namespace
