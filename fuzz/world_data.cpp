// World data images: the first byte picks the class, the rest is its mashed
// image, fixed up, resolved (outside any pack: every reference stays null)
// and released by the real classes. Every vector they hand out lies inside
// the input. The decal materials' elements may be of any class the world
// binds: the material animation classes are bound.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/lights/qn3_light.h"
#include "render/materials/cowbell_phat.h"
#include "render/trees/speedtree_collection.h"
#include "render/world_data/city_data.h"
#include "render/world_data/environment.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"

namespace {

// Feeds one mashed image per input to a world data class: the first byte selects the class, run
// fixes the remaining bytes up in place, a lambda walks the vectors, and release_members ends the
// pass. begin_ and end_ bound the current input's buffer and must be set before run, because
// inside compares pointers against them. A range that leaves the buffer traps, which the fuzzer
// reports as a crash.
const uint8_t* begin_ = nullptr;
const uint8_t* end_ = nullptr;

// An empty range passes whatever its pointer is, so null is fine when n is 0. end_ is exclusive:
// in a 16-byte buffer, 4 bytes at offset 12 pass and 5 trap.
void inside(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  if (n != 0 && (b < begin_ || b + n > end_)) __builtin_trap();
}

template <class T>
void check(const mash_vector<T>& v) {
  if (v.count != 0) inside(v.data, v.count * sizeof(T));
}

// Takes vectors of pointers to records. The pointer array is tested before the loop reads from it,
// then each record's full size. A null element traps too, since it lies below begin_.
template <class T>
void check(const mash_record_vector<T>& v) {
  if (v.count == 0) return;
  inside(v.data, v.count * sizeof(T*));
  for (uint32_t i = 0; i < v.count; ++i) inside(v.data[i], sizeof(T));
}

// A refused image returns before walk and has nothing to release. walk has to come before
// release_members, as it reads the vectors that the release gives up.
template <class T, class F>
void run(fuzz_buffer& buf, F&& walk) {
  T* object = mash_fixup_resource<T>(buf.data(), buf.size());
  if (object == nullptr) return;
  inside(object, sizeof(T));
  walk(*object);
  object->release_members();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_material_animation_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  uint8_t kind = in.byte();
  fuzz_buffer buf(in.data, in.size);
  // The bounds come from buf rather than from in, because buf's memory is what run fixes up and
  // what the resulting pointers must lie in.
  begin_ = buf.data();
  end_ = begin_ + buf.size();
  // Twelve remainders have a case of their own; 8 has none and goes to default. A first byte of 21
  // gives 8, and 26 gives 0.
  switch (kind % 13) {
    case 0:
      run<Environment>(buf, [](Environment& e) {
        check(e.records);
        for (auto& t : e.tables) check(t);
        check(e.lights);
        check(e.words);
        check(e.environments);
      });
      break;
    case 1:
      run<Outdoors>(buf, [](Outdoors& o) {
        for (auto& act : o.acts) {
          check(act.colour);
          check(act.scale);
          check(act.direction);
          for (auto& c : act.colours) check(c);
        }
        for (auto& body : o.mesh_blocks) {
          check(body.day_colour);
          check(body.day_intensity);
          check(body.day_direction);
        }
        for (auto& v : o.vectors16) check(v);
        check(o.mesh_records);
        // The elements are dereferenced without a null test because the check above has already
        // trapped on a null or outside record.
        for (uint32_t i = 0; i < o.mesh_records.count; ++i) check(o.mesh_records.data[i]->points);
      });
      break;
    case 2:
      run<daySkyColor>(buf, [](daySkyColor& s) {
        // Finds each vector through the class's own table of offsets and views it as uint32_t, so
        // the range tested is count * 4 bytes.
        for (uint32_t i = 0; i < daySkyColor::layout_count; ++i) check(s.vector_at<uint32_t>(daySkyColor::layout[i].offset));
      });
      break;
    case 3:
      run<Meshmap>(buf, [](Meshmap& m) {
        for (auto& slot : m.slots) check(slot.meshes);
      });
      break;
    case 4:
      run<CityLODs>(buf, [](CityLODs& c) {
        check(c.records);
        for (uint32_t i = 0; i < c.records.count; ++i) {
          const mString& n = c.records.data[i]->name;
          // The extra byte covers the terminator: a name of length 5 needs 6 bytes inside the
          // input. An empty name's pointer is not tested.
          if (n.length() > 0) inside(n.c_str(), static_cast<size_t>(n.length()) + 1);
        }
      });
      break;
    case 5:
      run<gb_map>(buf, [](gb_map& g) {
        check(g.points);
        check(g.segments);
        for (uint32_t i = 0; i < g.segments.count; ++i) {
          // These bytes are tested before lists[0] and lists[1] are read from them.
          inside(g.segments.data[i]->lists, 32);
          check(g.segments.data[i]->lists[0]);
          check(g.segments.data[i]->lists[1]);
        }
        check(g.intersections);
        check(g.profiles);
      });
      break;
    case 6:
      run<cosmetic_environments_set>(buf, [](cosmetic_environments_set& c) {
        check(c.environment_names);
        // The argument varies with the input but stays within 0 to 16: 20 names give 3.
        c.resolve(c.environment_names.count % 17);
      });
      break;
    case 7:
      run<CloudTweak>(buf, [](CloudTweak& c) {
        check(c.groups);
        for (uint32_t i = 0; i < c.groups.count; ++i) check(c.groups.data[i]->items);
      });
      break;
    case 9:
      run<EffectContainer>(buf, [](EffectContainer& c) { check(c.lights); });
      break;
    case 10:
      run<QNDecalMaterial>(buf, [](QNDecalMaterial& m) {
        // Tests the pointer array alone; the elements may differ in class, so there is no single
        // size to test them with.
        if (m.materials.count != 0) inside(m.materials.data, m.materials.count * sizeof(void*));
      });
      break;
    case 11:
      run<AllBuildings>(buf, [](AllBuildings& a) {
        check(a.words);
        // Null names are skipped here, whereas check would trap on one.
        for (uint32_t i = 0; i < a.names.count; ++i)
          if (const mString* n = a.names.data[i]; n != nullptr && n->length() > 0)
            inside(n->c_str(), static_cast<size_t>(n->length()) + 1);
      });
      break;
    case 12:
      run<environment_box_set>(buf, [](environment_box_set& s) {
        check(s.boxes);
        // Bound again as a district binds it to its region, then searched.
        s.bind(nullptr);
        // Each box must be found by its own name after the bind. Any non-null result passes, so
        // boxes sharing a name may resolve to the same one.
        for (uint32_t i = 0; i < s.boxes.count; ++i)
          if (s.boxes.data[i] != nullptr && s.find_box(s.boxes.data[i]->name) == nullptr) __builtin_trap();
      });
      break;
    default:
      // Handles remainder 8. The callback below returns -1 to 21: name 23 gives -1 and name 45
      // gives 21.
      run<speedtree_collection>(buf, [](speedtree_collection& c) {
        check(c.regions);
        check(c.trees);
        // Regions named by their index modulo 23, as a region table might.
        c.order_by_region(c.regions.count % 23, [](uint32_t name) { return static_cast<int32_t>(name % 23) - 1; });
      });
      break;
  }
  return 0;
}
