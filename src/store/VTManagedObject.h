// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "VTCoreDataManager.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Predicate.h"

// The base of the stored records: saving and deleting through the shared store manager.
// Records live in the main context and are used on the main thread.
class VTManagedObject : public objectstore::ManagedObject
{
public:
    void save(); // saves the whole main context, then the file in the background
    void deleteObject(); // on a later turn of the record's context's queue
    void rl_syncDeleteObject(); // before returning
};

// The class side, for a record class Record whose kEntityName names its entity:
// Video::allSortedByKey(u"date"_s, false) fetches the main context's videos, newest first,
// including those not yet saved.
template<typename Record> class VTManagedObjectOf : public VTManagedObject
{
public:
    using Ptr = std::shared_ptr<Record>;
    using List = std::optional<QList<Ptr>>;

    static QString entityName() { return QString::fromLatin1(Record::kEntityName); }

    static List all() { return cast(manager()->arrayForEntity(entityName())); }
    static List allWithPredicate(const objectstore::Predicate &predicate)
    {
        return cast(manager()->arrayForEntity(entityName(), predicate));
    }
    static List allWithPredicate(const std::optional<objectstore::Predicate> &predicate,
                                 const QString &key,
                                 bool ascending)
    {
        return cast(manager()->sortedArrayForEntity(
            entityName(), predicate, {objectstore::SortDescriptor {key, ascending}}));
    }
    // fetchLimit: the first records in that order only, 0 for all.
    static List allSortedByKey(const QString &key, bool ascending, int fetchLimit = 0)
    {
        return cast(manager()->sortedArrayForEntity(entityName(), key, ascending, fetchLimit));
    }
    // Inserted in the main context, not saved; null when the store has no model.
    static Ptr newObject()
    {
        return std::dynamic_pointer_cast<Record>(
            manager()->addObjectForEntity(entityName(), nullptr));
    }

private:
    static VTCoreDataManager *manager() { return VTCoreDataManager::sharedDataManager(); }
    static List cast(const VTCoreDataManager::Records &records)
    {
        if (!records)
            return std::nullopt;
        QList<Ptr> typed;
        typed.reserve(records->size());
        for (const objectstore::ManagedObjectPtr &record : *records)
            if (Ptr object = std::dynamic_pointer_cast<Record>(record))
                typed.append(std::move(object));
        return typed;
    }
};
