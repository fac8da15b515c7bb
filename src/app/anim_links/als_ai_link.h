#pragma once
// The animation logic reads its owner's AI: the behaviour modules' presence,
// parameters and flags, the core's own values, the active locomotion layer,
// the parameter lists its transition rules compare (its own and its
// target's), the combat brain's pie ring, the locomotion category, and the
// owner as its core sees it: in the world, in or seated in a car, shielded.

void install_als_ai_services();
void remove_als_ai_services();
