// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyntheticFrames.h"

#include "platform/media/trail/LowPassFilter.h"
#include "platform/media/trail/LowPassKernel.h"
#include "platform/media/trail/LowPassPlanes.h"

#include <libyuv/convert_from_argb.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

using namespace media;

namespace {

// Keeps the last output of a stage.
struct LastFrame : FrameTarget
{
    VideoFrame frame;
    int count = 0;
    void newFrame(const VideoFrame &f) override
    {
        frame = f;
        ++count;
    }
};

// Takes its frames with their planes when they are of one size.
struct PlanesTaker : LastFrame
{
    // A default QSize is invalid and equals no real frame size, so no planes are asked for until a
    // test sets this.
    QSize wanted;
    bool takesPlanes(QSize size) const override { return size == wanted; }
};

// ARGBToI420 of a whole frame, as the movie encoder converts it.
std::shared_ptr<PlanarBuffer>
converted(const uint8_t *bgra, int bytesPerLine, int width, int height)
{
    auto planes = std::make_shared<PlanarBuffer>(width, height);
    // libyuv names ARGB by the little-endian word, which in memory is the byte order B, G, R, A
    // that the frames have.
    libyuv::ARGBToI420(bgra,
                       bytesPerLine,
                       planes->plane(0),
                       planes->stride(0),
                       planes->plane(1),
                       planes->stride(1),
                       planes->plane(2),
                       planes->stride(2),
                       width,
                       height);
    return planes;
}

bool samePlanes(const PlanarBuffer &a, const PlanarBuffer &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < 3; ++i) {
        // Chroma planes are half size rounded up: a 33x7 picture has chroma of 17x4.
        const int width = i == 0 ? a.width() : (a.width() + 1) / 2;
        const int height = i == 0 ? a.height() : (a.height() + 1) / 2;
        // Compared row by row over the visible width only, because the strides may differ and the
        // bytes beyond the width carry no picture.
        for (int y = 0; y < height; ++y)
            if (std::memcmp(a.plane(i) + std::size_t(y) * std::size_t(a.stride(i)),
                            b.plane(i) + std::size_t(y) * std::size_t(b.stride(i)),
                            std::size_t(width))
                != 0)
                return false;
    }
    return true;
}

#if defined(__x86_64__)
// The upper halves of the vector registers (XGETBV 1: AVX's and AVX-512's), or nothing where
// the processor cannot tell.
std::optional<bool> upperHalvesInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Bit 2 of EAX in this CPUID leaf says whether XGETBV accepts 1 in ECX. Without that the
    // instruction below would fault, so the function returns nothing instead.
    if (!__get_cpuid_count(0xd, 1, &a, &b, &c, &d) || !(a & (1u << 2)))
        return std::nullopt;
    uint32_t low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    // Bit 2 stands for the upper halves of the YMM registers, bit 6 for those of the first sixteen
    // ZMM registers. Either one set means that some wide instruction left state behind.
    return (low & ((1u << 2) | (1u << 6))) != 0;
}

// The target attribute lets this one function use an AVX intrinsic in a file built for plain
// x86-64. The processor still has to have AVX, so callers check that first.
__attribute__((target("avx"))) void clearUpperHalves()
{
    _mm256_zeroupper();
}
#endif

bool sameBytes(const VideoFrame &a, const VideoFrame &b)
{
    // The size is compared first so that memcmp is not run over buffers of different heights. The
    // stride of the first frame serves for both, so they need the same layout; alpha is compared
    // as well.
    return a.size() == b.size()
        && std::memcmp(a.bits(), b.bits(), std::size_t(a.bytesPerLine()) * a.height()) == 0;
}

} // namespace

