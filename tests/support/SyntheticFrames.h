// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/Result.h"
#include "platform/media/MediaTargets.h"
#include "platform/media/VideoFrame.h"
#include "platform/media/encode/MovieWriter.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

// A scene whose every frame is known: on a dark ground, each quadrant holds a square of
// its own colour (red, green, blue, yellow from top left to bottom right), half the
// quadrant's width and height, circling inside it, so a quadrant's mean colour is the same in every
// frame while every pixel moves.
namespace synthetic {

QColor ground();
QColor quadrantColour(int quadrant); // 0 top left, 1 top right, 2 bottom left, 3 bottom right
// The mean colour a quadrant has in every frame: a quarter square, three quarters ground.
QColor quadrantMean(int quadrant);

QImage image(QSize size, int index);
media::VideoFrame frame(QSize size, int index, int64_t timestampUs);
media::VideoFrame solid(QSize size, QColor colour, int64_t timestampUs);

// Mono sine tone samples [startSample, startSample + count) at the rate.
media::AudioBuffer
tone(int sampleRate, int startSample, int count, int64_t timestampUs, double frequencyHz = 440.0);

// Writes frameCount frames of the scene at fps (timestamps exactly 1/fps apart), with a
// 440 Hz mono tone at 48 kHz when withTone, to path, through the product's MovieWriter.
// The writer is fed at its own pace, so no frame is dropped.
platform::Result<media::MovieSummary>
writeMovie(const QString &path, QSize size, int frameCount, int fps = 30, bool withTone = true);

// The same movie as it stands when the recording stops, before the finish makes it a regular
// movie (what a kill at that instant leaves): complete fragments closed by their index.
platform::Result<media::MovieSummary> writeFragmentedMovie(
    const QString &path, QSize size, int frameCount, int fps = 30, bool withTone = true);

// A writer's finish hook that copies the writer's fragmented file to copyPath at the
// instant its fragments are complete.
std::function<void(media::FinishStage)> keepFragmentsAs(const QString &writerPath,
                                                        const QString &copyPath);

} // namespace synthetic
