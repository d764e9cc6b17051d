// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyncedFileOutput.h"

#include "platform/foundation/NamedThread.h"

#include <QFile>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {
constexpr int kIoBufferBytes = 64 * 1024;
}

SyncedFileOutput::~SyncedFileOutput()
{
    if (m_fd >= 0)
        close();
    stopSyncing();
}

bool SyncedFileOutput::open(const QString &path)
{
    // Always a new file: a name already taken, by a link above all, is never written through.
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
    if (m_fd < 0) {
        fail(errno);
        return false;
    }
    m_path = path; // ours alone to remove
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferBytes));
    // Opened for writing only, so there is no read callback. The seek callback lets the muxer go
    // back and ask for the file's size.
    m_io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, writePacket, seek)
                  : nullptr;
    if (!m_io) {
        av_free(buffer);
        fail(ENOMEM);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_syncWanted.clear();
    m_syncWanted.reopen();
    m_syncer = platform::startNamedThread("syncer", [this] { syncLoop(); });
    return true;
}

// Repeats short writes until the whole block is out. After the first failure each call is refused
// with EIO, so nothing lands behind a hole.
int SyncedFileOutput::writePacket(void *opaque, uint8_t *data, int size)
{
    auto *self = static_cast<SyncedFileOutput *>(opaque);
    if (self->m_failed)
        return AVERROR(EIO);
    int written = 0;
    while (written < size) {
        const ssize_t n = ::write(self->m_fd, data + written, std::size_t(size - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            self->fail(error);
            return AVERROR(error);
        }
        written += int(n);
    }
    return size;
}

int64_t SyncedFileOutput::seek(void *opaque, int64_t offset, int whence)
{
    auto *self = static_cast<SyncedFileOutput *>(opaque);
    // A question about the size, not a move: the old position is restored because the next write
    // goes wherever the descriptor stands.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(self->m_fd, 0, SEEK_CUR);
        const off_t end = ::lseek(self->m_fd, 0, SEEK_END);
        ::lseek(self->m_fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is an FFmpeg flag mixed into whence, which lseek would reject.
    const off_t result = ::lseek(self->m_fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return result < 0 ? AVERROR(errno) : int64_t(result);
}

// Keeps the first error's text, since later ones are mostly its consequences.
void SyncedFileOutput::fail(int errorNumber)
{
    if (!m_failed) {
        m_error = QString::fromLocal8Bit(std::strerror(errorNumber));
        // Said the same way whatever the system calls it, so the user can be told.
        const bool full = errorNumber == ENOSPC || errorNumber == EFBIG
#ifdef EDQUOT
            || errorNumber == EDQUOT
#endif
            ;
        if (full)
            m_error = kStorageFull + QStringLiteral(" (") + m_error + u')';
    }
    m_failed = true;
}

int SyncedFileOutput::sync()
{
    if (m_beforeSync)
        m_beforeSync();
    return ::fdatasync(m_fd);
}

// Runs on the syncer thread, so a slow disk doesn't hold up the thread that writes.
void SyncedFileOutput::syncLoop()
{
    // Ends once stopped with nothing left to sync.
    while (const std::optional<int64_t> target = m_syncWanted.pop()) {
        {
            std::lock_guard lock(m_syncMutex);
            if (*target <= m_synced)
                continue;
        }
        const int rc = sync();
        // Saved before the lock, as later calls may overwrite errno.
        const int error = errno;
        std::lock_guard lock(m_syncMutex);
        if (rc != 0) {
            if (m_syncError == 0)
                m_syncError = error;
            return; // the next checkpoint or the close reports it
        }
        m_synced = std::max(m_synced, *target);
    }
}

// Waits for pending syncs and returns the first sync error, or 0. After the join no other thread
// touches m_synced, so callers may read it without the lock. It can be called again.
int SyncedFileOutput::stopSyncing()
{
    m_syncWanted.close();
    if (m_syncer.joinable())
        m_syncer.join();
    std::lock_guard lock(m_syncMutex);
    return m_syncError;
}

// Marks everything written so far as worth keeping and asks for a sync without waiting for it.
// True therefore doesn't mean that the data is on disk; a failed sync shows at a later checkpoint
// or at close.
bool SyncedFileOutput::checkpoint()
{
    if (m_failed || m_fd < 0)
        return false;
    avio_flush(m_io);
    // avio_flush returns nothing, so its failure has to be read from these two.
    if (m_failed || m_io->error < 0)
        return false;
    const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
    if (here < 0) {
        fail(errno);
        return false;
    }
    {
        std::lock_guard lock(m_syncMutex);
        if (m_syncError != 0) {
            fail(m_syncError);
            return false;
        }
        m_checkpoint = here;
    }
    m_syncWanted.push(here);
    return true;
}

// With checkpoints at 5 MB and 8 MB, the file is cut to 8 MB, or to 5 MB if the sync for the
// second failed. Cutting doesn't move the write position, hence the seek.
void SyncedFileOutput::truncateToCheckpoint()
{
    if (m_fd < 0)
        return;
    // What a failed sync covered may be gone from the disk already: back to the last sure point.
    const int64_t keep = stopSyncing() == 0 ? m_checkpoint : m_synced;
    if (::ftruncate(m_fd, off_t(keep)) == 0)
        sync();
    ::lseek(m_fd, off_t(keep), SEEK_SET);
    m_checkpoint = keep;
}

// Releases everything even after a failure, but then flushes and syncs nothing more and returns
// false.
bool SyncedFileOutput::close()
{
    bool ok = !m_failed;
    if (m_io) {
        if (!m_failed)
            avio_flush(m_io);
        ok = ok && !m_failed && m_io->error >= 0;
        // Freed through the context because FFmpeg may have replaced the buffer given to it, and
        // avio_context_free leaves it alone.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        // The syncer must end before the descriptor is closed, as it still uses it.
        if (const int error = stopSyncing(); ok && error != 0) {
            fail(error);
            ok = false;
        }
        // Covers what was written after the last checkpoint.
        if (ok && sync() != 0) {
            fail(errno);
            ok = false;
        }
        if (::close(m_fd) != 0 && ok) {
            fail(errno);
            ok = false;
        }
        m_fd = -1;
    }
    return ok;
}

void SyncedFileOutput::closeAndRemove()
{
    m_failed = true; // nothing more is written
    close();
    // The path is set only once open has created the file, so a file that already had the name is
    // not removed.
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

} // namespace media
