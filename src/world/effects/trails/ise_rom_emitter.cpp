/*
 * Turns the motion of an owner or one of its parts into a ribbon. The copy constructor gives a
 * playing emitter its channel bank, SetListener rewinds it, each Update stores one matrix as
 * twelve separate float channels, and GetVertex blends stored samples back into a matrix and steps
 * sideways from it. Definitions loaded from a library keep only settings: their bank stays null,
 * and HasBank keeps Update and GetVertex from touching samples there.
 */
#include "world/effects/trails/ise_rom_emitter.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "interfaces/effects/ise_listener.h"
#include "resources/mash/mash_info.h"
#include "world/effects/ise_parameter.h"
#include "world/effects/trails/ise_spline_emitter.h"

namespace Ise {

namespace {

// The % operator keeps the sign of the dividend, so a negative remainder is lifted by size: -5
// with 6 gives 1. size must not be 0.
uint32_t wrap(int64_t index, uint32_t size) {
  int64_t r = index % static_cast<int64_t>(size);
  if (r < 0) r += size;
  return static_cast<uint32_t>(r);
}

double length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

RomSplineEmitter::RomSplineEmitter(const RomSplineEmitter& source) : TrailEmitter() {
  parameter_bindings = nullptr;
  // Leaves in_place_extent at 0, the mark by which the destructor knows that the arrays are its
  // own to delete.
  std::memset(&channels, 0, sizeof channels);
  listener = nullptr;
  segments = source.segments;
  subdivisions = source.subdivisions;
  point_count = 0;
  first_segment = 0;
  reserved_52 = 0;
  lock = new recursive_lock();
  std::memset(reserved_lock, 0, sizeof reserved_lock);
  // With 4 segments a ring has 6 entries: 5 samples and the slot for the copy ahead. The three
  // spline segments that GetMaxPointCount allows then find four entries each.
  const uint32_t entries = segments + 2;
  channels.data = new RomChannel[channel_capacity]();
  channels.count = channels.capacity = channel_capacity;
  channels.segments = segments;
  for (uint32_t c = 0; c < channel_capacity; ++c) {
    RomChannel& ch = channels.data[c];
    ch.ring_size = entries;
    ch.ring.data = new float[entries]();
    ch.ring.count = ch.ring.capacity = entries;
  }
}

RomSplineEmitter::~RomSplineEmitter() {
  if (channels.data != nullptr && channels.in_place_extent == 0) {
    for (uint32_t c = 0; c < channels.count; ++c) delete[] channels.data[c].ring.data;
    delete[] channels.data;
  }
  channels.data = nullptr;
  delete lock;
  lock = nullptr;
}

void RomSplineEmitter::unmash(mash_info& info, void* owner, uint32_t section) {
  TrailEmitter::unmash(info, owner, section);
  // MapPoint divides by subdivisions, so 0 must not get through. A fault already set by the base
  // walk is left as it is.
  if (subdivisions == 0 && info.ok()) {
    debug_printf("Ise::RomSplineEmitter: a Catmull-Rom emitter with 0 subdivisions places no point; the library is refused\n");
    // Reported here: the walk's own report would name no reason.
    info.fault = mash_fault_bad_count;
  }
}

void RomSplineEmitter::post_unmash() {
  TrailEmitter::post_unmash();
  parameter_bindings = nullptr;
  std::memset(&channels, 0, sizeof channels);
  listener = nullptr;
  point_count = 0;
  first_segment = 0;
  // Whatever the stored bytes hold, a definition owns no lock.
  lock = nullptr;
}

TrailEmitter* RomSplineEmitter::Clone() const {
  TrailEmitter* copy = Copy();
  // The listener goes in after construction because Reset asks the virtual GetChannelCount, which
  // during the base constructor would still answer 0.
  if (copy != nullptr && listener != nullptr) copy->SetListener(listener);
  return copy;
}

void RomSplineEmitter::SetListener(Listener* new_listener) {
  listener = new_listener;
  if (listener != nullptr) Reset();
}

// Only the indices are rewound; old values stay in the rings until pushes overwrite them. The
// clamp keeps a subclass that asks for more than 16 channels inside the bank.
void RomSplineEmitter::Reset() {
  if (channels.data == nullptr) return;
  channels.active_channels = GetChannelCount();
  if (channels.active_channels > channels.count) channels.active_channels = channels.count;
  for (uint32_t c = 0; c < channels.active_channels; ++c) {
    RomChannel& ch = channels.data[c];
    ch.write_index = 0;
    ch.valid_count = 0;
    ch.wrapped = 0;
  }
}

bool RomSplineEmitter::IsStarted() const { return channels.data != nullptr && channels.data[0].wrapped != 0; }

// Dropped segments are added in, so the remaining points go on ageing: with 4 segments and 3
// subdivisions, after one drop from 10 points to 7, point 0 has (3 + 7 - 0 - 1) / 9 = 1. i must be
// below point_count, as the arithmetic is unsigned.
float RomSplineEmitter::GetPointAge(uint32_t i) const {
  const uint32_t position = first_segment * subdivisions + point_count - i - 1;
  const uint32_t span = GetMaxPointCount() - 1;
  return span == 0 ? 0.0f : static_cast<float>(static_cast<double>(position) / span);
}

void RomSplineEmitter::Grow(bool emitting) {
  if (emitting) {
    const uint32_t most = GetMaxPointCount();
    point_count = point_count == 0 ? 1 : point_count + subdivisions;
    if (point_count > most) point_count = most;
  } else {
    // Stopped before it grew (or with fewer points left than a segment): 0,
    // never a wrapped count that would keep the trail alive.
    point_count = point_count > subdivisions ? point_count - subdivisions : 0;
    first_segment += 1;
  }
}

void RomSplineEmitter::Update(float, bool emitting) { Grow(emitting); }

void RomSplineEmitter::PushRomSample(uint32_t c, float x) {
  RomChannel& ch = channels.data[c];
  float* ring = ch.ring.data;
  // The first sample is stored twice, since a spline segment needs a neighbour before its start. A
  // first push of 7 leaves 7, 7, 7 with valid_count 2 and write_index 2. Once wrapped, index 0 no
  // longer means an empty channel.
  if (ch.write_index == 0 && !ch.wrapped) {
    ring[0] = x;
    ch.valid_count += 1;
    ch.write_index += 1;
  }
  ring[ch.write_index] = x;
  ch.write_index += 1;
  if (ch.write_index >= ch.ring_size) {
    ch.write_index = 0;
    ch.wrapped = 1;
  }
  ch.valid_count += 1;
  if (ch.valid_count > ch.ring_size - 1) ch.valid_count = ch.ring_size - 1;
  // The copy ahead serves as the fourth control point of the newest segment until the next push
  // overwrites it; its slot is why valid_count stops at ring_size - 1.
  ring[ch.write_index] = x;
}

void RomSplineEmitter::ReplaceNewest(uint32_t c, float x) {
  RomChannel& ch = channels.data[c];
  ch.ring.data[ch.write_index == 0 ? ch.ring_size - 1 : ch.write_index - 1] = x;
}

float RomSplineEmitter::ReadNewest(uint32_t c) const {
  const RomChannel& ch = channels.data[c];
  return ch.ring.data[ch.write_index == 0 ? ch.ring_size - 1 : ch.write_index - 1];
}

float RomSplineEmitter::EvaluateRom(uint32_t c, uint32_t segment, float t) const {
  const RomChannel& ch = channels.data[c];
  // The oldest valid sample plus segment. Signed, because it can go below zero after a wrap:
  // write_index 0 and valid_count 5 in a ring of 6 give -5, which wrap turns into entry 1.
  const int64_t b = static_cast<int64_t>(ch.write_index) - ch.valid_count + segment;
  const double p0 = ch.ring.data[wrap(b, ch.ring_size)];
  const double p1 = ch.ring.data[wrap(b + 1, ch.ring_size)];
  const double p2 = ch.ring.data[wrap(b + 2, ch.ring_size)];
  const double p3 = ch.ring.data[wrap(b + 3, ch.ring_size)];
  const double tt = t;
  const double t2 = static_cast<float>(tt * tt);
  const double t3 = static_cast<float>(tt * tt * tt);
  return static_cast<float>(0.5 * ((2.0 * t2 - t3 - tt) * p0 + (3.0 * t3 - 5.0 * t2 + 2.0) * p1 +
                                   (tt + 4.0 * t2 - 3.0 * t3) * p2 + (t3 - t2) * p3));
}

void RomSplineEmitter::PushRomMatrix(const matrix4x4& m) {
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t j = 0; j < 3; ++j) PushRomSample(3 * r + j, m.m[r][j]);
}

void RomSplineEmitter::ReplaceNewestRotation(const matrix4x4& m) {
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t j = 0; j < 3; ++j) ReplaceNewest(3 * r + j, m.m[r][j]);
}

