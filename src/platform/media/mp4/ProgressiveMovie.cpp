// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressiveMovie.h"

#include "MovieRepair.h"
#include "platform/media/FFmpegHandles.h"
#include "platform/media/SyncedFileOutput.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProgressive, "vantory.media.progressive")

namespace media {

namespace {

constexpr int64_t kHeaderBytes = 16 * 1024; // everything in the moov but the tables
constexpr int64_t kMaxChunkBytes = 1 << 20; // where the muxer starts a new chunk

// What the copy's sample tables will hold, counted from the packets that go in, so that
// the moov reserved before the media data fits them with little to spare.
struct TableCount
{
    int64_t samples = 0; // one size each (stsz), and a dependency byte (sdtp)
    int64_t durationRuns = 0; // entries of stts
    int64_t keySamples = 0; // entries of stss
    int64_t offsetSamples = 0; // samples shown away from their decoding time (ctts)
    int64_t chunks = 0; // runs of one track's samples in the file (stco, stsc)
    int64_t bytes = 0;

    int64_t reserve(int64_t extradataBytes, int64_t perSampleSlack) const
    {
        return kHeaderBytes + 2 * extradataBytes + samples * (5 + perSampleSlack) + 8 * durationRuns
            + 4 * keySamples + 8 * offsetSamples + 20 * (chunks + bytes / (kMaxChunkBytes / 2));
    }
};

platform::Error failure(const QString &what, int code = 0)
{
    return platform::Error {code < 0 ? what + QStringLiteral(": ") + averrorText(code) : what,
                            code};
}

platform::Result<AVInputFormatContextUPtr> openSource(const QString &path)
{
    // Hostile sample tables must not make the demuxer allocate gigabytes.
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(256u << 20); });
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVFormatContext *raw = nullptr;
    const int rc
        = avformat_open_input(&raw, url.constData(), av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (rc < 0)
        return failure(QStringLiteral("cannot open the movie"), rc);
    return AVInputFormatContextUPtr(raw);
}

bool isKept(const AVPacket *packet, const std::vector<int> &streamMap, int64_t keepBytes)
{
    const int index = packet->stream_index;
    if (index < 0 || unsigned(index) >= streamMap.size() || streamMap[index] < 0)
        return false;
    return keepBytes < 0 || (packet->pos >= 0 && packet->pos + packet->size <= keepBytes);
}

// Which source streams are kept (video and sound), and where they go in the copy.
std::vector<int> mapStreams(const AVFormatContext *source)
{
    std::vector<int> map(source->nb_streams, -1);
    int next = 0;
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVMediaType type = source->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            map[i] = next++;
    }
    return map;
}

platform::Result<TableCount>
countTables(const QString &path, const std::vector<int> &streamMap, int64_t keepBytes)
{
    auto opened = openSource(path);
    if (!opened)
        return opened.error();
    AVFormatContext *source = opened.value().get();
    if (source->nb_streams != streamMap.size())
        return failure(QStringLiteral("the movie changed while it was read"));
    AVPacketUPtr packet(av_packet_alloc());
    if (!packet)
        return failure(QStringLiteral("out of memory"));
    TableCount count;
    std::vector<int64_t> lastDts(streamMap.size(), AV_NOPTS_VALUE);
    std::vector<int64_t> lastDelta(streamMap.size(), -1);
    int lastStream = -1;
    while (av_read_frame(source, packet.get()) >= 0) {
        if (isKept(packet.get(), streamMap, keepBytes)) {
            const auto index = std::size_t(packet->stream_index);
            ++count.samples;
            count.bytes += packet->size;
            count.keySamples += (packet->flags & AV_PKT_FLAG_KEY) != 0;
            count.offsetSamples += packet->pts != packet->dts;
            if (lastDts[index] != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE) {
                const int64_t delta = packet->dts - lastDts[index];
                count.durationRuns += delta != lastDelta[index];
                lastDelta[index] = delta;
            }
            lastDts[index] = packet->dts;
            count.chunks += packet->stream_index != lastStream;
            lastStream = packet->stream_index;
        }
        av_packet_unref(packet.get());
    }
    count.durationRuns += 2 * int64_t(streamMap.size()); // the first and the last of each
    return count;
}

