#pragma once
// Two small HUD pieces: the hero's portrait beside the health meter, red or
// black by the hero's alignment, and the pedestrian warning, a blinking
// screen quad near the top right whose blink speeds up over the last
// quarter of a timed warning and posts the locator sound once per blink.

#include <cstdint>

#include "render/ngl/textures/ngl_quad.h"
#include "ui/widgets/widget.h"

struct nglTexture;

class IGO3DHeroPortraitWidget : public IGO3DWidget {
 public:
  IGO3DHeroPortraitWidget();
  ~IGO3DHeroPortraitWidget() override = default;

  void Init() override { SetVisible(true); }
  // Black while the alignment meter is 0 or more; without a meter manager
  // the portrait keeps its colouring.
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  int32_t red_member = -1;
  int32_t black_member = -1;
  uint8_t black = 0;
};

class IGO3DPedWarningWidget {
 public:
  static constexpr float centre_x = 530.0f;
  static constexpr float half_width = 25.0f;
  static constexpr float top = 50.0f;
  static constexpr float bottom = 100.0f;

  IGO3DPedWarningWidget() = default;
  virtual ~IGO3DPedWarningWidget() = default;
  IGO3DPedWarningWidget(const IGO3DPedWarningWidget&) = delete;
  IGO3DPedWarningWidget& operator=(const IGO3DPedWarningWidget&) = delete;

  // The quad at the top right, as wide on a wide screen (k = 4/3) as on a
  // 4:3 one; hidden.
  void Init(float k);
  // 0 red, 1 black; any other state hides the icon.
  void SetState(int32_t s);
  // -1 hidden, 0 red, 1 black, from the hero's player interface.
  static int32_t QueryWarningState();
  void Update(float dt);
  void Draw();
  // The blink rate at that time of a warning (radians per second).
  float BlinkRate() const;
  // |cos(x z + y + 3 pi / 2)|: |sin(x z + y)|.
  static float BlinkValue(float x, float y, float z);

  nglQuad quad{};
  uint8_t shown = 0;
  nglTexture* texture = nullptr;
  int32_t state = -1;
  int32_t previous_state = -1;
  float elapsed = 0.0f;
  float duration = 0.0f;
  uint8_t timed = 0;
  float alpha = 1.0f;
  float blink_phase = 0.0f;
  uint8_t rising = 0;
  uint8_t sound_armed = 0;
};
