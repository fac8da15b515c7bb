#pragma once
// The world's answers to what the interfaces ask of it (interfaces_world,
// interfaces/base/interfaces_world.h): the effect containers, the weapons'
// guidance controllers and the weapons' vehicle frame, installed as one
// table by register_world; the reset puts back every default.

void interfaces_world_install();
void interfaces_world_reset();
