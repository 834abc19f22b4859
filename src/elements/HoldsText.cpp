/*
 * Writes the holds of rows as decimal lines and reads them back, all or nothing.
 */
#include "HoldsText.h"

#include <QListWidget>

const char kHoldsMimeType[] = "application/x-lumiplex-holds";

QByteArray HoldsText(const QListWidget &list, const ElementList &elements, const std::vector<int> &rows)
{
    QByteArray text;
    text.reserve(static_cast<qsizetype>(rows.size()) * 3);
    // A row without an element adds no line.
    for (int row : rows)
        if (const Element *element = elements.Find(list.item(row)))
            text += QByteArray::number(element->hold) + "\r\n";
    return text;
}

bool ReadHoldsText(const QByteArray &text, std::size_t count, std::vector<int> *holds)
{
    std::vector<int> read;
    read.reserve(count);
    for (const QByteArray &line : text.split('\n')) {
        // Trimming drops the CR that splitting at LF leaves; the empty piece after the last line
        // break is skipped.
        const QByteArray value = line.trimmed();
        if (value.isEmpty())
            continue;
        bool ok = false;
        const int hold = value.toInt(&ok, 10);
        // The size test refuses a surplus hold as soon as it appears.
        if (!ok || hold < 1 || hold > kMaxHold || read.size() == count)
            return false;
        read.push_back(hold);
    }
    // Too few holds fail here, with `*holds` still untouched.
    if (read.size() != count)
        return false;
    *holds = std::move(read);
    return true;
}
