#pragma once
// The animation library's records as they lie in loaded "ASKL" and "ANIM"
// resources: every pointer is a 32-bit pointer the package loader has fixed
// up, every integer little-endian. The layouts are the data format, so each
// size and offset is asserted.

#include <cstddef>
#include <cstdint>

// The eleven pose fields, always in this order.
enum nalFieldType : uint32_t {
  NAL_POSE_FIELD_FK_POSITION = 0,
  NAL_POSE_FIELD_FK_QUATERNION = 1,
  NAL_POSE_FIELD_FK_AXIS1_ROTATION = 2,
  NAL_POSE_FIELD_FK_ERROR_CORRECTION = 3,
  NAL_POSE_FIELD_FK_TRAJECTORY = 4,
  NAL_POSE_FIELD_FLOOR_OFFSET = 5,
  NAL_POSE_FIELD_CAMERA_DATA = 6,
  NAL_POSE_FIELD_MORPH_SLIDERS = 7,
  NAL_POSE_FIELD_BONE_SCALE = 8,
  NAL_POSE_FIELD_OMNILIGHT_DATA = 9,
  NAL_POSE_FIELD_SPOTLIGHT_DATA = 10,
};
constexpr int nal_field_count = 11;

// Floats an element occupies in the pose, and integer channels an animation
// stores for it.
constexpr int nal_field_slot_floats[nal_field_count] = {4, 4, 1, 4, 8, 1, 6, 1, 4, 4, 9};
constexpr int nal_field_stored_channels[nal_field_count] = {3, 4, 1, 3, 0, 1, 6, 1, 3, 4, 9};
extern const char* const nal_field_names[nal_field_count];

constexpr int nal_mask_words = 13;
constexpr int nal_max_elements = nal_mask_words * 32;  // 416
constexpr uint32_t nal_max_pose_bytes = 8192;
constexpr uint32_t nal_max_channels = 1024;

// Rotation (x, y, z, w) then position (x, y, z, w); acts on row vectors.
struct nalTransform {
  float q[4];
  float p[4];
};
static_assert(sizeof(nalTransform) == 32);

struct nalPoseLayout;

struct nalPose {
  const nalPoseLayout* layout;
  float* data;  // 16-byte aligned, the layout's data size
  uint32_t owns;
  uint32_t valid[nal_mask_words];
};
static_assert(sizeof(nalPose) == 64);
static_assert(offsetof(nalPose, data) == 4 && offsetof(nalPose, owns) == 8 && offsetof(nalPose, valid) == 12);

struct nalPoseLayout {
  nalPose default_pose;
  const char* key_name;
  uint32_t key_hash;  // poses share a layout exactly when these are equal
  uint8_t unread_72[20];
  uint32_t data_size;
  const float* scales[nal_field_count];  // one dequantisation factor per element
  uint16_t counts[nal_field_count];
  uint16_t offsets[nal_field_count];     // byte offset of each field's block in the pose data
  uint16_t first_bits[nal_field_count];  // valid bit of each field's element 0
  uint16_t total;
};
static_assert(sizeof(nalPoseLayout) == 208);
static_assert(offsetof(nalPoseLayout, key_name) == 64 && offsetof(nalPoseLayout, key_hash) == 68);
static_assert(offsetof(nalPoseLayout, data_size) == 92 && offsetof(nalPoseLayout, scales) == 96);
static_assert(offsetof(nalPoseLayout, counts) == 140 && offsetof(nalPoseLayout, offsets) == 162);
static_assert(offsetof(nalPoseLayout, first_bits) == 184 && offsetof(nalPoseLayout, total) == 206);

// Every keyed sub-record of a skeleton (and every extra of an animation)
// begins with these two words.
struct nalKeyedRecord {
  uint32_t key;
  nalKeyedRecord* next;
};