// Works from the bottom up: the blend kernels against a scalar rule, the filter's behaviour over a
// run of frames, the combined blend and conversion against the two separate steps, and last the
// register state the kernels leave behind.
class TestLowPass : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kernels_matchTheRoundingRule_forEveryWeightAndEveryPair();
    void flash_atHalfStrength_halvesEachFrameDownToExactlyZero();
    void stillScene_atStrongestTrail_endsExactlyAtTheCameraValues();
    void history_survivesStrengthChanges_andRestartsOnANewFrameSize();
    void planes_equalTheBlendThenTheMoviesConversion_data();
    void planes_equalTheBlendThenTheMoviesConversion();
    void filter_makesPlanesOnlyForATargetThatTakesThem();
    void kernels_returnWithTheWideRegistersCleared();
};

void TestLowPass::kernels_matchTheRoundingRule_forEveryWeightAndEveryPair()
{
    // Every (camera, history) pair, placed at an odd offset too so that the kernels' bytes
    // before and after their vector loops are covered as well.
    const std::size_t n = 65536;
    std::vector<uint8_t> camera(n), history(n), expected(n), out(n);
    // The low byte of the index is the camera and the high byte the history, so 65536 entries hold
    // each pair once: index 0x1234 is camera 0x34 with history 0x12.
    for (std::size_t i = 0; i < n; ++i) {
        camera[i] = uint8_t(i);
        history[i] = uint8_t(i >> 8);
    }
    const std::vector<lowpass::Kernel> &kernels = lowpass::kernels();
    // The portable kernel has to be listed on every machine, next to whatever vector kernels the
    // processor allows.
    QVERIFY(std::any_of(kernels.begin(), kernels.end(), [](const lowpass::Kernel &k) {
        return std::strcmp(k.name, "portable") == 0;
    }));
    // The weight is the camera's share in 256ths, and both ends count: 0 keeps the history, 256
    // takes the camera.
    for (int weight = 0; weight <= 256; ++weight) {
        for (std::size_t i = 0; i < n; ++i) {
            // Example: camera 0, history 255, weight 128. The exact change is 127.5; (255 × 16383
            // + 16384) >> 15 gives 127, so the output is 128. The "- 1" in the formula is what
            // pulls an exact half down toward the history.
            const int c = camera[i], h = history[i], d = std::abs(c - h);
            // The change rounded to nearest, halves toward the history, then at least a level.
            int step = (d * (128 * weight - 1) + (1 << 14)) >> 15;
            // Without the minimum step a trail would stall short of the camera: a difference of 1
            // at weight 13 rounds to no change, frame after frame. Weight 0 is exempt because it
            // has to leave the history as it is.
            if (d > 0 && weight > 0)
                step = std::max(step, 1);
            expected[i] = uint8_t(c > h ? h + step : h - step);
            // Checks the rule itself against the exact blend. Rounding is off by half a level at
            // most, and the forced step by less than one: at difference 1 and weight 1 it moves 1
            // where 1/256 was due.
            const double exact = c * weight / 256.0 + h * (256 - weight) / 256.0;
            if (std::abs(expected[i] - exact) > 1.0)
                QFAIL(qPrintable(QStringLiteral("weight %1: %2 from camera %3 history %4")
                                     .arg(weight)
                                     .arg(expected[i])
                                     .arg(c)
                                     .arg(h)));
        }
        for (const lowpass::Kernel &kernel : kernels) {
            for (const std::size_t offset : {std::size_t(0), std::size_t(5)}) {
                // Both variants of a kernel have to give identical bytes.
                for (const lowpass::BlendFunction function : {kernel.function, kernel.cached}) {
                    // Refilled before each call so that correct output left by the previous kernel
                    // cannot hide one that writes too little.
                    std::fill(out.begin(), out.end(), uint8_t(0x5a));
                    function(camera.data() + offset,
                             history.data() + offset,
                             out.data() + offset,
                             n - offset,
                             weight);
                    if (!std::equal(out.begin() + offset, out.end(), expected.begin() + offset))
                        QFAIL(qPrintable(QStringLiteral("%1%2 differs from the rule at weight %3")
                                             .arg(QLatin1String(kernel.name))
                                             .arg(function == kernel.cached
                                                      ? QStringLiteral(" (cached stores)")
                                                      : QString())
                                             .arg(weight)));
                }
            }
        }
    }
    // The weight is (1 - strength) × 256, so strength and weight run in opposite directions. NaN
    // counts as no trail; a weight of 0 would freeze the picture on its history.
    QCOMPARE(lowpass::cameraWeight(0.5f), 128);
    QCOMPARE(lowpass::cameraWeight(0.0f), 256);
    QCOMPARE(lowpass::cameraWeight(1.0f), 0);
    QCOMPARE(lowpass::cameraWeight(std::nanf("")), 256);
}