matrix4x4 RomSplineEmitter::ReadNewestMatrix() const {
  matrix4x4 m;
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t j = 0; j < 3; ++j) m.m[r][j] = ReadNewest(3 * r + j);
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return m;
}

matrix4x4 RomSplineEmitter::EvaluateRomMatrix(uint32_t segment, float t) const {
  matrix4x4 m;
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t j = 0; j < 3; ++j) m.m[r][j] = EvaluateRom(3 * r + j, segment, t);
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return m;
}

void RomSplineEmitter::MapPoint(uint32_t i, uint32_t& segment, float& t) const {
  const uint32_t n = point_count;
  // With 7 points and 3 subdivisions, 6 / 3 would put point 6 into segment 2, past the last one;
  // (6 - 1) / 3 keeps it in segment 1, at its end.
  if (n >= 2 && i == n - 1) {
    segment = (i - 1) / subdivisions + first_segment;
    t = 1.0f;
    return;
  }
  segment = i / subdivisions + first_segment;
  t = static_cast<float>(static_cast<double>(i % subdivisions) / subdivisions);
}

// ---- the matrix kind --------------------------------------------------------

RomSplineMatrixEmitter::RomSplineMatrixEmitter(const RomSplineMatrixEmitter& source) : RomSplineEmitter(source) {
  std::memset(reserved_72, 0, sizeof reserved_72);
  part_name = source.part_name;
  width = source.width;
  std::memset(reserved_88, 0, sizeof reserved_88);
  angle_x = angle_y = angle_z = 0.0f;
  reserved_108 = 0;
  std::memcpy(local_rotation, source.local_rotation, sizeof local_rotation);
  std::memset(last_position, 0, sizeof last_position);
  face_camera = source.face_camera;
  std::memset(pad_177, 0, sizeof pad_177);
}

