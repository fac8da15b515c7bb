/*
 * Records the motion of parts as time-stamped scalar channels and rebuilds ribbon vertices from
 * them. Update advances the clock, sets the point count and calls the kind's Sample, which asks
 * the listener for positions or matrices and feeds them to PushSample. GetVertex goes the other
 * way: Place turns a point index into a ring position and parameter, and the Evaluate methods read
 * the channels back. The channels of one emitter receive the same sample times, so channel 0's
 * clock serves for the rest. Until Reset has run with a positive lifetime and a nonzero segment
 * count, the emitter stays inert.
 */
#include "world/effects/trails/ise_spline_emitter.h"

#include <cmath>
#include <cstring>

#include "core/math/vector4.h"
#include "core/strings/string_hash.h"
#include "interfaces/effects/ise_listener.h"
#include "world/effects/ise_parameter.h"

namespace Ise {

namespace {

double cubic(const float* c, double s) { return ((c[3] * s + c[2]) * s + c[1]) * s + c[0]; }

// The same cubic re-expressed from s = 1.
void shift_by_one(const float* c, float* out) {
  // Expanding p(s + 1) gives these sums. For p = s^2 the input 0, 0, 1, 0 becomes 1, 2, 1, 0,
  // which is (s + 1)^2.
  const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
  out[0] = static_cast<float>(c0 + c1 + c2 + c3);
  out[1] = static_cast<float>(c1 + 2.0 * c2 + 3.0 * c3);
  out[2] = static_cast<float>(c2 + 3.0 * c3);
  out[3] = static_cast<float>(c3);
}

// Commits one regular sample: the fitter's new cubic replaces the provisional head and the next
// slot, which held the oldest segment, becomes the new head. start_time therefore moves together
// with next_time, and the two stay ring_size + 1 spacings apart.
void push_regular(SplineChannel& ch, float v) {
  ch.regular_fitter.Add(v);
  SplineSegment* ring = ch.ring.data;
  std::memcpy(ring[ch.write_index].c, ch.regular_fitter.Newest(), sizeof(SplineSegment));
  const float* stored = ring[ch.write_index].c;
  ch.write_index += 1;
  if (static_cast<uint32_t>(ch.write_index) >= ch.ring_size) {
    ch.write_index = 0;
    ch.wrapped = 1;
  }
  ch.start_time = static_cast<float>(static_cast<double>(ch.start_time) + ch.spacing);
  ch.next_time = static_cast<float>(static_cast<double>(ch.next_time) + ch.spacing);
  // The new head continues the stored cubic from its s = 1, so value and slope join without a
  // jump. The local array matters for a ring of one entry, where source and target are the same
  // slot.
  float head[4];
  shift_by_one(stored, head);
  std::memcpy(ring[ch.write_index].c, head, sizeof head);
}

uint32_t floor_log2(uint32_t v) {
  uint32_t r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

// Row vector times the upper 3x3 part. The translation row is left out, so this suits directions
// and offsets, not positions.
vector3d times_rows(const float* v, const matrix4x4& m) {
  const double x = v[0], y = v[1], z = v[2];
  return vector3d(static_cast<float>(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0]),
                  static_cast<float>(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1]),
                  static_cast<float>(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2]));
}

void write_vertex(float out[4], const vector3d& p, const vector3d& d, double scale, bool minus) {
  const double f = minus ? -scale : scale;
  out[0] = static_cast<float>(p.x + d.x * f);
  out[1] = static_cast<float>(p.y + d.y * f);
  out[2] = static_cast<float>(p.z + d.z * f);
  out[3] = 0.0f;
}

}  // namespace

