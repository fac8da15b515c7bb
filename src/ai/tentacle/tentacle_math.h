#pragma once
// Small matrix and entity reads the tentacle state, engines and render pass
// share.

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "entity/model/entity_base.h"

namespace tentacle_math {

inline vector3d row(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

inline void set_row(matrix4x4& m, int r, const vector3d& v, float w) {
  m.m[r][0] = v.x;
  m.m[r][1] = v.y;
  m.m[r][2] = v.z;
  m.m[r][3] = w;
}

inline vector3d entity_position(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  if (e != nullptr) e->get_abs_position(p);
  return p;
}

// Its world matrix, else the identity at its position (the origin for none).
inline matrix4x4 entity_matrix(const entity_base* e) {
  if (e != nullptr && e->world_po != nullptr) return *e->world_po;
  matrix4x4 m;
  m.set_identity();
  set_row(m, 3, entity_position(e), 1.0f);
  return m;
}

// Takes n out of the doubly linked list {head, tail, count} whose links are
// the node's members next and prev; the node's own links are cleared.
template <class Node, class List>
void list_unlink(List& list, Node* n, Node* Node::*next, Node* Node::*prev) {
  if (n->*prev != nullptr)
    (n->*prev)->*next = n->*next;
  else
    list.head = n->*next;
  if (n->*next != nullptr)
    (n->*next)->*prev = n->*prev;
  else
    list.tail = n->*prev;
  n->*next = nullptr;
  n->*prev = nullptr;
  --list.count;
}

}  // namespace tentacle_math
