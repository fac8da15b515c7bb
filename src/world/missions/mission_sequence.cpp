/*
 * Turns a mission script's index into its story position by binary search over a constant table,
 * so the rows must stay in ascending script order.
 */
#include "world/missions/mission_sequence.h"

#include <algorithm>
#include <iterator>

namespace {

struct mission_place {
  uint32_t script_index;
  int32_t position;
};

// Sorted by script index.
constexpr mission_place sequence[] = {
    {118, 9},  {120, 4},  {121, 11}, {122, 8},  {126, 6},  {127, 5},  {129, 7},  {130, 10}, {137, 13},
    {138, 19}, {139, 16}, {140, 15}, {141, 17}, {142, 14}, {146, 21}, {147, 20}, {148, 18}, {150, 22},
    {153, 31}, {155, 34}, {156, 35}, {157, 36}, {158, 23}, {159, 24}, {160, 25}, {161, 26}, {162, 27},
    {163, 0},  {164, 1},  {165, 2},  {167, 28}, {168, 32}, {169, 33}, {171, 30}, {264, 3},  {266, 12},
    {289, 37}, {291, 41}, {292, 42}, {295, 43}, {296, 29}, {298, 38}, {299, 39}, {300, 40},
};
static_assert(std::size(sequence) == 44);

}  // namespace

// Any other kind gets 0, which is also script 163's place, so the result alone can't tell them
// apart.
int32_t mission_index_for_script(int32_t kind, uint32_t script_index) {
  if (kind != 1) return 0;
  const mission_place* end = std::end(sequence);
  const mission_place* at = std::lower_bound(std::begin(sequence), end, script_index,
                                             [](const mission_place& p, uint32_t i) { return p.script_index < i; });
  // Script 119 lands on the row for 120 and gives -1; 301 lands on end, which must be tested
  // before the dereference.
  return at != end && at->script_index == script_index ? at->position : -1;
}