void SplineFitter::Add(float x) {
  // A first value has no predecessor, so both sets become the constant x with zero slope, which
  // the next call can continue.
  if (count == 0) {
    count = 1;
    last = x;
    for (auto& s : set) {
      s[0] = x;
      s[1] = s[2] = s[3] = 0.0f;
    }
    return;
  }
  const float* p = Newest();
  // Picks the set that Newest() does not return, so p stays readable while n is written; raising
  // count at the end makes n the newest.
  float* n = set[count & 1u];
  const double o = last;
  last = x;
  n[0] = static_cast<float>(static_cast<double>(p[0]) + p[1] + p[2] + p[3]);
  n[1] = static_cast<float>(3.0 * p[3] + 2.0 * p[2] + p[1]);
  const double d = static_cast<double>(x) - o;
  // Solves n(1) = o and n(2) = x. Adding 3 after a first value of 0 gives d = 3, n[3] = 0.75 and
  // n[2] = (3 - 5.25) / 3 = -0.75, so the cubic is 0 at s = 1 and -3 + 6 = 3 at s = 2. n[2] needs
  // n[3], so the order matters.
  n[3] = static_cast<float>(((d - n[1]) / 3.0 + n[0] + n[1] - o) * 0.75);
  n[2] = static_cast<float>((d - n[1] - 7.0 * n[3]) / 3.0);
  count += 1;
}

// Allocates the full channel capacity because a virtual GetChannelCount() call from this
// constructor would reach the base version and return 0. Reset sets the active number once the
// object is complete.
SplineEmitter::SplineEmitter(const SplineEmitter& source) : TrailEmitter() {
  parameter_bindings = nullptr;
  std::memset(&channels, 0, sizeof channels);
  listener = nullptr;
  segments = source.segments;
  subdivisions = source.subdivisions;
  lifetime = source.lifetime;
  spacing = source.spacing;
  now = 0.0f;
  head_time = -1.0f;
  point_count = 0;
  reserved_64 = 0;
  reserved_68 = 0;
  lock = new recursive_lock();
  std::memset(reserved_lock, 0, sizeof reserved_lock);
  // Everything a clone needs, allocated once.
  channels.data = new SplineChannel[channel_capacity]();
  channels.count = channels.capacity = channel_capacity;
  channels.ring_size = segments;
  for (uint32_t c = 0; c < channel_capacity; ++c) {
    SplineChannel& ch = channels.data[c];
    ch.ring_size = segments;
    if (segments != 0) {
      ch.ring.data = new SplineSegment[segments]();
      ch.ring.count = ch.ring.capacity = segments;
    }
  }
}

// Frees the bank only when in_place_extent is 0, as the copy constructor leaves it. Deleting the
// null lock of a definition does nothing.
SplineEmitter::~SplineEmitter() {
  // A loaded record's bank is not used (and never allocated here).
  if (channels.data != nullptr && channels.in_place_extent == 0) {
    for (uint32_t c = 0; c < channels.count; ++c) delete[] channels.data[c].ring.data;
    delete[] channels.data;
  }
  channels.data = nullptr;
  delete lock;
  lock = nullptr;
}

// Clears the run-time state of a loaded record; segments and subdivisions keep their stored
// values. lifetime becomes 0 as well, so SetLifetime has to supply one before sampling can start.
void SplineEmitter::post_unmash() {
  TrailEmitter::post_unmash();
  parameter_bindings = nullptr;
  std::memset(&channels, 0, sizeof channels);
  listener = nullptr;
  lifetime = 0.0f;
  spacing = 0.0f;
  now = 0.0f;
  point_count = 0;
  reserved_64 = 0;
  head_time = -1.0f;
  // Whatever the stored bytes hold, a definition owns no lock.
  lock = nullptr;
}

// SetListener runs after Copy has finished construction, so the Reset it triggers sees the
// concrete kind's GetChannelCount().
TrailEmitter* SplineEmitter::Clone() const {
  TrailEmitter* copy = Copy();
  if (copy != nullptr && listener != nullptr) copy->SetListener(listener);
  return copy;
}

// Listener and lifetime may be set in either order, as the later call runs Reset with both in
// place. A null listener leaves the recorded channels alone; Update then moves time on without
// sampling.
void SplineEmitter::SetListener(Listener* new_listener) {
  listener = new_listener;
  if (listener != nullptr) Reset();
}

void SplineEmitter::SetLifetime(float seconds) {
  lifetime = seconds;
  if (listener != nullptr) Reset();
}

