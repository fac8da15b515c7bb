/*
 * Writes a mesh block to bytes, copies it into 16-aligned memory and binds a cg_mesh to that copy
 * once it passes the check.
 */
#pragma once
// Tests: a cg_mesh bound to a block written by the mesh block writer, held
// 16-aligned as a pack holds it.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/render_data/mesh_block_writer.h"
#include "physics/collision_geometry.h"

struct test_mesh {
  explicit test_mesh(const mesh_block_desc& desc) {
    std::string error;
    bytes = mesh_block_write(desc, &layout, &error);
    size = static_cast<uint32_t>(bytes.size());
    memory = static_cast<uint8_t*>(std::aligned_alloc(16, size == 0 ? 16 : size));
    std::memcpy(memory, bytes.data(), size);
    mesh.mesh = nullptr;
    // The check comes before the fix-up, which works on the block in place; a block that fails
    // leaves mesh.mesh null.
    if (size != 0 && collision_mesh_block_check(block(), size, nullptr)) {
      collision_mesh_block_fix_up(block());
      mesh.mesh = block();
    }
  }
  ~test_mesh() {
    // Members are destroyed after this body runs, so the mesh must let go of the block before it
    // is freed.
    mesh.mesh = nullptr;
    std::free(memory);
  }
  test_mesh(const test_mesh&) = delete;
  test_mesh& operator=(const test_mesh&) = delete;
  collision_mesh_block* block() { return reinterpret_cast<collision_mesh_block*>(memory); }

  std::vector<uint8_t> bytes;
  mesh_block_layout layout;
  uint32_t size = 0;
  uint8_t* memory = nullptr;
  cg_mesh mesh;
};
