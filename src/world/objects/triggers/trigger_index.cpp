/*
 * Files a trigger under its address, building the tree on the first positive radius if none
 * stands.
 */
#include "world/objects/triggers/trigger_index.h"

void trigger_index::insert_sphere(trigger* t, const vector3d& centre, float radius) {
  if (!tree_.initialised()) {
    if (!(radius > 0.0f)) return;
    tree_.init(vector3d(-1000.0f, -1000.0f, -1000.0f), vector3d(1000.0f, 1000.0f, 1000.0f));
  }
  tree_.insert_sphere(id_of(t), centre, radius);
}
