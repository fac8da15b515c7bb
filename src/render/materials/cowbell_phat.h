// The Phat property nodes of material animation: each stores a (scale,
// offset) pair into one fixed surface property of the material being drawn.
//
// The node model they build on is in nodes/cowbell_node.h.
#pragma once

#include <cstdint>

#include "render/materials/cowbell_phat_adjustment.h"
#include "render/materials/material_animation_context.h"
#include "render/materials/nodes/cowbell_node.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"

// The phat surface properties, in the order of the material's parameter
// slots.
enum cowbell_phat_property : uint32_t {
  cowbell_phat_diffuse = 0,
  cowbell_phat_emissive = 1,
  cowbell_phat_ambience = 2,
  cowbell_phat_specular_exponent = 3,
  cowbell_phat_opacity = 4,
  cowbell_phat_specularity = 5,
  cowbell_phat_reflectivity = 6,
};

class CowbellPhat : public CowbellBasic {
  MASH_CLASS(CowbellPhat, "CowbellPhat", CowbellBasic)

 public:
  CowbellPhat() : keys{} {}
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void release_members() override;
  // Hands the class's own property to the shared phat step.
  void apply(CowbellState& state) const override;
  // The slot this class writes; the base writes none of its own.
  virtual uint32_t property_index() const { return cowbell_phat_diffuse; }

  mash_vector<cowbell_phat_pair> keys;
};

// The shared phat step: evaluates the node at the state's phase into a pair
// and stores it as property k of the state's phat parameters.
void cowbell_phat_apply_property(const CowbellPhat& node, CowbellState& state, uint32_t k);

#define RUVADE_COWBELL_PHAT_PROPERTY(X, INDEX)                          \
  class X : public CowbellPhat {                                        \
    MASH_CLASS(X, #X, CowbellPhat)                                      \
                                                                        \
   public:                                                              \
    X() = default;                                                      \
    uint32_t property_index() const override { return INDEX; }          \
  };

RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatDiffuse, cowbell_phat_diffuse)
RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatEmissive, cowbell_phat_emissive)
RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatAmbience, cowbell_phat_ambience)
RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatSpecularExponent, cowbell_phat_specular_exponent)
RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatOpacity, cowbell_phat_opacity)
RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatSpecularity, cowbell_phat_specularity)
RUVADE_COWBELL_PHAT_PROPERTY(CowbellPhatReflectivity, cowbell_phat_reflectivity)

#undef RUVADE_COWBELL_PHAT_PROPERTY

// Binds the material animation classes built so far to the class registry.
void bind_material_animation_mash_classes();
