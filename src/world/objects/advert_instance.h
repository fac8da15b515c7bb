#pragma once
// The city's advertising billboards: the fixed table of billboard quads and
// the subscriber object made for each row once the advertising client runs.
//
// TODO(world): the picture and impression callbacks.
#include <cstdint>

#include "adclient/adclient.h"
#include "core/math/vector3d.h"

// One billboard quad. Corners 1 and 2 are one vertical edge (1 above 2), 3
// and 4 the other (3 above 4), so 1-4 and 2-3 are the diagonals.
struct advert_billboard_row {
  float corners[4][3];
  const char* subscriber_name;  // the name the advertising service knows
  const char* texture_name;     // the city texture the picture replaces
};

constexpr int advert_billboard_count = 388;
// The table, in the order the billboards are made.
const advert_billboard_row* advert_billboard_table();

class advert_instance : public XMassiveAdClientSubscriber {
 public:
  explicit advert_instance(const advert_billboard_row* row);
  ~advert_instance() override = default;

  const advert_billboard_row* row;
  vector3d centre;      // mean of the four corners
  vector3d corners[4];  // copies of the row's corners
  vector3d normal;      // unit normal of the quad; zero for a degenerate one
  uint8_t received;     // 0 until the first picture has arrived
};