void TestLowPass::flash_atHalfStrength_halvesEachFrameDownToExactlyZero()
{
    LowPassFilter filter;
    QCOMPARE(filter.strength(), 0.5f); // until set
    LastFrame out;
    filter.addTarget(&out);
    const QSize size(64, 36);
    filter.newFrame(synthetic::solid(size, Qt::white, 0));
    // The first frame has no history to blend with and passes as it is, hence 255 at the head of
    // the list.
    QList<int> levels {qRed(out.frame.toImage().pixel(10, 10))};
    for (int i = 1; i <= 9; ++i) {
        // The timestamps lie a thirtieth of a second apart because the weight follows the time
        // between frames; another spacing would give other levels.
        filter.newFrame(synthetic::solid(size, Qt::black, i * 33333));
        const QImage image = out.frame.toImage();
        levels.append(qRed(image.pixel(10, 10)));
        // The bottom right pixel is the last of the buffer, so this also covers the end of the
        // blended range.
        QCOMPARE(qBlue(image.pixel(63, 35)), levels.last());
        QCOMPARE(image.pixel(0, 0) >> 24, 255u); // alpha blends 255 with 255
    }
    // From 255 the step is 127, leaving 128, and from there the level halves exactly. The last
    // step, from 1 to 0, exists only because of the minimum of one level.
    QCOMPARE(levels, (QList<int> {255, 128, 64, 32, 16, 8, 4, 2, 1, 0}));
    QCOMPARE(out.frame.timestampUs(), 9 * 33333);
}

void TestLowPass::stillScene_atStrongestTrail_endsExactlyAtTheCameraValues()
{
    LowPassFilter filter;
    // The camera's weight is now only about 13 of 256. Differences below about 10 round to no
    // change and close by the minimum step, one level a frame.
    filter.setStrength(0.95f);
    LastFrame out;
    filter.addTarget(&out);
    const QSize size(320, 180);
    filter.newFrame(synthetic::frame(size, 0, 0));
    const VideoFrame still = synthetic::frame(size, 17, 0);
    int frames = 0;
    // Each frame moves a differing byte by at least one level, so 255 frames are enough for any
    // start. The limit of 400 only keeps a stalled filter from looping forever.
    while (!sameBytes(out.frame, still) && frames < 400) {
        ++frames;
        // The same pixels under a new timestamp: the filter needs time to move on between frames.
        filter.newFrame(VideoFrame(still.buffer(), frames * 33333));
    }
    QVERIFY2(sameBytes(out.frame, still), "the output never reached the still camera image");
    // The trail is a real one: it lasts for dozens of frames at this strength.
    QVERIFY2(frames > 40, qPrintable(QString::number(frames)));
    // And the output stays there.
    filter.newFrame(VideoFrame(still.buffer(), 1000000000));
    // The jump in time alters the weight at most, and where camera and history are equal there is
    // no difference for a weight to act on.
    QVERIFY(sameBytes(out.frame, still));
}

