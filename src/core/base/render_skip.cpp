#include "core/base/render_skip.h"

namespace {
constexpr render_skip_services defaults = answering_nothing<render_skip_services>();
}  // namespace

constinit service_table<render_skip_services> render_skip{defaults};

void render_skip_frames_add(int32_t frames) { render_skip().add_frames(frames); }
