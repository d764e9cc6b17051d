// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Opens first and then examines the descriptor with fstat(), so the answer is about the file that
// was opened, even if the path is made to name another one in between.
Result<RegularFile> RegularFile::open(const QString &path)
{
    if (path.isEmpty())
        return Error {QStringLiteral("no file"), ENOENT};
    // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Kept at once, since the calls that build the message may change errno.
        const int error = errno;
        return Error {QString::fromLocal8Bit(std::strerror(error)), error};
    }
    struct stat info = {};
    // A directory can be opened for reading too, and is turned away here. A failing fstat() gets
    // the same message and EINVAL, not its own errno.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error {QStringLiteral("not a regular file"), EINVAL};
    }
    // Reads of a regular file never wait anyway; the flag must not surprise a library.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return RegularFile(fd, qint64(info.st_size), path);
}

RegularFile::RegularFile(int fd, qint64 sizeBytes, QString path)
    : m_fd(fd)
    , m_sizeBytes(sizeBytes)
    , m_path(std::move(path))
{ }

// Leaves -1 in other, so that its destructor does not close the descriptor now owned here.
RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_sizeBytes(other.m_sizeBytes)
    , m_path(std::move(other.m_path))
{ }

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept
{
    // Without this test, assigning an object to itself would close the descriptor it is meant to
    // keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_sizeBytes = other.m_sizeBytes;
        m_path = std::move(other.m_path);
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// With descriptor 7 on Linux this gives "/proc/self/fd/7", which means something only while this
// object keeps the descriptor open and only within this process. Elsewhere, or once the descriptor
// has been moved out, it is the path given to open().
QString RegularFile::pathForLibraries() const
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
#endif
    return m_path;
}

// When file cannot be opened on the descriptor, this object keeps it and closes it later as usual.
// The size and the path stay set after a successful move; only the descriptor goes.
bool RegularFile::moveInto(QFile &file)
{
    if (m_fd < 0 || !file.open(m_fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    m_fd = -1;
    return true;
}

Result<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    auto file = RegularFile::open(path);
    if (!file)
        return file.error();
    if (file->sizeBytes() > maxBytes)
        return Error {QStringLiteral("larger than %1 bytes").arg(maxBytes), EFBIG};
    // With maxBytes 100, a file of 10 bytes gets a buffer of 11, and one of exactly 100 gets 101.
    // If the latter has grown by the time it is read, the 101st byte arrives and the check after
    // the loop refuses it.
    QByteArray bytes;
    // One byte more than allowed tells a file that grew since it was looked at.
    bytes.resize(maxBytes < file->sizeBytes() + 1 ? maxBytes + 1 : file->sizeBytes() + 1);
    qsizetype have = 0;
    // read() may return less than asked for, so the loop goes on until the buffer is full or the
    // file ends. A read interrupted by a signal is tried again.
    while (have < bytes.size()) {
        const ssize_t n = ::read(file->fd(), bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error {QString::fromLocal8Bit(std::strerror(errno)), errno};
        if (n == 0)
            break;
        have += n;
    }
    if (have > maxBytes)
        return Error {QStringLiteral("larger than %1 bytes").arg(maxBytes), EFBIG};
    // Drops the spare byte, and more if the file has become shorter since it was opened.
    bytes.resize(have);
    return bytes;
}

} // namespace platform
