// SPDX-License-Identifier: GPL-3.0-or-later
// Sound and picture together: a movie of white flashes with a beep at each, played as the
// camera over and over into a recording, keeps every beep on its flash.
#include "TempHome.h"
#include "TestClock.h"

#include "platform/media/capture/MovieFileCamera.h"
#include "platform/media/encode/MovieWriter.h"

#include <QFile>
#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <numbers>

using namespace media;

namespace {

constexpr int kFps = 30;
constexpr int kRate = 48000;
constexpr QSize kSize {160, 120};
constexpr int kLoopFrames = 45; // 1.5 s
constexpr int kFlashFrames[] = {12, 31}; // 0.4 s and about 1.03 s into each round
constexpr int kBeepSamples = kRate * 60 / 1000;

bool isFlashFrame(int frame)
{
    return std::find(std::begin(kFlashFrames), std::end(kFlashFrames), frame)
        != std::end(kFlashFrames);
}

// The input: dark frames with a white flash, and silence with a 1 kHz beep starting at
// the very instant of each flash.
bool writeFlashesAndBeeps(const QString &path)
{
    MovieWriterOptions options;
    options.overflow = QueueOverflow::Wait;
    MovieWriter writer(path, kSize, options);
    writer.setAudioFormat(kRate, 1);
    if (!writer.start())
        return false;
    constexpr int perFrame = kRate / kFps;
    for (int i = 0; i < kLoopFrames; ++i) {
        const int64_t at = int64_t(i) * 1000000 / kFps;
        auto samples = std::make_shared<std::vector<float>>(std::size_t(perFrame), 0.0f);
        for (int flash : kFlashFrames) {
            for (int k = 0; k < perFrame; ++k) {
                const int sinceOnset = i * perFrame + k - flash * perFrame;
                if (sinceOnset >= 0 && sinceOnset < kBeepSamples)
                    (*samples)[std::size_t(k)] = 0.5f
                        * float(std::sin(2 * std::numbers::pi * 1000.0 * sinceOnset / kRate));
            }
        }
        AudioBuffer sound;
        sound.samples = samples;
        sound.sampleRate = kRate;
        sound.channels = 1;
        sound.timestampUs = at;
        writer.newAudio(sound);
        QImage image(kSize, QImage::Format_RGB32);
        image.fill(isFlashFrame(i) ? Qt::white : QColor(20, 20, 30));
        writer.newFrame(VideoFrame::fromImage(image, at));
    }
    return writer.finish().hasContent;
}

struct Timeline
{
    QList<double> flashesS; // times of the bright frames
    QList<double> beepsS; // onsets of the sound after a silence
};

// Reads the recording as a player does: the container's times, its edit lists applied.
Timeline readTimeline(const QString &path)
{
    Timeline timeline;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return timeline;
    avformat_find_stream_info(format, nullptr);
    AVCodecContext *decoders[2] = {};
    const int indices[2] = {av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                            av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
    for (int i = 0; i < 2; ++i) {
        if (indices[i] < 0)
            continue;
        const AVCodecParameters *parameters = format->streams[indices[i]]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], parameters);
        avcodec_open2(decoders[i], codec, nullptr);
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int quietSamples = kRate; // a beep counts only after a tenth of a second of quiet
    auto drain = [&](int which) {
        const AVRational timeBase = format->streams[indices[which]]->time_base;
        while (avcodec_receive_frame(decoders[which], frame) >= 0) {
            const double atS = double(frame->best_effort_timestamp) * av_q2d(timeBase);
            if (which == 0) {
                // The luma plane's middle line: white is far above the dark ground.
                const uint8_t *line = frame->data[0] + frame->linesize[0] * (frame->height / 2);
                int sum = 0;
                for (int x = 0; x < frame->width; ++x)
                    sum += line[x];
                if (sum / frame->width > 128)
                    timeline.flashesS.append(atS);
            } else {
                const auto *samples = reinterpret_cast<const float *>(frame->extended_data[0]);
                for (int k = 0; k < frame->nb_samples; ++k) {
                    if (std::abs(samples[k]) > 0.1f) {
                        if (quietSamples >= kRate / 10)
                            timeline.beepsS.append(atS + double(k) / frame->sample_rate);
                        quietSamples = 0;
                    } else {
                        ++quietSamples;
                    }
                }
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        for (int i = 0; i < 2; ++i) {
            if (decoders[i] && packet->stream_index == indices[i]
                && avcodec_send_packet(decoders[i], packet) >= 0)
                drain(i);
        }
        av_packet_unref(packet);
    }
    for (int i = 0; i < 2; ++i) {
        if (decoders[i] && avcodec_send_packet(decoders[i], nullptr) >= 0)
            drain(i);
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return timeline;
}

// The largest distance from each flash to the nearest beep, and how many were paired.
std::pair<double, int> worstOffsetS(const Timeline &timeline)
{
    double worst = 0;
    int paired = 0;
    for (double flash : timeline.flashesS) {
        double nearest = 1e9;
        for (double beep : timeline.beepsS) {
            if (std::abs(beep - flash) < std::abs(nearest))
                nearest = beep - flash;
        }
        if (std::abs(nearest) < 0.2) {
            worst = std::max(worst, std::abs(nearest));
            ++paired;
        }
    }
    return {worst, paired};
}

} // namespace

class TestSoundSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void finishedMovie_startsSoundWithPicture();
    void movieFileCamera_keepsEachBeepOnItsFlash_acrossLoops();

private:
    TempHome m_home;
};

void TestSoundSync::initTestCase()
{
    testclock::useVirtualUnlessRealTime();
}

void TestSoundSync::finishedMovie_startsSoundWithPicture()
{
    const QString input = m_home.documents() + QStringLiteral("/flashes.m4v");
    QVERIFY(writeFlashesAndBeeps(input));
    const Timeline timeline = readTimeline(input);
    QCOMPARE(timeline.flashesS.size(), 2);
    QCOMPARE(timeline.beepsS.size(), 2);
    const auto [worst, paired] = worstOffsetS(timeline);
    QCOMPARE(paired, 2);
    // The encoder's priming (21 ms) is hidden, not played before the sound.
    QVERIFY2(worst <= 0.002, qPrintable(QString::number(worst * 1000) + QStringLiteral(" ms")));
}

void TestSoundSync::movieFileCamera_keepsEachBeepOnItsFlash_acrossLoops()
{
    const QString input = m_home.documents() + QStringLiteral("/loop.m4v");
    QVERIFY(writeFlashesAndBeeps(input));
    MovieFileCamera camera(input);
    QVERIFY(camera.isReadable());

    // The camera plays at its own pace: a minute, 40 rounds of the file, on virtual time;
    // on the wall clock, where the wake-ups jitter and frames may drop, six rounds.
    const int seconds = testclock::isRealTime() ? 9 : 60;
    const QString recording = m_home.documents() + QStringLiteral("/recording.m4v");
    MovieWriter recorder(recording, kSize);
    camera.setAudioTarget(&recorder);
    QVERIFY(recorder.start().ok());
    camera.addTarget(&recorder);
    camera.startCapture();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.stats().framesReceived >= seconds * kFps, 120000);
    camera.stopCapture();
    camera.removeTarget(&recorder);
    camera.setAudioTarget(nullptr);
    const MovieSummary summary = recorder.finish();
    QVERIFY(summary.hasContent);

    const Timeline timeline = readTimeline(recording);
    const int rounds = int(summary.durationUs / (int64_t(kLoopFrames) * 1000000 / kFps));
    QVERIFY2(rounds >= seconds * kFps / kLoopFrames - 1, qPrintable(QString::number(rounds)));
    const auto [worst, paired] = worstOffsetS(timeline);
    // A frame dropped under load may take a flash with it, never a beep off its place.
    QVERIFY2(paired >= 2 * rounds - 4,
             qPrintable(QStringLiteral("%1 flashes paired in %2 rounds").arg(paired).arg(rounds)));
    QVERIFY2(worst <= 0.005, qPrintable(QString::number(worst * 1000) + QStringLiteral(" ms")));
    // And the last rounds are as close as the first: nothing drifts.
    QVERIFY(timeline.beepsS.last() > seconds - 2.0);
}

QTEST_GUILESS_MAIN(TestSoundSync)
#include "tst_soundsync.moc"
