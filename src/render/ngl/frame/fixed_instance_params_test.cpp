#include <gtest/gtest.h>

#include "render/materials/material_animation_context.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/polytube/polytube_draw.h"
#include "render/shaders/effect_node_parameter_setters.h"

namespace {

// Whatever registers or asks first, the renderer's fixed parameters hold the
// first numbers, in their one order, so every process hands the device the
// same records: the animated materials' five, the mesh instances' seven,
// the polytubes' two, the effect nodes' eleven; any later kind follows them.
TEST(FixedInstanceParams, HoldTheFirstNumbersInTheirOrderWhoeverAsksFirst) {
  const uint32_t later = ngl_register_instance_param();
  EXPECT_GE(later, 25u);
  EXPECT_EQ(cowbell_instance_params().seed, 0u);
  EXPECT_EQ(cowbell_instance_params().texcoord_matrix, 4u);
  EXPECT_EQ(ngl_instance_ids().effect_override, 5u);
  EXPECT_EQ(ngl_instance_ids().opacity, 11u);
  EXPECT_EQ(polytube_pass_param(), 12u);
  EXPECT_EQ(polytube_constants_param(), 13u);
  EXPECT_EQ(fx_instance_params().fx_vectors, 14u);
  EXPECT_EQ(fx_instance_params().environment, 24u);
  // Asking again numbers nothing more.
  const uint32_t count = ngl_instance_param_count();
  ngl_register_fixed_instance_params();
  EXPECT_EQ(ngl_instance_param_count(), count);
}

}  // namespace
