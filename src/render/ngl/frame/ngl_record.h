#pragma once
// What the renderer was asked to do in a frame, for tests and for the
// headless run's checks: every scene and list call in order, and the mesh
// and list adds with what they carried. The record of the frame being built
// moves to the last frame's record at each present.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/matrix4x4.h"
#include "render/ngl/meshes/ngl_mesh.h"

struct nglScene;

// One renderer call: its name, the current scene's name when it was made
// (a scene just opened has none yet) and its arguments as text.
struct ngl_call {
  std::string op;
  std::string scene;
  std::string args;
};

// One mesh instance asked for (culled or not).
struct ngl_mesh_add {
  nglMesh* mesh;
  std::string scene;
  matrix4x4 transform;
  bool has_record;
  mesh_instance_record record;  // the instance parameter block
  // The instance data record's words (mask and values), empty when none.
  std::vector<uint32_t> params;
  uint32_t flags;  // the draw kind
  bool keyed;      // nglListAddMeshSorted
  uint32_t key;    // its sort override
  nglGeometryShader* shader;  // nglListAddMeshGeometry's shader, or null
};

// One generic list record.
struct ngl_list_add {
  int kind;
  void* record;
  uint32_t flags;
};

struct ngl_frame_record {
  std::vector<ngl_call> calls;
  std::vector<ngl_mesh_add> meshes;
  std::vector<ngl_list_add> lists;
};

// Recording is on by default; a long run may turn it off.
void ngl_set_recording(bool on);
bool ngl_recording();
// The frame being built and the last presented one.
const ngl_frame_record& ngl_current_frame();
const ngl_frame_record& ngl_last_frame();
// Forgets both records and opens a fresh frame (arena, light contexts,
// root scene), as the frame start does (tests between cases).
void ngl_reset_frame();

// The present's last step: the frame's record becomes the last frame's.
void ngl_end_frame_record();

// Adds a call to the current frame's record (only while recording).
void ngl_record_call(const char* op, const std::string& args = std::string());
// The same with printf-formatted arguments, formatted only while recording.
void ngl_record_callf(const char* op, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The names of the calls of a record, in order, each "op" or "op(args)"
// with the scene in brackets: "nglListBeginScene[game::render]".
std::vector<std::string> ngl_call_names(const ngl_frame_record& frame);
