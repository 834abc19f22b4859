#pragma once

#include "elements/LinePattern.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

// A line of a laser list file: the element's name and its cells.
struct ListEntry
{
    QString name;
    LinePattern cells;
};

enum class ListReadError { None, MissingSemicolon, BadData, Unknown };

struct ListParseResult
{
    ListReadError error = ListReadError::None;
    std::size_t position = 0;            // where a separator was missing
    std::vector<ListEntry> entries;       // complete only when error is None
};

// Reads a whole laser list file. Lines are "name;c0;c1;...;c99" ended by CR LF
// or LF; names are UTF-8, or Latin-1 byte by byte when they are not valid UTF-8.
ListParseResult ParseLaserList(const char *data, std::size_t size);
ListParseResult ParseLaserList(const QByteArray &bytes);

// The message text of a read error, as the user sees it.
QString ListReadErrorText(const ListParseResult &result);

// Appends one line (name as UTF-8, "1" for every lit cell, CR LF).
void AppendLaserListLine(QByteArray &out, const QString &name, const LinePattern &cells);
QByteArray FormatLaserList(const std::vector<ListEntry> &entries);

bool IsValidUtf8(const char *data, std::size_t size);
