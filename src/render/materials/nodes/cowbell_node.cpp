#include "render/materials/nodes/cowbell_node.h"

#include <bit>
#include <cmath>

#include "core/debug/debug.h"
#include "render/materials/key_curves.h"

float cowbell_phase_of(float x) {
  if (!std::isfinite(x)) return 0.0f;
  const float phase = static_cast<float>(static_cast<double>(x) - cowbell_floor(x));
  // A tiny negative x leaves 1 - |x|, which rounds to 1.0f: the largest
  // float below 1 keeps it inside the curve.
  if (phase >= 1.0f) return std::bit_cast<float>(0x3F7FFFFFu);
  return phase;
}

float CowbellBasic::phase(const CowbellState& state) const { return cowbell_phase_of(state.time * rate); }

void cowbell_file_apply(const CowbellFile* file, CowbellState& state) {
  if (file == nullptr || file->root == nullptr) return;
  if (state.file_depth >= cowbell_max_file_depth) {
    // Once for a file, not on every draw of it (while one file loops, its
    // every draw comes here).
    static uint32_t last_reported = 0;
    if (file->name_hash != last_reported) {
      last_reported = file->name_hash;
      debug_printf("cowbell: animation file 0x%08x nests more than %u files deep (a file that includes itself?); "
                   "the deeper entries are skipped\n",
                   file->name_hash, cowbell_max_file_depth);
    }
    return;
  }
  ++state.file_depth;
  file->root->apply(state);
  --state.file_depth;
}

void cowbell_file_release(CowbellFile* file) {
  if (file == nullptr) return;
  if (file->root != nullptr) file->root->release_members();
  file->root = nullptr;
}
