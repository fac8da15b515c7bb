/*
 * Turns the offset from hero to target into a marker angle and the colours and visibility of named
 * model parts. The constructor creates the parts and sorts them into sets, which hold pointers
 * into the part table. Each Update works out distance, level and rotation, then the green or red
 * state, and last the split tints, each step using the one before. RenderMember only reads the
 * results, matching members to parts through the indices that BindAssets looked up.
 */
#include "ui/hud/gauges/distance_gauge.h"

#include <algorithm>
#include <cmath>

#include "core/strings/string_hash.h"
#include "ui/hud/hud_draw.h"

namespace {

const vector3d green{0.0f, 1.0f, 0.0f};
const vector3d red{1.0f, 0.0f, 0.0f};
const vector3d white{1.0f, 1.0f, 1.0f};

// The gauge level of a fraction: the marker's angle in radians.
float level_of(float t) { return t * 1.48f - 0.48f; }

void tint_all(const std::vector<quelly_distance_part*>& set, const vector3d& c) {
  for (quelly_distance_part* p : set) p->tint = c;
}

void show_all(const std::vector<quelly_distance_part*>& set, bool on) {
  for (quelly_distance_part* p : set) p->visible = on ? 1 : 0;
}

}  // namespace

// ---- the parts ----

std::pair<quelly_distance_part*, bool> quelly_distance_parts::AddPart(const std::string& name) {
  // An existing record keeps its tint and visibility. Map entries do not move when others are
  // added, so the pointers handed out here can be kept in the sets.
  auto [it, inserted] = table.try_emplace(name);
  if (inserted) it->second.name = name;
  return {&it->second, inserted};
}

void quelly_distance_parts::AddToGroup(std::vector<quelly_distance_part*>& group, quelly_distance_part* part) {
  // A part may belong to several groups, as the splits do, yet stands once in the set of all
  // grouped parts.
  for (std::vector<quelly_distance_part*>* set : {&grouped, &group})
    if (std::find(set->begin(), set->end(), part) == set->end()) set->push_back(part);
}

quelly_distance_part* quelly_distance_parts::FindPart(const std::string& name) {
  auto it = table.find(name);
  return it != table.end() ? &it->second : nullptr;
}

void quelly_distance_parts::ClearTable() {
  // The sets point into the table, so they are emptied along with it.
  for (std::vector<quelly_distance_part*>* set : {&grouped, &set_a, &set_b, &split_1, &split_2}) set->clear();
  table.clear();
}

float quelly_distance_fraction(float distance, float min_distance, float max_distance) {
  // Negative ends count as 0: a distance of 10 between -5 and 20 gives 10 / 20 = 0.5.
  const float lo = std::max(0.0f, min_distance);
  const float hi = std::max(0.0f, max_distance);
  if (distance > hi) return 1.0f;
  if (distance < lo) return 0.0f;
  // Ends that meet would divide by zero. With both at 20, a distance of 20 gives 1, while 19 has
  // already returned 0 above.
  return std::fabs(hi - lo) > 0.0001f ? (distance - lo) / (hi - lo) : 1.0f;
}

// ---- the gauge ----

IGO3DQuellyDistanceWidget::IGO3DQuellyDistanceWidget() : IGO3DWidget(compute_string_hash("distance_meter")) {
  // A draw before the first Update uses this matrix, and identity leaves the marker unturned.
  state.rotation.set_identity();
  for (const char* name : {"BACKER", "DIRECTION_SPLIT 02", "DIRECTION_SPLIT 01", "BACKER01", "DIRECTION_SPLIT 04",
                           "DIRECTION_SPLIT 03", "DM_GAUGE_BG", "DM_GAUGE_MID", "DM_GAUGE_END"})
    parts.AddPart(name);
  // FindPart gives null for an unknown name and AddToGroup would store it, so each name used below
  // must be among those added above.
  auto group = [this](std::vector<quelly_distance_part*>& set, std::initializer_list<const char*> names) {
    for (const char* name : names) parts.AddToGroup(set, parts.FindPart(name));
  };
  group(parts.set_a, {"BACKER", "DIRECTION_SPLIT 02", "DIRECTION_SPLIT 01"});
  group(parts.set_b, {"BACKER01", "DIRECTION_SPLIT 04", "DIRECTION_SPLIT 03"});
  // Each split pair takes one part from set A and one from set B, so whichever set is shown has
  // one part of each pair to light.
  group(parts.split_1, {"DIRECTION_SPLIT 02", "DIRECTION_SPLIT 04"});
  group(parts.split_2, {"DIRECTION_SPLIT 01", "DIRECTION_SPLIT 03"});
  ShowSets(true);
}

void IGO3DQuellyDistanceWidget::ShowSets(bool set_a) {
  parts.set_a_shown = set_a ? 1 : 0;
  show_all(parts.set_a, set_a);
  show_all(parts.set_b, !set_a);
}

void IGO3DQuellyDistanceWidget::SetMode(uint32_t mode) {
  state.mode = mode;
  const bool aid = mode == quelly_distance_state::mode_follow || mode == quelly_distance_state::mode_stealth;
  state.split_on = aid ? 0 : 1;
  // With the split off the backers stop following the colour as well, so modes 1 and 2 stay on set
  // A.
  SetOrientationFlip(!aid);
}

void IGO3DQuellyDistanceWidget::SetOrientationFlip(bool follow) {
  parts.follow = follow ? 1 : 0;
  // Set A is shown at once in both cases; when following, the next Update picks the set by colour.
  ShowSets(true);
}