void TestLowPass::history_survivesStrengthChanges_andRestartsOnANewFrameSize()
{
    LowPassFilter filter;
    LastFrame out;
    filter.addTarget(&out);
    filter.newFrame(synthetic::solid(QSize(32, 32), Qt::white, 0));
    filter.setStrength(0.75f);
    // One frame later at 30 a second (the weight follows the time between frames).
    filter.newFrame(synthetic::solid(QSize(32, 32), Qt::black, 33333));
    // Had the new strength discarded the history, the black frame would have passed unblended and
    // this would read 0.
    QCOMPARE(qGreen(out.frame.toImage().pixel(5, 5)), 191); // 255 × 0.75 = 191.25
    // A turned camera: the first frame of the new size passes unblended.
    filter.newFrame(synthetic::solid(QSize(16, 48), Qt::white, 66667));
    QCOMPARE(out.frame.size(), QSize(16, 48));
    // Blending white over the old level of 191 at this strength would give 207, so 255 shows that
    // the history was dropped.
    QCOMPARE(qGreen(out.frame.toImage().pixel(5, 5)), 255);
    filter.removeTarget(&out);
    filter.newFrame(synthetic::solid(QSize(16, 48), Qt::black, 100000));
    // Two frames of the first size and one of the second; the frame after removeTarget() is not
    // delivered.
    QCOMPARE(out.count, 3);
}

void TestLowPass::planes_equalTheBlendThenTheMoviesConversion_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("weight");
    QTest::newRow("720p") << QSize(1280, 720) << 76;
    QTest::newRow("portrait, all camera") << QSize(720, 1280) << 256;
    QTest::newRow("width off the vector sizes") << QSize(66, 34) << 1;
    // With odd sides the last chroma column and row cover a single pixel column or row of the
    // picture, which the combined path has to treat just as libyuv does.
    QTest::newRow("odd width and height") << QSize(33, 7) << 128;
    QTest::newRow("64-pixel steps, then 32, then single pixels") << QSize(100, 6) << 200;
    QTest::newRow("one pixel, all history") << QSize(1, 1) << 0;
}

void TestLowPass::planes_equalTheBlendThenTheMoviesConversion()
{
    QFETCH(QSize, size);
    QFETCH(int, weight);
    FrameBuffer camera(size.width(), size.height()), history(size.width(), size.height());
    // A fixed seed gives the same bytes on every run, so a failing row can be repeated. Alpha is
    // random too.
    std::mt19937 random(7);
    for (FrameBuffer *frame : {&camera, &history})
        for (std::size_t i = 0; i < frame->sizeBytes(); ++i)
            frame->bits()[i] = uint8_t(random());
    FrameBuffer blended(size.width(), size.height()), fused(size.width(), size.height());
    // The reference takes two passes, the blend of the whole buffer and then libyuv's conversion.
    // blendToPlanes() below has to produce both results in one call, bit for bit.
    lowpass::blend(camera.bits(), history.bits(), blended.bits(), blended.sizeBytes(), weight);
    const auto expected
        = converted(blended.bits(), blended.bytesPerLine(), size.width(), size.height());

    PlanarBuffer planes(size.width(), size.height());
    lowpass::blendToPlanes(camera.bits(),
                           history.bits(),
                           fused.bits(),
                           fused.bytesPerLine(),
                           size.width(),
                           size.height(),
                           weight,
                           lowpass::planesOf(planes));
    // Only the visible four bytes a pixel are compared, row by row, so padding at the end of a row
    // does not matter.
    for (int y = 0; y < size.height(); ++y)
        QVERIFY2(std::memcmp(blended.scanLine(y), fused.scanLine(y), std::size_t(size.width()) * 4)
                     == 0,
                 qPrintable(QStringLiteral("row %1 of the blend").arg(y)));
    QVERIFY(samePlanes(*expected, planes));
}

