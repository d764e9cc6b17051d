#pragma once

#include "platform/media/FFmpegHandles.h"

#include <QByteArray>

#include <mutex>

struct AVCodecParameters;
struct AVPacket;

namespace media {

// The decoder of the last still frame, kept for the next one of a movie with the same
// stream parameters (every recording of this application): opening a decoder allocates and
// clears its tables and picture pools, which costs more than decoding the key frame, and so
// does a flush, which frees them. One idle decoder at most.
class DecoderCache
{
public:
    static DecoderCache &shared();

    // settled: nothing of the last movie is queued in it, so a stream that starts afresh
    // (an IDR picture) may go in without a flush. Any other is flushed here.
    AVCodecContextUPtr take(const QByteArray &key, bool *settled);
    void give(const QByteArray &key, AVCodecContextUPtr codec, bool settled);

private:
    std::mutex m_mutex;
    QByteArray m_key;
    AVCodecContextUPtr m_idle;
    bool m_settled = false;
};

// Whether an H.264 packet in the MP4 layout (NAL units behind their lengths, as the avcC
// header says) holds an IDR picture, which takes nothing from the pictures before it.
bool startsAfresh(const AVCodecParameters *parameters, const AVPacket *packet);

} // namespace media
