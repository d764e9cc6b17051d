// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoCamera.h"

#include <QPainter>
#include <QPainterPath>

#include <libyuv/rotate_argb.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace media {

// Draws a moving scene on a thread of its own, turns it for the current hold and delivers it,
// followed by a tone for the same stretch of time while the microphone is open. The frame index
// drives it all: it gives the capture time, the positions of the shapes and the amount of sound
// due. startCapture() and stopCapture() of the base class start and stop the thread; the hold and
// the microphone's state are read from the base class for every frame, so both can change while it
// runs.
DemoCamera::DemoCamera()
    : m_pool(6)
{ }

DemoCamera::~DemoCamera()
{
    // Has to happen here: the thread uses the members, and stopBackend() can no longer be reached
    // from the base class's destructor.
    stopCapture();
}

QSize DemoCamera::frameSize(CaptureOrientation orientation) const
{
    const bool upright = orientation == CaptureOrientation::Portrait
        || orientation == CaptureOrientation::PortraitUpsideDown;
    return upright ? QSize(kSensorHeight, kSensorWidth) : QSize(kSensorWidth, kSensorHeight);
}

void DemoCamera::startBackend()
{
    m_thread.start([this] { run(); });
}

void DemoCamera::stopBackend()
{
    m_thread.stop();
}

void DemoCamera::drawScene(QImage &sensor, int64_t frameIndex)
{
    const int w = sensor.width();
    const int h = sensor.height();
    // The last frame of every 120 is the flash: 119, 239, 359 and so on. The shapes are not drawn
    // on it.
    if (frameIndex % kFlashEveryFrames == kFlashEveryFrames - 1) {
        sensor.fill(Qt::white);
        return;
    }
    sensor.fill(QColor(14, 14, 22));
    QPainter painter(&sensor);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Time comes from the index alone, so the same index gives the same picture, however late it
    // is drawn.
    const double t = double(frameIndex) / kFps;
    // Each shape crosses the frame at its own speed and height, and comes round again.
    struct Shape
    {
        QColor colour;
        double speed; // widths a second
        double height; // of the frame
        double wobble;
        int kind;
    };
    static const Shape shapes[] = {
        {QColor(255, 70, 60), 0.25, 0.25, 0.08, 0},
        {QColor(70, 220, 90), 0.17, 0.55, 0.12, 1},
        {QColor(80, 140, 255), 0.33, 0.78, 0.05, 2},
        {QColor(255, 220, 60), 0.12, 0.42, 0.20, 0},
    };
    const double size = h * 0.18;
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        const Shape &s = shapes[i];
        // The part of the crossing done, from 0 up to 1; the 0.29 spreads the shapes out at the
        // start. Shape 0 at frame 60: t = 2, phase 0.5, x = 640, the middle of the sensor.
        const double phase = std::fmod(t * s.speed + double(i) * 0.29, 1.0);
        // Runs from one size left of the frame to one size right of it, so the jump back happens
        // out of sight.
        const double x = -size + phase * (w + 2 * size);
        const double y = h * s.height + h * s.wobble * std::sin(t * 2.1 + double(i));
        const QRectF box(x - size / 2, y - size / 2, size, size);
        painter.setBrush(s.colour);
        if (s.kind == 0) {
            painter.drawEllipse(box);
        } else if (s.kind == 1) {
            // The turn is about the square's own centre; without the restore it would carry over
            // to the shapes drawn after it.
            painter.save();
            painter.translate(box.center());
            painter.rotate(t * 90.0);
            painter.drawRect(QRectF(-size / 2, -size / 2, size, size));
            painter.restore();
        } else {
            QPainterPath triangle;
            triangle.moveTo(box.left(), box.bottom());
            triangle.lineTo(box.center().x(), box.top());
            triangle.lineTo(box.right(), box.bottom());
            triangle.closeSubpath();
            painter.drawPath(triangle);
        }
    }
}

void DemoCamera::run()
{
    const MediaClock &clock = mediaClock();
    QImage sensor(kSensorWidth, kSensorHeight, QImage::Format_RGB32);
    constexpr int64_t periodUs = 1000000 / kFps;
    const int64_t beginUs = clock.nowUs();
    constexpr int kSamplesPerFrame = kSampleRate / kFps;
    int64_t frameIndex = 0;
    int64_t sampleIndex = 0;
    int64_t soundFrame = 0; // the first frame whose time has no sound yet
    for (;; ++frameIndex) {
        int64_t capturedUs = beginUs + frameIndex * periodUs;
        // With beginUs 0, frame 10 is due at 333330. If the clock already says 500000, the index
        // jumps to 500000 / 33333 = 15, due at 499995.
        if (clock.nowUs() - capturedUs > 2 * periodUs) {
            // Fell behind (a stalled machine): a camera skips frames, it does not burst.
            frameIndex = (clock.nowUs() - beginUs) / periodUs;
            capturedUs = beginUs + frameIndex * periodUs;
        }
        if (!m_thread.sleepUntil(capturedUs))
            return;

        drawScene(sensor, frameIndex);
        // Read once a frame, so the buffer's size and the rotation agree even if the hold changes
        // meanwhile.
        const CaptureOrientation hold = outputOrientation();
        const QSize size = frameSize(hold);
        auto buffer = m_pool.acquire(size.width(), size.height());
        libyuv::RotationMode rotation = libyuv::kRotate0;
        if (hold == CaptureOrientation::Portrait)
            rotation = libyuv::kRotate90;
        else if (hold == CaptureOrientation::PortraitUpsideDown)
            rotation = libyuv::kRotate270;
        libyuv::ARGBRotate(sensor.constBits(),
                           int(sensor.bytesPerLine()),
                           buffer->bits(),
                           buffer->bytesPerLine(),
                           kSensorWidth,
                           kSensorHeight,
                           rotation);
        deliverFrame(VideoFrame(std::move(buffer), capturedUs));

        if (!isMicrophoneOpen()) {
            // Keeps the time the microphone was closed from being made up for when it opens.
            soundFrame = frameIndex + 1;
        } else {
            // A microphone does not skip with the pictures: the sound covers every frame's
            // time since the last buffer, also frames the camera had to skip.
            const int64_t frames = std::max<int64_t>(1, frameIndex + 1 - soundFrame);
            const int count = int(frames) * kSamplesPerFrame;
            // The sound starts at the first frame it covers. With soundFrame 11 at frame 15, five
            // frames make 8000 samples, stamped four periods before this picture.
            const int64_t soundUs = capturedUs - (frames - 1) * periodUs;
            soundFrame = frameIndex + 1;
            auto samples = std::make_shared<std::vector<float>>(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                // Counted on from the earlier buffers, so the tone's wave runs on without a click
                // where two meet.
                const double at = double(sampleIndex + i) / kSampleRate;
                // A soft 440 Hz tone, swelling once a second so it is not a test signal.
                const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * at);
                (*samples)[std::size_t(i)]
                    = float(0.15 * swell * std::sin(2.0 * std::numbers::pi * 440.0 * at));
            }
            sampleIndex += count;
            AudioBuffer sound;
            sound.samples = std::move(samples);
            sound.channels = 1;
            sound.sampleRate = kSampleRate;
            sound.timestampUs = soundUs;
            deliverAudio(sound);
        }
    }
}

} // namespace media
