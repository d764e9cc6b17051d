// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CaptureControls.h"

#include <QPointer>
#include <QRect>

class QObject;
class QVariantAnimation;
class QWidget;

namespace media {
class CameraSource;
class PreviewView;
} // namespace media

// The capture screen's layout for a hold of the device. The screen's interface stays
// portrait; when the device turns, the controls turn in their hosts and the preview turns
// its picture, and the camera is told to deliver frames upright for the new hold.
// Main thread only.
class HoldLayout
{
public:
    HoldLayout();
    ~HoldLayout();

    // What the layout places, once the screen's view exists; the animations are children
    // of owner. Until then every call is a no-op.
    void attach(QObject *owner,
                QWidget *root,
                media::PreviewView *preview,
                CaptureControls::Hosts hosts);
    // The root view was resized: Record stays at the bottom centre.
    void fitRecordButton();
    // To the device's hold now: the camera first, then the controls, animated over
    // durationS when the screen shows.
    void relayout(double durationS, media::CameraSource *camera);

    // The frames last assigned (the rotation table's), and the turn in quarter turns.
    QRect closeButtonFrame() const { return m_closeFrame; }
    QRect toolsViewFrame() const { return m_toolsFrame; }
    int quarterTurns() const { return m_quarterTurns; }
    // Where the controls are on the screen, in the root view's coordinates; the indicators'
    // are empty while they are hidden.
    QRect closeButtonScreenRect() const;
    QRect toolsViewScreenRect() const;
    QRect recordButtonScreenRect() const;
    QRect pauseButtonScreenRect() const;
    QRect recordingTimeScreenRect() const;
    QRect countdownScreenRect() const;

private:
    void apply(double durationS);
    void placeIndicators(double angleDeg);

    QObject *m_owner = nullptr;
    QWidget *m_root = nullptr;
    QPointer<media::PreviewView> m_preview;
    CaptureControls::Hosts m_hosts;
    QPointer<QVariantAnimation> m_animation;
    QRect m_closeFrame;
    QRect m_toolsFrame;
    QRect m_recordFrame;
    int m_quarterTurns = 0;
};
