/*
 * Constructs the wind on the first call; later calls return it.
 */
#include "render/trees/tree_wind.h"

tree_kit_wind& tree_wind() {
  static tree_kit_wind wind;
  return wind;
}
