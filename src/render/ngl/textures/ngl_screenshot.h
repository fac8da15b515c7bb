#pragma once
// Screenshots: the back buffer saved as a PNG file in the current folder,
// named by the caller or "screenshot0000", "screenshot0001", ... from a
// counter that starts at 0 with the process.

#include <cstdint>

#include "win32/win_types.h"

struct nglTexture;

// Flushes the device bindings, then saves the back buffer as "<name>.png"
// (null: the next counter name). The file writer's result.
HRESULT nglScreenshot(const char* name);
// The number the next unnamed screenshot takes.
uint32_t ngl_screenshot_counter();

// Writes a texture as "<name>.png", every '/' turned into '\\', through the
// D3DX writer in PNG form; its result is handed back unexamined.
HRESULT nglSaveTexturePng(nglTexture* texture, const char* name);
