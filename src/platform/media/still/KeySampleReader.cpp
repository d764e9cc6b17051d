/*
 * Finds the first key frame of an MP4 movie and copies its bytes out, together with the decoder
 * configuration, size, colour and matrix found in the moov. readFirstKeySample walks the top-level
 * boxes by their headers and loads the moov whole. Views into those bytes then yield the one video
 * track and its first sample description. The sample's place comes from the sample tables or, when
 * they count no samples, from the first later moof that holds the track. Layouts that these steps
 * do not cover, and fields that fail a check, end in an empty result rather than a guess.
 */
#include "KeySampleReader.h"

#include "BoxView.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace media {

namespace {

using namespace boxes;

// Far above what any movie of ours needs (a 300 s recording's moov is a few hundred KB),
// and small enough that a hostile size cannot exhaust memory.
constexpr int64_t kMaxMoovBytes = 64 << 20;
constexpr int64_t kMaxMoofBytes = 8 << 20;
constexpr int64_t kMaxSampleBytes = 64 << 20;
constexpr int kMaxTopLevelBoxes = 100000;

// Reads exactly length bytes or reports failure. pread takes its own offset, so the descriptor's
// file position stays where the caller had it.
bool readAt(int fd, int64_t offset, void *into, int64_t length)
{
    auto *dst = static_cast<uint8_t *>(into);
    while (length > 0) {
        // A read may return fewer bytes than asked, hence the loop that moves the pointer, offset
        // and remainder on together.
        const ssize_t got = ::pread(fd, dst, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file: it holds less than was asked for, which counts as failure
        // just as an error does.
        if (got <= 0)
            return false;
        dst += got;
        offset += got;
        length -= got;
    }
    return true;
}

// stbl points into the moov's bytes and owns nothing, so those bytes must outlive the Track.
struct Track
{
    uint32_t id = 0;
    Span stbl;
    std::array<int32_t, 9> matrix {};
};

// The fallback for values that a fragment's own headers leave out. found stays false unless the
// track's trex was present and long enough, and without it the fragments are not tried.
struct Defaults // a fragmented track's, from mvex/trex
{
    bool found = false;
    uint32_t descriptionIndex = 0;
    uint32_t size = 0;
    uint32_t flags = 0;
};

// The one video track; nothing when there is none or more than one.
std::optional<Track> videoTrack(Span moov)
{
    std::optional<Track> found;
    Children tracks(moov);
    Box box;
    while (tracks.next(&box)) {
        if (box.type != fourcc("trak"))
            continue;
        const auto mdia = child(box.body, fourcc("mdia"));
        const auto hdlr = mdia ? child(*mdia, fourcc("hdlr")) : std::nullopt;
        uint32_t handler = 0;
        // A track whose handler cannot be read fails the whole search, as it might have been a
        // second video track.
        if (!hdlr || !hdlr->u32(8, &handler))
            return std::nullopt;
        if (handler != fourcc("vide"))
            continue;
        if (found)
            return std::nullopt; // which one to show is the general reader's choice
        const auto tkhd = child(box.body, fourcc("tkhd"));
        const auto minf = child(*mdia, fourcc("minf"));
        const auto stbl = minf ? child(*minf, fourcc("stbl")) : std::nullopt;
        uint32_t version = 0;
        if (!tkhd || !stbl || !tkhd->u8(0, &version) || version > 1)
            return std::nullopt;
        Track track;
        track.stbl = *stbl;
        // Version 1 stores the two times ahead of the id in 64 bits, not 32: the id sits at 4 + 8
        // + 8 = 20 instead of 4 + 4 + 4 = 12.
        if (!tkhd->u32(version ? 20 : 12, &track.id))
            return std::nullopt;
        const uint64_t matrixAt = version ? 52 : 40;
        for (int i = 0; i < 9; ++i) {
            uint32_t v = 0;
            if (!tkhd->u32(matrixAt + 4 * uint64_t(i), &v))
                return std::nullopt;
            // The entries are signed fixed point: 0xFFFF0000 becomes -65536, which is -1.0 in
            // 16.16, as rotations and flips need.
            track.matrix[size_t(i)] = int32_t(v);
        }
        found = track;
    }
    // Children also ends its loop on damage, so a track found earlier is not proof that it is the
    // sole one.
    if (tracks.failed())
        return std::nullopt;
    return found;
}

// The movie-wide matrix must be the identity: it would turn every track.
bool movieMatrixIsIdentity(Span moov)
{
    const auto mvhd = child(moov, fourcc("mvhd"));
    uint32_t version = 0;
    if (!mvhd || !mvhd->u8(0, &version) || version > 1)
        return false;
    // The wider times and duration of version 1 push the matrix 12 bytes further on.
    const uint64_t at = version ? 48 : 36;
    // 1.0 is 0x10000 in the 16.16 entries and 0x40000000 in the last one, which is 2.30.
    static constexpr uint32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint64_t i = 0; i < 9; ++i) {
        uint32_t v = 0;
        if (!mvhd->u32(at + 4 * i, &v) || v != identity[i])
            return false;
    }
    return true;
}

// The first sample description: an H.264 entry with its decoder configuration.
bool readDescription(Span stbl, KeySample *out)
{
    const auto stsd = child(stbl, fourcc("stsd"));
    uint32_t count = 0;
    if (!stsd || !stsd->u32(4, &count) || count < 1)
        return false;
    // The entries follow the version, flags and count, 8 bytes in all.
    Children entries(stsd->sub(8, stsd->n - std::min<uint64_t>(stsd->n, 8)));
    Box entry;
    // Later entries are ignored. This is why both ways of locating the sample insist on
    // description index 1.
    if (!entries.next(&entry) || entry.type != fourcc("avc1"))
        return false; // avc3 and the rest carry their parameters differently
    constexpr uint64_t kVisualEntryBytes = 78;
    uint32_t width = 0;
    uint32_t height = 0;
    // The zero-length has() proves that the body reaches byte 78. Without it the subtraction for
    // the extensions below could wrap.
    if (!entry.body.u16(24, &width) || !entry.body.u16(26, &height) || width == 0 || height == 0
        || !entry.body.has(kVisualEntryBytes, 0))
        return false;
    const Span extensions = entry.body.sub(kVisualEntryBytes, entry.body.n - kVisualEntryBytes);
    const auto avcC = child(extensions, fourcc("avcC"));
    uint32_t configVersion = 0;
    if (!avcC || avcC->n < 7 || avcC->n > (1 << 16) || !avcC->u8(0, &configVersion)
        || configVersion != 1)
        return false;
    // A deep copy, so the result does not depend on the moov's bytes, which go away when the
    // reader returns.
    out->decoderConfig = QByteArray(reinterpret_cast<const char *>(avcC->p), qsizetype(avcC->n));
    out->width = int(width);
    out->height = int(height);
    // Colour is optional: with no colr box, another kind or a short one, the colour fields keep
    // their defaults and the description still succeeds.
    if (const auto colr = child(extensions, fourcc("colr"))) {
        uint32_t kind = 0;
        uint32_t primaries = 0;
        uint32_t transfer = 0;
        uint32_t matrix = 0;
        if (colr->u32(0, &kind) && (kind == fourcc("nclx") || kind == fourcc("nclc"))
            && colr->u16(4, &primaries) && colr->u16(6, &transfer) && colr->u16(8, &matrix)) {
            uint32_t range = 0;
            out->hasColour = true;
            out->primaries = int(primaries);
            out->transfer = int(transfer);
            out->colourMatrix = int(matrix);
            // The range flag is the top bit of byte 10, and a missing byte counts as unset. nclc
            // has no such byte, so range is left alone there.
            if (kind == fourcc("nclx"))
                out->range = colr->u8(10, &range) && (range & 0x80) ? 2 : 1;
        }
    }
    return true;
}

struct Location
{
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The first sync sample of a finished movie, from its sample tables. Nothing when the
// tables hold no samples (a fragmented movie) or fail a check.
std::optional<Location> firstSyncInTables(Span stbl, bool *empty)
{
    *empty = false;
    const auto stsz = child(stbl, fourcc("stsz"));
    uint32_t uniformSize = 0;
    uint32_t sampleCount = 0;
    if (!stsz || !stsz->u32(4, &uniformSize) || !stsz->u32(8, &sampleCount))
        return std::nullopt;
    // The one case that sets empty. The caller takes it as leave to search the fragments, while
    // other failures here end the whole read.
    if (sampleCount == 0) {
        *empty = true;
        return std::nullopt;
    }
    // This ties sampleCount to the box's real length, which bounds the size walk at the end.
    if (uniformSize == 0 && !stsz->has(12, uint64_t(sampleCount) * 4))
        return std::nullopt;
    const auto sizeOf = [&](uint64_t index, uint64_t *size) { // 0-based
        // A non-zero uniform size applies to every sample, and there is then no table to index.
        if (uniformSize) {
            *size = uniformSize;
            return true;
        }
        uint32_t v = 0;
        const bool ok = stsz->u32(12 + index * 4, &v);
        *size = v;
        return ok;
    };

    uint64_t sync = 0; // 0-based; every sample is a sync sample without a table
    if (const auto stss = child(stbl, fourcc("stss"))) {
        uint32_t count = 0;
        uint32_t first = 0;
        // Sample numbers in the file start at 1. A zero would wrap in the subtraction below.
        if (!stss->u32(4, &count) || count == 0 || !stss->u32(8, &first) || first == 0)
            return std::nullopt;
        sync = first - 1;
    }
    if (sync >= sampleCount)
        return std::nullopt;

    bool wide = false;
    // stco holds 32-bit chunk offsets and co64 holds 64-bit ones. wide picks the entry size from
    // here on.
    auto offsets = child(stbl, fourcc("stco"));
    if (!offsets) {
        offsets = child(stbl, fourcc("co64"));
        wide = true;
    }
    uint32_t chunkCount = 0;
    // With the whole offset table proved present, chunkCount + 1 below cannot overflow.
    if (!offsets || !offsets->u32(4, &chunkCount) || chunkCount == 0
        || !offsets->has(8, uint64_t(chunkCount) * (wide ? 8 : 4)))
        return std::nullopt;

    // Which chunk holds the sync sample, and which sample opens that chunk.
    const auto stsc = child(stbl, fourcc("stsc"));
    uint32_t runs = 0;
    if (!stsc || !stsc->u32(4, &runs) || runs == 0 || !stsc->has(8, uint64_t(runs) * 12))
        return std::nullopt;
    // Each stsc entry describes a run of chunks with equally many samples, up to the chunk where
    // the next entry starts. The loop adds up whole runs until one covers the sync sample.
    uint64_t before = 0; // samples in the chunks before the run
    uint64_t chunk = 0; // 1-based, of the sync sample
    uint64_t firstInChunk = 0;
    for (uint32_t r = 0; r < runs && !chunk; ++r) {
        uint32_t firstChunk = 0;
        uint32_t perChunk = 0;
        uint32_t description = 0;
        stsc->u32(8 + uint64_t(r) * 12, &firstChunk);
        stsc->u32(12 + uint64_t(r) * 12, &perChunk);
        stsc->u32(16 + uint64_t(r) * 12, &description);
        // The last run has no successor, so it extends through the final chunk.
        uint32_t nextFirst = chunkCount + 1;
        if (r + 1 < runs)
            stsc->u32(8 + uint64_t(r + 1) * 12, &nextFirst);
        // Runs must move strictly forward and stay within the chunk table, or the unsigned
        // difference below would wrap.
        if (firstChunk == 0 || perChunk == 0 || nextFirst <= firstChunk
            || nextFirst > uint64_t(chunkCount) + 1)
            return std::nullopt;
        const uint64_t inRun = uint64_t(nextFirst - firstChunk) * perChunk;
        if (sync < before + inRun) {
            if (description != 1)
                return std::nullopt;
            // Say 4 chunks, runs starting at chunk 1 with 10 samples each and at chunk 3 with 5
            // each, and sync 27. The first run covers 20 samples, so index is (27 - 20) / 5 = 1,
            // chunk is 3 + 1 = 4 and firstInChunk is 20 + 5 = 25. The sizes of samples 25 and 26
            // are then added to that chunk's offset.
            const uint64_t index = (sync - before) / perChunk;
            chunk = firstChunk + index;
            firstInChunk = before + index * perChunk;
        }
        before += inRun;
    }
    // The runs cover fewer samples than stsz claims.
    if (!chunk)
        return std::nullopt;

    Location location;
    if (wide) {
        if (!offsets->u64(8 + (chunk - 1) * 8, &location.offset))
            return std::nullopt;
    } else {
        uint32_t v = 0;
        if (!offsets->u32(8 + (chunk - 1) * 4, &v))
            return std::nullopt;
        location.offset = v;
    }
    if (uniformSize) {
        // The count may be anything with one size for all: no walk, and no overflow.
        const uint64_t skipped = sync - firstInChunk;
        // Dividing the limit, rather than multiplying first, keeps the product at or below 2^40.
        if (skipped > (uint64_t(1) << 40) / uniformSize)
            return std::nullopt;
        location.offset += skipped * uniformSize;
    } else {
        // A table holds at most as many samples as its box has room for: a bounded walk.
        for (uint64_t i = firstInChunk; i < sync; ++i) {
            uint64_t size = 0;
            if (!sizeOf(i, &size))
                return std::nullopt;
            location.offset += size;
        }
    }
    if (!sizeOf(sync, &location.size))
        return std::nullopt;
    return location;
}

// Looks up the trex whose track id matches. The first match decides: if it is too short, found
// stays false and the search ends.
Defaults trackDefaults(Span moov, uint32_t trackId)
{
    Defaults defaults;
    const auto mvex = child(moov, fourcc("mvex"));
    if (!mvex)
        return defaults;
    Children boxes(*mvex);
    Box box;
    while (boxes.next(&box)) {
        uint32_t id = 0;
        if (box.type != fourcc("trex") || !box.body.u32(4, &id) || id != trackId)
            continue;
        defaults.found = box.body.u32(8, &defaults.descriptionIndex)
            && box.body.u32(16, &defaults.size) && box.body.u32(20, &defaults.flags);
        break;
    }
    return defaults;
}

// The bit in a sample's flags that says it is not a sync sample.
constexpr uint32_t kNonSync = 0x10000;

// The first sample of the track in a fragment, when it is a key frame. moofStart is the
// fragment's offset in the file; *absent when the fragment has nothing of the track.
std::optional<Location> firstSampleOfFragment(
    Span moof, uint64_t moofStart, uint32_t trackId, Defaults defaults, bool *absent)
{
    *absent = false;
    Children trafs(moof);
    Box traf;
    bool firstTraf = true;
    while (trafs.next(&traf)) {
        if (traf.type != fourcc("traf"))
            continue;
        // Noted before the id is compared, so that a skipped traf of another track still counts as
        // the first.
        const bool wasFirst = firstTraf;
        firstTraf = false;
        const auto tfhd = child(traf.body, fourcc("tfhd"));
        uint32_t tfFlags = 0;
        uint32_t id = 0;
        if (!tfhd || !tfhd->u32(0, &tfFlags) || !tfhd->u32(4, &id))
            return std::nullopt;
        if (id != trackId)
            continue;
        tfFlags &= 0xffffff;
        uint64_t at = 8;
        // Offsets count from the moof itself unless tfhd carries an explicit base.
        uint64_t base = moofStart;
        if (tfFlags & 0x1) {
            if (!tfhd->u64(at, &base))
                return std::nullopt;
            at += 8;
        } else if (!(tfFlags & 0x20000) && !wasFirst) {
            return std::nullopt; // its data follows the track before: not ours to work out
        }
        // Values are settled in rising priority: the trex defaults, then tfhd, then the first
        // sample's own fields in trun.
        uint32_t description = defaults.descriptionIndex;
        uint32_t size = defaults.size;
        uint32_t flags = defaults.flags;
        if (tfFlags & 0x2) {
            if (!tfhd->u32(at, &description))
                return std::nullopt;
            at += 4;
        }
        // The optional fields are packed in flag order, so an unused one must still be stepped
        // over. With flags 0x38 the duration is at 8, the size at 12 and the sample flags at 16.
        if (tfFlags & 0x8)
            at += 4;
        if (tfFlags & 0x10) {
            if (!tfhd->u32(at, &size))
                return std::nullopt;
            at += 4;
        }
        if ((tfFlags & 0x20) && !tfhd->u32(at, &flags))
            return std::nullopt;
        if (description != 1)
            return std::nullopt;

        // One trun is enough, since the track's first sample is in the first of them.
        const auto trun = child(traf.body, fourcc("trun"));
        uint32_t trFlags = 0;
        uint32_t count = 0;
        if (!trun || !trun->u32(0, &trFlags) || !trun->u32(4, &count) || count == 0)
            return std::nullopt;
        trFlags &= 0xffffff;
        at = 8;
        Location location {base, 0};
        if (trFlags & 0x1) {
            uint32_t offset = 0;
            if (!trun->u32(at, &offset))
                return std::nullopt;
            // The offset is signed and may point back before the base, but not before the start of
            // the file. With base 1000 and offset -100 the unsigned addition wraps round to 900.
            const int64_t signedOffset = int32_t(offset);
            if (signedOffset < 0 && uint64_t(-signedOffset) > base)
                return std::nullopt;
            location.offset = base + uint64_t(signedOffset);
            at += 4;
        }
        if (trFlags & 0x4) {
            if (!trun->u32(at, &flags))
                return std::nullopt;
            at += 4;
        }
        // Per-sample fields start here, after the header's optional ones. With flags 0x305 the
        // data offset is at 8, the first sample's flags at 12, its duration at 16 and its size at
        // 20.
        if (trFlags & 0x100)
            at += 4;
        if (trFlags & 0x200) {
            if (!trun->u32(at, &size))
                return std::nullopt;
            at += 4;
        }
        // The first-sample flags, when present, take precedence over the flags in the sample's own
        // entry.
        if ((trFlags & 0x400) && !(trFlags & 0x4) && !trun->u32(at, &flags))
            return std::nullopt;
        if (flags & kNonSync)
            return std::nullopt; // the general reader looks further for a key frame
        location.size = size;
        return location;
    }
    // Damage is not absence: absent stays false, so the caller gives up instead of moving on to
    // the next fragment.
    if (trafs.failed())
        return std::nullopt;
    *absent = true;
    return std::nullopt;
}

struct TopBox
{
    uint32_t type = 0;
    uint64_t start = 0;
    uint64_t header = 0;
    uint64_t size = 0;
};

// The next box at the top of the file, read from its header alone.
bool nextTopBox(int fd, uint64_t fileSize, uint64_t at, TopBox *box)
{
    uint8_t header[16];
    if (at >= fileSize || fileSize - at < 8 || !readAt(fd, int64_t(at), header, 8))
        return false;
    // The second half of the buffer is unset until the 64-bit size is read, and is not looked at
    // before then.
    Span view {header, 16};
    uint32_t size32 = 0;
    view.u32(0, &size32);
    view.u32(4, &box->type);
    box->start = at;
    box->header = 8;
    box->size = size32;
    if (size32 == 1) {
        if (fileSize - at < 16 || !readAt(fd, int64_t(at + 8), header + 8, 8))
            return false;
        view.u64(8, &box->size);
        box->header = 16;
    } else if (size32 == 0) {
        box->size = fileSize - at;
    }
    // A size no smaller than the header guarantees that a walk over the boxes advances, and that
    // the body length in readBody cannot wrap.
    return box->size >= box->header && box->size <= fileSize - at;
}

std::optional<QByteArray> readBody(int fd, const TopBox &box, int64_t maxBytes)
{
    const uint64_t length = box.size - box.header;
    // Checked before allocating, so a huge claimed size costs no memory.
    if (length > uint64_t(maxBytes))
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    if (!readAt(fd, int64_t(box.start + box.header), bytes.data(), int64_t(length)))
        return std::nullopt;
    return bytes;
}

// A view, not a copy: the array must stay alive and unchanged while the span is in use.
Span spanOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()), uint64_t(bytes.size())};
}

} // namespace