void TestLowPass::filter_makesPlanesOnlyForATargetThatTakesThem()
{
    LowPassFilter filter;
    PlanesTaker taker;
    taker.wanted = QSize(64, 36);
    LastFrame other;
    filter.addTarget(&taker);
    filter.addTarget(&other);
    // This frame only starts the history and passes unblended; planes are checked from the second
    // frame on.
    filter.newFrame(synthetic::frame(QSize(64, 36), 0, 0));
    for (int i = 1; i <= 3; ++i) {
        filter.newFrame(synthetic::frame(QSize(64, 36), i, i * 33333));
        QVERIFY(taker.frame.planes());
        QCOMPARE(other.frame.planes(), taker.frame.planes()); // one frame for every target
        const VideoFrame &out = taker.frame;
        // The planes have to be the conversion of the blended picture in the same frame, not of
        // the camera's.
        QVERIFY(
            samePlanes(*converted(out.bits(), out.bytesPerLine(), 64, 36), *taker.frame.planes()));
    }
    // A size no target takes, and a filter whose targets take none: no conversion.
    filter.newFrame(synthetic::frame(QSize(32, 18), 4, 4 * 33333));
    // Two frames of the new size are needed: the first restarts the history, and only the second
    // is blended. The taker still receives both, just without planes.
    filter.newFrame(synthetic::frame(QSize(32, 18), 5, 5 * 33333));
    QVERIFY(!taker.frame.planes());
    // The next frames have the size this target wanted, so planes would still appear if the filter
    // went on heeding a removed target.
    filter.removeTarget(&taker);
    filter.newFrame(synthetic::frame(QSize(64, 36), 6, 6 * 33333));
    filter.newFrame(synthetic::frame(QSize(64, 36), 7, 7 * 33333));
    QCOMPARE(other.frame.size(), QSize(64, 36));
    QVERIFY(!other.frame.planes());
}

// Plain SSE code after wide instructions that left the registers' upper halves set runs
// several times slower on some processors: every kernel clears them before it returns, also
// past a tail of single bytes.
void TestLowPass::kernels_returnWithTheWideRegistersCleared()
{
#if !defined(__x86_64__)
    QSKIP("x86 only");
#else
    // Has to come before clearUpperHalves(), whose instruction is illegal on a processor without
    // AVX.
    if (!__builtin_cpu_supports("avx"))
        QSKIP("no wide registers here");
    clearUpperHalves();
    const std::optional<bool> before = upperHalvesInUse();
    // If the upper halves are reported in use straight after being cleared, the reading says
    // nothing about the kernels, so the test is skipped.
    if (!before || *before)
        QSKIP("this processor does not tell whether the upper halves are in use");
    // Rows of a 64-pixel step, a 32-pixel one and single pixels, and a frame that ends in
    // single bytes.
    constexpr int kWidth = 101, kHeight = 5;
    // A width of 101 is 64 + 32 + 5, which takes a row through each of those step sizes.
    FrameBuffer camera(kWidth, kHeight), history(kWidth, kHeight), out(kWidth, kHeight);
    std::memset(camera.bits(), 200, camera.sizeBytes());
    std::memset(history.bits(), 10, history.sizeBytes());
    for (const lowpass::Kernel &kernel : lowpass::kernels()) {
        for (const lowpass::BlendFunction function : {kernel.function, kernel.cached}) {
            // Cleared before each call, so that what one kernel leaves behind is not blamed on the
            // next.
            clearUpperHalves();
            // Three bytes less than the buffer ends the run inside a pixel, which forces the tail
            // of single bytes.
            function(camera.bits(), history.bits(), out.bits(), out.sizeBytes() - 3, 140);
            // Read directly after the call, before other code can change the registers. The
            // optional can be dereferenced because the probe above already returned a value on
            // this processor.
            QVERIFY2(!*upperHalvesInUse(), kernel.name);
        }
    }
    PlanarBuffer planes(kWidth, kHeight);
    clearUpperHalves();
    lowpass::blendToPlanes(camera.bits(),
                           history.bits(),
                           out.bits(),
                           out.bytesPerLine(),
                           kWidth,
                           kHeight,
                           140,
                           lowpass::planesOf(planes));
    QVERIFY2(!*upperHalvesInUse(), "blendToPlanes");
#endif
}

// Nothing here opens a window, and QImage works without a GUI application, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TestLowPass)
#include "tst_lowpass.moc"
