// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/Result.h"

#include <QByteArray>
#include <QString>

class QFile;

namespace platform {

// A file opened for reading only when it is a regular file (links followed), and never
// blocking on the way: a FIFO or a device named by a record, a notification or a folder scan
// would otherwise stall the open, or a read, for good. Move-only; closes on destruction.
class RegularFile
{
public:
    static Result<RegularFile> open(const QString &path);

    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;
    ~RegularFile();

    int fd() const { return m_fd; }
    qint64 sizeBytes() const { return m_sizeBytes; }

    // A path naming this very open file, for libraries that open by path (FFmpeg): nothing
    // can be put in its place between the check and their open.
    QString pathForLibraries() const;

    // Hands the descriptor to file, which closes it; this object is empty afterwards.
    bool moveInto(QFile &file);

private:
    explicit RegularFile(int fd, qint64 sizeBytes, QString path);
    int m_fd = -1;
    qint64 m_sizeBytes = 0;
    QString m_path;
};

// The whole file when it is a regular file of at most maxBytes.
Result<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

} // namespace platform
