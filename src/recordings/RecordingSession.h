// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The pipeline and recording state of one capture screen, shared between the screen and
// the recording steps it queues, so that a recording stopped as the screen closes is still
// finished and announced after the screen has gone. The camera is a QObject of the main
// thread: whoever lets go of it last, it is deleted there.
struct RecordingSession : std::enable_shared_from_this<RecordingSession>
{
    RecordingSession();
    ~RecordingSession();

    std::shared_ptr<media::CameraSource> videoCamera;
    std::shared_ptr<media::LowPassFilter> filter;
    std::shared_ptr<platform::DateFormatter> dateFormatter;

    // Set by the recording steps on the background queue, read and cleared on the main
    // thread: always under the lock.
    mutable std::mutex mutex;
    std::shared_ptr<media::MovieWriter> movieWriter;
    QString currentMoviePath; // "Documents/<start time>.m4v"
    QString currentMovieUrl; // the same, absolute
    int recordingsBegun = 0; // by start()
    int moviesMade = 0; // by the start steps
    bool pauseWanted = false;
    bool stopWanted = false;

    // The options of every movie writer the session makes (tests hand in an encoder).
    // Set before the first recording, read by the start steps.
    media::MovieWriterOptions writerOptions;

    // Main thread: a recording was cut short by a write or encoder error. The movie keeps
    // its complete fragments and is announced by the stop steps, which the screen starts.
    std::function<void(const QString &reason)> recordingInterrupted;

    // Main thread, when the user starts, stops or pauses. The movie ends at the stop and
    // pauses at the pause, not when the background queue gets to them; a writer not made
    // yet takes the state these left when its start steps make it.
    void start();
    void stop();
    void setPaused(bool paused);
    // The length of the movie being recorded so far; 0 before its start steps have run.
    int64_t recordingTimeUs() const;

    // The start steps: the named file and its writer, fed by the filter and the
    // microphone; movieSize follows the device's hold at the start.
    void makeMovie(QSize movieSize);
    // The stop steps: the file is completed, and its announcement queued to the main
    // thread.
    void finishMovie();
};
