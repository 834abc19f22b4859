#include "ListFiles.h"

#include "ImageImport.h"

#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QSaveFile>

Element *AppendElement(ElementList &elements, QString name, const LinePattern &cells, bool editable)
{
    Element *element = elements.Append(CreateElement());
    *element->pattern = cells;
    element->item->setText(std::move(name));
    if (editable)
        element->item->setFlags(Qt::ItemFlags(kEditableItemFlags));
    return element;
}

void DropUnshownElements(ElementList &elements, std::size_t first)
{
    for (std::size_t i = first; i < elements.Size(); ++i)
        delete elements.At(i)->item;   // never shown: no list owns them
    elements.Truncate(first);
}

ListFileResult ReadListFile(const QString &path, ElementList &into)
{
    ListFileResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = ListFileOutcome::CouldNotOpen;
        return result;
    }
    // A piece at a time, straight into new elements: a large file is never
    // held whole, nor its lines twice.
    const std::size_t first = into.Size();
    into.Reserve(first + static_cast<std::size_t>(file.size() / (2 * kCellCount + 12) + 1));
    LaserListReader reader([&into](QString name, const LinePattern &cells) {
        AppendElement(into, std::move(name), cells, true);
    });
    QByteArray piece(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    while ((n = file.read(piece.data(), piece.size())) > 0) {
        if (!reader.Feed(piece.constData(), static_cast<std::size_t>(n)))
            break;
    }
    file.close();
    result.parse = reader.Finish();
    // A file that stops reading half-way is not a shorter list.
    if (n < 0)
        result.outcome = ListFileOutcome::CouldNotRead;
    else if (result.parse.error != ListReadError::None)
        result.outcome = ListFileOutcome::ReadError;
    if (result.outcome != ListFileOutcome::Done)
        DropUnshownElements(into, first);
    return result;
}

ImageFileOutcome ReadImageFile(const QString &path, const QString &rowName, ElementList &into)
{
    QImage image;
    if (!image.load(path))
        return ImageFileOutcome::Unreadable;
    if (image.width() != kImageWidth)
        return ImageFileOutcome::WrongWidth;
    // Each row goes straight from the image into its element: a tall image
    // is large, and every copy of it would cost as much again.
    into.Reserve(into.Size() + static_cast<std::size_t>(image.height()));
    ForEachImageRow(image, [&](int y, const LinePattern &cells) {
        AppendElement(into, rowName + QString::number(y), cells, false);
    });
    return ImageFileOutcome::Done;
}

QByteArray ListFileText(const QListWidget &list, const ElementList &elements, int *saved)
{
    QByteArray bytes;
    int lines = 0;
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem *item = list.item(row);
        if (const Element *element = elements.Find(item)) {
            AppendLaserListLine(bytes, item->text(), *element->pattern);
            ++lines;
        }
    }
    if (saved)
        *saved = lines;
    return bytes;
}

QByteArray RowsText(const QListWidget &list, const ElementList &elements, const std::vector<int> &rows)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(rows.size()) * (2 * kCellCount + 16));
    for (int row : rows) {
        QListWidgetItem *item = list.item(row);
        if (const Element *element = elements.Find(item))
            AppendLaserListLine(bytes, item->text(), *element->pattern);
    }
    return bytes;
}

bool ReadListText(QByteArray text, ElementList &into, int *line, QString *fault)
{
    // Text copied out of an editor often loses its last line end.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text.append("\r\n");
    const std::size_t first = into.Size();
    int lines = 0;
    LaserListReader reader([&](QString name, const LinePattern &cells) {
        AppendElement(into, std::move(name), cells, true);
        ++lines;
    });
    reader.Feed(text.constData(), static_cast<std::size_t>(text.size()));
    const ListParseResult result = reader.Finish();
    if (result.error == ListReadError::None)
        return true;
    DropUnshownElements(into, first);
    *line = lines + 1;
    switch (result.error) {
    case ListReadError::MissingSemicolon: *fault = QStringLiteral("a \";\" is missing"); break;
    case ListReadError::BadData: *fault = QStringLiteral("a value is neither 0 nor 1"); break;
    default: *fault = QStringLiteral("the line ends too early"); break;
    }
    return false;
}

// Qt's buffered file writes can lose a short write (a full disk, a file size
// limit) and still let QSaveFile commit the cut file. Writing unbuffered and
// checking every write is what tells us the file is whole.
static bool WriteWhole(QFileDevice &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool WriteListFile(const QString &path, const QByteArray &text, bool *opened)
{
    QSaveFile file(path);
    *opened = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Not committed, the partial copy is discarded with `file`.
    return *opened && WriteWhole(file, text) && file.commit();
}
