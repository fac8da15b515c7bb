#pragma once
// One-time set-up of the world's render state (off-screen scene, far-away
// list, render region list, camera defaults, lights, materials); the app runs
// it once unless building packs.
//
// TODO(render): everything it sets up.
void render_setup();