void RomSplineMatrixEmitter::post_unmash() {
  RomSplineEmitter::post_unmash();
  LocalRotation(local_rotation, angle_x, angle_y, angle_z);
}

void RomSplineMatrixEmitter::Update(float, bool emitting) {
  if (!HasBank()) {
    Grow(emitting);
    return;
  }
  Lock();
  // Grow comes first, as a count of 1 below marks the first emitting update, which has no earlier
  // position to measure from.
  Grow(emitting);
  if (listener != nullptr) {
    static const uint32_t entity = compute_string_hash("entity");
    matrix4x4 m;
    m.set_identity();
    if (part_name == entity)
      listener->get_owner_po(m);
    else
      listener->get_member_po(m, part_name);
    if (face_camera && GetPointCount() != 1) {
      const double dx = static_cast<double>(m.m[3][0]) - last_position[0];
      const double dy = static_cast<double>(m.m[3][1]) - last_position[1];
      const double dz = static_cast<double>(m.m[3][2]) - last_position[2];
      bool built = false;
      const double dl = length3(dx, dy, dz);
      // After a shorter step the newest stored orientation is kept. last_position moves on all the
      // same, so slow steps do not add up.
      if (dl > 0.01) {
        const double n[3] = {dx / dl, dy / dl, dz / dl};
        matrix4x4 camera;
        camera.set_identity();
        listener->get_camera_po(camera);
        double vx = static_cast<double>(m.m[3][0]) - camera.m[3][0];
        double vy = static_cast<double>(m.m[3][1]) - camera.m[3][1];
        double vz = static_cast<double>(m.m[3][2]) - camera.m[3][2];
        const double vl = length3(vx, vy, vz);
        if (vl > 0.0) {
          vx /= vl;
          vy /= vl;
          vz /= vl;
        }
        // c = m x n
        const double c[3] = {vy * n[2] - vz * n[1], vz * n[0] - vx * n[2], vx * n[1] - vy * n[0]};
        // View and motion are unit vectors, so this length is the sine of their angle; near 0 they
        // are parallel and give no side direction. Row 0 keeps that length, which narrows the
        // ribbon as it turns toward the view.
        if (length3(c[0], c[1], c[2]) > 0.01) {
          const double b[3] = {n[1] * c[2] - n[2] * c[1], n[2] * c[0] - n[0] * c[2], n[0] * c[1] - n[1] * c[0]};
          for (int j = 0; j < 3; ++j) {
            m.m[0][j] = static_cast<float>(c[j]);
            m.m[1][j] = static_cast<float>(b[j]);
            m.m[2][j] = static_cast<float>(n[j]);
          }
          built = true;
        }
      }
      // The second emitting update gives the first sample the orientation
      // the motion has only now shown.
      if (GetPointCount() == subdivisions + 1 && GetFirstSegment() == 0) ReplaceNewestRotation(m);
      // Must come before the push, while the newest sample is still the previous one. Only the
      // rotation is taken over; the position stays the new one.
      if (!built) {
        const matrix4x4 newest = ReadNewestMatrix();
        for (int r = 0; r < 3; ++r)
          for (int j = 0; j < 3; ++j) m.m[r][j] = newest.m[r][j];
      }
      for (int j = 0; j < 3; ++j) last_position[j] = m.m[3][j];
    } else if (face_camera) {
      for (int j = 0; j < 3; ++j) last_position[j] = m.m[3][j];
    }
    // Runs whether or not emitting is set; that flag only reaches Grow.
    PushRomMatrix(m);
  }
  Unlock();
}

