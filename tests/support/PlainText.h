// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Header only: tests that include it link Qt Widgets themselves.

#include <QImage>
#include <QLabel>
#include <QString>
#include <QTextDocument>

// What is wrong with how a label shows its text, or nothing when it shows the very
// characters: it takes the text as plain, and paints what it paints told so, not what the
// text would paint as markup.
inline QString plainTextProblem(QLabel *label)
{
    if (!label)
        return QStringLiteral("no label");
    if (label->textFormat() != Qt::PlainText)
        return QStringLiteral("text format %1, not plain").arg(int(label->textFormat()));
    if (!Qt::mightBeRichText(label->text()))
        return {}; // nothing that markup would paint otherwise
    if (label->size().isEmpty())
        return QStringLiteral("the label has no room to paint in");
    const QImage shown = label->grab().toImage();
    label->setTextFormat(Qt::RichText);
    const QImage asMarkup = label->grab().toImage();
    label->setTextFormat(Qt::PlainText);
    if (shown == asMarkup)
        return QStringLiteral("\"%1\" paints the same as markup").arg(label->text());
    return {};
}