// Zeroing the fitter counts makes the next PushSample start afresh and overwrite the ring, so the
// ring is not cleared here. now, head_time and point_count stay as they are. Lifetime 2 with 20
// segments gives a spacing of 0.1.
void SplineEmitter::Reset() {
  spacing = segments != 0 ? static_cast<float>(static_cast<double>(lifetime) / segments) : 0.0f;
  if (channels.data == nullptr) return;
  channels.active_channels = GetChannelCount();
  if (channels.active_channels > channels.count) channels.active_channels = channels.count;
  for (uint32_t c = 0; c < channels.active_channels; ++c) {
    SplineChannel& ch = channels.data[c];
    ch.input_fitter.count = 0;
    ch.input_fitter.last = 0.0f;
    ch.regular_fitter.count = 0;
    ch.regular_fitter.last = 0.0f;
    ch.write_index = 0;
    ch.start_time = ch.last_time = ch.previous_time = ch.next_time = 0.0f;
    ch.wrapped = 0;
    ch.spacing = ch.ring_size != 0 ? static_cast<float>(static_cast<double>(lifetime) / ch.ring_size) : 0.0f;
    ch.inverse_spacing = ch.spacing > 0.0f ? static_cast<float>(1.0 / ch.spacing) : 0.0f;
  }
}

// The form !(x > 0) also catches NaN. The null test has to come before channels.data[0] is read.
// Code past this check may divide by spacing or lifetime, since a positive spacing comes from a
// positive lifetime.
bool SplineEmitter::Inert() const {
  return !(spacing > 0.0f) || segments == 0 || channels.data == nullptr || channels.ring_size == 0 ||
         !(channels.data[0].spacing > 0.0f);
}

// Held at 0 so that a young ribbon does not reach back before the emitter's clock began.
double SplineEmitter::Tail() const {
  const double t = static_cast<double>(now) - lifetime;
  return t > 0.0 ? t : 0.0;
}

void SplineEmitter::Update(float dt, bool emitting) {
  Lock();
  // Latches the stop time before dt is added, so the head stays where the previous update left it.
  // A later call with emitting true does not clear it.
  if (!emitting && head_time < 0.0f) head_time = now;
  now = static_cast<float>(static_cast<double>(now) + dt);
  if (Inert()) {
    point_count = 0;
    Unlock();
    return;
  }
  // Once the tail has passed the head the count would go below 0; it stays 0.
  const double n = std::floor(((Head() - Tail()) / lifetime) * GetMaxPointCount());
  // With lifetime 2 and at most 41 points, now = 1 gives floor(0.5 * 41) = 20 points. After a stop
  // at 5, now = 6 puts the tail at 4 and again gives 20; from now = 7 on there are none.
  point_count = n > 0.0 ? static_cast<uint32_t>(n) : 0u;
  // Sampling does not depend on emitting: after a stop the ring keeps moving with the clock, and
  // the fixed head time falls into older and older segments.
  if (listener != nullptr) Sample(now);
  Unlock();
}

// wrapped is set after ring_size regular samples, when the flat segments laid down by the first
// sample have been replaced.
bool SplineEmitter::IsStarted() const {
  return !Inert() && channels.data[0].wrapped != 0;
}

bool SplineEmitter::IsFinished() const {
  if (Inert()) return head_time >= 0.0f;
  // Strict, because a new emitter has tail and head both at 0 and must not count as finished.
  return Tail() > Head();
}

// Spaces the points as Place does, so ages match vertices. Fewer than two points take the head's
// age, which avoids dividing by n - 1 = 0. With lifetime 2, now = 5 and 41 points while emitting,
// point 20 has age 2 * 20 / 40 = 1.
float SplineEmitter::GetPointAge(uint32_t i) const {
  const double head = Head();
  const uint32_t n = point_count;
  if (n < 2) return static_cast<float>(now - head);
  return static_cast<float>(now - (head - (head - Tail()) * i / (n - 1)));
}

