#pragma once

#include "Element.h"

#include <QJsonObject>
#include <QString>

class QListWidget;

// The rows' holds as kept beside the list file (the part "holds"), which the
// list file has no room for: {"holds": [1, 4, 1, ...]}, one for each row in
// the list's order. A list whose holds are all 1 keeps none.

bool HoldsAreAllOne(const QListWidget &list, const ElementList &elements);
QJsonObject HoldsPart(const QListWidget &list, const ElementList &elements);

// Gives the rows the holds of `part`; an empty part: every hold 1. A part
// that is not that, or is not for as many rows as the list has, leaves
// every hold 1 and returns why.
QString PutHoldsPart(const QJsonObject &part, const QListWidget &list, ElementList &elements);
