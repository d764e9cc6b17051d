// SPDX-License-Identifier: GPL-3.0-or-later
#include "X264Tuning.h"

#include "platform/foundation/BoundedQueue.h"
#include "platform/foundation/NamedThread.h"
#include "platform/media/FFmpegHandles.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

Q_LOGGING_CATEGORY(lcX264, "vantory.media.x264")

namespace media {

namespace {

constexpr int kMaxThreads = 6;
// The encoder may take this share of each frame's time on its cores: the camera, the
// filter and the preview need the rest, and a busy machine takes some.
constexpr double kEncoderShare = 0.5;
constexpr int kTimedFrames = 24;
constexpr int kWarmUpFrames = 6;
constexpr int kStartPreset = 1; // superfast: the fastest that is not ultrafast's last resort
constexpr int kPresetCount = int(std::size(kX264Presets));

struct Key
{
    int width;
    int height;
    int fps;
    bool operator<(const Key &other) const
    {
        return std::tie(width, height, fps) < std::tie(other.width, other.height, other.fps);
    }
    bool operator==(const Key &) const = default;
};

std::mutex g_mutex; // the choices
std::map<Key, int> g_chosen; // index into kX264Presets
std::mutex g_measuring; // one measurement at a time
std::atomic<bool> g_abandoning {false}; // the application is ending: no more frames
constexpr double kAbandoned = -2;

int presetIndex(const QByteArray &preset)
{
    for (int i = 0; i < kPresetCount; ++i) {
        if (preset == kX264Presets[i])
            return i;
    }
    return -1;
}

// Pictures that cost what a camera's do: a texture that moves, with fresh noise on it.
void drawCalibrationFrame(AVFrame *picture, int index)
{
    uint32_t state = 2654435761u * uint32_t(index + 1);
    for (int y = 0; y < picture->height; ++y) {
        uint8_t *line = picture->data[0] + y * picture->linesize[0];
        for (int x = 0; x < picture->width; ++x) {
            const int u = (x + 3 * index) / 8;
            const int v = (y + 2 * index) / 8;
            const uint32_t texture = (uint32_t(u) * 73856093u ^ uint32_t(v) * 19349663u) >> 24;
            state = state * 1664525u + 1013904223u;
            line[x] = uint8_t(std::clamp(int(texture / 2 + 48) + int(state >> 29) - 4, 16, 235));
        }
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < picture->height / 2; ++y) {
            uint8_t *line = picture->data[plane] + y * picture->linesize[plane];
            for (int x = 0; x < picture->width / 2; ++x)
                line[x] = uint8_t(128 + ((x + y + index) / 16 % 16) - 8);
        }
    }
}

// Wall time per frame at this preset, in microseconds; negative when it cannot be
// measured (no libx264), kAbandoned when the application is ending.
double microsecondsPerFrame(QSize size, int fps, int preset, int threads, int frames)
{
    quietFFmpegLog();
    const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        return -1;
    AVCodecContextUPtr codec(avcodec_alloc_context3(h264));
    AVFrameUPtr picture(av_frame_alloc());
    AVPacketUPtr packet(av_packet_alloc());
    if (!codec || !picture || !packet)
        return -1;
    codec->width = size.width();
    codec->height = size.height();
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational {1, fps};
    codec->framerate = AVRational {fps, 1};
    codec->gop_size = fps;
    codec->max_b_frames = 0;
    applyH264Options(codec.get(), kX264Presets[preset], threads);
    if (avcodec_open2(codec.get(), h264, nullptr) < 0)
        return -1;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = size.width();
    picture->height = size.height();
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return -1;
    // The frames' time is that of sending them all and draining whatever the encoder
    // held back.
    using Clock = std::chrono::steady_clock;
    Clock::duration spent {};
    auto drain = [&] {
        while (avcodec_receive_packet(codec.get(), packet.get()) >= 0)
            av_packet_unref(packet.get());
    };
    for (int i = 0; i < frames; ++i) {
        if (g_abandoning)
            return kAbandoned;
        if (av_frame_make_writable(picture.get()) < 0)
            return -1;
        drawCalibrationFrame(picture.get(), i);
        picture->pts = i;
        const auto before = Clock::now();
        if (avcodec_send_frame(codec.get(), picture.get()) < 0)
            return -1;
        drain();
        spent += Clock::now() - before;
    }
    const auto before = Clock::now();
    if (avcodec_send_frame(codec.get(), nullptr) < 0)
        return -1;
    drain();
    spent += Clock::now() - before;
    return std::chrono::duration<double, std::micro>(spent).count() / frames;
}

// A turned movie costs the same: one measurement serves both holds.
Key keyOf(QSize size, int fps)
{
    return Key {std::max(size.width(), size.height()),
                std::min(size.width(), size.height()),
                std::max(1, fps)};
}

} // namespace

int usableCores()
{
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
#endif
    return std::max(1, QThread::idealThreadCount());
}

int x264Threads()
{
    return std::clamp(usableCores(), 1, kMaxThreads);
}

