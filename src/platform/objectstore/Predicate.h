// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

#include "ManagedObjectModel.h"

namespace objectstore {

// A condition on the attributes of one record: comparisons of an attribute with a
// constant, joined by and, or and not. Evaluated in memory, so that records not yet
// saved match exactly like stored ones; constants never become SQL.
class Predicate
{
public:
    enum class Operator {
        Invalid,
        EqualTo,
        NotEqualTo,
        LessThan,
        LessThanOrEqualTo,
        GreaterThan,
        GreaterThanOrEqualTo,
        BeginsWith,
        Contains,
    };

    static Predicate compare(const QString &key, Operator op, const QVariant &value);
    static Predicate equalTo(const QString &key, const QVariant &value)
    {
        return compare(key, Operator::EqualTo, value);
    }
    static Predicate andPredicates(const QList<Predicate> &predicates);
    static Predicate orPredicates(const QList<Predicate> &predicates);
    static Predicate notPredicate(const Predicate &predicate);

    // Every key names an attribute of the entity.
    bool isValidFor(const EntityDescription &entity) const;
    // valueAt gives the value of the attribute with the given index.
    bool evaluate(const EntityDescription &entity,
                  const std::function<QVariant(int)> &valueAt) const;

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node)
        : m_node(std::move(node))
    { }
    std::shared_ptr<const Node> m_node;
};

// Orders by one attribute; a record without a value comes first in ascending order.
struct SortDescriptor
{
    QString key;
    bool ascending = true;
};

// Orders two attribute values as the sort descriptors do (-1, 0, 1).
int compareValues(const QVariant &left, const QVariant &right);

} // namespace objectstore
