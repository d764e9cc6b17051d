// SPDX-License-Identifier: GPL-3.0-or-later
// One thumbnail and nothing else, as a process: bench_thumbnail times it from start to exit
// beside the ffmpeg command doing the same.
//
//   vantory_thumbnail_once MOVIE PNG
#include "platform/media/still/Thumbnailer.h"

#include <QCoreApplication>
#include <QSize>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MOVIE PNG\n", argv[0]);
        return 2;
    }
    const QString movie = QString::fromLocal8Bit(argv[1]);
    const QString png = QString::fromLocal8Bit(argv[2]);
    const QImage bitmap = media::renderThumbnail(movie, QSize(120, 200));
    const auto written = media::writePngAtomically(bitmap, png);
    if (!written) {
        std::fprintf(stderr, "%s\n", qPrintable(written.error().message));
        return 1;
    }
    return 0;
}
