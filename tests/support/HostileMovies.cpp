// SPDX-License-Identifier: GPL-3.0-or-later
#include "HostileMovies.h"

#include "SyntheticFrames.h"
#include "TempHome.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

namespace hostile {

namespace {

// Makes the broken or misleading files that tests hand to code reading recordings. One table names
// each case and what each suite should see; addRows turns it into test rows for one suite, and
// write creates the file for a row's name. The names tie the two together, so a new table entry
// also needs a branch in write, which otherwise gives nullopt.
const QString kBad = QStringLiteral("Documents/bad.m4v");

// The same seed gives the same bytes on each run, so a failure can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (auto &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

std::optional<QByteArray> movieBytes(const QString &path, QSize size, int frames)
{
    if (!synthetic::writeMovie(path, size, frames).ok())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

const QList<Movie> &movies()
{
    using E = Expect;
    static const QList<Movie> all {
        {"missing", E::Refused, E::Refused, E::Refused},
        {"no path at all", E::Refused, E::Refused, E::Refused},
        {"empty", E::Refused, E::Refused, E::Refused},
        {"random bytes", E::Refused, E::Refused, E::Refused},
        // Its header is whole: it opens as a movie, with a length, though no picture is left.
        {"cut through its only key frame", E::Refused, E::Either, E::Either},
        // Read as a playlist, it would make the reader fetch other files and URLs.
        {"playlist named as a movie", E::Refused, E::Refused, E::Refused},
        {"a still image named as a movie", E::Refused, E::Refused, E::Refused},
        // A real movie, but only a record's path is confined to Documents/.
        {"path leaving Documents", E::NotACase, E::Refused, E::NotACase},
    };
    return all;
}

// The member pointer picks the suite's column: with &Movie::thumbnailer the row "path leaving
// Documents" is left out.
void addRows(Expect Movie::*suite)
{
    QTest::addColumn<QByteArray>("movie");
    QTest::addColumn<Expect>("expect");
    for (const Movie &movie : movies()) {
        if (movie.*suite != Expect::NotACase)
            QTest::newRow(movie.name.constData()) << movie.name << movie.*suite;
    }
}

std::optional<QString> write(const QByteArray &name, const TempHome &home, quint16 serverPort)
{
    // Nothing is written; the path simply names no file in a fresh home.
    if (name == "missing")
        return kBad;
    // An empty string inside the optional is a real case, unlike nullopt, which means the setup
    // failed.
    if (name == "no path at all")
        return QString();
    if (name == "empty") {
        home.writeFile(kBad, {});
    } else if (name == "random bytes") {
        home.writeFile(kBad, randomBytes(256 * 1024, 7));
    } else if (name == "cut through its only key frame") {
        const auto bytes
            = movieBytes(home.documents() + QStringLiteral("/whole.m4v"), QSize(320, 240), 30);
        if (!bytes)
            return std::nullopt;
        // Keeps the first half of a movie that was written whole. The source file stays beside it
        // under another name.
        home.writeFile(kBad, bytes->left(bytes->size() / 2));
    } else if (name == "playlist named as a movie") {
        const QString other = home.documents() + QStringLiteral("/other.m4v");
        // A real movie, so a reader that followed the playlist would find something to show.
        if (!synthetic::writeMovie(other, QSize(320, 240), 4).ok())
            return std::nullopt;
        home.writeFile(kBad,
                       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://" + other.toUtf8()
                           + "\n#EXTINF:1,\nhttp://127.0.0.1:" + QByteArray::number(serverPort)
                           + "/x.ts\n#EXT-X-ENDLIST\n");
    } else if (name == "a still image named as a movie") {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The format is given by name because the .m4v suffix would not select PNG.
        if (!image.save(absolutePath(home, kBad), "PNG"))
            return std::nullopt;
    } else if (name == "path leaving Documents") {
        if (!synthetic::writeMovie(home.path() + QStringLiteral("/outside.m4v"), QSize(160, 120), 4)
                 .ok())
            return std::nullopt;
        // The file does exist, so a refusal has to come from the path and not from a failed open.
        return QStringLiteral("Documents/../outside.m4v");
    } else {
        return std::nullopt;
    }
    // Catches a file that never reached the disk, which would otherwise pass for the "missing"
    // case.
    return QFile::exists(absolutePath(home, kBad)) ? std::optional(kBad) : std::nullopt;
}

QString absolutePath(const TempHome &home, const QString &relativePath)
{
    // Joined as text without resolving "..", so a path leaving Documents reaches the reader as it
    // was written.
    return relativePath.isEmpty() ? QString() : home.path() + QLatin1Char('/') + relativePath;
}

} // namespace hostile
