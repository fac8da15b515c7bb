#pragma once
// Load-time checks of skeleton and animation records against the limits the
// decoder and the pose operations rely on, so that damaged data is refused
// with a report instead of being read out of its buffer. The records' own
// pointers (already fixed up) must lie within the loaded resource.
// The resource handlers (nal_handlers.h) run them on every load.

#include <cstddef>

#include "anim/nal/nal_data.h"

// The bytes of one loaded resource.
struct nal_resource_extent {
  const void* begin;
  size_t size;
};

// Layout (at most 416 elements and 8 KB, fields and masks within it, the
// scales and default pose present) and bone table (parents first; partners,
// element maps and root indexes in range). Reports and returns false on the
// first fault.
bool nal_skeleton_check(const nalSkeleton* skeleton, nal_resource_extent extent);

// The animation against the skeleton it is to be bound to: at least one
// frame, at most 1024 channels, the word-only channels and their insert
// positions, the channel count equal to the animated elements' stored
// channels, masks within the layout, streams, multipliers and extras within
// the resource, root-record ids naming bones.
bool nal_anim_check(const nalAnim* anim, const nalSkeleton* skeleton, nal_resource_extent extent);

// Binds the animation to the skeleton when it passes nal_anim_check; a
// refused animation is left without skeleton.
bool nal_anim_bind_checked(nalAnim* anim, const nalSkeleton* skeleton, nal_resource_extent extent);
