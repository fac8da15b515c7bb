#include "app/entity_links/drawing/renderer_handles_link.h"

#include "render/ngl/textures/ngl_texture.h"
#include "resources/packs/resource_context.h"

void install_renderer_handles() {
  resource_renderer_services s = resource_renderer();
  s.default_texture = ngl_default_texture;
  // TODO(render): the second handle, the texture the lighting code reads;
  // which of the renderer's textures it is has not been settled, so none is
  // lent and the texture checks count only the default as a stand-in.
  resource_renderer.install(s);
}

void remove_renderer_handles() { resource_renderer.reset(&resource_renderer_services::default_texture); }
