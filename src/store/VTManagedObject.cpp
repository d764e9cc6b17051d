// SPDX-License-Identifier: GPL-3.0-or-later
#include "VTManagedObject.h"

void VTManagedObject::save()
{
    VTCoreDataManager::sharedDataManager()->saveContext();
}

void VTManagedObject::deleteObject()
{
    // A record not made by a context (no owner to share) has nothing to delete.
    if (const objectstore::ManagedObjectPtr self = weak_from_this().lock())
        VTCoreDataManager::sharedDataManager()->deleteObject(self);
}

void VTManagedObject::rl_syncDeleteObject()
{
    if (const objectstore::ManagedObjectPtr self = weak_from_this().lock())
        VTCoreDataManager::sharedDataManager()->rl_syncDeleteObject(self);
}
