#include "LaserListFile.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

#include <cstdint>
#include <cstring>

bool IsValidUtf8(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        unsigned int code;
        unsigned int minimum;
        if ((c & 0xE0) == 0xC0) { extra = 1; code = c & 0x1F; minimum = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; code = c & 0x0F; minimum = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; code = c & 0x07; minimum = 0x10000; }
        else return false;
        if (size - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

static QString DecodeName(const char *data, std::size_t size)
{
    const qsizetype n = static_cast<qsizetype>(size);
    if (IsValidUtf8(data, size))
        return QString::fromUtf8(data, n);
    return QString::fromLatin1(data, n);
}

// The 200 bytes ";d;d;...;d" of a well-formed line, eight at a time: even
// bytes must be ';', odd ones '0' or '1'. False sends the caller to the byte
// by byte path, which finds and reports the exact fault.
static bool ReadCellsFast(const char *block, LinePattern &cells)
{
    constexpr std::uint64_t even = 0x00FF00FF00FF00FFull;
    constexpr std::uint64_t semicolons = 0x003B003B003B003Bull;
    constexpr std::uint64_t zeros = 0x0030003000300030ull;
    constexpr std::uint64_t lowBits = 0x0001000100010001ull;
    for (int word = 0; word < 2 * kCellCount / 8; ++word) {
        std::uint64_t w;
        std::memcpy(&w, block + 8 * word, 8);
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            w = qbswap(w);
        const std::uint64_t digits = (w >> 8) & even;
        if ((w & even) != semicolons || (digits & ~lowBits) != zeros)
            return false;
        unsigned char *out = cells.data() + 4 * word;
        out[0] = static_cast<unsigned char>(digits & 1);
        out[1] = static_cast<unsigned char>((digits >> 16) & 1);
        out[2] = static_cast<unsigned char>((digits >> 32) & 1);
        out[3] = static_cast<unsigned char>((digits >> 48) & 1);
    }
    return true;
}

// Byte by byte, with the exact fault and its position. Leaves pos on the
// byte after the last value.
static ListReadError ReadCellsSlow(const char *data, std::size_t n, std::size_t &pos, LinePattern &cells)
{
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (data[pos] != ';')
            return ListReadError::MissingSemicolon;
        if (++pos >= n)
            return ListReadError::Unknown;
        const char value = data[pos];
        if (value == '0')
            cells[cell] = 0;
        else if (value == '1')
            cells[cell] = 1;
        else
            return ListReadError::BadData;
        if (++pos >= n)
            return ListReadError::Unknown;   // a byte must follow even the last value
    }
    return ListReadError::None;
}

LaserListReader::LaserListReader(EntrySink sink) : m_sink(std::move(sink))
{
}

// A record whose name's ";" has this many bytes after it is read in full
// without reaching the end of the data: its values, the byte after them,
// and the one after a CR.
static constexpr std::size_t kRecordAfterName = 2 * kCellCount + 2;

std::size_t LaserListReader::ReadRecords(const char *data, std::size_t n, bool atEnd)
{
    std::size_t pos = 0;
    while (pos < n) {
        // The ";" must come within the longest name a list holds; the bytes
        // of an unfinished line that were searched before are not again.
        const std::size_t searched = pos == 0 ? m_nameSearched : 0;
        const std::size_t reach = std::min(n - pos, kMaxNameBytes + 1);
        const void *semi = searched < reach ? std::memchr(data + pos + searched, ';', reach - searched) : nullptr;
        if (!semi) {
            if (reach > kMaxNameBytes)
                Fail(ListReadError::LineTooLong, data, pos, pos + kMaxNameBytes);
            else if (atEnd)
                Fail(ListReadError::Unknown, data, pos, n);
            else
                m_nameSearched = reach;
            return pos;
        }
        const std::size_t nameEnd = static_cast<std::size_t>(static_cast<const char *>(semi) - data);
        // Short of a whole record: the next piece decides it, unless there is none.
        if (!atEnd && n - nameEnd < kRecordAfterName) {
            m_nameSearched = nameEnd - pos;
            return pos;
        }
        m_nameSearched = 0;
        QString name = DecodeName(data + pos, nameEnd - pos);
        LinePattern cells;
        std::size_t at = nameEnd;
        // The fast path needs the 200 bytes of values and the one after them.
        if (n - at > 2 * kCellCount && ReadCellsFast(data + at, cells)) {
            at += 2 * kCellCount;
        } else {
            const ListReadError error = ReadCellsSlow(data, n, at, cells);
            if (error != ListReadError::None) {
                Fail(error, data, pos, std::min(at, n));
                return pos;
            }
        }
        const std::size_t cellsEnd = at;
        if (data[at] == '\r' && ++at >= n) {
            Fail(ListReadError::Unknown, data, pos, n);
            return pos;
        }
        if (data[at] == '\n')
            ++at;
        PassRecord(data + pos, nameEnd - pos, name.size(), at != cellsEnd);
        pos = at;
        m_sink(std::move(name), cells);
    }
    return pos;
}

static bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The line breaks in data[0, size) (CR LF counting once) and where the last
// line starts; false when there is none.
static bool LastLineStart(const char *data, std::size_t size, std::size_t *breaks, std::size_t *start)
{
    *breaks = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!IsLineEnd(data[i]))
            continue;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        ++*breaks;
        *start = i + 1;
    }
    return *breaks != 0;
}

