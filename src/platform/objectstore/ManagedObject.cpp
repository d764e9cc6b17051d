// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManagedObject.h"

#include <QDateTime>

#include "ManagedObjectContext.h"

namespace objectstore {

// Reads and writes one record's attributes by key or position and converts values to the type an
// attribute stores. A write runs from key to index, conversion and comparison with the current
// value, then sets a change bit and tells the context, which collects the object for its next
// save. Reads answer from the object's own values, with or without a living context.
ManagedObject::~ManagedObject() = default;

ManagedObjectContext *ManagedObject::managedObjectContext() const
{
    return m_context.lock().get();
}

QVariant ManagedObject::value(const QString &key) const
{
    if (!m_entity)
        return QVariant();
    return valueAt(m_entity->indexOfAttribute(key));
}

QVariant ManagedObject::valueAt(int index) const
{
    if (index < 0 || index >= m_values.size())
        return QVariant();
    return m_values.at(index);
}

bool ManagedObject::setValue(const QString &key, const QVariant &value)
{
    if (!m_entity || m_deleted)
        return false;
    const int index = m_entity->indexOfAttribute(key);
    if (index < 0)
        return false;
    QVariant stored;
    // A null or invalid input skips the conversion and clears the attribute to "no value".
    if (value.isValid() && !value.isNull()) {
        stored = convertToAttribute(value, m_entity->attributes()[size_t(index)].type);
        if (!stored.isValid())
            return false;
    }
    // Setting what is already there succeeds without marking anything, so the context gains no
    // pending change.
    if (m_values.at(index) == stored && m_values.at(index).isValid() == stored.isValid())
        return true;
    m_values[index] = stored;
    // Index 2 sets binary 100, for example.
    m_changedMask |= quint64(1) << index;
    if (const std::shared_ptr<ManagedObjectContext> context = m_context.lock())
        context->objectDidChange(*this);
    return true;
}

QVariant convertToAttribute(const QVariant &value, AttributeType type)
{
    QMetaType target;
    switch (type) {
    case AttributeType::String:
        target = QMetaType::fromType<QString>();
        break;
    case AttributeType::Date:
        target = QMetaType::fromType<QDateTime>();
        break;
    case AttributeType::Integer64:
        target = QMetaType::fromType<qint64>();
        break;
    case AttributeType::Double:
        target = QMetaType::fromType<double>();
        break;
    case AttributeType::Boolean:
        target = QMetaType::fromType<bool>();
        break;
    case AttributeType::Invalid:
        return QVariant();
    }
    if (value.metaType() == target)
        return value;
    if (type == AttributeType::Date && value.metaType() != QMetaType::fromType<QDateTime>())
        return QVariant(); // no guessing of dates from text or numbers
    // The text "42" for Integer64 becomes the number 42; "abc" fails, and setValue() then returns
    // false.
    QVariant converted = value;
    if (!converted.convert(target))
        return QVariant();
    return converted;
}

} // namespace objectstore