bool applyH264Options(AVCodecContext *codec, const QByteArray &preset, int threads)
{
    codec->thread_count = threads;
    // Real time: no look-ahead, no reordering. Each thread encodes a frame of its own
    // rather than a slice of every frame: a file can wait a frame per thread for its
    // packets, and slices cost bits (a tenth of them on two cores) and are slower.
    const bool ok = av_opt_set(codec->priv_data, "preset", preset.constData(), 0) >= 0
        && av_opt_set(codec->priv_data, "tune", "zerolatency", 0) >= 0
        && av_opt_set(codec->priv_data, "forced-idr", "1", 0) >= 0
        && av_opt_set(codec->priv_data, "x264-params", "scenecut=0:sliced-threads=0", 0) >= 0;
    return ok;
}

QByteArray chooseX264Preset(QSize size, int fps)
{
    const Key key = keyOf(size, fps);
    std::lock_guard measuring(g_measuring);
    {
        std::lock_guard lock(g_mutex);
        if (const auto found = g_chosen.find(key); found != g_chosen.end())
            return kX264Presets[found->second];
    }
    const int threads = x264Threads();
    const double budgetUs = 1e6 / key.fps * kEncoderShare;
    const QSize measuredSize(key.width, key.height);
    int chosen = 0;
    QStringList measured;
    // The first encoder opened pays for what later ones find ready (the library's tables,
    // its threads, the pages of its buffers), which is no preset's cost.
    microsecondsPerFrame(measuredSize, key.fps, kStartPreset, threads, kWarmUpFrames);
    for (int preset = kStartPreset; preset < kPresetCount; ++preset) {
        double costUs = microsecondsPerFrame(measuredSize, key.fps, preset, threads, kTimedFrames);
        if (costUs > budgetUs) {
            // A moment's load elsewhere is no preset's cost either: over the budget twice.
            const double again
                = microsecondsPerFrame(measuredSize, key.fps, preset, threads, kTimedFrames);
            if (again == kAbandoned)
                costUs = again;
            else if (again >= 0)
                costUs = std::min(costUs, again);
        }
        if (costUs == kAbandoned)
            return kX264Presets[kStartPreset]; // half measured: nothing is chosen from it
        if (costUs < 0) {
            chosen = kStartPreset; // not libx264: its own defaults, unmeasured
            break;
        }
        measured.append(QStringLiteral("%1 %2 ms")
                            .arg(QLatin1String(kX264Presets[preset]))
                            .arg(costUs / 1000, 0, 'f', 1));
        if (costUs > budgetUs)
            break;
        chosen = preset;
    }
    {
        std::lock_guard lock(g_mutex);
        g_chosen[key] = chosen;
    }
    qCInfo(lcX264) << size << "at" << key.fps << "fps on" << threads
                   << "threads:" << kX264Presets[chosen] << "("
                   << measured.join(QStringLiteral(", ")) << "; budget" << budgetUs / 1000
                   << "ms )";
    return kX264Presets[chosen];
}

QByteArray currentX264Preset(QSize size, int fps)
{
    std::lock_guard lock(g_mutex);
    const auto found = g_chosen.find(keyOf(size, fps));
    return kX264Presets[found != g_chosen.end() ? found->second : kStartPreset];
}

namespace {

// Owned here; it ends with the application object at the latest (a measurement still
// running must not outlive what it logs through), or at exit where there is none. One
// thread measures the sizes asked for in turn: asking never waits for the one before,
// which under load takes seconds, on a caller that is the GUI thread.
struct Measurement
{
    // Sizes are few: one asked for while this many wait is left at superfast, and said.
    platform::BoundedQueue<Key> pending {16, platform::QueueOverflow::DropNewest};
    std::mutex mutex; // the thread's start and end
    std::thread thread;

    void add(const Key &key)
    {
        std::lock_guard lock(mutex);
        const platform::PushOutcome outcome = pending.pushUnlessQueued(key);
        if (outcome == platform::PushOutcome::Dropped)
            qCWarning(lcX264) << "too many sizes to measure at once:" << key.width << "x"
                              << key.height << "stays at" << kX264Presets[kStartPreset];
        if (outcome != platform::PushOutcome::Closed && !thread.joinable())
            thread = platform::startNamedThread("x264 measure", [this] { run(); });
    }

    void run()
    {
        while (const std::optional<Key> key = pending.pop())
            chooseX264Preset(QSize(key->width, key->height), key->fps);
    }

    // Ends the measurement under way at its next frame; those not begun are dropped.
    void join()
    {
        std::thread ending;
        {
            std::lock_guard lock(mutex);
            pending.close();
            pending.clear();
            ending = std::move(thread);
        }
        g_abandoning = true;
        if (ending.joinable())
            ending.join();
        g_abandoning = false;
        pending.reopen();
    }
    ~Measurement() { join(); }
};

Measurement &measurement()
{
    static Measurement shared;
    return shared;
}

} // namespace

void prepareX264Preset(QSize size, int fps)
{
    static const bool joinedWithTheApplication = [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(endX264Measurements);
        return true;
    }();
    Q_UNUSED(joinedWithTheApplication);
    measurement().add(keyOf(size, fps));
}

void endX264Measurements()
{
    measurement().join();
}

void x264FellBehind(QSize size, int fps, const QByteArray &preset)
{
    const Key key = keyOf(size, fps);
    const int index = presetIndex(preset);
    std::lock_guard lock(g_mutex);
    const auto found = g_chosen.find(key);
    if (index <= 0 || found == g_chosen.end() || found->second != index)
        return;
    found->second = index - 1;
    qCWarning(lcX264) << preset << "could not keep up: later movies take"
                      << kX264Presets[index - 1];
}

} // namespace media
