// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/capture/ArgbScaling.h"

#include <QTest>

#include <libyuv/scale_argb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

using media::ArgbScaler;

namespace {

struct Picture
{
    int width;
    int height;
    int stride;
    std::vector<uint8_t> bytes;
    uint8_t *row(int y) { return bytes.data() + std::size_t(y) * std::size_t(stride); }
    const uint8_t *pixel(int x, int y) const
    {
        return bytes.data() + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4;
    }
};

// Exactly as large as its rows: scaled from guarded memory, a read past the last pixel
// faults.
Picture smoothPicture(int width, int height)
{
    Picture p {width, height, width * 4, std::vector<uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *px = p.row(y) + 4 * x;
            px[0] = uint8_t(127.5 + 127.5 * std::sin(x * 0.015 + y * 0.01));
            px[1] = uint8_t(127.5 + 127.5 * std::cos(x * 0.007 - y * 0.012));
            px[2] = uint8_t(127.5 + 127.5 * std::sin((x + y) * 0.005));
            px[3] = 255;
        }
    return p;
}

// Rows wider than the picture, the rest of each row a canary the scaler must leave alone.
constexpr uint8_t kCanary = 0xA5;
Picture canvas(int width, int height)
{
    const int stride = width * 4 + 12;
    return {width,
            height,
            stride,
            std::vector<uint8_t>(std::size_t(stride) * std::size_t(height), kCanary)};
}

// Bytes that end where an unreadable page begins, and begin just after one: a read or a
// write past either end faults in any build, also in vector code no sanitizer sees into.
class Guarded
{
public:
    explicit Guarded(std::size_t size)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t pages = (size + page - 1) / page;
        m_mapped = (pages + 2) * page;
        m_base = static_cast<uint8_t *>(
            mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        Q_ASSERT(m_base != MAP_FAILED);
        mprotect(m_base, page, PROT_NONE);
        mprotect(m_base + (pages + 1) * page, page, PROT_NONE);
        m_data = m_base + (pages + 1) * page - size;
    }
    ~Guarded() { munmap(m_base, m_mapped); }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    uint8_t *data() const { return m_data; }

private:
    uint8_t *m_base;
    std::size_t m_mapped;
    uint8_t *m_data;
};

void scale(ArgbScaler &scaler, const Picture &from, Picture &to)
{
    Guarded source(from.bytes.size());
    Guarded target(to.bytes.size());
    std::memcpy(source.data(), from.bytes.data(), from.bytes.size());
    std::memcpy(target.data(), to.bytes.data(), to.bytes.size());
    scaler.scale(source.data(),
                 from.stride,
                 from.width,
                 from.height,
                 target.data(),
                 to.stride,
                 to.width,
                 to.height);
    std::memcpy(to.bytes.data(), target.data(), to.bytes.size());
}

uint8_t mixed(uint8_t a, uint8_t b, int fraction)
{
    return uint8_t((a * (64 - fraction) + b * fraction + 32) / 64);
}

void verifyCanary(const Picture &to)
{
    for (int y = 0; y < to.height; ++y)
        for (int i = to.width * 4; i < to.stride; ++i)
            QCOMPARE(int(to.bytes[std::size_t(y) * std::size_t(to.stride) + std::size_t(i)]),
                     int(kCanary));
}

} // namespace

