#pragma once
// The animation library's part of start-up: its resource handlers.

struct start_list;

// The library's steps in start order (register_anim starts them all,
// unregister_anim stops them in reverse).
extern const start_list anim_start;

void register_anim();
void unregister_anim();
