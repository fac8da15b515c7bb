#pragma once
// Start of the animation library (channel decoders, pose pools), once at
// process start-up in every mode.
//
// TODO(anim): the decoders and pools it starts.
void nal_init();
