#pragma once
// Statics of the contact geometry (support shapes for GJK), set up by the app
// constructor and released by its destructor.
//
// TODO(physics): the statics themselves.
void collision_geometry_init();
void collision_geometry_term();