class TestArgbScaling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizes_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("camera into the phone window") << QSize(720, 1280) << QSize(414, 736);
        QTest::newRow("a crop of it, odd sizes") << QSize(719, 1203) << QSize(413, 691);
        QTest::newRow("more than halved") << QSize(1920, 1080) << QSize(414, 233);
        QTest::newRow("exactly halved") << QSize(64, 48) << QSize(32, 24);
        QTest::newRow("a third, on source pixels") << QSize(96, 30) << QSize(32, 10);
        QTest::newRow("same size") << QSize(40, 9) << QSize(40, 9);
        QTest::newRow("enlarged") << QSize(64, 36) << QSize(171, 97);
        QTest::newRow("two by two") << QSize(2, 2) << QSize(19, 5);
        QTest::newRow("to one pixel") << QSize(33, 17) << QSize(1, 1);
        QTest::newRow("one pixel across") << QSize(1, 40) << QSize(9, 20);
    }

    // The picture comes out as libyuv's own bilinear scale makes it, give or take the
    // rounding and a fraction of a pixel's position, and nothing around it is written.
    void sizes()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const Picture source = smoothPicture(from.width(), from.height());
        Picture ours = canvas(to.width(), to.height());
        Picture theirs = canvas(to.width(), to.height());
        ArgbScaler scaler;
        for (int pass = 0; pass < 2; ++pass) // the second with the tables kept
            scale(scaler, source, ours);
        libyuv::ARGBScale(source.bytes.data(),
                          source.stride,
                          from.width(),
                          from.height(),
                          theirs.bytes.data(),
                          theirs.stride,
                          to.width(),
                          to.height(),
                          libyuv::kFilterBilinear);
        verifyCanary(ours);
        int worst = 0;
        for (int y = 0; y < to.height(); ++y)
            for (int x = 0; x < to.width(); ++x)
                for (int c = 0; c < 4; ++c)
                    worst = std::max(worst, std::abs(ours.pixel(x, y)[c] - theirs.pixel(x, y)[c]));
        // The picture changes by at most two levels a pixel; libyuv's taps drift from the
        // pixel centres by up to 0.75 of a pixel toward the far edges, and its columns weigh
        // their two pixels 127/128 in all (two levels dark at white).
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("off by %1 levels").arg(worst)));
        QCOMPARE(int(ours.pixel(to.width() - 1, to.height() - 1)[3]), 255);
    }

    // The vector code's bytes are those of its formula, at every tap, for every path (eight
    // columns through permutes, through loads of their own, one at a time at the end; rows
    // blended, taken as they are, the last one clamped).
    void bytes_data() { sizes_data(); }
    void bytes()
    {
        if (std::strcmp(ArgbScaler::method(), "avx2") != 0)
            QSKIP("libyuv's own code scales on this processor");
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        if (from.width() < 2 || from.height() < 2)
            QSKIP("libyuv's own code scales pictures this thin");
        Picture source = smoothPicture(from.width(), from.height());
        for (std::size_t i = 0; i < source.bytes.size(); i += 7)
            source.bytes[i] = uint8_t(i * 131); // sharp changes too
        Picture ours = canvas(to.width(), to.height());
        ArgbScaler scaler;
        scale(scaler, source, ours);
        for (int y = 0; y < to.height(); ++y) {
            const ArgbScaler::Tap row = ArgbScaler::tap(y, from.height(), to.height());
            for (int x = 0; x < to.width(); ++x) {
                const ArgbScaler::Tap column = ArgbScaler::tap(x, from.width(), to.width());
                for (int c = 0; c < 4; ++c) {
                    const auto at = [&](int dx, int dy) {
                        return source.pixel(column.first + dx, row.first + dy)[c];
                    };
                    const uint8_t expected = mixed(mixed(at(0, 0), at(0, 1), row.fraction),
                                                   mixed(at(1, 0), at(1, 1), row.fraction),
                                                   column.fraction);
                    if (ours.pixel(x, y)[c] != expected)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 byte %3: %4, not %5")
                                             .arg(x)
                                             .arg(y)
                                             .arg(c)
                                             .arg(ours.pixel(x, y)[c])
                                             .arg(expected)));
                }
            }
        }
    }

    // Pixel centres line up: an edge stays where it is, the first and last pixels map to
    // the picture's own first and last, and no tap reaches past the picture.
    void taps()
    {
        QCOMPARE(ArgbScaler::tap(0, 720, 414).first, 0);
        const ArgbScaler::Tap last = ArgbScaler::tap(413, 720, 414);
        QCOMPARE(last.first + 1, 719);
        QCOMPARE(ArgbScaler::tap(0, 64, 32).fraction, 32); // between source pixels 0 and 1
        QCOMPARE(ArgbScaler::tap(5, 64, 32).first, 10);
        QCOMPARE(ArgbScaler::tap(3, 96, 32).first, 10); // on source pixel 10
        QCOMPARE(ArgbScaler::tap(3, 96, 32).fraction, 0);
        const ArgbScaler::Tap enlarged = ArgbScaler::tap(0, 10, 40); // left of the first centre
        QCOMPARE(enlarged.first, 0);
        QCOMPARE(enlarged.fraction, 0);
        QCOMPARE(ArgbScaler::tap(39, 10, 40).first, 8);
        QCOMPARE(ArgbScaler::tap(39, 10, 40).fraction, 64); // clamped to the last pixel
        for (int dst : {1, 7, 413, 414, 1000})
            for (int i = 0; i < dst; ++i) {
                const ArgbScaler::Tap t = ArgbScaler::tap(i, 720, dst);
                QVERIFY(t.first >= 0 && t.first + 1 < 720);
                QVERIFY(t.fraction >= 0 && t.fraction <= 64);
            }
    }
};

QTEST_GUILESS_MAIN(TestArgbScaling)
#include "tst_argbscaling.moc"