struct nalSkeleton {
  const char* key_name;
  uint32_t key_hash;
  nalKeyedRecord* tables;  // key 0: the nalBoneTable
  const nalPoseLayout* layout;
  uint8_t unread_16[44];
  // Per field, the source element of each destination element (0xFFFFFFFF for
  // none), used when a pose of this skeleton is copied into another layout.
  const uint32_t* transport_maps[nal_field_count];
};
static_assert(sizeof(nalSkeleton) == 104);
static_assert(offsetof(nalSkeleton, tables) == 8 && offsetof(nalSkeleton, layout) == 12);
static_assert(offsetof(nalSkeleton, transport_maps) == 60);

struct nalBone {
  float axis[3];
  uint32_t unread_12;
  float base_rotation[4];
  float default_position[4];
  int32_t parent;  // -1 for a root; parents precede their children
  uint32_t unread_52;
  uint32_t name_hash;
  const char* name;  // null when the skeleton was written without bone names
};
static_assert(sizeof(nalBone) == 64);
static_assert(offsetof(nalBone, base_rotation) == 16 && offsetof(nalBone, default_position) == 32);
static_assert(offsetof(nalBone, parent) == 48 && offsetof(nalBone, name_hash) == 56 && offsetof(nalBone, name) == 60);

constexpr uint16_t nal_no_partner = 0xFFFF;

struct nalBoneTable {
  uint32_t key;  // 0
  nalKeyedRecord* next;
  uint32_t bone_count;
  const nalBone* bones;
  uint32_t unread_16[2];
  // The bone of each position, quaternion and axis-rotation element.
  const uint16_t* position_bones;
  const uint16_t* quaternion_bones;
  const uint16_t* axis_bones;
  uint32_t root_position_element;
  uint32_t root_quaternion_element;
  int32_t trajectory_bone;  // -1: no root motion
  uint32_t unread_48[4];
  uint32_t root_bone;  // the bone mirroring treats as the root
  const uint16_t* mirror_partners;  // per bone, nal_no_partner for none
  const uint16_t* keep_flags;       // per bone
  // Per bone, its element in the position, quaternion and axis fields, -1 for none.
  const int16_t* position_elements;
  const int16_t* quaternion_elements;
  const int16_t* axis_elements;
};
static_assert(sizeof(nalBoneTable) == 88);
static_assert(offsetof(nalBoneTable, position_bones) == 24 && offsetof(nalBoneTable, root_position_element) == 36);
static_assert(offsetof(nalBoneTable, trajectory_bone) == 44 && offsetof(nalBoneTable, root_bone) == 64);
static_assert(offsetof(nalBoneTable, mirror_partners) == 68 && offsetof(nalBoneTable, axis_elements) == 84);

struct nalMultiplier {
  float factor;
  uint32_t offset;  // byte offset into the pose data
};
static_assert(sizeof(nalMultiplier) == 8);

constexpr uint32_t nal_anim_looping = 1u << 0;
constexpr uint32_t nal_anim_bound = 1u << 2;

