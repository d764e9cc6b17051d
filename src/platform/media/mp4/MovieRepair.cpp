// SPDX-License-Identifier: GPL-3.0-or-later
#include "MovieRepair.h"

#include "ProgressiveMovie.h"

#include "platform/foundation/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <optional>

Q_LOGGING_CATEGORY(lcRepair, "vantory.media.repair")

namespace media {

namespace {

struct Box
{
    uint32_t type = 0;
    int64_t offset = 0;
    int64_t size = 0; // whole box, header included
    int64_t headerSize = 8;
};

constexpr uint32_t fourcc(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16
        | uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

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
    if (box.size < box.headerSize)
        return std::nullopt;
    return box;
}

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
    int64_t lastCompleteEnd = 0;
    int64_t boxes = 0;
    int64_t otherBoxes = 0; // neither the ftyp nor the moov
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
            if (!sawFtyp && box->size >= box->headerSize + 4
                && file.seek(box->offset + box->headerSize)) {
                uint8_t brand[4];
                if (file.read(reinterpret_cast<char *>(brand), 4) == 4)
                    outcome.majorBrand = uint32_t(bigEndian(brand, 4));
            }
            sawFtyp = true;
            break;
        case fourcc("moov"):
            haveMoov = true;
            fragmented = containsChild(file, *box, fourcc("mvex"));
            lastCompleteEnd = boxEnd;
            break;
        case fourcc("moof"):
            pendingMoof = true;
            break;
        case fourcc("mdat"):
            if (pendingMoof) {
                pendingMoof = false;
                ++outcome.completeFragments;
                lastCompleteEnd = boxEnd;
            } else if (!fragmented) {
                lastCompleteEnd = std::max(lastCompleteEnd, boxEnd);
            }
            break;
        case fourcc("mfra"):
            finished = !pendingMoof;
            break;
        default:
            break;
        }
        if (box->type != fourcc("ftyp") && box->type != fourcc("moov"))
            ++otherBoxes;
        if (box->type != fourcc("mfra"))
            finished = false; // only an index at the very end counts
        at = boxEnd;
    }
    if (!sawFtyp || !haveMoov)
        return outcome; // no movie header: not a movie of ours, or nothing to go by
    outcome.fragmented = fragmented;
    if (!fragmented) {
        outcome.condition = cut ? MovieCondition::Invalid : MovieCondition::Whole;
        outcome.keptBytes = fileSize;
        return outcome;
    }
    outcome.keptBytes = lastCompleteEnd;
    outcome.headerOnly = !cut && otherBoxes == 0;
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
    // A complete fragmented movie too: a finish cut off before it became a regular one.
    const bool unfinished = outcome.condition == MovieCondition::Repaired;
    if (!unfinished && !(outcome.condition == MovieCondition::Whole && outcome.fragmented))
        return outcome;
    if (deadline.hasExpired()) {
        outcome.condition = MovieCondition::Invalid;
        outcome.timedOut = true;
        return outcome; // left as it was, for a later launch
    }
    // Never a FIFO or a device: the conversion would wait on it for good.
    if (!platform::RegularFile::open(path))
        return platform::Error {QStringLiteral("not a regular file")};
    ProgressiveOptions options;
    options.keepBytes = unfinished ? outcome.keptBytes : -1;
    options.keepModificationTime = true;
    if (auto made = makeProgressive(path, options); !made)
        return made.error();
    qCInfo(lcRepair) << QFileInfo(path).fileName() << "made regular from"
                     << outcome.completeFragments << "fragments";
    return outcome;
}

} // namespace media
