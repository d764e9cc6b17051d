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
    int recordingsTapped = 0;
    int recordingsStarted = 0;
    bool pauseWanted = false;
    bool stopWanted = false;

    // The options of every movie writer the session makes (tests hand in an encoder).
    // Set before the first recording, read by the start steps.
    media::MovieWriterOptions writerOptions;

    // Main thread: a recording was cut short by a write or encoder error. The movie keeps
    // its complete fragments and is announced by the stop steps, which the screen starts.
    std::function<void(const QString &reason)> recordingInterrupted;

    // Main thread, at the taps. The movie ends at the stop tap and pauses at the pause
    // tap, not when the background queue gets to them; a writer not made yet takes the
    // state the taps left when its start steps make it.
    void recordTapped();
    void stopTapped();
    void setPaused(bool paused);
    // The length of the movie being recorded so far; 0 before its start steps have run.
    int64_t recordingTimeUs() const;

    // Start steps; movieSize follows the device's hold at the tap.
    void startRecording(QSize movieSize);
    // Stop steps; the announcement is queued to the main thread once the file is complete.
    void stopRecording();
};
