#pragma once

#include "base/LinePattern.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

// A line of a laser list file: the element's name and its cells.
struct ListEntry
{
    QString name;
    LinePattern cells;
};

// The longest name the rename editor takes, in characters (QLineEdit's own
// limit, set on the editor from here).
constexpr int kMaxNameLength = 32767;
// Its bytes in a file at most: UTF-8 writes a UTF-16 unit in three bytes at most.
constexpr std::size_t kMaxNameBytes = 3 * static_cast<std::size_t>(kMaxNameLength);
// The longest line a list file can hold: that name, ";", the values, CR LF.
constexpr std::size_t kMaxListLineBytes = kMaxNameBytes + 2 * kCellCount + 2;

// LineTooLong: no ";" within the longest name a list can hold. Whatever
// follows, the file is no list; it is refused at once, in the terms of
// Unknown (a name that never ends).
enum class ListReadError { None, MissingSemicolon, BadData, Unknown, LineTooLong };

struct ListParseResult
{
    ListReadError error = ListReadError::None;
    std::size_t position = 0;            // byte of the fault (for Unknown: where the data ran out)
    std::size_t line = 0;                // the same place as the user counts it, from 1;
    std::size_t column = 0;              // a CR LF, LF or CR ends a line, columns count characters
    std::vector<ListEntry> entries;       // complete only when error is None
};

// Reads a laser list file piece by piece, as it comes off the disk, handing
// each line to a sink as soon as it is complete: the same lines and the same
// first error as ParseLaserList over the whole file, whatever the pieces.
// One pass over the bytes: it keeps no more than the unfinished line, which
// is never longer than kMaxListLineBytes.
class LaserListReader
{
public:
    using EntrySink = std::function<void(QString name, const LinePattern &cells)>;

    explicit LaserListReader(EntrySink sink);

    // The next piece of the file; false once an error is found, after
    // which the rest need not be read.
    bool Feed(const char *data, std::size_t size);
    // The file has ended: reads what is left. The result's entries stay
    // empty (they went to the sink); its error is the file's first.
    ListParseResult Finish();

private:
    // Reads the whole records at the start of data; returns the bytes used.
    std::size_t ReadRecords(const char *data, std::size_t n, bool atEnd);
    // Records the error found at data[at], in the record that starts at data[start].
    void Fail(ListReadError error, const char *data, std::size_t start, std::size_t at);
    // Moves the line and column on over a record that was read.
    void PassRecord(const char *name, std::size_t nameSize, qsizetype nameChars, bool endsLine);

    EntrySink m_sink;
    QByteArray m_pending;        // the tail of the pieces so far, not read yet
    std::size_t m_offset = 0;    // where m_pending starts in the file
    // Where the search for the ";" that ends the unfinished line's name goes
    // on, from the line's start: the bytes before it were searched already.
    std::size_t m_nameSearched = 0;
    ListReadError m_error = ListReadError::None;
    std::size_t m_position = 0;
    std::size_t m_line = 1;      // where the next record starts
    std::size_t m_column = 1;
    bool m_finished = false;
};

// Reads a whole laser list file. Lines are "name;c0;c1;...;c99" ended by CR LF
// or LF; names are UTF-8, or Latin-1 byte by byte when they are not valid UTF-8.
ListParseResult ParseLaserList(const char *data, std::size_t size);
ListParseResult ParseLaserList(const QByteArray &bytes);

// The message text of a read error, as the user sees it.
QString ListReadErrorText(const ListParseResult &result);
// The status line for it: "bad.ll, line 3, column 7: a value is not 0 or 1"
// (the file's name without its folder).
QString ListReadErrorStatus(const QString &path, const ListParseResult &result);

// Appends one line (name as UTF-8, "1" for every lit cell, CR LF).
void AppendLaserListLine(QByteArray &out, const QString &name, const LinePattern &cells);
QByteArray FormatLaserList(const std::vector<ListEntry> &entries);

bool IsValidUtf8(const char *data, std::size_t size);
