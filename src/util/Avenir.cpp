// SPDX-License-Identifier: GPL-3.0-or-later
#include "Avenir.h"

#include <QStringList>

namespace {

// Builds fonts from names made of a family, a dash and a face. fontWithName splits the name,
// weightFor turns the face into a weight, and the two Avenir helpers pass fixed names down the
// same path. A face not listed here, or an empty one, gets the normal weight.
QFont::Weight weightFor(const QString &face)
{
    if (face == u"Black")
        return QFont::Black;
    if (face == u"Heavy")
        return QFont::ExtraBold;
    if (face == u"Medium")
        return QFont::Medium;
    if (face == u"Light")
        return QFont::Light;
    return QFont::Normal;
}

} // namespace

QFont fontWithName(const QString &name, qreal sizePt)
{
    // "Avenir-Medium": the family before the dash, the weight after it.
    const qsizetype dash = name.indexOf(u'-');
    // "Avenir-Medium" has its first dash at 6, giving "Avenir" and "Medium"; a name without a dash
    // is all family.
    const QString family = dash < 0 ? name : name.left(dash);
    const QString face = dash < 0 ? QString() : name.mid(dash + 1);

    QFont font;
    QStringList families {family};
    if (family == u"Avenir")
        families << QStringLiteral("Avenir Next") << QStringLiteral("Lato");
    families << QStringLiteral("sans-serif");
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(weightFor(face));
    // A phone's point is a logical pixel.
    font.setPixelSize(qMax(1, qRound(sizePt)));
    return font;
}

QFont avenirMediumWithSize(qreal sizePt)
{
    return fontWithName(QStringLiteral("Avenir-Medium"), sizePt);
}

QFont avenirHeavyWithSize(qreal sizePt)
{
    return fontWithName(QStringLiteral("Avenir-Heavy"), sizePt);
}