void RomSplineMatrixEmitter::GetVertex(float out[4], uint32_t i, uint32_t side) const {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!HasBank()) return;
  uint32_t segment;
  float t;
  MapPoint(i, segment, t);
  matrix4x4 m = EvaluateRomMatrix(segment, t);
  if (!face_camera) {
    const double x = local_rotation[0][0], y = local_rotation[0][1], z = local_rotation[0][2];
    float row[3];
    // Row 0 of the local rotation, carried into the sample's axes, becomes the sideways direction;
    // (1, 0, 0) would leave the sample's own row 0.
    for (int j = 0; j < 3; ++j) row[j] = static_cast<float>(x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j]);
    for (int j = 0; j < 3; ++j) m.m[0][j] = row[j];
  }
  const double w = EvaluateParameter(parameter_bindings, trail_parameter_scale_s);
  // width reaches to each side: with width 1, a scale of 0.5 and a unit row 0, the two vertices
  // lie 0.5 either way from the path.
  const double f = (side == 0 ? -1.0 : 1.0) * width * w;
  for (int j = 0; j < 3; ++j) out[j] = static_cast<float>(m.m[3][j] + m.m[0][j] * f);
  out[3] = static_cast<float>(m.m[3][3] + m.m[0][3] * f);
}

}  // namespace Ise
