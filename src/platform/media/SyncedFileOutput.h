#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct AVIOContext;

namespace media {

// The start of a write error's text when the storage is full (or the file may grow no
// further): the reason passed on to whoever tells the user.
inline const QString kStorageFull = QStringLiteral("storage is full");

// The byte sink under the movie muxer: a file written straight through with write(2),
// so that nothing is held back in a library buffer, with a checkpoint that syncs the
// data to disk and remembers the offset as the last complete point. After a write
// error the file can be cut back to that point. Used by the encoder thread only.
class SyncedFileOutput
{
public:
    SyncedFileOutput() = default;
    ~SyncedFileOutput();
    SyncedFileOutput(const SyncedFileOutput &) = delete;
    SyncedFileOutput &operator=(const SyncedFileOutput &) = delete;

    // Called before every sync to disk, on the thread that syncs.
    void setBeforeSync(std::function<void()> hook) { m_beforeSync = std::move(hook); }

    // Creates (or empties) the file with mode 0600; false with errno's text in error().
    bool open(const QString &path);
    AVIOContext *context() const { return m_io; }

    // Pushes what the muxer handed over to the file, syncs it and makes it the point to
    // return to. False when the data could not be written or synced.
    bool checkpoint();
    // Cuts the file back to the last checkpoint and syncs it.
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

    QString m_path;
    int m_fd = -1;
    AVIOContext *m_io = nullptr;
    int64_t m_checkpoint = 0;
    bool m_failed = false;
    QString m_error;
    std::function<void()> m_beforeSync;
};

} // namespace media
