// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Result.h"

namespace objectstore {

class ManagedObject;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

enum class AttributeType { Invalid, String, Date, Integer64, Double, Boolean };

AttributeType attributeTypeFromName(const QString &name);
QString attributeTypeName(AttributeType type);

struct AttributeDescription
{
    QString name;
    AttributeType type = AttributeType::Invalid;
    bool optional = true;
    bool indexed = false;
};

class EntityDescription
{
public:
    const QString &name() const { return m_name; }
    // The record class that stands for the entity (registered with the model).
    const QString &managedObjectClassName() const { return m_className; }
    const std::vector<AttributeDescription> &attributes() const { return m_attributes; }
    // -1 when the entity has no attribute of that name.
    int indexOfAttribute(const QString &name) const { return m_indexes.value(name, -1); }

private:
    friend class ManagedObjectModel;
    QString m_name;
    QString m_className;
    std::vector<AttributeDescription> m_attributes;
    QHash<QString, int> m_indexes;
};

// What a store file says about the model that wrote it.
struct StoreMetadata
{
    QString storeType;
    QString storeUuid;
    QString versionHash;
    // entity name -> attribute name -> type, as the store's tables hold them.
    QMap<QString, QMap<QString, AttributeType>> entities;
};

// The data model: entities with typed attributes, read from a JSON resource of ours:
//   {"name": "Model", "version": 2, "entities": [{"name": "Video", "class": "Video",
//    "attributes": [{"name": "date", "type": "date", "optional": true, "indexed": true}]}]}
// Names must be plain identifiers (they become table and column names); types are
// string, date, integer64, double and boolean.
class ManagedObjectModel
{
public:
    static platform::Result<std::shared_ptr<ManagedObjectModel>> fromResource(const QString &path);
    static platform::Result<std::shared_ptr<ManagedObjectModel>> fromJson(const QByteArray &json);

    int version() const { return m_version; }
    const std::vector<std::unique_ptr<EntityDescription>> &entities() const { return m_entities; }
    const EntityDescription *entityByName(const QString &name) const;

    // A digest of what the store layout depends on (entity and attribute names and types);
    // equal hashes open each other's stores without migration.
    const QString &versionHash() const { return m_versionHash; }
    // Only the default configuration (an empty name) exists.
    bool isConfigurationCompatibleWithStoreMetadata(const QString &configuration,
                                                    const StoreMetadata &metadata) const;
    // The layout of this model in the form StoreMetadata::entities uses.
    QMap<QString, QMap<QString, AttributeType>> storeLayout() const;

    // Record classes: a context makes an object of the entity's class through its factory,
    // or a plain ManagedObject when none is registered.
    using Factory = std::function<ManagedObjectPtr()>;
    void registerClass(const QString &className, Factory factory);
    ManagedObjectPtr makeObject(const EntityDescription &entity) const;

private:
    int m_version = 0;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    QString m_versionHash;
    QHash<QString, Factory> m_factories;
};

} // namespace objectstore
