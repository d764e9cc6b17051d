// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Owning handles for the FFmpeg objects of the media folder: every one in a unique_ptr
// with the library's own release call. Included from .cpp files only, so that the
// FFmpeg headers stay out of the folder's public interface.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>

#include <memory>
#include <mutex>

namespace media {

struct AVInputFormatContextDeleter
{
    // An input: closes what avformat_open_input opened.
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct AVOutputFormatContextDeleter
{
    // An output: its I/O context is the caller's, closed apart from it.
    void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
struct AVOutputFileContextDeleter
{
    // An output that opened its own file with avio_open: closes that too.
    void operator()(AVFormatContext *context) const
    {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct AVCodecContextDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct AVFrameDeleter
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct AVPacketDeleter
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct SwrContextDeleter
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct SwsContextDeleter
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct AVAudioFifoDeleter
{
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};

using AVInputFormatContextUPtr = std::unique_ptr<AVFormatContext, AVInputFormatContextDeleter>;
using AVOutputFormatContextUPtr = std::unique_ptr<AVFormatContext, AVOutputFormatContextDeleter>;
using AVOutputFileContextUPtr = std::unique_ptr<AVFormatContext, AVOutputFileContextDeleter>;
using AVCodecContextUPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVFrameUPtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVPacketUPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using SwrContextUPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using SwsContextUPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using AVAudioFifoUPtr = std::unique_ptr<AVAudioFifo, AVAudioFifoDeleter>;

// The encoders' per-movie statistics are not for a user's console: only errors are.
inline void quietFFmpegLog()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
}

// FFmpeg's text for an error code.
inline QString averrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace media
