// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieProbe.h"
#include "SyntheticFrames.h"
#include "TempHome.h"
#include "TestClock.h"

#include "capture/VideoViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/capture/PreviewView.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/ui/Slider.h"
#include "recordings/AppSettings.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

// Follows the level from the slider to the filter and on into the movie. A level becomes a
// strength through strengthForLevel, is stored through AppSettings, and has to come back when the
// screen is opened again. The last test leaves the screen out: it feeds synthetic frames to one
// filter with two targets, the preview and the movie writer, and compares what each received.
// Tests that touch settings or files make a TempHome before anything else.
class TestEffect : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void strength_followsTheLevelInSinglePrecision_data();
    void strength_followsTheLevelInSinglePrecision();
    void level_isHalfWhenUnset_andStoredOnEverySliderChange();
    void screen_opensWithTheStoredLevel();
    void movie_showsTheSameFramesAsThePreview();
};

void TestEffect::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

void TestEffect::strength_followsTheLevelInSinglePrecision_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("strength");
    QTest::newRow("empty glass") << 0.0f << 0.5f;
    QTest::newRow("unset level") << 0.5f << 0.725f;
    // Traced through the formula: 0.2 * 45 = 9, plus 50 is 59, divided by 100 is 0.59.
    QTest::newRow("a fifth") << 0.2f << 0.59f;
    QTest::newRow("full") << 1.0f << 0.95f;
}

void TestEffect::strength_followsTheLevelInSinglePrecision()
{
    QFETCH(float, level);
    QFETCH(float, strength);
    // The float suffixes keep the whole sum in single precision; a plain 45.0 would turn it into
    // double arithmetic.
    const float expected = (level * 45.0f + 50.0f) / 100.0f;
    QCOMPARE(VideoViewController::strengthForLevel(level), expected);
    QCOMPARE(VideoViewController::strengthForLevel(level), strength);
}

void TestEffect::level_isHalfWhenUnset_andStoredOnEverySliderChange()
{
    TempHome home;
    QCOMPARE(AppSettings::drunkennessLevel(), 0.5f);
    AppSettings::setDrunkennessLevel(0.2f);
    QCOMPARE(AppSettings::drunkennessLevel(), 0.2f);
    // Written through to storage at once: a fresh reader of the file sees it.
    QSettings file(platform::UserDefaults::standardUserDefaults().fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("drunkenness_level")).toFloat(), 0.2f);
}

void TestEffect::screen_opensWithTheStoredLevel()
{
    TempHome home;
    media::CameraSource::setDefaultSpec(QStringLiteral("demo"));
    {
        // This screen lives in its own block, so it is gone before the second one opens and the
        // level has to travel through the settings.
        VideoViewController screen;
        screen.view()->resize(414, 736);
        screen.view();
        QCOMPARE(screen.controls().drunkennessSliderControl()->value(), 0.5f);
        QCOMPARE(screen.filter()->strength(), 0.725f);
        screen.controls().drunkennessSliderControl()->moveTo(0.2f); // as a user's drag does
        QCOMPARE(AppSettings::drunkennessLevel(), 0.2f);
        QCOMPARE(screen.filter()->strength(), 0.59f);
        screen.controls().drunkennessSliderControl()->moveTo(0.7f);
        QCOMPARE(AppSettings::drunkennessLevel(), 0.7f);
        // Going back to 0.2 after 0.7 shows that the last change wins, not the largest or the
        // first.
        screen.controls().drunkennessSliderControl()->moveTo(0.2f);
    }
    VideoViewController reopened;
    reopened.view();
    QCOMPARE(reopened.controls().drunkennessSliderControl()->value(), 0.2f);
    QCOMPARE(reopened.filter()->strength(), 0.59f);
}

void TestEffect::movie_showsTheSameFramesAsThePreview()
{
    TempHome home;
    const QSize size(720, 1280);
    media::LowPassFilter filter;
    filter.setStrength(VideoViewController::strengthForLevel(1.0f));
    media::PreviewView preview;
    media::MovieWriterOptions options;
    // The loop below pushes frames without pacing, and the count check needs all 45 in the file,
    // so a full queue has to hold the loop back.
    options.overflow = media::QueueOverflow::Wait;
    const QString path = home.documents() + QStringLiteral("/same.m4v");
    media::MovieWriter writer(path, size, options);
    QVERIFY(writer.start().ok());
    filter.addTarget(&preview);
    filter.addTarget(&writer);
    QList<QImage> shown;
    for (int i = 0; i < 45; ++i) {
        filter.newFrame(synthetic::frame(size, i, int64_t(i) * 33333));
        // copy() gives the list pixels of its own, apart from any buffer the preview goes on
        // using.
        shown.append(preview.currentFrame().toImage().copy());
    }
    // The writer leaves the filter before it is finished, so no frame can reach it from there
    // afterwards.
    filter.removeTarget(&writer);
    QVERIFY(writer.finish().hasContent);
    const QList<QImage> decoded = movieprobe::decodeFrames(path);
    // Equal counts come first, because at(i) below needs an entry for each shown frame.
    QCOMPARE(decoded.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        const double db = movieprobe::psnr(decoded.at(i), shown.at(i));
        QVERIFY2(db > 35.0, qPrintable(QStringLiteral("frame %1: %2 dB").arg(i).arg(db)));
    }
    // And the trails are in both: a late frame differs from the camera's own picture.
    QVERIFY(movieprobe::psnr(shown.last(), synthetic::image(size, 44)) < 30.0);
}

QTEST_MAIN(TestEffect)
#include "tst_effect.moc"
