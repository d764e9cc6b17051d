// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "TempHome.h"
#include "TestClock.h"

#include "capture/VideoViewController.h"
#include "platform/foundation/Home.h"
#include "platform/media/encode/MovieEncoder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "recordings/FinishedRecording.h"
#include "recordings/RecordingSession.h"
#include "util/ButtonBlock.h"

#include <QDir>
#include <QPointer>
#include <QtTest>

#include <cerrno>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// An encoder of ours whose video encoder gives up inside the movie's second second: at its
// 15th picture, when the key frame that begins it has surely left the encoder's threads
// and completed the first second in the file, or at the third second's key frame if that
// comes first. Counted from the key frames, not in frames or time from the start, so that
// frames a loaded machine drops never move it into another second.
class FailingEncoder : public media::MovieEncoder
{
protected:
    int sendVideoFrame(AVFrame *picture) override
    {
        if (picture) {
            if (picture->pict_type == AV_PICTURE_TYPE_I)
                ++m_keyFrames;
            if (m_keyFrames >= 2)
                ++m_inSecondSecond;
            if (m_keyFrames == 3 || m_inSecondSecond == 15)
                return -EIO;
        }
        return MovieEncoder::sendVideoFrame(picture);
    }

private:
    int m_keyFrames = 0;
    int m_inSecondSecond = 0;
};

} // namespace

class TestRecordingSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void finishedRecording_travelsAsTheVideoFinishedNotification();
    void encoderError_stopsTheRecording_keepsAnnouncesAndTellsIt();
};

void TestRecordingSession::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

void TestRecordingSession::finishedRecording_travelsAsTheVideoFinishedNotification()
{
    QList<FinishedRecording> heard;
    auto observer = FinishedRecording::observe(
        [&heard](const FinishedRecording &recording) { heard.append(recording); });
    const QDateTime when = QDateTime::currentDateTime();
    FinishedRecording {QStringLiteral("Documents/a.m4v"), QStringLiteral("caption"), when}.post();
    // Anyone posting the notification itself is heard the same way; without user
    // information it announces nothing.
    platform::NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("video_finished"),
        {{QStringLiteral("fileUrl"), QStringLiteral("Documents/b.m4v")},
         {QStringLiteral("comment"), QStringLiteral("other")},
         {QStringLiteral("date"), when}});
    platform::NotificationCenter::defaultCenter().postNotification(QStringLiteral("video_finished"),
                                                                   {});
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard[0].moviePath, QStringLiteral("Documents/a.m4v"));
    QCOMPARE(heard[0].comment, QStringLiteral("caption"));
    QCOMPARE(heard[0].date, when);
    QCOMPARE(heard[1].moviePath, QStringLiteral("Documents/b.m4v"));
    QCOMPARE(heard[1].comment, QStringLiteral("other"));
}

void TestRecordingSession::encoderError_stopsTheRecording_keepsAnnouncesAndTellsIt()
{
    TempHome home;
    media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    QList<FinishedRecording> announced;
    auto observer = FinishedRecording::observe(
        [&announced](const FinishedRecording &recording) { announced.append(recording); });
    ui::Window window;
    ui::ViewController root;
    window.setRootViewController(&root);
    window.makeKeyAndVisible();
    window.resize(ui::Window::kDefaultSize);
    QPointer<VideoViewController> screen = new VideoViewController;
    // The encoder gives up inside the movie's second second.
    screen->session()->writerOptions.makeEncoder = [] {
        return std::make_unique<FailingEncoder>();
    };
    root.presentViewController(screen, false);
    QVERIFY(screen->view());

    doTouchUpInside(screen->controls().recordButton());
    QVERIFY(screen->controls().isRecording());
    // Told, and stopped without a tap.
    QTRY_COMPARE_WITH_TIMEOUT(ui::AlertView::visibleAlerts().size(), 1, 20000);
    ui::AlertView *alert = ui::AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("Recording stopped"));
    QVERIFY2(alert->message().contains(QStringLiteral("H.264 encoder")),
             qPrintable(alert->message()));
    // Told after the file was finished, with what it kept: the first second, or a little
    // less when the camera's last frame before the second second was dropped.
    const QString message = alert->message();
    const bool toldWhole
        = message.contains(QStringLiteral("The first second of the recording was saved"));
    QVERIFY2(
        toldWhole
            || message.contains(QStringLiteral("Less than a second of the recording was saved")),
        qPrintable(message));
    QVERIFY(!screen->controls().isRecording());
    // Announced, and kept up to its last complete second.
    QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 20000);
    const QString movie = QDir(platform::Home::homeDirectory()).filePath(announced[0].moviePath);
    const MovieInfo info = movieprobe::probe(movie);
    QVERIFY2(info.ok, qPrintable(info.error));
    // The whole first second of what was encoded before the refusal, the one being written
    // cut off (how many frames depends on what the camera's real-time pace let through).
    QCOMPARE(info.keyFrameCount, 1);
    QCOMPARE(toldWhole, info.lastVideoS + 1.0 / 30 > 0.999);
    QVERIFY2(info.frameCount >= 1 && info.frameCount <= 31, // 30 fps, one on the boundary
             qPrintable(QString::number(info.frameCount)));
    alert->dismissWithClickedButtonIndex(0);

    root.dismissViewController(false);
    media::CameraSource::setDefaultSpec({});
}

QTEST_MAIN(TestRecordingSession)
#include "tst_recordingsession.moc"
