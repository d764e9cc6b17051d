// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingSession.h"

#include "FinishedRecording.h"
#include "MovieNaming.h"
#include "RecordingsInFlight.h"

#include "platform/foundation/Home.h"
#include "platform/foundation/NotificationCenter.h"
#include "util/Dispatch.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcRecording, "vantory.capture.recording")

RecordingSession::RecordingSession() = default;

// The last holder may be a recording step on the background queue: only thread-safe
// calls here. The screen has stopped the camera on the main thread before letting go.
RecordingSession::~RecordingSession()
{
    if (videoCamera && filter)
        videoCamera->removeTarget(filter.get());
}

void RecordingSession::makeMovie(QSize movieSize)
{
    Q_ASSERT(isOnBackgroundQueue());
    // The movie is named for its start time in the user's medium styles, which is how the
    // user finds it again; a name already taken gets a number instead, so nothing is ever
    // removed here.
    const QString startTime = dateFormatter->stringFromDate(QDateTime::currentDateTime());
    const QString documents = platform::Home::documentsDirectory();
    const QString path = movienaming::uniqueMoviePath(startTime, documents);
    const QString absolutePath = QDir(platform::Home::homeDirectory()).filePath(path);
    // Before the file exists: a recovery running meanwhile leaves it alone.
    RecordingsInFlight::add(absolutePath);
    media::MovieWriterOptions options = writerOptions;
    options.failed = [session = weak_from_this()](const QString &reason) {
        runOnMainQueue([session, reason] {
            const auto self = session.lock();
            if (self && self->recordingInterrupted)
                self->recordingInterrupted(reason);
        });
    };
    auto writer = std::make_shared<media::MovieWriter>(absolutePath, movieSize, std::move(options));
    {
        std::lock_guard lock(mutex);
        currentMoviePath = path;
        currentMovieUrl = absolutePath;
        movieWriter = writer;
        ++moviesMade;
        if (moviesMade < recordingsBegun || pauseWanted || stopWanted)
            writer->pause(); // paused or stopped before this step ran
    }
    filter->addTarget(writer.get());
    videoCamera->setAudioTarget(writer.get());
    if (auto started = writer->start(); !started)
        qCWarning(lcRecording) << "recording not started:" << started.error().message;
}

void RecordingSession::start()
{
    std::lock_guard lock(mutex);
    ++recordingsBegun;
    pauseWanted = false;
    stopWanted = false;
}

void RecordingSession::stop()
{
    std::lock_guard lock(mutex);
    stopWanted = true;
    if (movieWriter && moviesMade == recordingsBegun)
        movieWriter->pause();
}

void RecordingSession::setPaused(bool paused)
{
    std::lock_guard lock(mutex);
    pauseWanted = paused;
    if (!movieWriter || moviesMade != recordingsBegun || stopWanted)
        return;
    if (paused)
        movieWriter->pause();
    else
        movieWriter->resume();
}

int64_t RecordingSession::recordingTimeUs() const
{
    std::lock_guard lock(mutex);
    if (!movieWriter || moviesMade != recordingsBegun)
        return 0;
    return movieWriter->durationUs();
}

void RecordingSession::finishMovie()
{
    Q_ASSERT(isOnBackgroundQueue());
    std::shared_ptr<media::MovieWriter> writer;
    QString path;
    {
        std::lock_guard lock(mutex);
        writer = movieWriter; // kept until the next recording replaces it
        path = currentMoviePath;
    }
    if (!writer)
        return;
    filter->removeTarget(writer.get());
    videoCamera->setAudioTarget(nullptr);
    const media::MovieSummary summary = writer->finish();
    if (!summary.hasContent) {
        // Nothing was recorded (no frame came, or the file could not be made): no file,
        // so nothing to announce.
        qCInfo(lcRecording) << "recording without frames: nothing kept";
    }
    // The steps hold the session until the announcement has been made.
    const bool announce = summary.hasContent;
    runOnMainQueue([self = shared_from_this(), path, announce] {
        const auto &formatter = self->dateFormatter;
        if (announce) {
            const QDateTime now = QDateTime::currentDateTime();
            FinishedRecording {path, formatter->stringFromDate(now), now}.post();
        }
        std::lock_guard lock(self->mutex);
        // A recording started since keeps its own path.
        if (self->currentMoviePath == path) {
            self->currentMoviePath.clear();
            self->currentMovieUrl.clear();
        }
    });
}
