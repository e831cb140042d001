/*
 * Walks a printer byte stream once, front to back, and turns it into text lines, raster copies and
 * a log of commands. `run` calls `step` until the input ends or an error is set; each handler
 * either moves `m_at` past what it consumed or calls `fail`, so the loop always ends. Alignment,
 * emphasis and size persist between commands and are stamped on a line when its line feed arrives.
 * Raster blocks gather in `m_copy` until a cut closes it.
 */
#include "escpos_decoder.h"

namespace testing_support {

namespace {

constexpr uchar kEsc = 0x1B;
constexpr uchar kGs = 0x1D;
constexpr uchar kLf = 0x0A;

class Walker {
public:
    explicit Walker(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    DecodedStream run()
    {
        while (m_at < m_bytes.size() && m_out.error.isEmpty())
            step();
        if (!m_out.error.isEmpty())
            return std::move(m_out);
        // Text without a closing line feed, or raster rows without a cut, count as trailing. Such
        // an open copy is not added to `copies`.
        if (m_rasterOpen || !m_text.isEmpty())
            m_out.trailingBytes = true;
        return std::move(m_out);
    }

private:
    [[nodiscard]] qsizetype left() const { return m_bytes.size() - m_at; }
    [[nodiscard]] uchar byteAt(qsizetype i) const { return uchar(m_bytes[i]); }

    void fail(const QByteArray& why)
    {
        // Handlers advance `m_at` only after their checks, so the offset reported is the first
        // byte of the refused command.
        m_out.error = why + " at byte " + QByteArray::number(m_at);
        m_out.trailingBytes = true;
    }

    /// Takes a command of `size` bytes whose first `nameSize` bytes are its name.
    bool take(const char* name, qsizetype size)
    {
        if (left() < size) {
            fail(QByteArray(name) + " cut short");
            return false;
        }
        // Each word of the name stands for one byte: "GS V" has one space, hence two name bytes,
        // and a size of 4 leaves two argument bytes to log. The caller still has to advance
        // `m_at`.
        const qsizetype nameSize = QByteArray(name).count(' ') + 1;
        m_out.commands.push_back({name, m_bytes.mid(m_at + nameSize, size - nameSize)});
        return true;
    }

    void step()
    {
        const uchar c = byteAt(m_at);
        if (c == kEsc)
            return escape();
        if (c == kGs)
            return group();
        if (c == kLf) {
            m_out.lines.push_back({m_text, m_alignment, m_emphasised, m_size});
            m_text.clear();
            ++m_at;
            return;
        }
        if (c < 0x20 || c == 0x7F)
            return fail("unknown control byte " + QByteArray::number(c, 16));
        // Bytes from 0x80 up are kept as they came; the selected code page is recorded but not
        // applied to the text.
        m_text += char(c);
        ++m_at;
    }

    void escape()
    {
        if (left() < 2)
            return fail("ESC cut short");
        const uchar command = byteAt(m_at + 1);
        switch (command) {
        case '@':
            if (!take("ESC @", 2))
                return;
            ++m_out.initialiseCount;
            m_alignment = 0;
            m_emphasised = false;
            m_size = 0;
            m_at += 2;
            return;
        case 'a': {
            if (!take("ESC a", 3))
                return;
            const uchar n = byteAt(m_at + 2);
            // The argument may be a number or its ASCII digit: 2 and '2' both give alignment 2.
            if (n > 2 && (n < '0' || n > '2'))
                return fail("ESC a with alignment " + QByteArray::number(n));
            // Alignment is stored once per line, so a change after text has begun could not be
            // represented.
            if (!m_text.isEmpty())
                return fail("ESC a inside a line");
            m_alignment = n >= '0' ? n - '0' : n;
            m_at += 3;
            return;
        }
        case 'd':
            if (!take("ESC d", 3))
                return;
            m_out.fedLines += byteAt(m_at + 2);
            m_at += 3;
            return;
        case 't':
            if (!take("ESC t", 3))
                return;
            m_out.codePage = byteAt(m_at + 2);
            m_at += 3;
            return;
        case 'E': {
            if (!take("ESC E", 3))
                return;
            const uchar n = byteAt(m_at + 2);
            if (n > 1 && n != '0' && n != '1')
                return fail("ESC E with " + QByteArray::number(n));
            m_emphasised = n == 1 || n == '1';
            m_at += 3;
            return;
        }
        case '!':
            if (!take("ESC !", 3))
                return;
            m_emphasised = byteAt(m_at + 2) & 0x08;
            m_at += 3;
            return;
        default:
            return fail("unknown command ESC " + QByteArray::number(command, 16));
        }
    }

    void group()
    {
        if (left() < 2)
            return fail("GS cut short");
        const uchar command = byteAt(m_at + 1);
        if (command == '!') {
            if (!take("GS !", 3))
                return;
            m_size = byteAt(m_at + 2);
            m_at += 3;
            return;
        }
        if (command == 'V')
            return cut();
        if (command == 'v')
            return raster();
        fail("unknown command GS " + QByteArray::number(command, 16));
    }

    void cut()
    {
        if (left() < 3)
            return fail("GS V cut short");
        const uchar m = byteAt(m_at + 2);
        qsizetype size = 0;
        if (m == 0 || m == 1 || m == '0' || m == '1')
            size = 3;
        else if (m == 65 || m == 66)
            size = 4; // with the feed before the cut
        else
            return fail("GS V with mode " + QByteArray::number(m));
        if (!take("GS V", size))
            return;
        if (!m_text.isEmpty())
            return fail("GS V inside a line");
        ++m_out.cuts;
        // Each cut adds a copy, even when no raster came before it, so `copies` stays as long as
        // `cuts`; a text-only receipt yields an empty copy.
        m_out.copies.push_back(std::move(m_copy));
        // Resetting the moved-from copy lets the next one start from zero rows and choose its own
        // width.
        m_copy = {};
        m_rasterOpen = false;
        m_at += size;
    }

    void raster()
    {
        if (left() < 8)
            return fail("GS v 0 cut short");
        if (byteAt(m_at + 2) != 0x30)
            return fail("unknown command GS v " + QByteArray::number(byteAt(m_at + 2), 16));
        if (byteAt(m_at + 3) != 0)
            return fail("unexpected raster mode");
        // Both sizes are sent low byte first, the width in bytes and the height in dots: 48, 0
        // means 48 bytes or 384 dots, and 0, 1 means 256 rows.
        const int n = byteAt(m_at + 4) + 256 * byteAt(m_at + 5);
        const int d = byteAt(m_at + 6) + 256 * byteAt(m_at + 7);
        // Widened before multiplying, since 65535 × 65535 does not fit an int. The check must
        // precede the loops, which index without further bounds tests.
        if (left() - 8 < qsizetype(n) * d)
            return fail("raster block runs past the end");
        // One image may arrive as several blocks stacked downwards, which only works when all have
        // the same width.
        if (m_rasterOpen && m_copy.width != n * 8)
            return fail("raster width changes within a copy");
        // Logged here and not through `take`, because the name's third byte is the character '0'
        // (0x30), not a separate argument. The five bytes kept are the mode and the two sizes.
        m_out.commands.push_back({"GS v 0", m_bytes.mid(m_at + 3, 5)});
        m_at += 8;
        m_rasterOpen = true;
        m_copy.width = n * 8;
        m_copy.blockRows.push_back(d);
        for (int y = 0; y < d; ++y) {
            std::vector<bool> row(size_t(n) * 8);
            for (int b = 0; b < n; ++b) {
                const uchar byte = byteAt(m_at + qsizetype(y) * n + b);
                // The highest bit is the leftmost dot: 0xA0 blackens dots 0 and 2 of its eight.
                for (int bit = 0; bit < 8; ++bit)
                    row[size_t(b) * 8 + bit] = byte & (0x80 >> bit);
            }
            m_copy.black.push_back(std::move(row));
        }
        m_copy.rows += d;
        m_at += qsizetype(n) * d;
    }

    // A reference, so the caller's bytes must outlive the walker.
    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    DecodedStream m_out;
    DecodedCopy m_copy;
    bool m_rasterOpen = false;
    QByteArray m_text;
    int m_alignment = 0;
    bool m_emphasised = false;
    int m_size = 0;
};

} // namespace

DecodedStream decodeEscPos(const QByteArray& bytes)
{
    return Walker(bytes).run();
}

} // namespace testing_support
