// What the motion compensators use of an entity's physical, standing,
// towing and player interfaces. Those interface classes belong to the
// entity-interface area, above the animation area, so the compensators reach
// them through that area's table, als_owner (anim/als/frame/als_frame_services.h),
// as the logic system does; every member answers as an entity without that
// interface until the app installs the area's answers (tests install
// stand-ins).
#pragma once

#include <cstdint>

#include "anim/als/frame/als_frame_services.h"

// Bit 0 of the standing interface's flag word: floor snapping and standing
// management on.
inline constexpr uint32_t standing_flag_managed = 0x1;

// While an entity is synchronised (its animation controller's sync links
// hold it), standing management and physics are suspended for it unless
// these bits are set: the standing interface's standing-while-synchronised
// bit and the physical interface's physics-while-synchronised bit.
inline constexpr uint32_t standing_flag_while_synchronised = 0x4000;
inline constexpr uint32_t physical_flag_while_synchronised = 0x800;