// Works one sample behind: x settles the input cubic between the two samples before it, so regular
// samples are taken only up to last_time. The provisional head covers the time from there on.
void SplineEmitter::PushSample(uint32_t c, float x, float t) {
  SplineChannel& ch = channels.data[c];
  if (ch.regular_fitter.count == 0) {
    ch.regular_fitter.Add(x);
    ch.write_index = 0;
    ch.last_time = t;
    // Places the head segment so that it reaches t at s = 1 and next_time at s = 2. The flat ring
    // makes times before the first sample read x.
    ch.start_time = static_cast<float>(static_cast<double>(t) - static_cast<double>(ch.ring_size) * ch.spacing);
    ch.previous_time = static_cast<float>(static_cast<double>(t) - 0.001);
    ch.next_time = static_cast<float>(static_cast<double>(t) + ch.spacing);
    for (uint32_t i = 0; i < ch.ring_size; ++i) ch.ring.data[i] = SplineSegment{{x, 0.0f, 0.0f, 0.0f}};
    return;
  }
  // Drops a repeated or earlier time, as after an update with dt = 0; accepting it could make
  // last_time equal previous_time, whose difference is a divisor below.
  if (static_cast<double>(t) <= static_cast<double>(ch.last_time) + 1e-8) return;
  ch.input_fitter.Add(x);
  if (ch.last_time > ch.next_time) {
    const double k = std::floor((static_cast<double>(ch.last_time) - ch.next_time) * ch.inverse_spacing);
    if (k > 3.0 * ch.ring_size) {
      // Far behind after a long pause: jump whole blocks of the ring ahead.
      const uint64_t unit = uint64_t{16} << floor_log2(ch.ring_size);
      // Leaves at least two rings' worth of steps, so the loop below rewrites the whole ring after
      // the jump. For ring_size 20 the unit is 16 << 4 = 256; k = 1000 gives 960 / 256 = 3 blocks,
      // a skip of 768, and 232 steps remain.
      const uint64_t skip = (static_cast<uint64_t>(k) - 2u * uint64_t{ch.ring_size}) / unit * unit;
      ch.start_time = static_cast<float>(ch.start_time + static_cast<double>(skip) * ch.spacing);
      ch.next_time = static_cast<float>(ch.next_time + static_cast<double>(skip) * ch.spacing);
    }
    const double inv = 1.0 / (static_cast<double>(ch.last_time) - ch.previous_time);
    while (ch.last_time > ch.next_time) {
      // s runs from 0 at previous_time to 1 at last_time. push_regular moves next_time forward,
      // which ends the loop.
      const double s = (static_cast<double>(ch.next_time) - ch.previous_time) * inv;
      push_regular(ch, static_cast<float>(cubic(ch.input_fitter.Newest(), s)));
    }
  }
  // Position of t within the head segment: 1 at the last regular sample, 2 at next_time. With
  // spacing 0.1, next_time 5.1 and t = 5.05, f is 1.5. Close to 1 the fit would divide by nearly
  // 0, so the head is left alone.
  const double f = 2.0 - (static_cast<double>(ch.next_time) - t) * ch.inverse_spacing;
  if (f > 1.0001) {
    const float* p = ch.regular_fitter.Newest();
    const double o = ch.regular_fitter.last;
    const double h0 = static_cast<double>(p[0]) + p[1] + p[2] + p[3];
    const double h1 = 3.0 * p[3] + 2.0 * p[2] + p[1];
    const double f2 = f * f - 1.0;
    const double f3 = f * f * f - 1.0;
    const double d = static_cast<double>(x) - o - h1 * (f - 1.0);
    // The same conditions as in SplineFitter::Add, but with the new sample at f instead of 2. At f
    // = 2, f2 is 3 and f3 is 7, and 1 / (7 / 3 - 1) gives the 0.75 used there.
    const double h3 = (d / f2 + h1 + h0 - o) / (f3 / f2 - 1.0);
    const double h2 = (d - h3 * f3) / f2;
    const double h[4] = {h0, h1, h2, h3};
    float* head = ch.ring.data[ch.write_index].c;
    // Moves the head halfway to the new fit. h0 and h1 match the coefficients the head already
    // has, so its joint with the segment before it is kept.
    for (int j = 0; j < 4; ++j) head[j] = static_cast<float>((head[j] + h[j]) * 0.5);
  }
  ch.previous_time = ch.last_time;
  ch.last_time = t;
}

