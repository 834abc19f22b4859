#include "ListHolds.h"

#include <QJsonArray>
#include <QListWidget>

#include <vector>

bool HoldsAreAllOne(const QListWidget &list, const ElementList &elements)
{
    for (int row = 0; row < list.count(); ++row)
        if (const Element *element = elements.Find(list.item(row)); element && element->hold != 1)
            return false;
    return true;
}

QJsonObject HoldsPart(const QListWidget &list, const ElementList &elements)
{
    QJsonArray holds;
    for (int row = 0; row < list.count(); ++row) {
        const Element *element = elements.Find(list.item(row));
        holds.append(element ? element->hold : 1);
    }
    return QJsonObject{{QStringLiteral("holds"), holds}};
}

QString PutHoldsPart(const QJsonObject &part, const QListWidget &list, ElementList &elements)
{
    const int rows = list.count();
    std::vector<int> holds(static_cast<std::size_t>(rows), 1);
    QString error;
    if (!part.isEmpty()) {
        const QJsonValue value = part.value(QLatin1String("holds"));
        const QJsonArray read = value.toArray();
        if (!value.isArray()) {
            error = QStringLiteral("it holds no holds");
        } else if (read.size() != rows) {
            // The list was changed without them (by an older version, or
            // in a text editor): which hold is whose is not known.
            error = QStringLiteral("they are for %1 rows, and the list has %2").arg(read.size()).arg(rows);
        } else {
            for (int row = 0; row < rows && error.isEmpty(); ++row) {
                const double hold = read.at(row).toDouble(0);
                if (!(hold >= 1 && hold <= kMaxHold) || hold != static_cast<int>(hold))
                    error = QStringLiteral("row %1 has no hold from 1 to %2").arg(row + 1).arg(kMaxHold);
                else
                    holds[static_cast<std::size_t>(row)] = static_cast<int>(hold);
            }
            if (!error.isEmpty())
                std::fill(holds.begin(), holds.end(), 1);
        }
    }
    for (int row = 0; row < rows; ++row)
        if (Element *element = elements.Find(list.item(row)))
            element->hold = holds[static_cast<std::size_t>(row)];
    return error;
}
