/*
 * Finds out how much of a QuickTime movie is complete and, where a fragmented one was cut short,
 * rewrites the complete part as a new movie. inspectMovie walks the top-level boxes with readBox
 * and sets the condition and the number of bytes to keep. repairMovie starts from that result,
 * copies the packets inside those bytes through FFmpeg into a scratch file without re-encoding,
 * and renames it over the original only after it has been synced.
 */
#include "MovieRepair.h"

#include "FFmpegHandles.h"
#include "platform/foundation/RegularFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

Q_LOGGING_CATEGORY(lcRepair, "vantory.media.repair")

namespace media {

namespace {

using InputUPtr = AVInputFormatContextUPtr;
using OutputUPtr = AVOutputFileContextUPtr;

// One box of the file, with its place in absolute file offsets; the next box starts at offset +
// size.
struct Box
{
    uint32_t type = 0;
    int64_t offset = 0;
    int64_t size = 0; // whole box, header included
    int64_t headerSize = 8;
};

// Packs four characters with the first in the highest byte, as readBox reads a type, so "moov" is
// 0x6D6F6F76. The array of 5 counts the closing zero, and constexpr lets the result serve as a
// case label.
constexpr uint32_t fourcc(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// The first byte is the most significant: 00 00 01 02 gives 258. The result holds at most 8 bytes.
uint64_t bigEndian(const uint8_t *bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The box at offset, or nothing when its header does not fit in [offset, end).
std::optional<Box> readBox(QFile &file, int64_t offset, int64_t end)
{
    if (end - offset < 8 || !file.seek(offset))
        return std::nullopt;
    uint8_t header[16];
    if (file.read(reinterpret_cast<char *>(header), 8) != 8)
        return std::nullopt;
    Box box;
    box.offset = offset;
    box.type = uint32_t(bigEndian(header + 4, 4));
    box.size = int64_t(bigEndian(header, 4));
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    if (box.size == 1) {
        if (end - offset < 16 || file.read(reinterpret_cast<char *>(header + 8), 8) != 8)
            return std::nullopt;
        const uint64_t large = bigEndian(header + 8, 8);
        if (large > uint64_t(INT64_MAX))
            return std::nullopt;
        box.size = int64_t(large);
        box.headerSize = 16;
    } else if (box.size == 0) {
        box.size = end - offset; // up to the end of the file
    }
    // A box is never smaller than its header, so a caller stepping by size moves on by at least 8
    // bytes and its loop ends. Whether the box also fits before end is left to the caller to test.
    if (box.size < box.headerSize)
        return std::nullopt;
    return box;
}

// Looks at direct children only, starting after the parent's header. A child that is unreadable or
// runs past the parent ends the search with false.
bool containsChild(QFile &file, const Box &parent, uint32_t type)
{
    const int64_t end = parent.offset + parent.size;
    for (int64_t at = parent.offset + parent.headerSize; at < end;) {
        const auto child = readBox(file, at, end);
        if (!child || child->offset + child->size > end)
            return false;
        if (child->type == type)
            return true;
        at += child->size;
    }
    return false;
}

} // namespace

// In the movie's own folder, so that the final rename stays on one file system: /v/a.mov gives
// /v/.a.mov.repairing. The name is fixed for each movie, so two repairs of one movie would share
// it.
QString repairScratchPath(const QString &moviePath)
{
    const QFileInfo info(moviePath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".repairing");
}

MovieRepairOutcome inspectMovie(const QString &path, QDeadlineTimer deadline)
{
    MovieRepairOutcome outcome;
    // Never a FIFO or a device: the scan would wait on it for good.
    auto regular = platform::RegularFile::open(path);
    QFile file;
    if (!regular || !regular.value().moveInto(file))
        return outcome;
    const int64_t fileSize = file.size();

    bool sawFtyp = false;
    bool fragmented = false;
    bool haveMoov = false;
    bool pendingMoof = false; // a fragment's header waiting for its data
    bool finished = false; // the fragment index closes the file
    bool cut = false;
    // End of the last part worth keeping. With moov ending at 1000, a moof and mdat ending at 5000
    // and then a second moof whose mdat is cut off, it stays at 5000 with one complete fragment.
    int64_t lastCompleteEnd = 0;
    int64_t boxes = 0;
    for (int64_t at = 0; at < fileSize;) {
        // A file of countless tiny boxes must not hold the caller for a minute.
        if (++boxes % 1024 == 0 && deadline.hasExpired()) {
            outcome.timedOut = true;
            return outcome;
        }
        const auto box = readBox(file, at, fileSize);
        if (!box || box->offset + box->size > fileSize) {
            cut = true;
            break;
        }
        const int64_t boxEnd = box->offset + box->size;
        switch (box->type) {
        case fourcc("ftyp"):
            sawFtyp = true;
            break;
        case fourcc("moov"):
            haveMoov = true;
            // An mvex box inside moov announces fragments, and this decides which of the two
            // verdicts below applies.
            fragmented = containsChild(file, *box, fourcc("mvex"));
            lastCompleteEnd = boxEnd;
            break;
        case fourcc("moof"):
            pendingMoof = true;
            break;
        case fourcc("mdat"):
            // A fragment counts only once its mdat is complete as well. In a fragmented movie, an
            // mdat without a moof before it does not move the end.
            if (pendingMoof) {
                pendingMoof = false;
                ++outcome.completeFragments;
                lastCompleteEnd = boxEnd;
            } else if (!fragmented) {
                lastCompleteEnd = std::max(lastCompleteEnd, boxEnd);
            }
            break;
        case fourcc("mfra"):
            // An index that follows a moof still lacking its data does not close the movie.
            finished = !pendingMoof;
            break;
        default:
            break;
        }
        if (box->type != fourcc("mfra"))
            finished = false; // only an index at the very end counts
        at = boxEnd;
    }
    if (!sawFtyp || !haveMoov)
        return outcome; // no movie header: not a movie of ours, or nothing to go by
    // Without fragments there is no complete part to fall back on, so a cut makes the whole movie
    // invalid.
    if (!fragmented) {
        outcome.condition = cut ? MovieCondition::Invalid : MovieCondition::Whole;
        outcome.keptBytes = fileSize;
        return outcome;
    }
    outcome.keptBytes = lastCompleteEnd;
    // A header without a complete fragment has nothing to repair. Otherwise a missing index is
    // enough for Repaired, even if no box was cut.
    if (outcome.completeFragments == 0)
        outcome.condition = MovieCondition::Empty;
    else if (finished && !cut)
        outcome.condition = MovieCondition::Whole;
    else
        outcome.condition = MovieCondition::Repaired; // to be: the caller repairs it
    return outcome;
}

platform::Result<MovieRepairOutcome> repairMovie(const QString &path, QDeadlineTimer deadline)
{
    MovieRepairOutcome outcome = inspectMovie(path, deadline);
    // Any other condition goes back as a result, not as an error, and the file is left untouched.
    if (outcome.condition != MovieCondition::Repaired)
        return outcome;
    const QString name = QFileInfo(path).fileName();
    // Read now, because the rename below puts a new file in this place.
    const QDateTime modified = QFileInfo(path).lastModified();
    // As the still-frame reader does: hostile sample tables must not make the demuxer
    // allocate gigabytes.
    static std::once_flag capped;
    // The cap of 256 MiB for a single allocation holds for FFmpeg in the whole process, so it is
    // set once.
    std::call_once(capped, [] { av_max_alloc(256u << 20); });

    AVFormatContext *rawInput = nullptr;
    AVDictionary *options = nullptr;
    // Keeps the demuxer to local files and stops it from following references to media data in
    // other files.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    const auto regular = platform::RegularFile::open(path);
    if (!regular)
        return platform::Error {QStringLiteral("not a regular file"), AVERROR(EINVAL)};
    const QByteArray inputUrl = "file:" + QFile::encodeName(regular->pathForLibraries());
    int rc = avformat_open_input(
        &rawInput, inputUrl.constData(), av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (rc < 0)
        return platform::Error {QStringLiteral("cannot open the movie"), rc};
    InputUPtr input(rawInput);

    const QString scratch = repairScratchPath(path);
    const QByteArray scratchUrl = "file:" + QFile::encodeName(scratch);
    AVFormatContext *rawOutput = nullptr;
    rc = avformat_alloc_output_context2(&rawOutput, nullptr, "mov", scratchUrl.constData());
    if (rc < 0 || !rawOutput)
        return platform::Error {QStringLiteral("cannot make the repaired movie"), rc};
    OutputUPtr output(rawOutput);

    // Output index for each input stream, -1 for those left out: video, data, audio becomes 0, -1,
    // 1.
    std::vector<int> streamMap(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream *in = input->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *out = avformat_new_stream(output.get(), nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return platform::Error {QStringLiteral("cannot copy the tracks")};
        // Zero lets the muxer choose the tag for the codec itself.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        av_dict_copy(&out->metadata, in->metadata, 0);
        streamMap[i] = out->index;
    }
    if (output->nb_streams == 0)
        return platform::Error {QStringLiteral("no track to keep")};

    rc = avio_open(&output->pb, scratchUrl.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return platform::Error {QStringLiteral("cannot write beside the movie"), rc};
    rc = avformat_write_header(output.get(), nullptr);
    // From here on the scratch file exists, so each failure removes it before returning.
    if (rc < 0) {
        QFile::remove(scratch);
        return platform::Error {QStringLiteral("cannot write the movie header"), rc};
    }

    // Only samples that lie wholly inside the complete fragments are kept.
    AVPacketUPtr packet(av_packet_alloc());
    int64_t kept = 0;
    // A read error ends the copy just as the end of the file does, and the packets written so far
    // are still finished into a movie.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (deadline.hasExpired()) {
            av_packet_unref(packet.get());
            QFile::remove(scratch);
            return platform::Error {QStringLiteral("out of time")};
        }
        const int index = packet->stream_index;
        // With 5000 bytes to keep, a packet of 200 bytes at 4900 would end at 5100 and is dropped.
        // One with an unknown position (negative) is dropped too.
        const bool inside = packet->pos >= 0 && packet->pos + packet->size <= outcome.keptBytes;
        if (index < 0 || unsigned(index) >= streamMap.size() || streamMap[index] < 0 || !inside) {
            av_packet_unref(packet.get());
            continue;
        }
        AVStream *out = output->streams[streamMap[index]];
        // The muxer may have changed the output time base while writing the header, so timestamps
        // are converted for each packet.
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, out->time_base);
        packet->stream_index = out->index;
        packet->pos = -1;
        rc = av_interleaved_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0) {
            QFile::remove(scratch);
            return platform::Error {QStringLiteral("cannot write the repaired movie"), rc};
        }
        ++kept;
    }
    rc = av_write_trailer(output.get());
    // Closing flushes the last buffered bytes, so its result counts as well: a full disk may show
    // only here.
    if (rc >= 0)
        rc = avio_closep(&output->pb);
    if (rc < 0 || kept == 0) {
        QFile::remove(scratch);
        return platform::Error {QStringLiteral("nothing of the movie could be kept"), rc};
    }

    // On the disk before it replaces the old file, with the old file's time.
    const QByteArray scratchName = QFile::encodeName(scratch);
    // The muxer's handle is closed by now, so the file is opened again just to sync it. Renaming
    // without this could leave an incomplete movie after a power loss.
    const int fd = ::open(scratchName.constData(), O_RDWR | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    QFile scratchFile(scratch);
    if (scratchFile.open(QIODevice::ReadWrite)) {
        scratchFile.setFileTime(modified, QFileDevice::FileModificationTime);
        scratchFile.close();
    }
    // The rename swaps the files in one step: the path leads to either the old movie or the new
    // one. If it fails, the old movie is still in place.
    if (!synced || ::rename(scratchName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(scratch);
        return platform::Error {QStringLiteral("cannot replace the movie")};
    }
    // Syncing the folder puts the rename itself on the disk. The movie is already replaced, so a
    // failure here does not change the outcome.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    qCInfo(lcRepair) << name << "made whole from" << outcome.completeFragments << "fragments";
    return outcome;
}

} // namespace media
