// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempHome.h"
#include "TestClock.h"

#include "platform/media/capture/CameraSource.h"
#include "platform/media/encode/MovieWriter.h"
#include "platform/media/trail/LowPassFilter.h"
#include "platform/media/trail/LowPassKernel.h"

#include <QImage>
#include <QTest>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Checks that the trail LowPassFilter leaves fades at the same speed in seconds whatever the frame
// rate, with 30 frames a second as the reference. Two tests call weightForInterval directly: one
// expects cameraWeight at 30 frames a second, the other adds up the fading over ten seconds at
// other rates. The last test runs a whole chain: writeStep encodes a movie that jumps from dark to
// bright, CameraSource feeds it to the filters, Collectors keep what goes in and comes out, and
// halfLifeS turns the two into a time.
constexpr int kDarkFrames30 = 15; // half a second before the step
constexpr double kMovieS = 2.0;
constexpr int kDark = 40;
constexpr int kBright = 200;

// Keeps every frame a stage hands it.
struct Collector : media::FrameTarget
{
    std::mutex mutex;
    std::vector<media::VideoFrame> frames;
    void newFrame(const media::VideoFrame &frame) override
    {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
    }
    // Takes the lock so that a test can poll it while frames are still arriving.
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

// A flat grey step from dark to bright half a second in, at the given frame rate.
QString writeStep(const QString &folder, int fps)
{
    // The rate is part of the name, so the movies for 15, 30 and 60 can share one folder.
    const QString path = folder + QStringLiteral("/step%1.m4v").arg(fps);
    media::MovieWriterOptions options;
    // The loop below hands over frames without pacing, so the queue can fill; the test later waits
    // for all kMovieS * fps of them.
    options.overflow = media::QueueOverflow::Wait;
    options.nominalFps = fps;
    media::MovieWriter writer(path, QSize(160, 96), options);
    if (!writer.start())
        return {};
    const int frames = int(kMovieS * fps);
    for (int i = 0; i < frames; ++i) {
        // Whole-number division: at 15 fps the step comes at frame 15 * 15 / 30 = 7, a little
        // before half a second. halfLifeS measures from the last dark frame it finds, so this does
        // not shift the result.
        const int grey = i < kDarkFrames30 * fps / 30 ? kDark : kBright;
        QImage image(160, 96, QImage::Format_RGB32);
        image.fill(QColor(grey, grey, grey));
        writer.newFrame(media::VideoFrame::fromImage(image, int64_t(i) * 1000000 / fps));
    }
    return writer.finish().hasContent ? path : QString();
}

int centreGreen(const media::VideoFrame &frame)
{
    const uint8_t *pixel = frame.bits() + std::size_t(frame.height() / 2) * frame.bytesPerLine()
        + std::size_t(frame.width() / 2) * 4;
    // Byte 1 of a four-byte pixel is green in both BGRA and RGBA order.
    return pixel[1];
}

// The time the trail takes to close half of the step, from the last dark frame, with the
// crossing placed between frames on the exponential.
double halfLifeS(const std::vector<media::VideoFrame> &camera,
                 const std::vector<media::VideoFrame> &output)
{
    std::size_t step = 0;
    while (step < camera.size() && centreGreen(camera[step]) < (kDark + kBright) / 2)
        ++step;
    // Without a dark frame before the step there is no start time, and without a bright one no
    // step; both give -1, which the caller rejects.
    if (step == 0 || step >= camera.size())
        return -1;
    const double startS = camera[step - 1].timestampUs() / 1e6;
    // The gap still to close, measured on the filter's output. Both lists must pair up by index,
    // as the caller ensures by cutting them to one length.
    const double full = kBright - centreGreen(output[step - 1]);
    double before = full;
    double beforeS = startS;
    for (std::size_t i = step; i < output.size(); ++i) {
        const double left = kBright - centreGreen(output[i]);
        const double atS = output[i].timestampUs() / 1e6;
        // An exponential is a straight line in logarithms. With full 160, a gap falling from 100
        // to 70 passes 80 at log(100/80) / log(100/70), about 0.63 of the way between the frames.
        // The floor of 0.5 keeps the logarithm finite once the output has reached kBright.
        if (left <= full / 2) {
            const double part
                = std::log(before / (full / 2)) / std::log(before / std::max(left, 0.5));
            return beforeS + (atS - beforeS) * part - startS;
        }
        before = left;
        beforeS = atS;
    }
    return -1;
}

} // namespace

class TestTrailRate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void weight_atThirtyFramesIsTheStrengths();
    void weight_fadesEquallyPerSecond_data();
    void weight_fadesEquallyPerSecond();
    void movieFileCamera_stepHasOneHalfLifeAtEveryRate();
};

void TestTrailRate::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

void TestTrailRate::weight_atThirtyFramesIsTheStrengths()
{
    // Every strength the slider gives, at 30 frames a second as the clock hands them out.
    for (int level = 0; level <= 1000; ++level) {
        // Level 0 gives 0.5, level 500 gives 0.725 and level 1000 gives 0.95, the strengths the
        // other tests use.
        const float strength = (level / 1000.0f * 45.0f + 50.0f) / 100.0f;
        double carried = 0;
        // Three frames at 30 a second last 100000 microseconds, split into whole numbers. An
        // interval of 0 must give the same weight too.
        for (int64_t intervalUs : {33333, 33334, 33333, 0}) {
            QCOMPARE(media::LowPassFilter::weightForInterval(intervalUs, strength, carried),
                     media::lowpass::cameraWeight(strength));
        }
    }
}

