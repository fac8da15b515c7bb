// The description of one drawn layer of a tube (a strand of a polytube) as
// creature data carry it, and the set-up that dresses a strand from it. The
// tentacles of conglomerates, the hero's black-suit web tubes and the AI's
// tubes share the set-up; its random draws come in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entity/polytube/polytube_strand.h"

class polytube;

// Loaded in place: plain words, no members to fix.
struct tube_layer_description {
  float width_a, width_b;              // base multipliers of the two output widths
  float width_a_range, width_b_range;  // random additions to them
  float coord_u_step, coord_v_step;    // per-point advance of the coordinate pair
  float coord_u_step_range, coord_v_step_range;
  float coord_u_start, coord_v_start;  // the first coordinate pair
  float coord_u_start_range, coord_v_start_range;
  float shrink_a_range, shrink_b_range;  // random reductions of the shrink factor
  float radius_factor;  // share of the tube radius in each output width
  float width_factor;   // share of the point's own width in each output width
  float shrink_base;    // applied to the point widths after use
  float layer_parameters[polytube_layer_parameter_count];
  polytube_rgba colour_a;
  polytube_rgba colour_b;
  uint8_t flag_a, flag_b, flag_c;
  uint8_t pad_;
};
static_assert(sizeof(tube_layer_description) == 172);
static_assert(offsetof(tube_layer_description, shrink_base) == 64);
static_assert(offsetof(tube_layer_description, layer_parameters) == 68);
static_assert(offsetof(tube_layer_description, colour_a) == 136);
static_assert(offsetof(tube_layer_description, colour_b) == 152);
static_assert(offsetof(tube_layer_description, flag_a) == 168);

// Dresses strand `layer` of the tube (which must exist) from the
// description, with R = the tube's radius: the layer keeps the width
// multipliers and factors, each point gets its coordinate pair and output
// widths, and its own widths shrink for the next use. Draws rand() in a fixed
// order: the start pair, then per point the two widths, the two shrinks and
// the two advances, then the layer's two random words. Game thread only.
void tube_layer_set_up(polytube* tube, uint32_t layer, const tube_layer_description& d);

// A random 32-bit word from two draws; a multiple of 23 becomes 7919 when
// the word seeds something.
uint32_t tube_layer_random_word();
uint32_t tube_layer_random_seed();
