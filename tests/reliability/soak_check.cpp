// SPDX-License-Identifier: GPL-3.0-or-later
// The end state scripts/soak checks, for the library at VANTORY_HOME: the store passes
// SQLite's integrity check, every movie in Documents/ is listed exactly once and plays to
// its end, and every record has its thumbnail; a movie killed before its first second was
// complete holds nothing to play and stays, listed nowhere. Prints one line per movie
// ("movie <seconds> <name>", "unplayable <name>") and the problems found; exits 1 when
// there is one.
#include "MovieProbe.h"

#include "platform/media/mp4/MovieRepair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>

#include <cstdio>

#include <sqlite3.h>

namespace {

int g_problems = 0;

void problem(const QString &text)
{
    ++g_problems;
    std::printf("problem %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quiet = app.arguments().contains(QStringLiteral("--quiet"));
    const QString home = qEnvironmentVariable("VANTORY_HOME");
    const QString documents = home + QStringLiteral("/Documents");
    if (home.isEmpty() || !QFileInfo(documents).isDir()) {
        std::printf("problem no library at VANTORY_HOME\n");
        return 1;
    }

    sqlite3 *db = nullptr;
    const QByteArray store = QFile::encodeName(documents + QStringLiteral("/Model.sqlite"));
    if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::printf("problem the store cannot be opened\n");
        sqlite3_close(db);
        return 1;
    }
    QMap<QString, int> listed;
    QMap<QString, QString> thumbnails;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        const auto *answer = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        if (QByteArray(answer) != "ok")
            problem(QStringLiteral("integrity_check: %1").arg(QString::fromUtf8(answer)));
        else if (!quiet)
            std::printf("integrity ok\n");
    } else {
        problem(QStringLiteral("integrity_check did not answer"));
    }
    sqlite3_finalize(statement);
    if (sqlite3_prepare_v2(db, "SELECT fileUrl, thumbnailUrl FROM Video", -1, &statement, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [statement](int column) {
                const auto *value
                    = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                return value ? QString::fromUtf8(value) : QString();
            };
            ++listed[text(0)];
            thumbnails[text(0)] = text(1);
        }
    } else {
        problem(QStringLiteral("no Video table"));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);

    const QStringList movies = QDir(documents).entryList({QStringLiteral("*.m4v")}, QDir::Files);
    for (const QString &name : movies) {
        const QString fileUrl = QStringLiteral("Documents/") + name;
        const int times = listed.value(fileUrl);
        if (times == 0
            && media::inspectMovie(documents + QLatin1Char('/') + name).condition
                == media::MovieCondition::Empty) {
            std::printf("unplayable %s\n", qPrintable(name));
            continue;
        }
        if (times != 1)
            problem(QStringLiteral("listed %1 times: %2").arg(times).arg(name));
        const QString thumbnail = thumbnails.value(fileUrl);
        if (thumbnail.isEmpty()
            || QImage(home + QLatin1Char('/') + thumbnail).size() != QSize(120, 200))
            problem(QStringLiteral("no thumbnail: %1").arg(name));
        if (quiet)
            continue;
        const MovieInfo info = movieprobe::probe(documents + QLatin1Char('/') + name);
        // To its end: the last decoded frame is where the file says the movie ends.
        const double endS = info.lastVideoS + 1.0 / 30;
        if (!info.ok || info.frameCount == 0 || info.durationS <= 0
            || qAbs(info.durationS - endS) > 0.25)
            problem(QStringLiteral("does not play to its end (%1 frames, %2 s of %3 s): %4")
                        .arg(info.frameCount)
                        .arg(endS)
                        .arg(info.durationS)
                        .arg(name));
        std::printf("movie %.3f %s\n", info.durationS, qPrintable(name));
    }
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        if (!movies.contains(QFileInfo(it.key()).fileName()))
            problem(QStringLiteral("listed without its movie: %1").arg(it.key()));
    }
    std::fflush(stdout);
    return g_problems ? 1 : 0;
}
