// SPDX-License-Identifier: GPL-3.0-or-later
// Fetching the library newest first through the store, beside the same rows read by a
// plain SQLite query into a vector, in the same run and on the same file.
//   bench_store [records=10000] [rounds=30]

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "store/VTCoreDataManager.h"
#include "store/Video.h"

namespace {

// Fills a store in a temporary home with generated records, drops the manager, then times three
// ways of getting the rows back and prints medians and ratios. The manager writes the SQLite file,
// Video::allSortedByKey reads it through the store, and plainFetch reads it over a separate
// read-only connection. Both saves must come before that connection opens. Within a round, the
// variable first decides which case is timed, because it either still holds the previous list or
// has just let it go.
struct PlainVideo
{
    qint64 key = 0;
    QString fileUrl;
    QString comment;
    QString thumbnailUrl;
    QDateTime date;
};

QString text(sqlite3_stmt *statement, int column)
{
    // The text is asked for before its byte count, so the count belongs to the UTF-8 form. SQLite
    // owns the bytes only until the next step, hence the copy into a QString; a NULL column gives
    // a null string.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column)) : QString();
}

// The peer: one prepared query, rows copied into plain structs.
std::vector<PlainVideo> plainFetch(sqlite3 *db)
{
    std::vector<PlainVideo> videos;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT Z_PK, fileUrl, comment, thumbnailUrl, date FROM Video"
                           " ORDER BY date DESC",
                           -1,
                           &raw,
                           nullptr)
        != SQLITE_OK)
        return videos;
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        PlainVideo video;
        video.key = sqlite3_column_int64(raw, 0);
        video.fileUrl = text(raw, 1);
        video.comment = text(raw, 2);
        video.thumbnailUrl = text(raw, 3);
        // sqlite3_column_int64 returns 0 for NULL, which would read as 1 January 1970; the check
        // leaves such a date invalid instead.
        if (sqlite3_column_type(raw, 4) != SQLITE_NULL)
            video.date = QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(raw, 4), Qt::UTC);
        videos.push_back(std::move(video));
    }
    return videos;
}

double medianMs(std::vector<double> samples)
{
    // Sorts its own copy, so the caller keeps the order of the rounds. An even count takes the
    // upper middle value: 30 samples give index 15. The vector must not be empty, which the
    // minimum of one round ensures.
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;

    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before the first sharedDataManager call, so that a location taken from this variable
    // lies in the temporary directory.
    qputenv("VANTORY_HOME", home.path().toUtf8());
    VTCoreDataManager *manager = VTCoreDataManager::sharedDataManager();
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int i = 0; i < records; ++i) {
        VideoPtr video = Video::newObject();
        // With 10000 records the offsets run 0, 7919, 5838 and so on, each second once, since 7919
        // is prime and does not divide the count. Distinct dates leave a single newest record for
        // the check in the rounds.
        const QDateTime date = base.addSecs((i * 7919) % records); // not in insertion order
        video->setFileUrl(QStringLiteral("Documents/%1.m4v").arg(date.toString(Qt::ISODate)));
        video->setComment(date.toString(Qt::ISODate));
        if (i % 2 == 0)
            video->setThumbnailUrl(QStringLiteral("Documents/%1.png").arg(i));
        video->setDate(date);
    }
    manager->saveContext();
    manager->fullSave();
    // A fresh stack: the list's first fetch after a launch, then its reloads.
    VTCoreDataManager::resetSharedDataManagerForTesting();

    const QByteArray path
        = QFile::encodeName(VTCoreDataManager::sharedDataManager()->applicationDocumentsDirectory()
                            + QStringLiteral("/Model.sqlite"));
    sqlite3 *raw = nullptr;
    // Read-only mode does not create a missing file, so a wrong path fails here instead of opening
    // an empty database.
    if (sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open the store for the plain query\n");
        return 1;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> db(raw, &sqlite3_close_v2);

    QElapsedTimer timer;
    timer.start();
    auto first = Video::allSortedByKey(QStringLiteral("date"), false);
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    // Matching the count also shows that the saved records reached the file; -1 in the message
    // means no list came back at all.
    if (!first || first->size() != records) {
        std::fprintf(stderr,
                     "the store returned %lld records\n",
                     first ? static_cast<long long>(first->size()) : -1LL);
        return 1;
    }

    std::vector<double> store; // with the previous list still held, as the list screen does
    std::vector<double> storeCold; // nobody holds the records: every object is made anew
    std::vector<double> plain;
    qsizetype checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        timer.restart();
        auto videos = Video::allSortedByKey(QStringLiteral("date"), false);
        store.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Read after the sample is taken, so it costs no measured time. The printed sum keeps the
        // results in use: a comment such as 2023-11-15T00:59:59Z has 20 characters, so 30 rounds
        // of three fetches add up to 1800.
        checksum += videos->front()->comment().size();
        first = std::move(videos);

        // Lets go of the list before the timer restarts, so freeing the old records is not counted
        // in the cold fetch.
        first.reset();
        timer.restart();
        auto cold = Video::allSortedByKey(QStringLiteral("date"), false);
        storeCold.push_back(double(timer.nsecsElapsed()) / 1e6);
        checksum += cold->front()->comment().size();
        first = std::move(cold);

        timer.restart();
        const std::vector<PlainVideo> rows = plainFetch(db.get());
        plain.push_back(double(timer.nsecsElapsed()) / 1e6);
        checksum += rows.front().comment.size();
        // Each comment is the text of its record's date, so equal comments mean that both fetches
        // put the same date first.
        if (rows.front().comment != first->front()->comment()) {
            std::fprintf(stderr, "the two fetches disagree on the newest record\n");
            return 1;
        }
    }

    const double storeMs = medianMs(store);
    const double coldMs = medianMs(storeCold);
    const double plainMs = medianMs(plain);
    std::printf("records: %d, rounds: %d (medians)\n", records, rounds);
    std::printf("first fetch after launch (allSortedByKey)   %8.2f ms\n", firstMs);
    std::printf("allSortedByKey, records still held         %8.2f ms\n", storeMs);
    std::printf("allSortedByKey, records made anew          %8.2f ms\n", coldMs);
    std::printf("plain SQLite query into a vector           %8.2f ms\n", plainMs);
    std::printf("ratio held / plain: %.2f   made anew / plain: %.2f   (goal: at most 2)\n",
                storeMs / plainMs,
                coldMs / plainMs);
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    // Drops the manager while the temporary directory still exists; home is removed only when main
    // returns.
    VTCoreDataManager::resetSharedDataManagerForTesting();
    return 0;
}
