/*
 * Keeps two frame records, the one being filled and the last finished one, and can turn a record
 * into readable text. A call is logged under the name of the scene current at that moment; the
 * formatted variant builds its text and hands it to the plain one. At the present the filled
 * record moves over and an empty one takes its place.
 */
#include "render/ngl/frame/ngl_record.h"

#include <cstdarg>
#include <cstdio>

#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_scene.h"

namespace {
bool recording = true;
ngl_frame_record building;
ngl_frame_record last;
}  // namespace

void ngl_set_recording(bool on) { recording = on; }
bool ngl_recording() { return recording; }
const ngl_frame_record& ngl_current_frame() { return building; }
const ngl_frame_record& ngl_last_frame() { return last; }

void ngl_end_frame_record() {
  last = std::move(building);
  building = ngl_frame_record{};
}

void ngl_reset_frame() {
  // The order counts: the new root scene takes its memory from the reset arena and its light
  // context from the lights.
  ngl_frame_arena_reset();
  ngl_lights_frame_begin();
  ngl_scene_frame_begin();
  building = ngl_frame_record{};
  last = ngl_frame_record{};
}

void ngl_record_call(const char* op, const std::string& args) {
  if (!recording) return;
  nglScene* scene = nglGetCurrentScene();
  building.calls.push_back({op, scene != nullptr && scene->name != nullptr ? scene->name : "", args});
}

void ngl_record_callf(const char* op, const char* format, ...) {
  if (!recording) return;
  // Longer argument text is cut at 255 characters, not refused.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ngl_record_call(op, text);
}

std::vector<std::string> ngl_call_names(const ngl_frame_record& frame) {
  std::vector<std::string> names;
  names.reserve(frame.calls.size());
  for (const ngl_call& call : frame.calls) {
    std::string text = call.op;
    if (!call.scene.empty()) text += "[" + call.scene + "]";
    if (!call.args.empty()) text += "(" + call.args + ")";
    names.push_back(std::move(text));
  }
  return names;
}
