#pragma once
// The animation logic reads its owner's AI: the behaviour modules' presence,
// parameters and flags, the core's own values, the active locomotion layer,
// the parameter lists its transition rules compare, and whether a slim actor
// sits in a car.

void install_als_ai_services();
void remove_als_ai_services();
