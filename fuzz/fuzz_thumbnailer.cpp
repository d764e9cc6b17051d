// SPDX-License-Identifier: GPL-3.0-or-later
// The still-frame reader over an arbitrary file: the intake and the recovery at launch hand
// it whatever lies in Documents/, so no byte sequence may crash it, hang it or make it read
// or write out of bounds.
#include "platform/media/still/Thumbnailer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString g_path;

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

void removeInput()
{
    if (!g_path.isEmpty())
        ::unlink(QFile::encodeName(g_path).constData());
}

bool writeInput(const uint8_t *data, size_t size)
{
    const QByteArray name = QFile::encodeName(g_path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    return written == size;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(dropMessages);
    g_path = QDir::tempPath() + QStringLiteral("/vantory-fuzz-thumbnailer-%1.m4v").arg(::getpid());
    std::atexit(removeInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!writeInput(data, size))
        return 0;
    media::ThumbnailLimits limits;
    limits.deadlineMs = 2000;
    // What the intake does: the first frame stretched over the thumbnail's bitmap, and the
    // length, from one open with every fragment indexed.
    const auto taken = media::renderThumbnailAndLength(g_path, QSize(120, 200), limits);
    if (taken.bitmap.size() != QSize(120, 200))
        std::abort();
    // The first frame alone, read with fragments indexed as they come.
    const QImage thumbnail = media::renderThumbnail(g_path, QSize(120, 200), limits);
    if (thumbnail.size() != QSize(120, 200))
        std::abort();
    // And the decode-on path, with the picture's rotation applied.
    media::Thumbnailer reader(g_path, limits);
    auto frame = reader.thumbnailImageAtTime(0.5, media::MovieTimeOption::Exact);
    if (frame.ok())
        (void)frame.value().toImage();
    return 0;
}
