// The still frame of a 10-second 720 by 1280 movie: ours (decode, stretch over the 120 by 200
// bitmap, PNG written atomically) beside the ffmpeg command doing the same, on the same file
// in the same run. The ffmpeg command is installed for benchmarks only (scripts/deps --bench);
// without it the peer is skipped.

#include "platform/media/Thumbnailer.h"

#include "SyntheticFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Timing
{
    double medianMs = 0;
    double minMs = 0;
};

Timing measure(int runs, const std::function<bool()> &once)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!once())
            return {};
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 15;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString movie = dir.filePath(QStringLiteral("movie.m4v"));
    std::printf("writing a 10 s 720x1280 movie...\n");
    std::fflush(stdout);
    const auto written = synthetic::writeMovie(movie, QSize(720, 1280), 300, 30, true);
    if (!written.ok() || !written.value().hasContent) {
        std::fprintf(stderr, "could not write the movie\n");
        return 1;
    }

    const QString ourPng = dir.filePath(QStringLiteral("ours.png"));
    const Timing ours = measure(runs, [&] {
        const QImage bitmap = media::renderThumbnail(movie, QSize(120, 200));
        return media::writePngAtomically(bitmap, ourPng).ok();
    });
    if (ours.medianMs <= 0) {
        std::fprintf(stderr, "our still frame failed\n");
        return 1;
    }
    std::printf(
        "ours:   median %.2f ms, best %.2f ms (%d runs)\n", ours.medianMs, ours.minMs, runs);

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg: not installed, peer skipped (scripts/deps --bench installs it)\n");
        return 0;
    }
    const QString peerPng = dir.filePath(QStringLiteral("peer.png"));
    const QStringList arguments {QStringLiteral("-nostdin"),
                                 QStringLiteral("-loglevel"),
                                 QStringLiteral("error"),
                                 QStringLiteral("-y"),
                                 QStringLiteral("-ss"),
                                 QStringLiteral("0"),
                                 QStringLiteral("-i"),
                                 movie,
                                 QStringLiteral("-frames:v"),
                                 QStringLiteral("1"),
                                 QStringLiteral("-s"),
                                 QStringLiteral("120x200"),
                                 peerPng};
    const Timing peer = measure(
        runs, [&] { return QProcess::execute(ffmpeg, arguments) == 0 && QFile::exists(peerPng); });
    if (peer.medianMs <= 0) {
        std::fprintf(stderr, "the ffmpeg command failed\n");
        return 1;
    }
    std::printf(
        "ffmpeg: median %.2f ms, best %.2f ms (%d runs)\n", peer.medianMs, peer.minMs, runs);
    std::printf("ratio ours/ffmpeg: %.3f (goal: at most 0.5; the command's time includes starting "
                "the process, as it does for anyone who runs it)\n",
                ours.medianMs / peer.medianMs);
    return 0;
}
