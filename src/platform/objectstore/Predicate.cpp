// SPDX-License-Identifier: GPL-3.0-or-later
#include "Predicate.h"

#include <QDateTime>

namespace objectstore {

// Builds trees of conditions and evaluates them in memory against one record. Each factory fills a
// new node and passes it on as a shared pointer to const, so copies of a predicate share one tree.
// A comparison node uses key, op and value, while the joining kinds use only children. evaluate()
// walks the tree, asks valueAt for the attribute that a comparison names and decides through
// compareValues(), except for the two text operators, which match on strings. isValidFor() walks
// the same tree beforehand to find keys that the entity lacks.
struct Predicate::Node
{
    enum class Kind { Comparison, And, Or, Not };
    Kind kind = Kind::Comparison;
    QString key;
    Operator op = Operator::Invalid;
    QVariant value;
    QList<Predicate> children;
};

Predicate Predicate::compare(const QString &key, Operator op, const QVariant &value)
{
    auto node = std::make_shared<Node>();
    node->key = key;
    node->op = op;
    node->value = value;
    return Predicate(std::move(node));
}

Predicate Predicate::andPredicates(const QList<Predicate> &predicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    node->children = predicates;
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicates(const QList<Predicate> &predicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    node->children = predicates;
    return Predicate(std::move(node));
}

Predicate Predicate::notPredicate(const Predicate &predicate)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->children = {predicate};
    return Predicate(std::move(node));
}

bool Predicate::isValidFor(const EntityDescription &entity) const
{
    if (m_node->kind == Node::Kind::Comparison)
        return m_node->op != Operator::Invalid && entity.indexOfAttribute(m_node->key) >= 0;
    // With no children this returns true, so an empty and/or is valid for any entity.
    for (const Predicate &child : m_node->children)
        if (!child.isValidFor(entity))
            return false;
    return true;
}

namespace {

bool isEmpty(const QVariant &value)
{
    // QVariant::isNull() in Qt 6 does not look inside a contained QString, so a null string needs
    // its own test. An empty string that is not null still counts as a value.
    return !value.isValid() || value.isNull()
        || (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull());
}

} // namespace

int compareValues(const QVariant &left, const QVariant &right)
{
    const bool leftEmpty = isEmpty(left);
    const bool rightEmpty = isEmpty(right);
    // Emptiness is settled before any type is looked at: two empty values are equal, and an empty
    // one against 5 gives -1.
    if (leftEmpty || rightEmpty)
        return leftEmpty == rightEmpty ? 0 : (leftEmpty ? -1 : 1);
    if (left.metaType() == QMetaType::fromType<QString>()
        && right.metaType() == QMetaType::fromType<QString>()) {
        const int order = left.toString().compare(right.toString());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if (left.metaType() == QMetaType::fromType<QDateTime>()
        && right.metaType() == QMetaType::fromType<QDateTime>()) {
        // Compares instants, so the same moment written in two time zones is equal.
        const qint64 a = left.toDateTime().toMSecsSinceEpoch();
        const qint64 b = right.toDateTime().toMSecsSinceEpoch();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

bool Predicate::evaluate(const EntityDescription &entity,
                         const std::function<QVariant(int)> &valueAt) const
{
    switch (m_node->kind) {
    case Node::Kind::And:
        // Stops at the first child that fails; without children the result is true, whereas an
        // empty Or below is false.
        for (const Predicate &child : m_node->children)
            if (!child.evaluate(entity, valueAt))
                return false;
        return true;
    case Node::Kind::Or:
        for (const Predicate &child : m_node->children)
            if (child.evaluate(entity, valueAt))
                return true;
        return false;
    case Node::Kind::Not:
        return !m_node->children.front().evaluate(entity, valueAt);
    case Node::Kind::Comparison:
        break;
    }

    // A key the entity lacks makes the comparison false, and a Not around it therefore true. Call
    // isValidFor() first to tell this from a real mismatch.
    const int index = entity.indexOfAttribute(m_node->key);
    if (index < 0)
        return false;
    const QVariant value = valueAt(index);
    const QVariant &constant = m_node->value;
    // Ordering and text operators need both sides present. A record without a value does not match
    // LessThan 5, although compareValues() sorts it before 5.
    const bool bothPresent = !isEmpty(value) && !isEmpty(constant);
    switch (m_node->op) {
    case Operator::EqualTo:
        return isEmpty(value) == isEmpty(constant) && compareValues(value, constant) == 0;
    case Operator::NotEqualTo:
        // The exact negation of EqualTo, so a record without a value matches NotEqualTo 5, unlike
        // NULL in an SQL comparison.
        return !(isEmpty(value) == isEmpty(constant) && compareValues(value, constant) == 0);
    case Operator::LessThan:
        return bothPresent && compareValues(value, constant) < 0;
    case Operator::LessThanOrEqualTo:
        return bothPresent && compareValues(value, constant) <= 0;
    case Operator::GreaterThan:
        return bothPresent && compareValues(value, constant) > 0;
    case Operator::GreaterThanOrEqualTo:
        return bothPresent && compareValues(value, constant) >= 0;
    case Operator::BeginsWith:
        return bothPresent && value.toString().startsWith(constant.toString());
    case Operator::Contains:
        return bothPresent && value.toString().contains(constant.toString());
    case Operator::Invalid:
        break;
    }
    return false;
}

} // namespace objectstore