float SplineEmitter::EvaluateChannel(uint32_t c, uint32_t i, float s) const {
  const SplineChannel& ch = channels.data[c];
  // With ring_size 4 and write_index 1, i = 3 gives 1, the head, and i = 0 gives -2, which wraps
  // to 2, the oldest. One addition is enough as long as i stays below ring_size.
  int32_t index = ch.write_index - static_cast<int32_t>(ch.ring_size) + static_cast<int32_t>(i) + 1;
  if (index < 0) index += static_cast<int32_t>(ch.ring_size);
  return static_cast<float>(cubic(ch.ring.data[index].c, s));
}

void SplineEmitter::PushVector(uint32_t c, const vector3d& v, float t) {
  PushSample(c, v.x, t);
  PushSample(c + 1, v.y, t);
  PushSample(c + 2, v.z, t);
}

vector3d SplineEmitter::EvaluateVector(uint32_t c, uint32_t i, float s) const {
  return vector3d(EvaluateChannel(c, i, s), EvaluateChannel(c + 1, i, s), EvaluateChannel(c + 2, i, s));
}

void SplineEmitter::PushRadial(uint32_t c, const vector3d& p, const vector3d& q, float t) {
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  vector3d dir(0.0f, 0.0f, 0.0f);
  // When p equals q, direction and length are both stored as zero, and EvaluateRadial gives back p
  // = q.
  if (length > 0.0f) dir = vector3d(dx / length, dy / length, dz / length);
  PushVector(c, dir, t);
  PushSample(c + 3, length, t);
  PushVector(c + 4, q, t);
}

// The outputs come as q, then p, the reverse of PushRadial's order. The interpolated direction is
// not renormalised, so between samples the distance from q to p can differ from the length
// channel.
void SplineEmitter::EvaluateRadial(uint32_t c, uint32_t i, float s, vector3d& q, vector3d& p) const {
  q = EvaluateVector(c + 4, i, s);
  const vector3d dir = EvaluateVector(c, i, s);
  const double length = EvaluateChannel(c + 3, i, s);
  p = vector3d(static_cast<float>(q.x + dir.x * length), static_cast<float>(q.y + dir.y * length),
               static_cast<float>(q.z + dir.z * length));
}

void SplineEmitter::PushMatrix(uint32_t c, const matrix4x4& m, float t) {
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t j = 0; j < 3; ++j) PushSample(c + 3 * r + j, m.m[r][j], t);
}

// The fourth column is not recorded and is rebuilt as 0, 0, 0, 1. Elements are interpolated one by
// one, so between samples the rows need not be exactly unit length or perpendicular.
matrix4x4 SplineEmitter::EvaluateMatrix(uint32_t c, uint32_t i, float s) const {
  matrix4x4 m;
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t j = 0; j < 3; ++j) m.m[r][j] = EvaluateChannel(c + 3 * r + j, i, s);
    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
  return m;
}

bool SplineEmitter::Place(uint32_t i, uint32_t& k, float& s, float& w) const {
  // On false, k, s and w are left unset, so callers must return before using them.
  if (Inert()) return false;
  const double head = Head();
  const uint32_t n = point_count;
  const double t = n < 2 ? head : head - static_cast<double>(i) * (head - Tail()) / (n - 1);
  const SplineChannel& ch = channels.data[0];
  double kk = std::floor((t - ch.start_time) / spacing);
  if (kk < 0.0) kk = 0.0;
  // The head segment also serves times past its s = 1, which is why s may reach 2. With 10
  // segments, spacing 0.1 and start_time 4.0, t = 5.05 gives 10, limited to 9, and s = (5.05 -
  // 4.9) / 0.1 = 1.5.
  if (kk > segments - 1.0) kk = segments - 1.0;
  k = static_cast<uint32_t>(kk);
  double ss = (t - (kk * spacing + ch.start_time)) / spacing;
  if (ss < 0.0) ss = 0.0;
  if (ss > 2.0) ss = 2.0;
  s = static_cast<float>(ss);
  w = EvaluateParameter(parameter_bindings, trail_parameter_scale_s);
  return true;
}

// ---- the point kind ---------------------------------------------------------

