// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArgbScaling.h"
#include "platform/media/MediaTargets.h"
#include "platform/media/VideoFrame.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

namespace media {

enum class FillMode {
    AspectFill, // covers the view keeping the aspect, centred, overflow cut equally
    AspectFit,
    Stretch,
};

// The on-screen preview. Frames arrive on the pipeline's thread into a one-slot mailbox:
// only the newest is kept, and the main thread draws it on its next turn, so a slow
// screen never queues old frames. The pipeline's thread also scales the visible part of
// each frame once, to the view's size in device pixels, so that painting is a plain copy.
// The picture can be turned by quarter turns, for a screen that keeps its interface
// upright while the device turns.
class PreviewView : public QWidget, public FrameTarget
{
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);
    ~PreviewView() override;

    // Run first thing when the view goes, whoever deletes it: the place to detach it
    // from the stage that feeds it, so no frame arrives at a view being destroyed.
    void setDetachHook(std::function<void()> hook) { m_detachHook = std::move(hook); }

    void setFillMode(FillMode mode);
    FillMode fillMode() const { return m_fillMode; }
    // Clockwise, in quarter turns (0 to 3).
    void setQuarterTurns(int turns);
    int quarterTurns() const { return m_quarterTurns; }
    // Shown left for right, as in a mirror (the frames themselves are not touched).
    void setMirrored(bool mirrored);
    bool isMirrored() const { return m_mirrored; }

    void newFrame(const VideoFrame &frame) override;

    // The frame shown (or about to be): the newest one received. Any thread.
    VideoFrame currentFrame() const;
    int64_t framesReceived() const { return m_received.load(); }
    int64_t framesPainted() const { return m_painted; }

    // Where the frame lands in the view's coordinates, before the turn (for tests).
    QRectF targetRect(QSize frameSize) const;

Q_SIGNALS:
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry
    {
        QSize viewPx;
        qreal devicePixelRatio = 1;
        FillMode fillMode = FillMode::AspectFill;
        int quarterTurns = 0;
        bool operator==(const Geometry &) const = default;
    };
    void updateGeometry();
    QImage scaledForView(const VideoFrame &frame, const Geometry &geometry);

    mutable std::mutex m_mutex;
    VideoFrame m_mailbox;
    QImage m_scaled; // the mailbox's frame as painted, for m_scaledFor
    Geometry m_scaledFor;
    Geometry m_geometry;
    QImage m_spares[3]; // pipeline thread only: buffers reused once painting let them go
    ArgbScaler m_scaler; // pipeline thread only
    bool m_updatePending = false;
    std::atomic<int64_t> m_received {0};
    int64_t m_painted = 0;
    FillMode m_fillMode = FillMode::AspectFill;
    int m_quarterTurns = 0;
    bool m_mirrored = false;
    std::function<void()> m_detachHook;
};

} // namespace media
