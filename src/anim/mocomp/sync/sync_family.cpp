#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/sync/sync_momentum.h"
#include "anim/mocomp/sync/sync_move_and_face.h"

namespace als {

// The synchronised pairs: sync, momentum sync and S-turn sync move and face.
namespace {
constexpr motion_compensator_class_entry sync_rows[] = {
    mocomp_entry<sync_move_and_face>(),
    mocomp_entry<momentum_sync_move_and_face>(),
    mocomp_entry<sturn_sync_move_and_face>(),
};
}  // namespace

const motion_compensator_family sync_family = mocomp_family_of(sync_rows);

}  // namespace als
