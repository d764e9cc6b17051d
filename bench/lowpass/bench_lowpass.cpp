// SPDX-License-Identifier: GPL-3.0-or-later
// One 1280 by 720 RGBA frame blended with its history: every kernel this processor runs,
// OpenCV's addWeighted on the same buffers, and the fastest loops that only read two frames
// and write one (the memory floor, with plain and with streaming stores). Then the work of
// a recorded frame: the blend and the movie's conversion to YUV 4:2:0, as two passes (the
// blend, then libyuv's ARGBToI420 of its output) and as the one pass the filter makes while
// a writer takes its frames, beside the floor of that work (read two frames, write one and
// the three planes).
//
//   bench_lowpass [rounds]
//
// Two settings, each timed variant by variant in turn within every round (the order turns
// each round), so that a change in the machine's load touches every variant alike:
// - the application's data flow: the camera has just written its frame, the history is the
//   previous output, which the preview and the encoder have just read;
// - from memory: a ring of frame triples larger than any last-level cache.
// Pinned to the first core the process may run on, so that `taskset -c N` chooses it.
#include "platform/media/VideoFrame.h"
#include "platform/media/trail/LowPassKernel.h"
#include "platform/media/trail/LowPassPlanes.h"

#include <libyuv/convert_from_argb.h>

#if defined(VANTORY_HAVE_OPENCV)
#include <opencv2/core.hpp>
#endif

#include "PinnedCore.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 4;
constexpr float kStrength = 0.725f;

using Work = std::function<void(const uint8_t *camera, const uint8_t *history, uint8_t *out)>;

struct Variant
{
    std::string name;
    Work work;
    std::vector<double> flowUs;
    std::vector<double> memoryUs;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The floor asks for its input lines ahead as the kernels do, so that it stays the fastest
// way to read two frames and write one: each stream 1 KB further than the one before (the
// frames start at the same place in a page, and at one distance their lines asked for fall
// into the same cache set at once).
inline void prefetch(const uint8_t *a, const uint8_t *b, std::size_t at)
{
    if ((at & 63) == 0) {
        _mm_prefetch(reinterpret_cast<const char *>(a + at + 2048), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(b + at + 3072), _MM_HINT_T0);
    }
}

// Plain stores read each output line in first: asked for ahead too, as the SSE2 kernel does.
inline void prefetchOut(const uint8_t *out, std::size_t at)
{
    if ((at & 63) == 0)
        _mm_prefetch(reinterpret_cast<const char *>(out + at + 4096), _MM_HINT_T0);
}

__attribute__((target("avx2"))) void
readTwoWriteOne(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes)
{
    for (std::size_t i = 0; i + 32 <= bytes; i += 32) {
        prefetch(a, b, i);
        prefetchOut(out, i);
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i *>(b + i));
        _mm256_store_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(x, y));
    }
}

__attribute__((target("avx2"))) void
readTwoStreamOne(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes)
{
    for (std::size_t i = 0; i + 32 <= bytes; i += 32) {
        prefetch(a, b, i);
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i *>(b + i));
        _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(x, y));
    }
    _mm_sfence();
}

void readTwoWriteOneSse2(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes)
{
    for (std::size_t i = 0; i + 16 <= bytes; i += 16) {
        prefetch(a, b, i);
        prefetchOut(out, i);
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i *>(b + i));
        _mm_store_si128(reinterpret_cast<__m128i *>(out + i), _mm_or_si128(x, y));
    }
}

void readTwoStreamOneSse2(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes)
{
    for (std::size_t i = 0; i + 16 <= bytes; i += 16) {
        prefetch(a, b, i);
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i y = _mm_load_si128(reinterpret_cast<const __m128i *>(b + i));
        _mm_stream_si128(reinterpret_cast<__m128i *>(out + i), _mm_or_si128(x, y));
    }
    _mm_sfence();
}

// Streams a plane's worth of bytes: the planes' share of the floor of a recorded frame.
__attribute__((target("avx2"))) void streamFill(uint8_t *out, std::size_t bytes, uint8_t byte)
{
    const __m256i value = _mm256_set1_epi8(char(byte));
    for (std::size_t i = 0; i + 32 <= bytes; i += 32)
        _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i), value);
    _mm_sfence();
}

// What the preview and the encoder do to an output before the next camera frame: read it.
uint64_t readAll(const uint8_t *frame)
{
    uint64_t sum = 0;
    for (std::size_t i = 0; i < kBytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, frame + i, 8);
        sum += word;
    }
    return sum;
}

uint8_t *alignedBuffer()
{
    return static_cast<uint8_t *>(std::aligned_alloc(64, kBytes));
}

std::string processorName()
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

