#pragma once
// The coarse depth map of the view made from the frame's shadow tree: per
// cell of a 16 x 16 grid over the view, the depth beyond which everything
// seen through the cell is hidden (occlusion_state.h holds the grid).

struct vector4;

// Fills all 256 cells; a cell whose evaluation fails hides nothing.
void build_grid();

// Pushes the cell's rectangle (four corners at view depth 1000) through the
// tree. False when the rectangle vanished under the clip or the scratch space
// ran out; otherwise the cell's value has been written.
bool occlusion_cell_depth(const vector4 (&corners)[4], float* value);