// The copy: the same packets in the same order (a second of each track at a time, as the
// fragments had them), muxed into a regular movie whose moov is reserved before the media
// data. False in tooSmall when the reserve did not hold the tables.
platform::Result<void> writeCopy(const QString &path,
                                 const QString &scratch,
                                 const std::vector<int> &streamMap,
                                 int64_t reserve,
                                 int64_t samples,
                                 const ProgressiveOptions &options,
                                 bool &tooSmall)
{
    tooSmall = false;
    auto opened = openSource(path);
    if (!opened)
        return opened.error();
    AVFormatContext *source = opened.value().get();
    if (source->nb_streams != streamMap.size())
        return failure(QStringLiteral("the movie changed while it was read"));

    SyncedFileOutput file;
    file.setBeforeSync(options.beforeSync);
    // A scratch file a kill left, or a link in its place, is taken away, never written into.
    ::unlink(QFile::encodeName(scratch).constData());
    if (!file.open(scratch))
        return failure(QStringLiteral("cannot write beside the movie: ") + file.error());
    auto refuse = [&](const QString &what, int code = 0) {
        file.closeAndRemove();
        return failure(what, code);
    };
    AVFormatContext *rawOutput = nullptr;
    int rc = avformat_alloc_output_context2(&rawOutput, nullptr, "mov", nullptr);
    if (rc < 0 || !rawOutput)
        return refuse(QStringLiteral("mov muxer"), rc < 0 ? rc : AVERROR(ENOMEM));
    AVOutputFormatContextUPtr output(rawOutput);
    output->pb = file.context();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;

    std::vector<int64_t> primingTicks(source->nb_streams, 0);
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        if (streamMap[i] < 0)
            continue;
        const AVStream *in = source->streams[i];
        AVStream *out = avformat_new_stream(output.get(), nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return refuse(QStringLiteral("cannot copy the tracks"));
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        av_dict_copy(&out->metadata, in->metadata, 0);
        if (in->codecpar->codec_id == AV_CODEC_ID_AAC && in->codecpar->sample_rate > 0) {
            // The demuxer does not know it without decoding; every AAC frame has 1024.
            if (out->codecpar->frame_size <= 0)
                out->codecpar->frame_size = 1024;
            primingTicks[i] = av_rescale_q(options.aacPrimingSamples,
                                           AVRational {1, in->codecpar->sample_rate},
                                           in->time_base);
        }
    }

    AVDictionary *muxerOptions = nullptr;
    av_dict_set_int(&muxerOptions, "moov_size", reserve, 0);
    rc = avformat_write_header(output.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (rc < 0)
        return refuse(QStringLiteral("cannot write the movie header"), rc);

    AVPacketUPtr packet(av_packet_alloc());
    if (!packet)
        return refuse(QStringLiteral("out of memory"));
    int64_t written = 0;
    while (av_read_frame(source, packet.get()) >= 0) {
        if (!isKept(packet.get(), streamMap, options.keepBytes)) {
            av_packet_unref(packet.get());
            continue;
        }
        const int index = packet->stream_index;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= primingTicks[index];
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= primingTicks[index];
        AVStream *out = output->streams[streamMap[index]];
        av_packet_rescale_ts(packet.get(), source->streams[index]->time_base, out->time_base);
        packet->stream_index = out->index;
        packet->pos = -1;
        rc = av_write_frame(output.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0 || file.failed())
            return refuse(QStringLiteral("cannot write the copy: ")
                          + (file.failed() ? file.error() : averrorText(rc)));
        if (++written == samples / 2 && options.stageReached)
            options.stageReached(FinishStage::CopyHalfway);
    }
    rc = av_write_trailer(output.get());
    if (rc < 0 || file.failed()) {
        tooSmall = rc == AVERROR(EINVAL) && !file.failed();
        return refuse(QStringLiteral("cannot complete the copy: ")
                      + (file.failed() ? file.error() : averrorText(rc)));
    }
    output.reset();
    if (!file.close()) {
        QFile::remove(scratch);
        return failure(QStringLiteral("cannot complete the copy: ") + file.error());
    }
    return {};
}

platform::Result<void>
writeCopy(const QString &path, const QString &scratch, const ProgressiveOptions &options)
{
    std::vector<int> streamMap;
    int64_t extradataBytes = 0;
    {
        auto opened = openSource(path);
        if (!opened)
            return opened.error();
        streamMap = mapStreams(opened.value().get());
        for (unsigned i = 0; i < opened.value()->nb_streams; ++i)
            extradataBytes += opened.value()->streams[i]->codecpar->extradata_size;
    }
    const auto count = countTables(path, streamMap, options.keepBytes);
    if (!count)
        return count.error();
    if (count->samples == 0)
        return failure(QStringLiteral("nothing of the movie could be kept"));
    bool tooSmall = false;
    auto written = writeCopy(path,
                             scratch,
                             streamMap,
                             count->reserve(extradataBytes, 0),
                             count->samples,
                             options,
                             tooSmall);
    if (tooSmall) {
        // A layout the count did not foresee: once more with room for the worst.
        qCWarning(lcProgressive) << QFileInfo(path).fileName() << "needs a larger index";
        written = writeCopy(path,
                            scratch,
                            streamMap,
                            count->reserve(extradataBytes, 48),
                            count->samples,
                            options,
                            tooSmall);
    }
    return written;
}

} // namespace

platform::Result<void> makeProgressive(const QString &path, const ProgressiveOptions &options)
{
    const QString scratch = repairScratchPath(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    if (auto copied = writeCopy(path, scratch, options); !copied) {
        qCWarning(lcProgressive) << QFileInfo(path).fileName()
                                 << "stays fragmented:" << copied.error().message;
        return copied;
    }
    if (options.stageReached)
        options.stageReached(FinishStage::CopySynced);
    if (options.keepModificationTime) {
        QFile copy(scratch);
        if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    if (::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData())
        != 0) {
        const int error = errno;
        QFile::remove(scratch);
        return failure(QStringLiteral("cannot replace the movie: ")
                       + QString::fromLocal8Bit(strerror(error)));
    }
    // The rename itself on the disk, so a power cut cannot bring the old file back
    // after the caller was told it is done.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (options.stageReached)
        options.stageReached(FinishStage::Replaced);
    return {};
}

} // namespace media