template<typename Clock = std::chrono::steady_clock>
double timeUs(const std::function<void()> &work)
{
    const auto begin = Clock::now();
    work();
    return std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::max(11, std::atoi(argv[1])) : 201;
    const int core = bench::pinToFirstAllowedCore();

    const int weight = media::lowpass::cameraWeight(kStrength);
    std::vector<Variant> variants;
    for (const media::lowpass::Kernel &kernel : media::lowpass::kernels())
        variants.push_back({kernel.name,
                            [fn = kernel.function, weight](auto c, auto h, auto o) {
                                fn(c, h, o, kBytes, weight);
                            },
                            {},
                            {}});
#if defined(VANTORY_HAVE_OPENCV)
    cv::setNumThreads(1);
    variants.push_back(
        {"OpenCV addWeighted",
         [](const uint8_t *c, const uint8_t *h, uint8_t *o) {
             const cv::Mat camera(kHeight, kWidth, CV_8UC4, const_cast<uint8_t *>(c));
             const cv::Mat history(kHeight, kWidth, CV_8UC4, const_cast<uint8_t *>(h));
             cv::Mat out(kHeight, kWidth, CV_8UC4, o);
             cv::addWeighted(camera, 1.0 - kStrength, history, kStrength, 0.0, out);
         },
         {},
         {}});
#endif
    const bool avx2 = __builtin_cpu_supports("avx2");
    const std::size_t floorStores = variants.size();
    variants.push_back({"floor, plain stores",
                        [avx2](auto c, auto h, auto o) {
                            avx2 ? readTwoWriteOne(c, h, o, kBytes)
                                 : readTwoWriteOneSse2(c, h, o, kBytes);
                        },
                        {},
                        {}});
    variants.push_back({"floor, streaming stores",
                        [avx2](auto c, auto h, auto o) {
                            avx2 ? readTwoStreamOne(c, h, o, kBytes)
                                 : readTwoStreamOneSse2(c, h, o, kBytes);
                        },
                        {},
                        {}});

    // A recorded frame: the history blended and converted for the movie.
    media::PlanarBuffer planes(kWidth, kHeight);
    const media::lowpass::Planes planeView {planes.plane(0),
                                            planes.stride(0),
                                            planes.plane(1),
                                            planes.stride(1),
                                            planes.plane(2),
                                            planes.stride(2)};
    const std::size_t lumaBytes = std::size_t(planes.stride(0)) * kHeight;
    const std::size_t chromaBytes = std::size_t(planes.stride(1)) * (kHeight / 2);
    std::vector<Variant> recorded;
    recorded.push_back({"two passes (blend, convert)",
                        [&](auto c, auto h, auto o) {
                            media::lowpass::blend(c, h, o, kBytes, weight);
                            libyuv::ARGBToI420(o,
                                               kWidth * 4,
                                               planes.plane(0),
                                               planes.stride(0),
                                               planes.plane(1),
                                               planes.stride(1),
                                               planes.plane(2),
                                               planes.stride(2),
                                               kWidth,
                                               kHeight);
                        },
                        {},
                        {}});
    recorded.push_back({"one pass (blendToPlanes)",
                        [&](auto c, auto h, auto o) {
                            media::lowpass::blendToPlanes(
                                c, h, o, kWidth * 4, kWidth, kHeight, weight, planeView);
                        },
                        {},
                        {}});
    // The planes are small enough for the caches: plain stores may beat streaming there, so
    // both are timed and the lower is the floor, as for the frame.
    recorded.push_back(
        {"floor, planes plain stores",
         [&, avx2](auto c, auto h, auto o) {
             avx2 ? readTwoStreamOne(c, h, o, kBytes) : readTwoStreamOneSse2(c, h, o, kBytes);
             std::memset(planes.plane(0), o[kBytes - 1], lumaBytes + 2 * chromaBytes);
         },
         {},
         {}});
    recorded.push_back({"floor, planes streamed",
                        [&, avx2](auto c, auto h, auto o) {
                            avx2 ? readTwoStreamOne(c, h, o, kBytes)
                                 : readTwoStreamOneSse2(c, h, o, kBytes);
                            // What stays of the camera frame's last read, as a plane's value.
                            streamFill(planes.plane(0), lumaBytes, o[kBytes - 1]);
                            streamFill(planes.plane(1), 2 * chromaBytes, o[kBytes - 1]);
                        },
                        {},
                        {}});

    // Two camera pictures, so that consecutive frames differ as a camera's do.
    std::vector<uint8_t *> pictures {alignedBuffer(), alignedBuffer()};
    std::mt19937 random(1);
    for (uint8_t *picture : pictures)
        for (std::size_t i = 0; i < kBytes; ++i)
            picture[i] = uint8_t(random());

    // The application's pools: four camera buffers, four outputs.
    std::vector<uint8_t *> cameraPool, outputPool;
    for (int i = 0; i < 4; ++i) {
        cameraPool.push_back(alignedBuffer());
        outputPool.push_back(alignedBuffer());
        std::memcpy(outputPool.back(), pictures[1], kBytes);
    }
    constexpr int kRing = 24;
    std::vector<uint8_t *> ring;
    for (int i = 0; i < 3 * kRing; ++i) {
        ring.push_back(alignedBuffer());
        std::memcpy(ring.back(), pictures[std::size_t(i % 2)], kBytes);
    }

    uint64_t sink = 0;
    std::size_t step = 0, slot = 0;
    const std::size_t blends = variants.size();
    for (Variant &variant : recorded)
        variants.push_back(std::move(variant));
    const std::size_t n = variants.size();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            Variant &variant = variants[(k + std::size_t(round)) % n];
            // The data flow: the previous output read by its consumers, a fresh camera frame.
            uint8_t *history = outputPool[step % 4];
            uint8_t *camera = cameraPool[step % 4];
            uint8_t *out = outputPool[(step + 1) % 4];
            sink += readAll(history);
            std::memcpy(camera, pictures[step % 2], kBytes);
            variant.flowUs.push_back(timeUs([&] { variant.work(camera, history, out); }));
            ++step;
            // From memory: a triple not touched for a whole turn of the ring.
            uint8_t **triple = &ring[3 * (slot++ % kRing)];
            variant.memoryUs.push_back(
                timeUs([&] { variant.work(triple[0], triple[1], triple[2]); }));
        }
    }

    std::printf("%s, core %d\n", processorName().c_str(), core);
    std::printf("frame %dx%d RGBA, strength %.3f, %d rounds, variants alternated, medians\n",
                kWidth,
                kHeight,
                double(kStrength),
                rounds);
    std::printf("  %-26s %12s %12s\n", "", "data flow", "from memory");
    for (std::size_t i = 0; i < blends; ++i) {
        const Variant &variant = variants[i];
        std::printf("  %-26s %9.1f us %9.1f us\n",
                    variant.name.c_str(),
                    median(variant.flowUs),
                    median(variant.memoryUs));
    }
    const double flowFloor
        = std::min(median(variants[floorStores].flowUs), median(variants[floorStores + 1].flowUs));
    const double memoryFloor = std::min(median(variants[floorStores].memoryUs),
                                        median(variants[floorStores + 1].memoryUs));
    std::printf("ratios, data flow / from memory:\n");
    for (std::size_t i = 0; i < floorStores; ++i)
        std::printf("  %-26s %5.2f / %5.2f the floor\n",
                    variants[i].name.c_str(),
                    median(variants[i].flowUs) / flowFloor,
                    median(variants[i].memoryUs) / memoryFloor);
