// SPDX-License-Identifier: GPL-3.0-or-later
// The still frame of 720 by 1280 movies of several lengths:
// - in the process, warm: ours (renderThumbnail), alone, with the PNG encoded and stored
//   (our atomic, synced write), and with the length from the same open, as the intake
//   takes them; the still frame alone should not grow with the movie;
// - as processes, from start to exit: vantory_thumbnail_once beside the ffmpeg command
//   (scripts/deps --bench installs it; without it that peer is skipped).
// The variants are timed in turn within every round (the order turns each round).
//
//   bench_thumbnail [--lengths 10,60,300] [--rounds 15]

#include "platform/media/still/Thumbnailer.h"

#include "SyntheticFrames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Writes one synthetic movie per requested length, then runs a list of interchangeable variants on
// it, some by calling the media functions here and others by spawning a program and waiting for
// its exit. Each variant reports success as a bool, and a single failure ends the bench. A first
// untimed pass warms everything up before the timed rounds, whose samples collect in the variants.
// The medians outlive each movie so that the last line can compare the last length with the first.
extern char **environ;

namespace {

const QSize kThumbnail(120, 200);

struct Variant
{
    // Lets emplace_back build a variant from a name and a lambda, with ms starting empty. The name
    // is not copied, so it must outlive the variant, as the string literals used here do.
    Variant(const char *n, std::function<bool()> o)
        : name(n)
        , once(std::move(o))
    { }
    const char *name;
    std::function<bool()> once;
    std::vector<double> ms;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Of 15 samples this takes index 7, the eighth smallest.
    return v.empty() ? 0.0 : v[v.size() / 2];
}

bool runProcess(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn
    // returns. The const_cast only satisfies the parameter type of posix_spawn, and the list must
    // end in a null pointer.
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    // Waiting for the exit puts the child's whole life inside the caller's timing. A child ended
    // by a signal or with a nonzero status counts as failed.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Keep lengths in ascending order, here and on the command line: the closing ratio takes the
    // first as the shortest and the last as the longest.
    QStringList lengths {QStringLiteral("10"), QStringLiteral("60"), QStringLiteral("300")};
    int rounds = 15;
    const QStringList args = app.arguments();
    // Options are read in pairs, so a last option without a value is ignored. Rounds below 3, or
    // text that is not a number, become 3.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--lengths")
            lengths = args[i + 1].split(u',');
        else if (args[i] == u"--rounds")
            rounds = std::max(3, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        std::printf("ffmpeg: not installed, its peer skipped (scripts/deps --bench installs it)\n");

    std::vector<double> oursBySize, framesBySize, withLengthBySize;
    for (const QString &length : lengths) {
        const int seconds = std::max(1, length.toInt());
        const QString movie = dir.filePath(QStringLiteral("movie-%1.m4v").arg(seconds));
        QElapsedTimer writing;
        writing.start();
        const auto written = synthetic::writeMovie(movie, QSize(720, 1280), seconds * 30, 30, true);
        if (!written.ok() || !written.value().hasContent) {
            std::fprintf(stderr, "could not write the movie\n");
            return 1;
        }
        std::printf("%d s movie, 720x1280, %lld bytes (written in %.1f s)\n",
                    seconds,
                    static_cast<long long>(QFile(movie).size()),
                    double(writing.elapsed()) / 1000.0);
        std::fflush(stdout);
        const QString ourPng = dir.filePath(QStringLiteral("ours.png"));
        const QString peerPng = dir.filePath(QStringLiteral("peer.png"));
        const std::string movieArg = QFile::encodeName(movie).toStdString();
        // The order matters, because the summaries below pick variants by index 0 to 4; a new one
        // belongs at the end, after the ffmpeg entry. The lambdas capture this iteration's locals
        // by reference, so the list must not outlive them.
        std::vector<Variant> variants;
        variants.emplace_back("ours, in process", [&] {
            return media::writePngAtomically(media::renderThumbnail(movie, kThumbnail), ourPng)
                .ok();
        });
        // The picture alone: the still frame without the PNG and its write.
        variants.emplace_back("ours, frame only",
                              [&] { return !media::renderThumbnail(movie, kThumbnail).isNull(); });
        variants.emplace_back("ours, frame and length", [&] {
            return media::renderThumbnailAndLength(movie, kThumbnail).lengthS.has_value();
        });
        variants.emplace_back("ours, process", [&] {
            return runProcess(
                {VANTORY_THUMBNAIL_ONCE, movieArg, QFile::encodeName(ourPng).toStdString()});
        });
        if (!ffmpeg.isEmpty())
            variants.emplace_back("ffmpeg command, process", [&] {
                // The target exists after the warm pass, so -y is needed to overwrite it, and
                // -nostdin keeps ffmpeg from reading the terminal. The size 120x200 repeats
                // kThumbnail and must change with it.
                return runProcess({QFile::encodeName(ffmpeg).toStdString(),
                                   "-nostdin",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-i",
                                   movieArg,
                                   "-frames:v",
                                   "1",
                                   "-s",
                                   "120x200",
                                   QFile::encodeName(peerPng).toStdString()});
            });
        // Warm: the file in the page cache, the libraries loaded, for every variant alike.
        for (Variant &variant : variants)
            if (!variant.once()) {
                std::fprintf(stderr, "%s failed\n", variant.name);
                return 1;
            }
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < variants.size(); ++k) {
                // Rotates the starting point: with five variants, round 0 runs 0 1 2 3 4 and round
                // 1 runs 1 2 3 4 0. Over 15 rounds each one takes every position three times, so
                // no variant gains from a fixed neighbour.
                Variant &variant = variants[(k + std::size_t(round)) % variants.size()];
                QElapsedTimer timer;
                timer.start();
                // A failed run may end early, and its short time would pull the median down, so
                // the bench stops instead.
                if (!variant.once()) {
                    std::fprintf(stderr, "%s failed\n", variant.name);
                    return 1;
                }
                variant.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        for (const Variant &variant : variants)
            std::printf("  %-26s median %7.2f ms (%.2f to %.2f)\n",
                        variant.name,
                        median(variant.ms),
                        *std::min_element(variant.ms.begin(), variant.ms.end()),
                        *std::max_element(variant.ms.begin(), variant.ms.end()));
        // A fifth variant exists only when ffmpeg was found; index 3 is our process and index 4 is
        // ffmpeg.
        if (variants.size() > 4)
            std::printf("  as processes: ours / ffmpeg command %.2f\n",
                        median(variants[3].ms) / median(variants[4].ms));
        oursBySize.push_back(median(variants[0].ms));
        framesBySize.push_back(median(variants[1].ms));
        withLengthBySize.push_back(median(variants[2].ms));
    }
    // One length alone would only be compared with itself. With medians of 20 ms for the shortest
    // movie and 23 ms for the longest, the ratio is 1.15, within the goal.
    if (oursBySize.size() > 1)
        std::printf("ours, longest movie / shortest: the still frame %.2f (goal <= 1.2); with the "
                    "PNG: %.2f; with the length: %.2f\n",
                    framesBySize.back() / framesBySize.front(),
                    oursBySize.back() / oursBySize.front(),
                    withLengthBySize.back() / withLengthBySize.front());
    return 0;
}
