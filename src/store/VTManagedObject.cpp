#include "VTManagedObject.h"

void VTManagedObject::save()
{
    VTCoreDataManager::sharedDataManager()->saveContext();
}

void VTManagedObject::deleteObject()
{
    VTCoreDataManager::sharedDataManager()->deleteObject(shared_from_this());
}

void VTManagedObject::rl_syncDeleteObject()
{
    VTCoreDataManager::sharedDataManager()->rl_syncDeleteObject(shared_from_this());
}
