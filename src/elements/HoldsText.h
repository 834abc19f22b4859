#pragma once

#include "Element.h"

#include <QByteArray>

#include <vector>

class QListWidget;

// Rows on the clipboard carry their holds in a format of Lumiplex's own,
// beside the list file's text (which has no room for them): one hold per
// line, in the order of the text's lines. A paste back into Lumiplex reads
// both; anything else reads the text alone.
extern const char kHoldsMimeType[];

// The holds of these rows (ascending), as RowsText writes their lines.
QByteArray HoldsText(const QListWidget &list, const ElementList &elements, const std::vector<int> &rows);

// The holds back, when the text holds exactly `count` of them, each 1 to
// kMaxHold; false otherwise.
bool ReadHoldsText(const QByteArray &text, std::size_t count, std::vector<int> *holds);
