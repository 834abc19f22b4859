#pragma once

#include "Element.h"
#include "LaserListFile.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QListWidget;

// Whole lists in and out of files, without dialogs or messages: what "Load
// list", "Save list" and "Load Image" do once a file has been chosen.

// Told now and then how far a read has come (`done` of `total`); when it
// answers false the read stops and ends as Canceled.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

enum class ListFileOutcome { Done, CouldNotOpen, CouldNotRead, ReadError, Canceled };

struct ListFileResult
{
    ListFileOutcome outcome = ListFileOutcome::Done;
    ListParseResult parse;   // what went wrong, for ReadError
};

// Reads a laser list file into new elements at the end of `into` (names
// editable, items in no list yet). On any failure `into` is left as it was.
// The elements and their items may be made on another thread than the
// window's: they belong to no list widget until the window shows them.
ListFileResult ReadListFile(const QString &path, ElementList &into, const ReadProgress &progress = {});

enum class ImageFileOutcome { Done, Unreadable, WrongWidth, TooLarge, Canceled };

struct ImageFileResult
{
    ImageFileOutcome outcome = ImageFileOutcome::Done;
    QSize size;              // the image's, where its file told
    qint64 neededBytes = 0;  // TooLarge: what making the list would take
};

// What making a list of an image of this size takes in memory: its pixels
// decoded (in `format`, or 32 bits a pixel where that is not known), and
// one element per row while the image is still held.
qint64 ImageLoadBytes(const QSize &size, QImage::Format format);

// Makes one element per pixel row of an image 100 pixels wide, named
// rowName + its number from 0, at the end of `into`; their names are not
// editable. The size is read from the file first: an image of another
// width, or one that would take more than `memory` bytes, is refused before
// its pixels are decoded. On a failure `into` is left as it was.
ImageFileResult ReadImageFile(const QString &path, const QString &rowName, ElementList &into, qint64 memory,
                              const ReadProgress &progress = {});

// The memory this process may still take, in bytes: what the system has
// available, or less where a limit is set on the process.
qint64 AvailableMemory();

// The list file's text of the rows of `list`, top to bottom; rows without an
// element are left out. `saved` gets the number of lines.
QByteArray ListFileText(const QListWidget &list, const ElementList &elements, int *saved = nullptr);

// The list file's lines of these rows (ascending), as a copy to the
// clipboard holds them.
QByteArray RowsText(const QListWidget &list, const ElementList &elements, const std::vector<int> &rows);

// Reads list-file text, as the clipboard gives it, into new elements at the
// end of `into` (names editable, items in no list yet). A last line without
// its line end is read as if it had one. On a fault `into` is left as it
// was, and *line (from 1) and *fault tell where and what.
bool ReadListText(QByteArray text, ElementList &into, int *line, QString *fault);

// Writes the text in place of the file only once all of it is written, so a
// failed save never costs the file that was there. False when the file
// could not be opened (*opened false) or written.
bool WriteListFile(const QString &path, const QByteArray &text, bool *opened);

// Appends an element with this name and line, its item in no list.
Element *AppendElement(ElementList &elements, QString name, const LinePattern &cells, bool editable);

// Releases the elements from `first` on, with their items, which no list shows.
void DropUnshownElements(ElementList &elements, std::size_t first = 0);