// The three tint setters use the found record directly, so they depend on the constructor's parts
// still being in the table.
void IGO3DQuellyDistanceWidget::SetNearTint(const vector3d& c) { parts.FindPart("DM_GAUGE_BG")->tint = c; }
void IGO3DQuellyDistanceWidget::SetMidTint(const vector3d& c) { parts.FindPart("DM_GAUGE_MID")->tint = c; }
void IGO3DQuellyDistanceWidget::SetFarTint(const vector3d& c) { parts.FindPart("DM_GAUGE_END")->tint = c; }

void IGO3DQuellyDistanceWidget::ResetTints() {
  SetNearTint(white);
  SetMidTint(white);
  SetFarTint(white);
}

void IGO3DQuellyDistanceWidget::Deactivate() {
  SetVisible(false);
  SetOrientationFlip(false);
  ResetTints();
}

void IGO3DQuellyDistanceWidget::UpdateColourState() {
  quelly_distance_state& s = state;
  switch (s.mode) {
    case quelly_distance_state::mode_stealth:
      // Both bounds are exclusive. With ends of 0 and 100, a distance of 10 gives level -0.332 and
      // red, 15 gives -0.258 and green, 60 gives 0.408 and red.
      parts.green = s.level > -0.285f && s.level < 0.4f ? 1 : 0;
      break;
    case quelly_distance_state::mode_follow:
      parts.green = s.level < 0.4f ? 1 : 0;
      break;
    default: {
      // Green (closer) turns red only once the hero has gone a whole unit
      // the other way; a step back in between ends the trend.
      const bool against = parts.green ? s.distance > s.previous_distance : s.distance < s.previous_distance;
      // Only a strict move the other way counts, so a frame at an unchanged distance ends the
      // trend too.
      if (!against) {
        s.trend_running = 0;
      } else if (!s.trend_running) {
        s.trend_running = 1;
        // Measured from the first frame that went the other way, not from the one before it: a
        // trend starting at 21.0 holds at 21.9 and flips at 22.1.
        s.trend_reference = s.distance;
      }
      if (s.trend_running && std::fabs(s.distance - s.trend_reference) > trend_flip_distance) {
        parts.green = parts.green ? 0 : 1;
        // The new colour has to build up a trend of its own before it can flip back.
        s.trend_running = 0;
      }
      break;
    }
  }
  if (parts.follow) ShowSets(parts.green != 0);
}

void IGO3DQuellyDistanceWidget::Update(float) {
  quelly_distance_state& s = state;
  // Saved before the new distance replaces it, because the trend compares the two.
  s.previous_distance = s.distance;
  s.distance = std::sqrt(s.offset.x * s.offset.x + s.offset.y * s.offset.y + s.offset.z * s.offset.z);
  // The level runs from -0.48 to 1; a half-full gauge gives 0.5 * 1.48 - 0.48 = 0.26. It serves
  // both as the angle below and as the value the colour limits are tested against.
  s.level = level_of(quelly_distance_fraction(s.distance, s.min_distance, s.max_distance));
  s.rotation.set_rotation_about_axis(vector3d{0.0f, 1.0f, 0.0f}, s.level);
  // Must come before the tint is picked, or the splits would show the previous frame's colour.
  UpdateColourState();
  const vector3d& lit = parts.green ? green : red;
  const float across = std::sqrt(s.offset.x * s.offset.x + s.offset.z * s.offset.z);
  // True when the target lies more than 45 degrees above or below the hero: an offset of (0, 5, 1)
  // qualifies, (3, 1, 0) does not.
  if (s.split_on && std::fabs(s.offset.y) > across) {
    // The lit pair points the way to the target: pair 2 up, pair 1 down.
    tint_all(parts.split_1, s.offset.y > 0.0f ? white : lit);
    tint_all(parts.split_2, s.offset.y > 0.0f ? lit : white);
  } else {
    tint_all(parts.split_1, lit);
    tint_all(parts.split_2, lit);
  }
}

void IGO3DQuellyDistanceWidget::BindAssets() {
  assets_bound = 1;
  // With a model already loaded, the member indices found earlier stay in use.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_dmeter_fini"));
  assets_bound = 1;
  marker_member = FindMemberIndex(compute_string_hash("quelly"));
  frame_member = FindMemberIndex(compute_string_hash("framer"));
  for (auto& [name, part] : parts.table) part.member = FindMemberIndex(compute_string_hash(name.c_str()));
}

void IGO3DQuellyDistanceWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                             const matrix4x4& world, const mesh_instance_record* f,
                                             mesh_instance_params* p) {
  // The sign test keeps a member of -1 from matching indices that are still at their starting
  // value.
  if (member >= 0 && (member == marker_member || member == frame_member)) {
    // The marker and its frame turn about their own vertical axis.
    matrix4x4 turned;
    matrix4x4_multiply(turned, state.rotation, world);
    IGO3DWidget::RenderMember(mesh, member, placement, turned, f, p);
    return;
  }
  if (member >= 0)
    for (const auto& [name, part] : parts.table) {
      if (part.member != member) continue;
      // A hidden part ends the call, so its member is not drawn at all. Members that belong to no
      // part leave the loop and draw with their colour block unchanged.
      if (!part.visible) return;
      p = hud_block_with_colour(p, part.tint.x, part.tint.y, part.tint.z, 1.0f);
      break;
    }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}
