#pragma once
// The sky: the qnsky kind's node does not draw its section but paints the
// whole screen once with the named library's "dvx_skybox" pixel shader
// through the post-process blitter, with depth writing off. The shader
// rebuilds each pixel's view ray from the camera axes and the far-plane
// corner rays this body uploads.

#include <cstdint>

class qn_kind_node;
struct nglTexture;

// The current act's sky texture, set by the mission manager when the act's
// pack is loaded; null until then (the renderer's default texture is drawn).
extern nglTexture* sky_texture;

// Nothing, and no device call, when the instance carries no lighting
// environment, the environment's sky is not switched on (both its words
// non-zero), the library has no "dvx_skybox" or there is no blitter.
void sky_render(qn_kind_node& node);

// Forgets the cached "dvx_skybox" lookup (the library was reloaded).
void sky_render_forget_shader();
