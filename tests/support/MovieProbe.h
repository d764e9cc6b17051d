// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <climits>
#include <cstdint>

// Reads a written movie back with libavformat and libavcodec, decoding every video
// frame, the way a player would, and tolerating a file cut off mid-fragment.
struct MovieInfo
{
    bool ok = false;
    QString error;
    QString formatName; // the demuxer's name list, "mov,mp4,..." for a QuickTime movie
    QString videoCodec; // "h264"
    QSize size;
    int frameCount = 0; // video frames decoded
    int keyFrameCount = 0;
    double firstVideoS = 0; // time of the first and of the last decoded frame
    double lastVideoS = 0;
    QList<double> frameTimesS; // every decoded frame's time, in decoding order
    double durationS = 0; // the container's own duration, 0 when it gives none
    bool hasAudio = false;
    QString audioCodec; // "aac"
    int audioChannels = 0;
    int audioSampleRate = 0;
    int64_t audioBitRate = 0; // as declared in the file
    double audioDurationS = 0; // from the decoded packets
    int64_t audioBytes = 0;
    QList<QColor> quadrantColours; // mean colours of the chosen frame, TL TR BL BR
};

namespace movieprobe {

// colourFrame: the decoded frame whose quadrant colours are reported (-1: the middle).
MovieInfo probe(const QString &path, int colourFrame = -1);

// The decoded video frames as RGB32 images, at most maxFrames of them.
QList<QImage> decodeFrames(const QString &path, int maxFrames = INT_MAX);

QList<QColor> quadrantMeans(const QImage &image);
// Peak signal-to-noise ratio over the RGB channels, in dB (infinity when equal).
double psnr(const QImage &a, const QImage &b);

} // namespace movieprobe
