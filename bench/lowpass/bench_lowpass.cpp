// One 1280 by 720 RGBA frame blended with its history: our kernel, OpenCV's addWeighted on
// the same buffers, and the fastest loop that only reads two frames and writes one (the
// memory floor). Pinned to one core; medians of many runs.
#include "platform/media/LowPassKernel.h"

#if defined(VANTORY_HAVE_OPENCV)
#include <opencv2/core.hpp>
#endif

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 4;

double medianUs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

__attribute__((target("avx2"))) void
readTwoWriteOne(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes)
{
    for (std::size_t i = 0; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i *>(b + i));
        _mm256_store_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(x, y));
    }
}

__attribute__((target("avx2"))) void
readTwoStreamOne(const uint8_t *a, const uint8_t *b, uint8_t *out, std::size_t bytes)
{
    for (std::size_t i = 0; i + 32 <= bytes; i += 32) {
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(a + i));
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i *>(b + i));
        _mm256_stream_si256(reinterpret_cast<__m256i *>(out + i), _mm256_or_si256(x, y));
    }
    _mm_sfence();
}

uint8_t *alignedBuffer()
{
    return static_cast<uint8_t *>(std::aligned_alloc(64, kBytes));
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(11, std::atoi(argv[1])) : 301;
    // The first core this process may run on, so that `taskset -c N` picks a quiet one.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int core = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed))
            ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        std::printf("note: could not pin to one core\n");

    uint8_t *camera = alignedBuffer();
    uint8_t *history = alignedBuffer();
    uint8_t *out = alignedBuffer();
    std::mt19937 random(1);
    for (std::size_t i = 0; i < kBytes; ++i) {
        camera[i] = uint8_t(random());
        history[i] = uint8_t(random());
    }
    std::memset(out, 0, kBytes);
    const float strength = 0.725f;
    const int weight = media::lowpass::cameraWeight(strength);

    const double ours
        = medianUs(runs, [&] { media::lowpass::blend(camera, history, out, kBytes, weight); });
    const double portable = medianUs(std::max(11, runs / 10), [&] {
        media::lowpass::blendPortable(camera, history, out, kBytes, weight);
    });
    // Where a wider kernel won, the AVX2 one too: the processors most people have.
    const bool avx2Too = __builtin_cpu_supports("avx2")
        && std::strcmp(media::lowpass::bestBlendName(), "avx2") != 0;
    const double avx2 = avx2Too
        ? medianUs(runs, [&] { media::lowpass::blendAvx2(camera, history, out, kBytes, weight); })
        : 0.0;
    const double floorStore
        = medianUs(runs, [&] { readTwoWriteOne(camera, history, out, kBytes); });
    const double floorStream
        = medianUs(runs, [&] { readTwoStreamOne(camera, history, out, kBytes); });
    const double floor = std::min(floorStore, floorStream);

    std::printf("frame %dx%d RGBA, %d runs, one core, medians\n", kWidth, kHeight, runs);
    std::printf("  ours (%s)            %8.1f us\n", media::lowpass::bestBlendName(), ours);
    if (avx2Too)
        std::printf("  ours (avx2)            %8.1f us\n", avx2);
    std::printf("  ours (portable)        %8.1f us\n", portable);
    std::printf("  read 2 + write 1 floor %8.1f us (stores %.1f, streaming %.1f)\n",
                floor,
                floorStore,
                floorStream);
#if defined(VANTORY_HAVE_OPENCV)
    cv::setNumThreads(1);
    cv::Mat c(kHeight, kWidth, CV_8UC4, camera);
    cv::Mat h(kHeight, kWidth, CV_8UC4, history);
    cv::Mat o(kHeight, kWidth, CV_8UC4, out);
    const double opencv
        = medianUs(runs, [&] { cv::addWeighted(c, 1.0 - strength, h, strength, 0.0, o); });
    std::printf("  OpenCV addWeighted     %8.1f us\n", opencv);
    std::printf("OpenCV / ours: %.2f (goal >= 1.5)\n", opencv / ours);
#else
    std::printf("OpenCV not found: no peer figure (scripts/deps --bench installs it)\n");
#endif
    std::printf("ours / floor: %.2f (goal <= 1.25); against plain stores: %.2f\n",
                ours / floor,
                ours / floorStore);
    if (avx2Too)
        std::printf("avx2 / floor: %.2f\n", avx2 / floor);

    // The same with frames that come from memory, not from the cache: a ring of frame
    // triples larger than any last-level cache.
    constexpr int kRing = 24;
    std::vector<uint8_t *> ring;
    for (int i = 0; i < 3 * kRing; ++i) {
        ring.push_back(alignedBuffer());
        std::memcpy(ring.back(), i % 3 == 0 ? camera : history, kBytes);
    }
    int next = 0;
    auto triple = [&](int k) {
        return &ring[std::size_t(3 * (k % kRing))];
    };
    const double oursCold = medianUs(runs, [&] {
        uint8_t **t = triple(next++);
        media::lowpass::blend(t[0], t[1], t[2], kBytes, weight);
    });
    const double avx2Cold = avx2Too
        ? medianUs(runs,
                   [&] {
                       uint8_t **t = triple(next++);
                       media::lowpass::blendAvx2(t[0], t[1], t[2], kBytes, weight);
                   })
        : 0.0;
    const double floorCold = medianUs(runs, [&] {
        uint8_t **t = triple(next++);
        readTwoWriteOne(t[0], t[1], t[2], kBytes);
    });
    const double floorColdStream = medianUs(runs, [&] {
        uint8_t **t = triple(next++);
        readTwoStreamOne(t[0], t[1], t[2], kBytes);
    });
    std::printf("from memory (a ring of %d frame triples):\n", kRing);
    std::printf("  ours (%s)            %8.1f us\n", media::lowpass::bestBlendName(), oursCold);
    if (avx2Too)
        std::printf("  ours (avx2)            %8.1f us\n", avx2Cold);
    std::printf("  read 2 + write 1 floor %8.1f us (stores %.1f, streaming %.1f)\n",
                std::min(floorCold, floorColdStream),
                floorCold,
                floorColdStream);
#if defined(VANTORY_HAVE_OPENCV)
    const double opencvCold = medianUs(runs, [&] {
        uint8_t **t = triple(next++);
        cv::Mat rc(kHeight, kWidth, CV_8UC4, t[0]);
        cv::Mat rh(kHeight, kWidth, CV_8UC4, t[1]);
        cv::Mat ro(kHeight, kWidth, CV_8UC4, t[2]);
        cv::addWeighted(rc, 1.0 - strength, rh, strength, 0.0, ro);
    });
    std::printf("  OpenCV addWeighted     %8.1f us\n", opencvCold);
    std::printf("OpenCV / ours: %.2f\n", opencvCold / oursCold);
#endif
    std::printf("ours / floor: %.2f; against plain stores: %.2f\n",
                oursCold / std::min(floorCold, floorColdStream),
                oursCold / floorCold);
    for (uint8_t *buffer : ring)
        std::free(buffer);
    std::free(camera);
    std::free(history);
    std::free(out);
    return 0;
}
