// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FinishedRecording.h"

#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// Turns each finished recording into a stored record with a thumbnail, in three
// turns: A on the main queue stores and saves the record; B on the background queue draws
// the movie's first frame over a 120 by 200 bitmap and writes it as a PNG; C on the main
// queue stores the thumbnail's path (and the movie's length) in the record, saves, and has the list
// reload. The list is reloaded only in C, so a new row always appears with its thumbnail.
class VideoIntake
{
public:
    static constexpr QSize kThumbnailSizePx {120, 200};

    // Observes the finished recordings on the main queue for as long as the returned observer
    // lives. reloadVideos runs in step C while list is alive.
    [[nodiscard]] static platform::NotificationObserver
    observeFinishedVideos(QObject *list, std::function<void()> reloadVideos);

    // Step A, the handler.
    static void videoFinished(const FinishedRecording &recording,
                              QPointer<QObject> list,
                              std::function<void()> reloadVideos);

    // "Documents/<sha1 of the caption>.png", or with "-2", "-3"... before ".png" when another
    // record, or a thumbnail still being made, already has that name. Main thread.
    static QString thumbnailPathForCaption(const QString &caption);

    // The movie's length for its record, read from the container once, on the background
    // queue, so that no row ever opens a movie; none when the file does not open as a movie.
    static std::optional<qint64> movieDurationMs(const QString &moviePath);
    // A length in seconds as a record keeps it.
    static std::optional<qint64> recordedMs(std::optional<double> lengthS);
};
