#pragma once
// The device side of the shader library: the shader manager of the packs
// (resources/handlers/shader_manager.h) makes its vertex and pixel shaders
// from pack byte code on the renderer's device. Installed when the device
// is made; at its release every shader the manager holds is released with
// it, so nothing outlives the device.

void ngliInstallShaderLibrary();
void ngliReleaseShaderLibrary();
