#include "DecoderCache.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

DecoderCache &DecoderCache::shared()
{
    static auto *cache = new DecoderCache; // never released: used until the process ends
    return *cache;
}

AVCodecContextUPtr DecoderCache::take(const QByteArray &key, bool *settled)
{
    std::lock_guard lock(m_mutex);
    *settled = false;
    if (!m_idle || key != m_key)
        return {};
    if (!m_settled)
        avcodec_flush_buffers(m_idle.get());
    *settled = m_settled;
    return std::move(m_idle);
}

void DecoderCache::give(const QByteArray &key, AVCodecContextUPtr codec, bool settled)
{
    std::lock_guard lock(m_mutex);
    m_key = key;
    m_idle = std::move(codec);
    m_settled = settled;
}

// Whether an H.264 packet in the MP4 layout (NAL units behind their lengths, as the avcC
// header says) holds an IDR picture, which takes nothing from the pictures before it.
bool startsAfresh(const AVCodecParameters *parameters, const AVPacket *packet)
{
    if (parameters->codec_id != AV_CODEC_ID_H264 || !parameters->extradata
        || parameters->extradata_size < 7 || parameters->extradata[0] != 1)
        return false;
    const int lengthSize = (parameters->extradata[4] & 3) + 1;
    const uint8_t *data = packet->data;
    int64_t left = packet->size;
    while (left > lengthSize) {
        int64_t length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | data[i];
        data += lengthSize;
        left -= lengthSize;
        if (length <= 0 || length > left)
            return false;
        if ((data[0] & 0x1f) == 5)
            return true;
        data += length;
        left -= length;
    }
    return false;
}

} // namespace media
