#pragma once
// The city's advertising billboards: the fixed table of billboard quads and
// the subscriber object made for each row once the advertising client runs.
// While the client updates it hands a billboard its pictures, which replace
// the city texture of the billboard's name, and asks how well the player
// sees it.
#include <cstddef>
#include <cstdint>

#include "adclient/adclient.h"
#include "core/math/matrix4x4.h"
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

// What a billboard tells the client of how it is seen; the layout is the
// client library's.
struct advert_impression_record {
  uint32_t word_0;          // 0
  uint32_t word_4;          // 0
  uint8_t byte_8;           // 1
  uint8_t byte_9;           // 0
  uint16_t screen_height;   // 480, the virtual screen's
  uint16_t screen_width;    // 640
  uint16_t word_14;         // 0
  int32_t size;             // on screen, in virtual pixels
  float facing;             // cosine between the quad's normal and the way to the camera
  uint8_t reserved[8];      // 0
};
static_assert(sizeof(advert_impression_record) == 32, "the client copies 32 bytes");
static_assert(offsetof(advert_impression_record, byte_8) == 8);
static_assert(offsetof(advert_impression_record, screen_height) == 10);
static_assert(offsetof(advert_impression_record, screen_width) == 12);
static_assert(offsetof(advert_impression_record, word_14) == 14);
static_assert(offsetof(advert_impression_record, size) == 16);
static_assert(offsetof(advert_impression_record, facing) == 20);
static_assert(offsetof(advert_impression_record, reserved) == 24);

// Where the view shows the billboard to the player: the frame's view and
// its projection to the 640 x 480 virtual screen, and the camera's place.
struct advert_view {
  matrix4x4 view;
  matrix4x4 projection_to_screen;
  vector3d camera;
};
// The frame's: the world view's matrices; the camera is "USER_CAM" while a
// debug camera mode is on, else the frame's camera.
advert_view advert_current_view();

class advert_instance : public XMassiveAdClientSubscriber {
 public:
  explicit advert_instance(const advert_billboard_row* row);
  ~advert_instance() override = default;

  // Takes every delivery.
  bool Accepts(uint32_t kind) override;
  // A picture for the billboard's texture. 0 when the renderer has no
  // texture of the row's name (received untouched). Otherwise, when the
  // stamp is not the one the texture keeps, the texture drops its device
  // texture and takes the picture's (size and levels with it); a picture
  // that does not decode is reported and leaves the texture empty until a
  // picture with another stamp comes. Then received is set and 1 answered,
  // also for a stamp already taken.
  uint32_t OnPicture(const void* data, uint32_t size, uint32_t word, uint32_t stamp) override;
  // Reports the impression through the frame's view (advert_current_view).
  void OnImpressionRequest() override;

  // The impression through a given view: false (nothing reported) when the
  // centre or all but one corner lie off the screen or not within 500
  // units ahead; else the record is filled and, when `report` is set,
  // handed to the client.
  bool impression(const advert_view& view, advert_impression_record* out, bool report = true);

  const advert_billboard_row* row;
  vector3d centre;      // mean of the four corners
  vector3d corners[4];  // copies of the row's corners
  vector3d normal;      // unit normal of the quad; zero for a degenerate one
  uint8_t received;     // 0 until the first picture has arrived
};
