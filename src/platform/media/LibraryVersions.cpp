// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryVersions.h"

#include <QRegularExpression>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <link.h>

namespace media {

namespace {

// FFmpeg packs a version into one integer as major << 16 | minor << 8 | micro: 3876196 unpacks to
// 59.37.100.
QString versionText(const char *name, unsigned version)
{
    return QStringLiteral("%1 %2.%3.%4")
        .arg(QLatin1String(name))
        .arg(AV_VERSION_MAJOR(version))
        .arg(AV_VERSION_MINOR(version))
        .arg(AV_VERSION_MICRO(version));
}

// x264 has no version call that libavcodec passes on; its build number is in the file name
// of the library the dynamic linker loaded for libavcodec.
QString loadedX264()
{
    QString found;
    // The walk over loaded objects runs before this call returns, so passing the address of a
    // local is fine. The lambda captures nothing because it must convert to a C function pointer;
    // the result travels through data instead. Returning 1 ends the walk at the first match.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            // Anchored at the end: a path ending in libx264.so.164 yields 164, while a name
            // without a number after .so does not match.
            static const QRegularExpression soname(QStringLiteral("libx264\\.so\\.(\\d+)$"));
            const auto match = soname.match(QString::fromLocal8Bit(info->dlpi_name));
            if (match.hasMatch())
                *static_cast<QString *>(data) = match.captured(1);
            return match.hasMatch() ? 1 : 0;
        },
        &found);
    return found.isEmpty() ? QStringLiteral("x264 not loaded")
                           : QStringLiteral("x264 core %1").arg(found);
}

} // namespace

QStringList libraryVersions()
{
    return {QStringLiteral("FFmpeg %1").arg(QLatin1String(av_version_info())),
            versionText("libavformat", avformat_version()),
            versionText("libavcodec", avcodec_version()),
            versionText("libavutil", avutil_version()),
            versionText("libswscale", swscale_version()),
            versionText("libswresample", swresample_version()),
            loadedX264()};
}

} // namespace media
