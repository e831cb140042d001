/*
 * Takes role and permissions together from one source: once the store holds a user, `access` is
 * ignored, even where it grants more.
 */
#include "pos/client/pos_actor.h"

#include "pos/client/pos_store.h"

namespace pos::client {

PosActor PosActor::resolve(const PosStore* store, const std::optional<core::StaffAccess>& access)
{
    if (store && store->me())
        return PosActor(store->me()->restaurantStaffRole, store->me()->permissionSet);
    if (access)
        return PosActor(access->role(), access->permissions());
    return PosActor();
}

} // namespace pos::client
