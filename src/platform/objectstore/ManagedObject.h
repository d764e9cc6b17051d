// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include "ManagedObjectModel.h"

namespace objectstore {

class ManagedObjectContext;

// Names one record of the store. Keys are handed out by the coordinator when an object
// is inserted, so an ID is permanent from the start and the same in every context.
struct ObjectID
{
    const EntityDescription *entity = nullptr;
    qint64 primaryKey = 0;

    bool isValid() const { return entity && primaryKey > 0; }
    friend bool operator==(const ObjectID &, const ObjectID &) = default;
};

inline size_t qHash(const ObjectID &id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, id.entity, id.primaryKey);
}

// One record as one context sees it. Belongs to its context and is used on that
// context's queue only; shared_ptr because screens keep the records they show.
// Attribute values are QVariants of the attribute's type: QString, QDateTime (UTC
// milliseconds in the file), qint64, double, bool; an invalid QVariant is "no value".
class ManagedObject : public std::enable_shared_from_this<ManagedObject>
{
public:
    ManagedObject() = default;
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject &) = delete;
    ManagedObject &operator=(const ManagedObject &) = delete;

    const EntityDescription *entity() const { return m_entity; }
    ObjectID objectID() const { return ObjectID {m_entity, m_primaryKey}; }
    // Null once the object has been deleted and that deletion saved, or its context gone.
    ManagedObjectContext *managedObjectContext() const;

    QVariant value(const QString &key) const;
    QVariant valueAt(int index) const;
    // Converts to the attribute's type; false (and nothing changed) for an unknown key
    // or a value that does not convert. Marks the object updated in its context.
    bool setValue(const QString &key, const QVariant &value);

    bool isInserted() const { return m_inserted; }
    bool isUpdated() const { return m_changedMask != 0 && !m_inserted; }
    bool isDeleted() const { return m_deleted; }

private:
    friend class ManagedObjectContext;

    // Keeps the entity description alive for as long as somebody holds the record, also
    // when its context and store are gone.
    std::shared_ptr<const ManagedObjectModel> m_model;
    const EntityDescription *m_entity = nullptr;
    qint64 m_primaryKey = 0;
    std::weak_ptr<ManagedObjectContext> m_context;
    QVariantList m_values;
    quint64 m_changedMask = 0; // bit i: attribute i changed since the last save
    bool m_inserted = false;
    bool m_deleted = false;
};

// The stored form of a value, or an invalid QVariant when it does not convert.
QVariant convertToAttribute(const QVariant &value, AttributeType type);

} // namespace objectstore
