#pragma once
// Playback instances: a small record owning the channel decoder of one
// playing animation.
//
// TODO(anim): evaluation at a normalised time, root motion and the loop
// transform, bone matrices and the pose job.

#include "anim/nal/nal_data.h"

// Fills the instance for a checked animation; its decoder is null when it
// could not be allocated (the allocator reports it).
nalAnimInstance* nalAnimInstanceCreate(nalAnimInstance* instance, const nalAnim* anim, uint32_t flags,
                                       const nalTransportDirectory* directory);
void nalAnimInstanceDestroy(nalAnimInstance* instance);