SplinePointEmitter::SplinePointEmitter(const SplinePointEmitter& source) : SplineEmitter(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  part_name = source.part_name;
  std::memset(reserved_100, 0, sizeof reserved_100);
  std::memcpy(direction, source.direction, sizeof direction);
  direction_is_local = source.direction_is_local;
  std::memset(reserved_129, 0, sizeof reserved_129);
  world_matrix.set_identity();
}

void SplinePointEmitter::post_unmash() {
  SplineEmitter::post_unmash();
  world_matrix.set_identity();
}

void SplinePointEmitter::Sample(float t) {
  // A part the owner does not answer reads the origin.
  vector3d p(0.0f, 0.0f, 0.0f);
  listener->get_member_position(p, part_name);
  PushVector(0, p, t);
  // Just the newest matrix is kept, so a local direction widens older points along the owner's
  // present axes, not those of their own time.
  listener->get_owner_po(world_matrix);
}

void SplinePointEmitter::GetVertex(float out[4], uint32_t i, uint32_t side) const {
  uint32_t k;
  float s, w;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!Place(i, k, s, w)) return;
  const vector3d p = EvaluateVector(0, k, s);
  const vector3d d = direction_is_local ? times_rows(direction, world_matrix)
                                        : vector3d(direction[0], direction[1], direction[2]);
  write_vertex(out, p, d, w, side == 0);
}

// ---- the radial kinds -------------------------------------------------------

SplineRadial2Emitter::SplineRadial2Emitter(const SplineRadial2Emitter& source) : SplineEmitter(source) {
  part_a = source.part_a;
  part_b = source.part_b;
}

void SplineRadial2Emitter::Sample(float t) {
  vector3d a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f);
  listener->get_member_position(a, part_a);
  listener->get_member_position(b, part_b);
  PushRadial(0, a, b, t);
}

void SplineRadial2Emitter::GetVertex(float out[4], uint32_t i, uint32_t side) const {
  uint32_t k;
  float s, w;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!Place(i, k, s, w)) return;
  vector3d q, p;
  EvaluateRadial(0, k, s, q, p);
  const vector3d m(static_cast<float>((static_cast<double>(p.x) + q.x) / 2),
                   static_cast<float>((static_cast<double>(p.y) + q.y) / 2),
                   static_cast<float>((static_cast<double>(p.z) + q.z) / 2));
  // Scaling works from the midpoint: at w = 1 side 0 lands on m - h = p, the part_a position, and
  // the other side on q, the part_b position.
  const vector3d h(static_cast<float>((static_cast<double>(q.x) - p.x) / 2),
                   static_cast<float>((static_cast<double>(q.y) - p.y) / 2),
                   static_cast<float>((static_cast<double>(q.z) - p.z) / 2));
  write_vertex(out, m, h, w, side == 0);
}

SplineRadialVecEmitter::SplineRadialVecEmitter(const SplineRadialVecEmitter& source) : SplineEmitter(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  part_name = source.part_name;
  std::memset(reserved_100, 0, sizeof reserved_100);
  std::memcpy(radial_vector, source.radial_vector, sizeof radial_vector);
  matrix_part = source.matrix_part;
  reserved_132 = source.reserved_132;
  swing_angle = source.swing_angle;
  reserved_140 = 0;
}

void SplineRadialVecEmitter::Sample(float t) {
  vector3d p(0.0f, 0.0f, 0.0f);
  listener->get_member_position(p, part_name);
  matrix4x4 m;
  m.set_identity();
  if (matrix_part != 0)
    listener->get_member_po(m, matrix_part);
  else
    listener->get_owner_po(m);
  const vector3d r = times_rows(radial_vector, m);
  // The part itself is the centre q; the tip of the rotated vector is p.
  PushRadial(0, vector3d(p.x + r.x, p.y + r.y, p.z + r.z), p, t);
}

