// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/foundation/BoundedQueue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

struct AVIOContext;

namespace media {

// The start of a write error's text when the storage is full (or the file may grow no
// further): the reason passed on to whoever tells the user.
inline const QString kStorageFull = QStringLiteral("storage is full");

// The byte sink under the movie muxer: a file written straight through with write(2),
// so that nothing is held back in a library buffer, with a checkpoint that remembers the
// offset as the last complete point and has it synced to disk. After a write error the
// file can be cut back to that point. Used by the encoder thread only; the syncs run on a
// thread of the output's own, because on slow or busy storage one takes longer than the
// encoder's queue lasts, and the encoder waiting for it would drop the camera's frames.
class SyncedFileOutput
{
public:
    SyncedFileOutput() = default;
    ~SyncedFileOutput();
    SyncedFileOutput(const SyncedFileOutput &) = delete;
    SyncedFileOutput &operator=(const SyncedFileOutput &) = delete;

    // Called before every sync to disk, on the thread that syncs (before open).
    void setBeforeSync(std::function<void()> hook) { m_beforeSync = std::move(hook); }

    // Creates the file, which must not exist (nor be a link), with mode 0600; false with
    // errno's text in error().
    bool open(const QString &path);
    AVIOContext *context() const { return m_io; }

    // Pushes what the muxer handed over to the file and makes it the point to return to;
    // the sync follows without waiting for it. False when the data could not be written,
    // or an earlier checkpoint could not be synced.
    bool checkpoint();
    // Cuts the file back to the last checkpoint (the last synced one, after a failed
    // sync) and syncs it.
    void truncateToCheckpoint();
    // Flushes, syncs and closes; false if any of it failed.
    bool close();
    void closeAndRemove();

    bool failed() const { return m_failed; }
    int64_t checkpointOffset() const { return m_checkpoint; }
    QString error() const { return m_error; }

private:
    static int writePacket(void *opaque, uint8_t *data, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);
    void fail(int errorNumber);
    int sync();
    void syncLoop();
    // Waits for the checkpoints asked for and ends the sync thread; the errno of the first
    // sync that failed, or 0.
    int stopSyncing();

    QString m_path;
    int m_fd = -1;
    AVIOContext *m_io = nullptr;
    int64_t m_checkpoint = 0;
    bool m_failed = false;
    QString m_error;
    std::function<void()> m_beforeSync;

    std::thread m_syncer;
    // The checkpoints asked for. One sync covers every byte before it, so a checkpoint
    // that finds an older one still waiting replaces it: a watermark, kept as a queue of
    // one where the newest wins (its drops are checkpoints a later sync covers, no loss).
    platform::BoundedQueue<int64_t> m_syncWanted {1, platform::QueueOverflow::DropOldest};
    std::mutex m_syncMutex;
    int64_t m_synced = 0; // the last checkpoint on disk
    int m_syncError = 0;
};

} // namespace media
