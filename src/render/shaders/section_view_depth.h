#pragma once
// The view-space depth of a shader node's section: the section sphere's
// centre taken through the instance's local-to-world matrix and the view
// matrix. The sort key of translucent and refracting effect nodes.

#include "core/math/matrix4x4.h"

class nglShaderNode;

// 0 for a node without an instance or a section.
float section_view_depth(const nglShaderNode* node, const matrix4x4& view);