void SplineRadialVecEmitter::GetVertex(float out[4], uint32_t i, uint32_t side) const {
  uint32_t k;
  float s, w;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!Place(i, k, s, w)) return;
  vector3d q, p;
  EvaluateRadial(0, k, s, q, p);
  // A small step along the centre's path gives its direction of travel, used as the rotation axis.
  // Since Place limits s to 2, this may read the head cubic up to 2.1.
  const vector3d q2 = EvaluateVector(4, k, s + 0.1f);
  double ax = static_cast<double>(q2.x) - q.x, ay = static_cast<double>(q2.y) - q.y,
         az = static_cast<double>(q2.z) - q.z;
  const double len = std::sqrt(ax * ax + ay * ay + az * az);
  if (len > 0.0) {
    ax /= len;
    ay /= len;
    az /= len;
  }
  vector4 rows[3];
  rotation_about_axis(rows, vector4(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az), 0.0f),
                      side != 0 ? swing_angle : -swing_angle);
  matrix4x4 r;
  for (int row = 0; row < 3; ++row) {
    r.m[row][0] = rows[row].x;
    r.m[row][1] = rows[row].y;
    r.m[row][2] = rows[row].z;
  }
  const float d[3] = {p.x - q.x, p.y - q.y, p.z - q.z};
  // The sides differ by the sign of the swing angle, so the offset itself is not negated. w scales
  // the distance from the centre q.
  write_vertex(out, q, times_rows(d, r), w, false);
}

// ---- the matrix kind --------------------------------------------------------

SplineMatrixEmitter::SplineMatrixEmitter(const SplineMatrixEmitter& source) : SplineEmitter(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  part_name = source.part_name;
  width = source.width;
  std::memset(reserved_104, 0, sizeof reserved_104);
  // The copy takes the finished local_rotation, so it has no need of the angles, which are read in
  // post_unmash alone.
  angle_x = angle_y = angle_z = 0.0f;
  reserved_124 = 0;
  std::memcpy(local_rotation, source.local_rotation, sizeof local_rotation);
}

void LocalRotation(float out[3][4], float angle_x, float angle_y, float angle_z) {
  // times_rows puts the vector on the left, so in this product the Y rotation acts first, then X,
  // then Z.
  vector4 ry[3], rx[3], rz[3];
  rotation_about_axis(ry, vector4(0.0f, 1.0f, 0.0f, 0.0f), angle_y);
  rotation_about_axis(rx, vector4(1.0f, 0.0f, 0.0f, 0.0f), angle_x);
  rotation_about_axis(rz, vector4(0.0f, 0.0f, 1.0f, 0.0f), angle_z);
  auto at = [](const vector4& v, int j) { return j == 0 ? v.x : j == 1 ? v.y : j == 2 ? v.z : v.w; };
  // Row matrices of three rows: the fourth column is carried along.
  float yx[3][4];
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int m = 0; m < 3; ++m) sum += static_cast<double>(at(ry[r], m)) * at(rx[m], j);
      yx[r][j] = static_cast<float>(sum);
    }
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int m = 0; m < 3; ++m) sum += static_cast<double>(yx[r][m]) * at(rz[m], j);
      out[r][j] = static_cast<float>(sum);
    }
}

void SplineMatrixEmitter::post_unmash() {
  SplineEmitter::post_unmash();
  LocalRotation(local_rotation, angle_x, angle_y, angle_z);
}

void SplineMatrixEmitter::Sample(float t) {
  static const uint32_t entity = compute_string_hash("entity");
  matrix4x4 m;
  m.set_identity();
  if (part_name == entity)
    listener->get_owner_po(m);
  else
    listener->get_member_po(m, part_name);
  PushMatrix(0, m, t);
}

void SplineMatrixEmitter::GetVertex(float out[4], uint32_t i, uint32_t side) const {
  uint32_t k;
  float s, w;
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!Place(i, k, s, w)) return;
  const matrix4x4 m = EvaluateMatrix(0, k, s);
  // Row 0 of local_rotation is the turned local x axis, carried by the matrix recorded for this
  // point's own time. width counts per side: with unit-length rows, width 2 and w = 1 put the
  // edges 4 apart.
  const vector3d d = times_rows(local_rotation[0], m);
  write_vertex(out, vector3d(m.m[3][0], m.m[3][1], m.m[3][2]), d, static_cast<double>(width) * w, side == 0);
}

}  // namespace Ise