// The caller keeps ownership of fd, which is neither closed nor repositioned.
std::optional<KeySample> readFirstKeySample(int fd, int64_t fileSize)
{
    if (fd < 0 || fileSize <= 0)
        return std::nullopt;
    const auto size = uint64_t(fileSize);

    uint64_t at = 0;
    TopBox box;
    std::optional<QByteArray> moov;
    int boxes = 0;
    // The step also runs after the moov is found, which leaves at just past it, where the fragment
    // search begins. Other boxes, such as a large mdat ahead of the moov, cost one header read
    // each.
    for (; !moov; at += box.size) {
        if (++boxes > kMaxTopLevelBoxes || !nextTopBox(fd, size, at, &box))
            return std::nullopt;
        if (box.type == fourcc("moov")) {
            moov = readBody(fd, box, kMaxMoovBytes);
            if (!moov)
                return std::nullopt;
        }
    }
    const Span moovSpan = spanOf(*moov);
    if (!movieMatrixIsIdentity(moovSpan))
        return std::nullopt;
    const auto track = videoTrack(moovSpan);
    KeySample sample;
    if (!track || !readDescription(track->stbl, &sample))
        return std::nullopt;
    sample.matrix = track->matrix;

    bool empty = false;
    std::optional<Location> location = firstSyncInTables(track->stbl, &empty);
    // Samples were listed but a check failed, so the fragments are no substitute.
    if (!location && !empty)
        return std::nullopt;
    if (!location) {
        // Fragmented: the first fragment that holds the track, after the moov.
        const Defaults defaults = trackDefaults(moovSpan, track->id);
        if (!defaults.found)
            return std::nullopt;
        for (; !location; at += box.size) {
            // boxes carries on from the first loop: one limit covers both walks.
            if (++boxes > kMaxTopLevelBoxes || !nextTopBox(fd, size, at, &box))
                return std::nullopt;
            if (box.type != fourcc("moof"))
                continue;
            const auto moof = readBody(fd, box, kMaxMoofBytes);
            if (!moof)
                return std::nullopt;
            bool absent = false;
            location
                = firstSampleOfFragment(spanOf(*moof), box.start, track->id, defaults, &absent);
            // The first fragment with the track decides. If its first sample is not a usable key
            // frame, later fragments are not tried.
            if (!location && !absent)
                return std::nullopt;
        }
    }
    // The offset is compared with the file size before it is subtracted from it, so the remainder
    // cannot wrap. This also catches offsets from the tables that were not checked against the
    // file earlier.
    if (location->size == 0 || location->size > uint64_t(kMaxSampleBytes) || location->offset > size
        || location->size > size - location->offset)
        return std::nullopt;
    sample.data = QByteArray(qsizetype(location->size), Qt::Uninitialized);
    if (!readAt(fd, int64_t(location->offset), sample.data.data(), int64_t(location->size)))
        return std::nullopt;
    return sample;
}

} // namespace media
