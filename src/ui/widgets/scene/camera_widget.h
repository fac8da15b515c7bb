#pragma once
// The UI camera: a small animated model whose member "ui_camera_mesh01"
// gives the transform the UI's first scene looks through. It stands at its
// home in front of the virtual screen, or at a member of another widget
// (a marker), and blends its transform from where it was to where it is
// sent. The camera draws no mesh: drawing it only finds the transform.
//
// The UI draw asks for one draw a frame (draw_requested); a widget the
// camera is attached to draws it at its marker member, and the UI draws it
// at home otherwise. A widget that the camera has left forgets its marker
// at its next draw.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "ui/widgets/widget.h"

class IGO3DCameraWidget : public IGO3DWidget {
 public:
  IGO3DCameraWidget();

  // Home: (320, 240, -514), the UI scene's origin.
  void Init() override;
  void Update(float dt) override;
  // Draws once per request and clears it.
  void Draw() override;
  // The model "ui_camera_base" once, its animations reset, and the index of
  // its member "ui_camera_mesh01".
  void BindAssets() override;
  // The camera member sets the target transform; no member is drawn.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Sends the camera to the member of that name of a widget over `time`
  // seconds, the marker transform applied to its mesh member there.
  // Nothing without a widget, or when the widget's model has no such member.
  void MoveToMarker(IGO3DWidget* widget, uint32_t member_name_hash, float time, const matrix4x4& marker);
  void MoveToMemberTransform(IGO3DWidget* widget, int32_t member, float time, const matrix4x4& marker);
  // Back home over `time` seconds, the marker transform the identity.
  void MoveHome(float time);
  // At its home placement, (320, 240, -514), unturned.
  void ResetPos();
  // The UI camera reset: at its home placement and its view home at once.
  void ResetView() {
    ResetPos();
    MoveHome(0.0f);
  }
  // What a 3-D dialog or the zoom map does with the UI camera as it opens:
  // the model back at its own placement, then the UI camera reset.
  // TODO(ui): the first effect channel of the model entity, which this also
  // releases, is not known: the UI camera's model keeps none.
  void RestoreModel() {
    RestoreModelTransform();
    ResetView();
  }
  void SetEditMode(uint8_t on) { edit_mode = on; }

  // Camera member names, hashed on first use.
  static uint32_t base_model_hash();
  static uint32_t mesh_member_hash();

  int32_t mesh_member = no_member;
  uint32_t easing_mode = 1;  // 1: the move fraction squared; others linear
  matrix4x4 current;
  uint8_t draw_requested = 1;
  uint8_t edit_mode = 0;  // kept for the scripts; nothing reads it
  IGO3DWidget* attached = nullptr;
  float move_left = 0.0f;
  float move_duration = 1.0f;
  matrix4x4 target;
  matrix4x4 start;
  matrix4x4 marker;
};
