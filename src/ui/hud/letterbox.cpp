/*
 * Runs a timed show or hide of two black bars and queues them as quads. A request stores time and
 * target and resets the clock, the per-frame update moves height and alpha, and both the last
 * update and an instant request end in the same final step.
 */
#include "ui/hud/letterbox.h"

#include <algorithm>
#include <cstdint>

#include "core/base/stub_log.h"
#include "render/ngl/textures/ngl_quad.h"

IGO3DLetterbox::IGO3DLetterbox() : IGO3DWidget(0) { SetVisible(false); }

void IGO3DLetterbox::Init() {
  bar_alpha = 0.0f;
  height = 0.0f;
  SetVisible(false);
}

void IGO3DLetterbox::Finish() {
  if (target < epsilon) {
    bar_alpha = 0.0f;
    height = 0.0f;
    SetVisible(false);
  } else {
    bar_alpha = 1.0f;
    height = target;
  }
}

void IGO3DLetterbox::SetLetterbox(float time, float wanted) {
  stub_call("IGO3DLetterbox::SetLetterbox", stub_arg(time) + " " + stub_arg(wanted));
  duration = time;
  target = wanted;
  elapsed = 0.0f;
  // Shown before the instant finish below, since finishing on a nonzero target sets height and
  // alpha but never visibility.
  if (target > epsilon) SetVisible(true);
  if (time < epsilon) Finish();
}

void IGO3DLetterbox::Update(float dt) {
  // The duration is -1 before the first request and 0 after a finished one; both mean nothing to
  // advance.
  if (!IsVisible() || !(duration > 0.0f)) return;
  elapsed += dt;
  if (elapsed < duration) {
    const float f = elapsed / duration;
    if (target > epsilon) {
      height = std::max(std::min(target, target * f), 0.0f);
      bar_alpha = std::max(std::min(f, 1.0f), 0.0f);
    } else {
      const float g = 1.0f - f;
      height = std::max(height * g, 0.0f);
      bar_alpha = std::max(std::min(g, 1.0f), 0.0f);
    }
    return;
  }
  elapsed = 0.0f;
  duration = 0.0f;
  Finish();
}

void IGO3DLetterbox::Draw() {
  if (!IsVisible()) return;
  const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(bar_alpha * 255.0f)) & 0xFFu;
  // Left, top, right, bottom: the lower bar hangs from 480, so height 20 covers 460 to 480.
  const float rects[2][4] = {{0.0f, 0.0f, 640.0f, height}, {0.0f, 480.0f - height, 640.0f, 480.0f}};
  for (const auto& r : rects) {
    nglQuad q;
    nglInitQuad(&q);
    nglSetQuadColor(&q, ngl_color32(a << 24));
    nglSetQuadRect(&q, r[0], r[1], r[2], r[3]);
    nglSetQuadZ(&q, bar_depth);
    nglListAddQuad(&q);
  }
}
