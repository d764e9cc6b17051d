// SPDX-License-Identifier: GPL-3.0-or-later
// The movie repair over an arbitrary file: the recovery at launch hands it every movie in
// Documents/ that no record names, so no file may crash it, and what it leaves behind is
// either the file untouched or a regular movie it finds whole itself. It converts a
// fragmented movie, cut off or complete; anything else it leaves as it was.
#include "platform/media/mp4/MovieRepair.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

QString g_dir;

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

void removeDir()
{
    if (!g_dir.isEmpty())
        QDir(g_dir).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(dropMessages);
    g_dir = QDir::tempPath() + QStringLiteral("/vantory-fuzz-repair-%1").arg(::getpid());
    QDir().mkpath(g_dir);
    std::atexit(removeDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = g_dir + QStringLiteral("/movie.m4v");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size())
            return 0;
    }
    const auto outcome = media::repairMovie(path);
    if (QFile::exists(media::repairScratchPath(path)))
        std::abort(); // a repair never leaves its scratch file
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort(); // the movie is never lost
    const QByteArray after = file.readAll();
    const bool untouched = after == bytes;
    const bool converted = outcome.ok()
        && (outcome.value().condition == media::MovieCondition::Repaired
            || (outcome.value().condition == media::MovieCondition::Whole
                && outcome.value().fragmented));
    if (converted) {
        const auto now = media::inspectMovie(path);
        if (untouched || now.condition != media::MovieCondition::Whole || now.fragmented)
            std::abort();
    } else if (!untouched) {
        std::abort();
    }
    return 0;
}
