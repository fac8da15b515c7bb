#pragma once
// The target evaluation the attack and interaction searches run on each
// candidate: a region in front of the searcher (a distance band measured
// across the up axis, a height band along it, a facing cone and an
// elevation limit) and a score that rises towards the facing and the near
// end of the band.
//
// These region helpers serve the hero's list searches, which grade their own
// candidates; the rating every target choice shares is collect
// (ai/behaviours/target_search/target_rating.h).

#include <cmath>
#include <cstdint>
#include <vector>

#include "ai/behaviours/target_search/target_rating.h"
#include "core/math/vector3d.h"
#include "interfaces/manip/manip_search.h"

class entity_base;

// A record of the handle with the unset value and score.
inline target_hit_info target_hit_info_for(uint32_t handle) { return target_hit_info(handle); }

// Where a candidate lies from a search position: its offset, its height
// along the up axis and its distance across it (with the across vector).
struct target_region_offset {
  vector3d d;
  float height;
  vector3d across;
  float distance;
};
inline target_region_offset target_region_offset_of(const vector3d& at, const vector3d& position,
                                                    const vector3d& up) {
  target_region_offset o;
  o.d = vector3d{at.x - position.x, at.y - position.y, at.z - position.z};
  o.height = vector3d_dot(o.d, up);
  o.across = vector3d{o.d.x - up.x * o.height, o.d.y - up.y * o.height, o.d.z - up.z * o.height};
  o.distance = o.across.length();
  return o;
}

// The first of the region's tests: the height band and the distance band
// (which a negative min distance may lift for a candidate close enough;
// see target_region_score). A search over many candidates asks this first.
inline bool target_region_in_bands(float height, float distance, float min_distance, float max_distance,
                                   float min_height, float max_height) {
  return !(height < min_height || height > max_height) && !(distance < min_distance || distance > max_distance);
}
inline bool target_region_in_bands(const target_region_offset& o, float min_distance, float max_distance,
                                   float min_height, float max_height) {
  return target_region_in_bands(o.height, o.distance, min_distance, max_distance, min_height, max_height);
}

inline float target_region_clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// How near the band's near end (from 0) the candidate lies: 1 there, 0 at
// the far end.
inline float target_region_nearness(float distance, float min_distance, float max_distance) {
  const float near_end = min_distance < 0.0f ? 0.0f : min_distance;
  const float band = max_distance - near_end;
  return band > 1e-4f ? 1.0f - target_region_clamp01((distance - near_end) / band) : 1.0f;
}

// The score of a candidate facing straight along the search, the most one
// at that distance can score: a search that keeps only a better score than
// the best so far may pass over a candidate whose bound is no better.
inline float target_region_score_bound(float distance, float min_distance, float max_distance) {
  return (0.01f + 5.0f * 1.0f) + 5.0f * target_region_nearness(distance, min_distance, max_distance);
}

// collect's region test and score for a candidate at that offset: -1.0 when
// it fails, else the score above 0. A negative min distance accepts anything
// closer than its magnitude in any direction. Searches that already hold the
// candidate's position call it directly (it runs for every candidate of a
// search, so it is inline).
inline float target_region_score(const target_region_offset& o, const vector3d& facing, float min_distance,
                                 float max_distance, float min_height, float max_height, float cone_cosine,
                                 float elevation_limit) {
  const float height = o.height;
  const float distance = o.distance;
  const bool close_in = min_distance < 0.0f && o.d.length() < -min_distance;
  if (!close_in && !target_region_in_bands(o, min_distance, max_distance, min_height, max_height)) return -1.0f;
  const float cosine =
      distance > 1e-4f ? vector3d_dot(o.across, facing) / distance : 1.0f;  // straight above: on the facing
  if (!close_in) {
    if (cosine < cone_cosine) return -1.0f;
    if (elevation_limit >= -1.0f) {
      const float rise = std::fabs(height);
      if (rise > 1e-6f && distance / rise < elevation_limit) return -1.0f;
    }
  }
  const float nearness = target_region_nearness(distance, min_distance, max_distance);
  const float span = 1.0f - cone_cosine;
  const float towards = span > 1e-4f ? target_region_clamp01((cosine - cone_cosine) / span) : 1.0f;
  // 0.01 .. 10.01: above the attack's threshold even at the band's corners.
  return 0.01f + 5.0f * towards + 5.0f * nearness;
}

// The validity test of a kept target: the handle resolves to an entity
// other than the attacker that is not in limbo, and the full predicate
// (ai/behaviours/target_search/target_validity.h) accepts it with the flag
// words, `reserved` as its second word and `last` as its team.
bool is_valid_target(entity_base* attacker, const target_hit_info* record, uint32_t flags, uint32_t reserved,
                     uint32_t last);

// The best-scoring entity with a damage and a physical interface inside the
// bounds around origin (a distance band across up, a height band along it,
// a cone about direction and an elevation limit, as collect tests them),
// other than the searcher and the excluded handles; null when none passes.
// The kind mask is handed to collect with the flags.
// TODO(ai): what the two reserved words hold and the full locomotion
// search's visibility test are not known.
entity_base* find_best_dmg_phys_target(entity_base* searcher, const vector3d& origin, const vector3d& up,
                                       const vector3d& direction, float min_distance, float max_distance,
                                       float min_height, float max_height, float cone_cosine, float elevation_limit,
                                       const std::vector<uint32_t>* excluded, uint32_t kind_mask);