void TestTrailRate::weight_fadesEquallyPerSecond_data()
{
    QTest::addColumn<float>("strength");
    QTest::addColumn<int>("fps");
    for (float strength : {0.5f, 0.725f, 0.95f}) {
        for (int fps : {15, 24, 60, 120}) {
            QTest::addRow("strength %.3f at %d fps", double(strength), fps) << strength << fps;
        }
    }
}

void TestTrailRate::weight_fadesEquallyPerSecond()
{
    QFETCH(float, strength);
    QFETCH(int, fps);
    // Over ten seconds the history keeps what it keeps at 30 frames a second.
    const double perSecond30
        = 30 * std::log((256 - media::lowpass::cameraWeight(strength)) / 256.0);
    // Weights are whole 256ths, so one frame can't always hit the exact rate: a weight of 128 at
    // 30 fps corresponds to about 74.98 at 60. Hence the sum over ten seconds is compared, not
    // single weights.
    double carried = 0;
    double kept = 0;
    for (int i = 0; i < 10 * fps; ++i) {
        const int weight
            = media::LowPassFilter::weightForInterval(1000000 / fps, strength, carried);
        QVERIFY(weight >= 1 && weight <= 256);
        kept += std::log((256 - weight) / 256.0);
    }
    QVERIFY2(std::abs(kept / 10 - perSecond30) < 0.01 * std::abs(perSecond30),
             qPrintable(QStringLiteral("%1 a second against %2").arg(kept / 10).arg(perSecond30)));
}

void TestTrailRate::movieFileCamera_stepHasOneHalfLifeAtEveryRate()
{
    TempHome home;
    const std::vector<float> strengths {0.725f, 0.95f};
    std::vector<std::vector<double>> halfLives(strengths.size());
    for (int fps : {15, 30, 60}) {
        const QString path = writeStep(home.path(), fps);
        QVERIFY(!path.isEmpty());
        auto camera = media::CameraSource::create(path);
        QVERIFY(camera);
        Collector raw;
        // Targets are registered by address, and a Collector can't be moved because of its mutex,
        // so each lives on the heap while the vectors grow.
        std::vector<std::unique_ptr<media::LowPassFilter>> filters;
        std::vector<std::unique_ptr<Collector>> outputs;
        camera->addTarget(&raw);
        for (float strength : strengths) {
            filters.push_back(std::make_unique<media::LowPassFilter>());
            outputs.push_back(std::make_unique<Collector>());
            filters.back()->setStrength(strength);
            filters.back()->addTarget(outputs.back().get());
            camera->addTarget(filters.back().get());
        }
        const std::size_t frames = std::size_t(kMovieS * fps);
        camera->startCapture();
        QTRY_VERIFY_WITH_TIMEOUT(raw.count() >= frames, 20000);
        camera->stopCapture();
        for (std::size_t s = 0; s < strengths.size(); ++s) {
            // Capture may have delivered more than the frames waited for. The lists are read
            // without the lock here, so this must stay after stopCapture.
            std::vector<media::VideoFrame> in(raw.frames.begin(), raw.frames.begin() + frames);
            std::vector<media::VideoFrame> out(outputs[s]->frames.begin(),
                                               outputs[s]->frames.begin() + frames);
            const double halfLife = halfLifeS(in, out);
            QVERIFY2(halfLife > 0, qPrintable(QStringLiteral("%1 fps").arg(fps)));
            halfLives[s].push_back(halfLife);
            // Only at 30 fps is the filter's weight expected to equal cameraWeight exactly; the
            // other rates are judged by half-life alone.
            if (fps != 30)
                continue;
            // At 30 frames a second, byte for byte what the strength's own weight gives.
            std::vector<uint8_t> history(in[0].bits(),
                                         in[0].bits() + in[0].bytesPerLine() * in[0].height());
            // The first frame seeds the history, so comparison starts at the second. Each expected
            // picture becomes the next history, never the filter's own output, so a deviation
            // can't hide by feeding back into the reference.
            for (std::size_t i = 1; i < frames; ++i) {
                std::vector<uint8_t> expected(history.size());
                media::lowpass::blendPortable(in[i].bits(),
                                              history.data(),
                                              expected.data(),
                                              history.size(),
                                              media::lowpass::cameraWeight(strengths[s]));
                QVERIFY2(std::memcmp(expected.data(), out[i].bits(), expected.size()) == 0,
                         qPrintable(QStringLiteral("frame %1 differs").arg(i)));
                history = std::move(expected);
            }
        }
    }
    for (std::size_t s = 0; s < strengths.size(); ++s) {
        qInfo("strength %.3f: half-life %.3f s, %.3f s, %.3f s at 15, 30, 60 fps",
              double(strengths[s]),
              halfLives[s][0],
              halfLives[s][1],
              halfLives[s][2]);
        // Index 1 is 30 fps because the rates ran in the order 15, 30, 60; reordering that loop
        // would change the reference.
        const double at30 = halfLives[s][1];
        for (double halfLife : halfLives[s])
            QVERIFY2(std::abs(halfLife - at30) <= 0.05 * at30,
                     qPrintable(QStringLiteral("strength %1: %2 s, %3 s, %4 s at 15, 30, 60 fps")
                                    .arg(double(strengths[s]))
                                    .arg(halfLives[s][0])
                                    .arg(halfLives[s][1])
                                    .arg(halfLives[s][2])));
    }
}

QTEST_MAIN(TestTrailRate)
#include "tst_trailrate.moc"
