#pragma once
// The animation library's part of start-up: its resource handlers.

void register_anim();
void unregister_anim();
