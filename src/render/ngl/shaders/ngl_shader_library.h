#pragma once
// The device side of the shader library: the shader manager of the packs
// (resources/handlers/shader_manager.h) makes its vertex and pixel shaders
// from pack byte code on the renderer's device, and the lookups of the
// packs take the renderer's default texture for a missing one. Installed
// once the device is made and the built-in resources (the default texture
// among them) are loaded; at the device's release every shader the manager
// holds is released with it, so nothing outlives the device.

void ngliInstallShaderLibrary();
void ngliReleaseShaderLibrary();
