#pragma once
// The occluder shadow tree: the frame's occluder quads merged, best first,
// into one binary space partition seen from the eye. Each quad adds the
// wedge hidden behind it (four planes through the eye and its edges, and its
// own plane) as a solid leaf; where it lies partly behind an earlier quad,
// only the part in front of that quad is added.

struct vector4;

// Sorts the pending quads by key and inserts them best first; the pending
// count becomes 0 (the quads stay in their slots until the next frame).
void build_tree();

// True when some part of the quad (four corners, w 1) was added. Once the
// plane or node storage is used up, nothing more is added.
bool insert_occluder_quad(const vector4 (&quad)[4]);

// Collapses nodes whose two children lead to the same place and records, per
// node, the depth range of the leaves below it and its subtree's height.
void analyze_tree();
