#include "LaserListFile.h"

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

ListParseResult ParseLaserList(const char *data, std::size_t size)
{
    ListParseResult result;
    const std::size_t n = size;
    std::size_t pos = 0;
    auto fail = [&](ListReadError error, std::size_t at = 0) {
        result.error = error;
        result.position = at;
        result.entries.clear();
        return result;
    };
    if (n == 0)
        return result;   // what saving an empty list writes
    while (pos < n) {
        const void *semi = std::memchr(data + pos, ';', n - pos);
        if (!semi)
            return fail(ListReadError::Unknown);
        const std::size_t nameEnd = static_cast<const char *>(semi) - data;
        ListEntry entry;
        entry.name = DecodeName(data + pos, nameEnd - pos);
        pos = nameEnd;
        for (int cell = 0; cell < kCellCount; ++cell) {
            if (data[pos] != ';')
                return fail(ListReadError::MissingSemicolon, pos);
            if (++pos >= n)
                return fail(ListReadError::Unknown);
            const char value = data[pos];
            if (value == '0')
                entry.cells[cell] = 0;
            else if (value == '1')
                entry.cells[cell] = 1;
            else
                return fail(ListReadError::BadData);
            if (++pos >= n)
                return fail(ListReadError::Unknown);
        }
        if (data[pos] == '\r') {
            if (++pos >= n)
                return fail(ListReadError::Unknown);
        }
        if (data[pos] == '\n')
            ++pos;
        result.entries.push_back(std::move(entry));
    }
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
        return head + QStringLiteral("Unknown error!");
    case ListReadError::None:
        break;
    }
    return QString();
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

bool IsStorableName(const QString &name)
{
    for (const QChar c : name) {
        if (c == u';' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}
