#pragma once
// For the tree tests: the fixture's tree effect built in place, with the
// techniques asked for (the nine tree passes' by default).

#include <string>
#include <vector>

#include "fixtures/city/tree_collection_writer.h"
#include "render/ngl/shaders/ngl_fx_test_support.h"

inline const std::vector<const char*>& tree_pass_techniques() {
  static const std::vector<const char*> names = {"branches",          "branchesdepth", "fronds",
                                                 "frondsdepth",       "leaves",        "leavesdepth",
                                                 "leavestranslucent", "billboards",    "billboardsonly"};
  return names;
}

inline nglFXEffect* tree_effect_build(fx_memory& m, const std::vector<const char*>& techniques = tree_pass_techniques(),
                                      const std::vector<std::string>& left_out = {}) {
  static std::vector<ngl_fx_writer::effect> kept;  // the descriptions point at their names
  kept.push_back(tree_effect_fx(left_out));
  std::vector<fx_param_desc> params;
  for (const auto& p : kept.back().parameters) params.push_back({p.type, p.name.c_str(), p.value_size});
  return fx_build(m, "SpeedTree_Shader", techniques, 1, params);
}
