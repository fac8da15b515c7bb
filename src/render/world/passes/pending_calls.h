#pragma once
// The legos' draw of the late world pass, until its own header is in.
// TODO(render): replace by the legos' header when it lands.

void lego_render();
