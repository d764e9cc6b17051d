// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagedObjectModel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "ManagedObject.h"

namespace objectstore {

using platform::Error;
using platform::Result;

namespace {

// Turns a JSON description into an immutable-by-use set of entities and derives from it what a
// store file is compared with. fromResource reads the bytes and hands them to fromJson, which
// checks names and types, gives each attribute its index and hashes the result of storeLayout
// last. That hash decides in isConfigurationCompatibleWithStoreMetadata whether a store opens as
// it is. Separately, registerClass fills the factory table that makeObject consults for new
// records.
bool isPlainIdentifier(const QString &name)
{
    // Static, so the pattern is compiled on the first call and reused for later names.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,63}$"));
    // Z_ and sqlite_ are the store's own table and column names.
    return pattern.match(name).hasMatch() && !name.startsWith(QStringLiteral("Z_"))
        && !name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive);
}

// The code is 1 whatever went wrong, so only the message tells the failures apart.
Error modelError(const QString &message)
{
    return Error {QStringLiteral("data model: ") + message, 1};
}

} // namespace

// Exact and case-sensitive: "String" gives Invalid, which fromJson rejects. The same words stand
// in store metadata, so renaming one makes existing stores unreadable to the model.
AttributeType attributeTypeFromName(const QString &name)
{
    if (name == u"string")
        return AttributeType::String;
    if (name == u"date")
        return AttributeType::Date;
    if (name == u"integer64")
        return AttributeType::Integer64;
    if (name == u"double")
        return AttributeType::Double;
    if (name == u"boolean")
        return AttributeType::Boolean;
    return AttributeType::Invalid;
}

// Inverse of attributeTypeFromName. The text also enters the version hash, so changing a word
// changes the hash of each model that uses that type.
QString attributeTypeName(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return QStringLiteral("string");
    case AttributeType::Date:
        return QStringLiteral("date");
    case AttributeType::Integer64:
        return QStringLiteral("integer64");
    case AttributeType::Double:
        return QStringLiteral("double");
    case AttributeType::Boolean:
        return QStringLiteral("boolean");
    case AttributeType::Invalid:
        break;
    }
    return QString();
}

Result<std::shared_ptr<ManagedObjectModel>> ManagedObjectModel::fromResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return modelError(QStringLiteral("cannot read ") + path);
    return fromJson(file.readAll());
}

// Fills a new model and returns it only when complete; an early return drops the half-built one.
Result<std::shared_ptr<ManagedObjectModel>> ManagedObjectModel::fromJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return modelError(QStringLiteral("not a JSON object: ") + parseError.errorString());

    auto model = std::make_shared<ManagedObjectModel>();
    const QJsonObject root = document.object();
    // A missing version reads as 0. The number is not part of the hash, so raising it alone leaves
    // stores compatible.
    model->m_version = root.value(u"version").toInt();
    const QJsonArray entities = root.value(u"entities").toArray();
    if (entities.isEmpty())
        return modelError(QStringLiteral("no entities"));

    for (const QJsonValue &entityValue : entities) {
        const QJsonObject entityObject = entityValue.toObject();
        auto entity = std::make_unique<EntityDescription>();
        entity->m_name = entityObject.value(u"name").toString();
        // Without a "class" entry the entity's own name is the class looked up in makeObject.
        entity->m_className = entityObject.value(u"class").toString(entity->m_name);
        if (!isPlainIdentifier(entity->m_name))
            return modelError(QStringLiteral("bad entity name"));
        if (model->entityByName(entity->m_name))
            return modelError(QStringLiteral("entity twice: ") + entity->m_name);
        const QJsonArray attributes = entityObject.value(u"attributes").toArray();
        for (const QJsonValue &attributeValue : attributes) {
            const QJsonObject attributeObject = attributeValue.toObject();
            AttributeDescription attribute;
            attribute.name = attributeObject.value(u"name").toString();
            attribute.type = attributeTypeFromName(attributeObject.value(u"type").toString());
            attribute.optional = attributeObject.value(u"optional").toBool(true);
            attribute.indexed = attributeObject.value(u"indexed").toBool(false);
            if (!isPlainIdentifier(attribute.name))
                return modelError(QStringLiteral("bad attribute name in ") + entity->m_name);
            if (attribute.type == AttributeType::Invalid)
                return modelError(QStringLiteral("bad type of ") + attribute.name);
            if (entity->m_indexes.contains(attribute.name))
                return modelError(QStringLiteral("attribute twice: ") + attribute.name);
            // The 64th attribute still sees a size of 63 and gets bit 63; a 65th sees 64 and
            // fails.
            if (entity->m_attributes.size() >= 64) // the change mask of an object has 64 bits
                return modelError(QStringLiteral("too many attributes in ") + entity->m_name);
            // Inserted before the push_back, so that the size is the new attribute's position: 0
            // for the first. This index also picks its change-mask bit and its place in a row's
            // values.
            entity->m_indexes.insert(attribute.name, int(entity->m_attributes.size()));
            entity->m_attributes.push_back(attribute);
        }
        model->m_entities.push_back(std::move(entity));
    }

    // Sorted names and types, so that the order in the file does not matter.
    QByteArray canonical;
    const auto layout = model->storeLayout();
    // An entity Video with one date attribute named date contributes "entity Video\ndate:date\n".
    // Class, optional and indexed are left out, so changing them keeps the hash.
    for (auto entity = layout.cbegin(); entity != layout.cend(); ++entity) {
        canonical += "entity " + entity.key().toUtf8() + '\n';
        for (auto attribute = entity->cbegin(); attribute != entity->cend(); ++attribute)
            canonical
                += attribute.key().toUtf8() + ':' + attributeTypeName(*attribute).toUtf8() + '\n';
    }
    model->m_versionHash = QString::fromLatin1(
        QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex());
    return model;
}

// The pointer lives as long as the model, since entities are held by unique_ptr and do not move
// when the vector grows.
const EntityDescription *ManagedObjectModel::entityByName(const QString &name) const
{
    for (const auto &entity : m_entities)
        if (entity->name() == name)
            return entity.get();
    return nullptr;
}

bool ManagedObjectModel::isConfigurationCompatibleWithStoreMetadata(
    const QString &configuration, const StoreMetadata &metadata) const
{
    // A store without a recorded hash is never compatible.
    return configuration.isEmpty() && !metadata.versionHash.isEmpty()
        && metadata.versionHash == m_versionHash;
}

QMap<QString, QMap<QString, AttributeType>> ManagedObjectModel::storeLayout() const
{
    QMap<QString, QMap<QString, AttributeType>> layout;
    for (const auto &entity : m_entities) {
        // The lookup creates the entry, so an entity without attributes still appears in the
        // layout.
        QMap<QString, AttributeType> &attributes = layout[entity->name()];
        for (const AttributeDescription &attribute : entity->attributes())
            attributes.insert(attribute.name, attribute.type);
    }
    return layout;
}

// Keyed by class name, so entities naming the same class share a factory; registering again
// replaces the earlier one.
void ManagedObjectModel::registerClass(const QString &className, Factory factory)
{
    m_factories.insert(className, std::move(factory));
}

ManagedObjectPtr ManagedObjectModel::makeObject(const EntityDescription &entity) const
{
    const auto factory = m_factories.constFind(entity.managedObjectClassName());
    // An empty function registered for the class counts as no factory, since calling it would
    // throw.
    if (factory != m_factories.cend() && *factory)
        return (*factory)();
    return std::make_shared<ManagedObject>();
}

} // namespace objectstore