void LaserListReader::PassRecord(const char *name, std::size_t nameSize, qsizetype nameChars, bool endsLine)
{
    // A name holds a line break only in a broken file: the record before it
    // ran on (a stray byte after its values) into a line of its own.
    std::size_t breaks = 0;
    std::size_t start = 0;
    const bool nameBreaks = std::find_if(name, name + nameSize, IsLineEnd) != name + nameSize
                            && LastLineStart(name, nameSize, &breaks, &start);
    m_line += breaks;
    if (endsLine) {
        ++m_line;
        m_column = 1;
        return;
    }
    if (nameBreaks)
        m_column = 1 + static_cast<std::size_t>(DecodeName(name + start, nameSize - start).size());
    else
        m_column += static_cast<std::size_t>(nameChars);
    m_column += 2 * kCellCount;
}

void LaserListReader::Fail(ListReadError error, const char *data, std::size_t start, std::size_t at)
{
    m_error = error;
    m_position = m_offset + at;
    // Lines are counted only here, at the one error, from the start of the
    // record: the records before it kept count as they were read.
    std::size_t breaks = 0;
    std::size_t lineStart = 0;
    if (LastLineStart(data + start, at - start, &breaks, &lineStart)) {
        m_line += breaks;
        m_column = 1;
        start += lineStart;
    }
    m_column += static_cast<std::size_t>(DecodeName(data + start, at - start).size());
}

bool LaserListReader::Feed(const char *data, std::size_t size)
{
    if (m_error != ListReadError::None || m_finished)
        return false;
    // Straight from the caller's bytes when nothing is left over; only the
    // unfinished tail is kept.
    if (m_pending.isEmpty()) {
        const std::size_t used = ReadRecords(data, size, false);
        m_offset += used;
        if (m_error == ListReadError::None)
            m_pending.append(data + used, static_cast<qsizetype>(size - used));
    } else {
        m_pending.append(data, static_cast<qsizetype>(size));
        const std::size_t used = ReadRecords(m_pending.constData(), static_cast<std::size_t>(m_pending.size()), false);
        m_offset += used;
        m_pending.remove(0, static_cast<qsizetype>(used));
    }
    return m_error == ListReadError::None;
}

ListParseResult LaserListReader::Finish()
{
    if (m_error == ListReadError::None && !m_finished)
        ReadRecords(m_pending.constData(), static_cast<std::size_t>(m_pending.size()), true);
    m_finished = true;
    m_pending = QByteArray();
    ListParseResult result;
    result.error = m_error;
    if (m_error != ListReadError::None) {
        result.position = m_position;
        result.line = m_line;
        result.column = m_column;
    }
    return result;
}

ListParseResult ParseLaserList(const char *data, std::size_t size)
{
    std::vector<ListEntry> entries;
    entries.reserve(size / (2 * kCellCount + 12) + 1);
    LaserListReader reader([&entries](QString name, const LinePattern &cells) {
        entries.push_back(ListEntry{std::move(name), cells});
    });
    reader.Feed(data, size);
    ListParseResult result = reader.Finish();
    if (result.error == ListReadError::None)
        result.entries = std::move(entries);
    return result;
}

ListParseResult ParseLaserList(const QByteArray &bytes)
{
    return ParseLaserList(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString ListReadErrorText(const ListParseResult &result)
{
    const QString head = QStringLiteral("This file seems to be currupted!\r\n");
    switch (result.error) {
    case ListReadError::MissingSemicolon:
        return head + QStringLiteral("A missing symicolon at position: ") + QString::number(result.position);
    case ListReadError::BadData:
        return head + QStringLiteral("The data is not correct!");
    case ListReadError::Unknown:
    case ListReadError::LineTooLong:
        return head + QStringLiteral("Unknown error!");
    case ListReadError::None:
        break;
    }
    return QString();
}

QString ListReadErrorStatus(const QString &path, const ListParseResult &result)
{
    QString what;
    switch (result.error) {
    case ListReadError::MissingSemicolon:
        what = QStringLiteral("a \";\" is missing");
        break;
    case ListReadError::BadData:
        what = QStringLiteral("a value is not 0 or 1");
        break;
    case ListReadError::Unknown:
        what = QStringLiteral("the file ends inside a line");
        break;
    case ListReadError::LineTooLong:
        what = QStringLiteral("the line is longer than any list line can be");
        break;
    case ListReadError::None:
        return QString();
    }
    return QStringLiteral("%1, line %2, column %3: %4")
        .arg(QFileInfo(path).fileName())
        .arg(result.line)
        .arg(result.column)
        .arg(what);
}

void AppendLaserListLine(QByteArray &out, const QString &name, const LinePattern &cells)
{
    out.append(name.toUtf8());
    char line[2 * kCellCount + 2];
    char *p = line;
    for (int cell = 0; cell < kCellCount; ++cell) {
        *p++ = ';';
        *p++ = cells[cell] != 0 ? '1' : '0';
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(line, static_cast<qsizetype>(p - line));
}

QByteArray FormatLaserList(const std::vector<ListEntry> &entries)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(entries.size()) * (2 * kCellCount + 2 + 16));
    for (const ListEntry &entry : entries)
        AppendLaserListLine(out, entry.name, entry.cells);
    return out;
}
