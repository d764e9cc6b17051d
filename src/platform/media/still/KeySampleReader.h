#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace media {

// The first key frame of an H.264 movie in a QuickTime/MP4 file, with what its decoder
// needs, read from the sample tables (or the first fragment) without indexing the rest.
struct KeySample
{
    QByteArray decoderConfig; // the avcC record
    int width = 0;
    int height = 0;
    std::array<int32_t, 9> matrix {}; // the track's display matrix, as stored
    bool hasColour = false;
    int primaries = 2; // unspecified
    int transfer = 2;
    int colourMatrix = 2;
    int range = 0; // 0 unspecified, 1 limited (video), 2 full
    QByteArray data; // the sample: NAL units behind their lengths
};

// Nothing when the file is not laid out as this reader expects (another codec, more than
// one video track, a first sample that is not a key frame, a layout it does not know) or
// fails any check against itself or the file's size: the caller then reads it the general
// way. Every size and offset is checked before use; nothing is allocated from an unchecked
// size, and the work is bounded whatever the file says.
std::optional<KeySample> readFirstKeySample(int fd, int64_t fileSize);

} // namespace media
