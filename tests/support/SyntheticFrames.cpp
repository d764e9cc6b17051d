// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyntheticFrames.h"

#include <QFile>
#include <QFileInfo>

#include <QPainter>

#include <cmath>
#include <numbers>
#include <vector>

namespace synthetic {

// Draws a scene computed purely from a frame index and turns it into video frames, tone buffers
// and whole movies. The same index and size give the same picture, so a test can compare decoded
// output with values worked out here. The movie functions share one routine that feeds the writer
// tone and picture for each frame in turn, then finishes it. The fragmented variant adds a finish
// hook that copies the file part-way through that finish.
QColor ground()
{
    return QColor(16, 16, 16);
}

QColor quadrantColour(int quadrant)
{
    switch (quadrant) {
    case 0:
        return QColor(230, 30, 30);
    case 1:
        return QColor(30, 220, 30);
    case 2:
        return QColor(40, 40, 230);
    default:
        return QColor(230, 220, 30);
    }
}

// Weights the square 1 and the ground 3, matching the area image() paints; the added 2 rounds to
// nearest. Quadrant 0 in red is (230 + 3 * 16 + 2) / 4 = 70, and in green (30 + 48 + 2) / 4 = 20.
QColor quadrantMean(int quadrant)
{
    const QColor c = quadrantColour(quadrant);
    const QColor g = ground();
    auto mix = [](int a, int b) {
        return (a + 3 * b + 2) / 4;
    };
    return QColor(mix(c.red(), g.red()), mix(c.green(), g.green()), mix(c.blue(), g.blue()));
}

QImage image(QSize size, int index)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(ground());
    QPainter painter(&picture);
    const int qw = size.width() / 2;
    const int qh = size.height() / 2;
    // Half the quadrant each way: a quarter of its area, whatever the frame's shape.
    const int sideX = qw / 2;
    const int sideY = qh / 2;
    // The square's corner circles through the quadrant's free room, one turn in 60 frames.
    const double angle = 2.0 * std::numbers::pi * (index % 60) / 60.0;
    for (int q = 0; q < 4; ++q) {
        const int x0 = (q % 2) * qw;
        const int y0 = (q / 2) * qh;
        const int roomX = qw - sideX;
        const int roomY = qh - sideY;
        // The factor stays between 0.1 and 0.9, so the square never leaves its quadrant. At
        // 640x480 both room and side are 160 wide: the offset runs from 16 to 144, and the right
        // edge reaches 304 of 320 at most. Adding q shifts each quadrant's phase by one radian, so
        // the four squares do not move in step.
        const int x = x0 + int(std::lround(roomX * (0.5 + 0.4 * std::cos(angle + q))));
        const int y = y0 + int(std::lround(roomY * (0.5 + 0.4 * std::sin(angle + q))));
        painter.fillRect(QRect(x, y, sideX, sideY), quadrantColour(q));
    }
    return picture;
}

media::VideoFrame frame(QSize size, int index, int64_t timestampUs)
{
    return media::VideoFrame::fromImage(image(size, index), timestampUs);
}

media::VideoFrame solid(QSize size, QColor colour, int64_t timestampUs)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return media::VideoFrame::fromImage(picture, timestampUs);
}

// The phase comes from the absolute sample index, so buffers cut from consecutive ranges join
// without a jump: startSample 1600 at 48000 Hz begins at 1/30 s.
media::AudioBuffer
tone(int sampleRate, int startSample, int count, int64_t timestampUs, double frequencyHz)
{
    auto samples = std::make_shared<std::vector<float>>(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const double t = double(startSample + i) / sampleRate;
        (*samples)[std::size_t(i)]
            = float(0.3 * std::sin(2.0 * std::numbers::pi * frequencyHz * t));
    }
    media::AudioBuffer buffer;
    buffer.samples = std::move(samples);
    buffer.channels = 1;
    buffer.sampleRate = sampleRate;
    buffer.timestampUs = timestampUs;
    return buffer;
}

namespace {

platform::Result<media::MovieSummary> writeWith(const QString &path,
                                                QSize size,
                                                int frameCount,
                                                int fps,
                                                bool withTone,
                                                std::function<void(media::FinishStage)> finishStage)
{
    constexpr int kRate = 48000;
    media::MovieWriterOptions options;
    options.overflow = media::QueueOverflow::Wait;
    options.nominalFps = fps;
    options.finishStage = std::move(finishStage);
    media::MovieWriter writer(path, size, options);
    // The audio format is set before start(), and only when tone buffers will follow.
    if (withTone)
        writer.setAudioFormat(kRate, 1);
    if (auto started = writer.start(); !started)
        return started.error();
    // An fps that divides 48000 keeps tone and picture equally long: 30 gives 1600 samples a
    // frame. It must not be zero.
    const int samplesPerFrame = kRate / fps;
    for (int i = 0; i < frameCount; ++i) {
        // Multiplying in 64 bits before dividing keeps rounding from adding up: at 30 fps frame 1
        // is at 33333 and frame 3 at exactly 100000.
        const int64_t timestampUs = int64_t(i) * 1000000 / fps;
        if (withTone)
            writer.newAudio(tone(kRate, i * samplesPerFrame, samplesPerFrame, timestampUs));
        writer.newFrame(frame(size, i, timestampUs));
    }
    media::MovieSummary summary = writer.finish();
    if (!summary.hasContent)
        return platform::Error {QStringLiteral("nothing written")};
    return summary;
}

} // namespace

platform::Result<media::MovieSummary>
writeMovie(const QString &path, QSize size, int frameCount, int fps, bool withTone)
{
    return writeWith(path, size, frameCount, fps, withTone, {});
}

// Both paths are captured by value, so the hook may outlive the caller's strings.
std::function<void(media::FinishStage)> keepFragmentsAs(const QString &writerPath,
                                                        const QString &copyPath)
{
    return [writerPath, copyPath](media::FinishStage stage) {
        if (stage != media::FinishStage::FragmentsComplete)
            return;
        // QFile::copy refuses to overwrite, so an existing copy has to go first.
        QFile::remove(copyPath);
        if (!QFile::copy(writerPath, copyPath))
            qWarning("could not keep the fragments of %s", qPrintable(writerPath));
    };
}

platform::Result<media::MovieSummary>
writeFragmentedMovie(const QString &path, QSize size, int frameCount, int fps, bool withTone)
{
    // The writer works on a side file, because its finish goes on changing that file after the
    // hook has taken the copy that ends up at path.
    const QString writing = path + QStringLiteral(".writing");
    auto written
        = writeWith(writing, size, frameCount, fps, withTone, keepFragmentsAs(writing, path));
    QFile::remove(writing);
    // The hook can only log a failed copy, so the missing file is turned into an error here; an
    // error from the writer itself is passed on unchanged.
    if (written && !QFileInfo::exists(path))
        return platform::Error {QStringLiteral("the fragments were not kept")};
    return written;
}

} // namespace synthetic
