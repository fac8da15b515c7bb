#pragma once
// The numbering of an oriented box's corners and faces, shared by the
// occluder face selection and the building legos' face test. Corner k is
// centre + sA A + sB B + sC C, with sA = +1 when bit 0 of k is set (else -1),
// sB from bit 1 and sC from bit 2.

#include <cstdint>

struct box_face {
  uint8_t corners[4];
  uint8_t axis;  // along the outward normal: 0 A, 1 B, 2 C
  bool positive;
};
inline constexpr box_face box_faces[6] = {
    {{4, 5, 7, 6}, 2, true},  {{0, 2, 3, 1}, 2, false}, {{1, 3, 7, 5}, 0, true},
    {{0, 4, 6, 2}, 0, false}, {{2, 6, 7, 3}, 1, true},  {{0, 1, 5, 4}, 1, false},
};

// Whether the face is turned to the eye, given the dot product of its axis
// with (the face's mean corner - the eye).
inline bool box_face_turned_to_eye(const box_face& face, float along) {
  return face.positive ? along < 0.0f : along >= 0.0f;
}