struct nalAnim {
  const char* key_name;
  uint32_t key_hash;
  nalAnim* next;
  const char* skeleton_name;
  uint32_t skeleton_hash;
  // Lengths of the two streams, which bound every read of them.
  uint32_t word_stream_words;
  uint32_t parallel_words;  // 16-bit words from the parallel base
  const nalSkeleton* skeleton;
  uint32_t flags;
  float duration;  // seconds of one pass
  uint32_t unread_40;
  uint32_t bound;  // set to 1 when loaded
  uint32_t frame_count;
  nalKeyedRecord* extras;  // kind 0: nalAnimRootRecord; kind 1: signals
  uint32_t channel_count;  // n
  uint32_t multiplier_count;
  const nalMultiplier* multipliers;
  const uint32_t* word_stream;
  const uint16_t* parallel_base;  // null when there are no parallel streams
  uint32_t parallel_offsets[8];   // bit offsets from the parallel base
  uint32_t frame_data_offset;     // bit offset of the first per-frame record
  const uint16_t* inserts;        // m insert positions
  uint16_t word_only_count;       // m
  uint16_t pad_118;
  uint32_t provided[nal_mask_words];
  uint32_t constant[nal_mask_words];
};
static_assert(sizeof(nalAnim) == 224);
static_assert(offsetof(nalAnim, skeleton_name) == 12 && offsetof(nalAnim, word_stream_words) == 20);
static_assert(offsetof(nalAnim, skeleton) == 28 && offsetof(nalAnim, flags) == 32 && offsetof(nalAnim, duration) == 36);
static_assert(offsetof(nalAnim, bound) == 44 && offsetof(nalAnim, frame_count) == 48 && offsetof(nalAnim, extras) == 52);
static_assert(offsetof(nalAnim, channel_count) == 56 && offsetof(nalAnim, multipliers) == 64);
static_assert(offsetof(nalAnim, word_stream) == 68 && offsetof(nalAnim, parallel_base) == 72);
static_assert(offsetof(nalAnim, parallel_offsets) == 76 && offsetof(nalAnim, frame_data_offset) == 108);
static_assert(offsetof(nalAnim, inserts) == 112 && offsetof(nalAnim, word_only_count) == 116);
static_assert(offsetof(nalAnim, provided) == 120 && offsetof(nalAnim, constant) == 172);

constexpr uint32_t nal_extra_root = 0;
constexpr uint32_t nal_extra_signals = 1;

struct nalAnimRootRecord {
  uint32_t kind;  // 0
  nalKeyedRecord* next;
  uint32_t correction_id_count;
  const uint32_t* correction_ids;  // bone ids of the animated error-correction elements
  nalTransform loop_transform;     // the root's, applied when playback wraps
  uint32_t scale_id_count;
  const uint32_t* scale_ids;
};
static_assert(sizeof(nalAnimRootRecord) == 56);
static_assert(offsetof(nalAnimRootRecord, loop_transform) == 16 && offsetof(nalAnimRootRecord, scale_id_count) == 48);

// The skeletons an entity's poses may come from, for copying between layouts.
struct nalTransportDirectory {
  uint32_t unread_0[2];
  const nalSkeleton* const* skeletons;
  uint32_t count;
};
static_assert(sizeof(nalTransportDirectory) == 16);

struct nalChannelDecoder;

// A playing animation. Packed: the fields follow each other without gaps.
#pragma pack(push, 1)
struct nalAnimInstance {
  nalTransform previous_root;
  uint8_t has_previous_root;
  uint32_t flags;  // bit 0: mirror the result
  const nalTransportDirectory* directory;
  const nalAnim* anim;
  nalChannelDecoder* decoder;
  nalAnimInstance* next;
  uint8_t force_looping;
};
#pragma pack(pop)
static_assert(sizeof(nalAnimInstance) == 54);
static_assert(offsetof(nalAnimInstance, flags) == 33 && offsetof(nalAnimInstance, anim) == 41);

// Valid-bit helpers: bit i is bit (i mod 32) of word (i div 32).
inline bool nal_mask_test(const uint32_t* mask, uint32_t i) { return (mask[i >> 5] >> (i & 31)) & 1u; }
inline void nal_mask_set(uint32_t* mask, uint32_t i) { mask[i >> 5] |= 1u << (i & 31); }
inline void nal_mask_clear(uint32_t* mask, uint32_t i) { mask[i >> 5] &= ~(1u << (i & 31)); }

// The keyed sub-record of a skeleton with this key, or null.
const nalKeyedRecord* nalSkeletonFindTable(const nalSkeleton* skeleton, uint32_t key);
inline const nalBoneTable* nal_skeleton_bone_table(const nalSkeleton* skeleton) {
  return reinterpret_cast<const nalBoneTable*>(nalSkeletonFindTable(skeleton, 0));
}
// The extra of an animation of this kind, or null.
const nalKeyedRecord* nalAnimFindExtra(const nalAnim* anim, uint32_t kind);
