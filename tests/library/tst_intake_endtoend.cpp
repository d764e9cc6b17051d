// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/VideoViewController.h"
#include "library/MainViewController.h"
#include "library/VideoViewerViewController.h"
#include "platform/media/capture/CameraSource.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "store/VTCoreDataManager.h"
#include "store/Video.h"
#include "util/ButtonBlock.h"
#include "util/Dispatch.h"
#include "util/StringCrypto.h"

#include "TempHome.h"
#include "TestClock.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <memory>

// The whole road of a recording: the demo camera through the capture screen, the
// announcement, the intake, and the list's new top row.
class TestIntakeEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void recordThroughCaptureScreen_endsAsTopRowWithThumbnail();
};

void TestIntakeEndToEnd::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

void TestIntakeEndToEnd::recordThroughCaptureScreen_endsAsTopRowWithThumbnail()
{
    TempHome home;
    media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    {
        ui::Window window;
        auto *list = new MainViewController;
        auto *navigation = new ui::NavigationController(list, &window);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        QTRY_VERIFY(list->isViewLoaded() && list->tableView());
        QCOMPARE(list->tableView()->numberOfRowsInSection(0), 0);
        // As on a real launch, the list is on screen before anyone can reach the camera.
        // The list's launch work (queued once it has painted) is done before recording starts.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.repaint();
        bool settled = false;
        runOnMainQueue([&settled] {
            runInBackground([&settled] { runOnMainQueue([&settled] { settled = true; }); });
        });
        QTRY_VERIFY(settled);

        QPointer<VideoViewController> capture = new VideoViewController;
        list->presentViewController(capture, false);
        QCOMPARE(list->presentedViewController(), capture.data());
        QTRY_VERIFY(capture->isViewLoaded() && capture->controls().recordButton());
        doTouchUpInside(capture->controls().recordButton());
        QVERIFY(capture->controls().isRecording());
        // A second or so of the demo scene, which runs at its own real-time pace.
        QTRY_VERIFY_WITH_TIMEOUT(
            capture->movieWriter() && capture->movieWriter()->stats().framesEncoded >= 20, 15000);
        doTouchUpInside(capture->controls().recordButton());
        QVERIFY(!capture->controls().isRecording());

        QTRY_COMPARE_WITH_TIMEOUT(list->videos().size(), 1, 20000);
        const VideoPtr video = list->videos().first();
        QVERIFY(!video->thumbnailUrl().isEmpty());
        const QString expected
            = QStringLiteral("Documents/") + sha1(video->comment()) + QStringLiteral(".png");
        QCOMPARE(video->thumbnailUrl(), expected);
        QVERIFY(video->fileUrl().startsWith(QStringLiteral("Documents/")));
        QVERIFY(QFile::exists(home.path() + QLatin1Char('/') + video->fileUrl()));
        const QImage png(home.path() + QLatin1Char('/') + expected, "PNG");
        QCOMPARE(png.size(), QSize(120, 200));
        QCOMPARE(qAlpha(png.pixel(60, 100)), 255); // a frame was drawn, not the empty bitmap
        QCOMPARE(Video::all().value_or(QList<VideoPtr>()).size(), 1);
        QCOMPARE(QDir(home.documents()).entryList({QStringLiteral("*.png")}),
                 QStringList {expected.mid(10)});

        // The table's top row shows that record with its thumbnail.
        QTRY_COMPARE(list->tableView()->numberOfRowsInSection(0), 1);
        ui::TableViewCell *cell = nullptr;
        QTRY_VERIFY((cell = list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0))));
        QCOMPARE(cell->textLabel()->text(), video->comment());
        QVERIFY(!cell->imageView()->image().isNull());

        // A tap on the row opens the viewer for it, without the toolbar, with a way back.
        capture->dismissViewController(false);
        QTRY_VERIFY(!list->presentedViewController());
        list->didSelectRowAtIndexPath(list->tableView(), ui::IndexPath::forRow(0));
        QTRY_VERIFY(qobject_cast<VideoViewerViewController *>(navigation->topViewController()));
        auto *viewer = qobject_cast<VideoViewerViewController *>(navigation->topViewController());
        QCOMPARE(viewer->video(), video);
        QVERIFY(viewer->hidesBottomBarWhenPushed());
        QCOMPARE(list->navigationItem()->backBarButtonItem()->title(), QStringLiteral("Back"));
    }
    media::CameraSource::setDefaultSpec({});
    VTCoreDataManager::resetSharedDataManagerForTesting();
}

QTEST_MAIN(TestIntakeEndToEnd)
#include "tst_intake_endtoend.moc"
