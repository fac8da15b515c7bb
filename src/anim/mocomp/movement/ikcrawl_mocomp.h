// The motion compensator of crawling states: while its state is current the
// owner crawls over walls and ceilings by its animation's root motion and is
// posed by the crawl IK. Initialising it begins a crawl, every update carries
// the frame's root motion along the surface, deactivating it ends the crawl.
// It never turns the owner toward a desired facing: the heading comes from
// the root motion's turn, carried onto the surface.
#pragma once

#include "anim/mocomp/orientation/strafe_orientations.h"

namespace als {

class ikcrawl_mocomp : public relative_orientation {
  MASH_CLASS(ikcrawl_mocomp, "als::ikcrawl_mocomp", relative_orientation)

 public:
  ikcrawl_mocomp() {}

  // The orientation's binding, then the crawl's beginning.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // The crawl's end, then the orientation's.
  void deactivate() override;
  // Kept across a state change the crawl simply goes on: nothing to read.
  void activate() override {}
  // Without a surface under the owner it stays where it is; else the frame's
  // root motion moves it over the surface and requests the IK pass.
  void update(float dt) override;
  // No desired facing: the outputs are left as they are.
  void get_desired_orientation(animation_logic_system*, state_machine*, vector3d&, vector3d&) override {}
};
static_assert(sizeof(ikcrawl_mocomp) == 68);

}  // namespace als
