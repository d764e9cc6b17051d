#pragma once

#include <cstdint>
#include <optional>

// Reading MP4 boxes out of bytes in memory, every field checked against what holds it:
// the file is outside input.
namespace media::boxes {

constexpr int kMaxChildBoxes = 4096;

constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16
        | uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// A bounds-checked view of bytes held in memory.
struct Span
{
    const uint8_t *p = nullptr;
    uint64_t n = 0;

    bool has(uint64_t at, uint64_t len) const { return at <= n && len <= n - at; }
    bool u8(uint64_t at, uint32_t *v) const
    {
        if (!has(at, 1))
            return false;
        *v = p[at];
        return true;
    }
    bool u16(uint64_t at, uint32_t *v) const
    {
        if (!has(at, 2))
            return false;
        *v = uint32_t(p[at]) << 8 | p[at + 1];
        return true;
    }
    bool u32(uint64_t at, uint32_t *v) const
    {
        if (!has(at, 4))
            return false;
        *v = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8
            | p[at + 3];
        return true;
    }
    bool u64(uint64_t at, uint64_t *v) const
    {
        uint32_t hi = 0;
        uint32_t lo = 0;
        if (!u32(at, &hi) || !u32(at + 4, &lo))
            return false;
        *v = uint64_t(hi) << 32 | lo;
        return true;
    }
    Span sub(uint64_t at, uint64_t len) const
    {
        return has(at, len) ? Span {p + at, len} : Span {};
    }
};

struct Box
{
    uint32_t type = 0;
    uint64_t start = 0; // of the header, within the parent
    Span body;
};

// The boxes directly inside a span, in order. Stops (with failed set) at a box that does
// not fit its parent; a zero size runs to the parent's end, as at the top level.
class Children
{
public:
    explicit Children(Span parent)
        : m_parent(parent)
    { }

    bool next(Box *box)
    {
        if (m_failed || m_at >= m_parent.n)
            return false;
        if (++m_count > kMaxChildBoxes)
            return fail();
        uint32_t size32 = 0;
        uint32_t type = 0;
        if (!m_parent.u32(m_at, &size32) || !m_parent.u32(m_at + 4, &type))
            return fail();
        uint64_t header = 8;
        uint64_t size = size32;
        if (size32 == 1) {
            if (!m_parent.u64(m_at + 8, &size))
                return fail();
            header = 16;
        } else if (size32 == 0) {
            size = m_parent.n - m_at;
        }
        if (size < header || !m_parent.has(m_at, size))
            return fail();
        box->type = type;
        box->start = m_at;
        box->body = m_parent.sub(m_at + header, size - header);
        m_at += size;
        return true;
    }
    bool failed() const { return m_failed; }

private:
    bool fail()
    {
        m_failed = true;
        return false;
    }
    Span m_parent;
    uint64_t m_at = 0;
    int m_count = 0;
    bool m_failed = false;
};

// The first child of a type; nothing when absent or when the parent is damaged before it.
inline std::optional<Span> child(Span parent, uint32_t type)
{
    Children children(parent);
    Box box;
    while (children.next(&box)) {
        if (box.type == type)
            return box.body;
    }
    return std::nullopt;
}

} // namespace media::boxes
