// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "ManagedObjectModel.h"
#include "Predicate.h"

namespace objectstore {

// What to fetch: the records of one entity, optionally filtered and sorted. Without sort
// descriptors the order is not defined. With pending changes included (the default), the
// records inserted, changed or deleted in the executing context and its parents but not
// yet saved count as they stand in memory.
class FetchRequest
{
public:
    FetchRequest() = default;
    explicit FetchRequest(const EntityDescription *entity)
        : m_entity(entity)
    { }

    const EntityDescription *entity() const { return m_entity; }
    void setEntity(const EntityDescription *entity) { m_entity = entity; }

    const std::optional<Predicate> &predicate() const { return m_predicate; }
    void setPredicate(std::optional<Predicate> predicate) { m_predicate = std::move(predicate); }

    const QList<SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(QList<SortDescriptor> descriptors)
    {
        m_sortDescriptors = std::move(descriptors);
    }

    bool includesPendingChanges() const { return m_includesPendingChanges; }
    void setIncludesPendingChanges(bool include) { m_includesPendingChanges = include; }

    // At most this many records, the first in the sort order; 0 for all of them.
    int fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(int limit) { m_fetchLimit = limit > 0 ? limit : 0; }

private:
    const EntityDescription *m_entity = nullptr;
    std::optional<Predicate> m_predicate;
    QList<SortDescriptor> m_sortDescriptors;
    bool m_includesPendingChanges = true;
    int m_fetchLimit = 0;
};

} // namespace objectstore
