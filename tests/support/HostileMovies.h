// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

class TempHome;

// The hostile movies every reader of a recording is tried with: the still frame, the intake
// and the player, each with what it must make of them.
namespace hostile {

enum class Expect {
    Refused, // nothing is read from it: the untouched bitmap, no length, the failed player
    Either, // it may give a picture or none, but it gives an answer
    NotACase, // nothing this suite is handed could look like it
};

struct Movie
{
    QByteArray name;
    Expect thumbnailer;
    Expect intake;
    Expect player;
};

const QList<Movie> &movies();

// Columns "movie" (its name) and "expect", and a row for each movie that is a case for the
// suite, as in addRows(&hostile::Movie::player).
void addRows(Expect Movie::*suite);

// Writes the named movie into home and gives its path as a record names it, relative to the
// home ("Documents/bad.m4v"; empty for no path at all); none when it could not be written. A
// playlist points at serverPort on 127.0.0.1 and at another movie of the home.
std::optional<QString> write(const QByteArray &name, const TempHome &home, quint16 serverPort);

// The path relative to the home as an absolute one; empty stays empty.
QString absolutePath(const TempHome &home, const QString &relativePath);

} // namespace hostile

Q_DECLARE_METATYPE(hostile::Expect)