#if defined(VANTORY_HAVE_OPENCV)
    const Variant &opencv = variants[floorStores - 1];
    for (std::size_t i = 0; i + 1 < floorStores; ++i)
        std::printf("  OpenCV / %-17s %5.2f / %5.2f%s\n",
                    variants[i].name.c_str(),
                    median(opencv.flowUs) / median(variants[i].flowUs),
                    median(opencv.memoryUs) / median(variants[i].memoryUs),
                    variants[i].name == "sse2" ? "  (goal >= 1.5)" : "");
#else
    std::printf("OpenCV not found: no peer figure (scripts/deps --bench installs it; configure "
                "again after)\n");
#endif
    std::printf("a recorded frame: blend and YUV 4:2:0 (%s kernel)\n",
                media::lowpass::bestBlendName());
    std::printf("  %-28s %12s %12s\n", "", "data flow", "from memory");
    const double recordedFlowFloor
        = std::min(median(variants[n - 2].flowUs), median(variants[n - 1].flowUs));
    const double recordedMemoryFloor
        = std::min(median(variants[n - 2].memoryUs), median(variants[n - 1].memoryUs));
    for (std::size_t i = blends; i < n; ++i)
        std::printf("  %-28s %9.1f us %9.1f us  %5.2f / %5.2f the floor\n",
                    variants[i].name.c_str(),
                    median(variants[i].flowUs),
                    median(variants[i].memoryUs),
                    median(variants[i].flowUs) / recordedFlowFloor,
                    median(variants[i].memoryUs) / recordedMemoryFloor);
    std::printf(
        "goals: portable <= 2.5 the floor, sse2 >= 1.5 OpenCV, one pass <= 1.1 its floor\n");
    std::printf("the application's kernel: %s (VANTORY_LOWPASS_KERNEL chooses another)\n",
                media::lowpass::bestBlendName());
    for (uint8_t *buffer : ring)
        std::free(buffer);
    for (int i = 0; i < 4; ++i) {
        std::free(cameraPool[std::size_t(i)]);
        std::free(outputPool[std::size_t(i)]);
    }
    for (uint8_t *picture : pictures)
        std::free(picture);
    return sink == 42 ? 2 : 0; // keeps the consumers' reads
}
