#include "ListFiles.h"

#include "ImageImport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <limits>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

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

ListFileResult ReadListFile(const QString &path, ElementList &into, const ReadProgress &progress)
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
    const qint64 size = file.size();
    bool reserved = false;
    LaserListReader reader([&into](QString name, const LinePattern &cells) {
        AppendElement(into, std::move(name), cells, true);
    });
    QByteArray piece(1 << 20, Qt::Uninitialized);
    qint64 n = 0;
    qint64 done = 0;
    bool canceled = false;
    while ((n = file.read(piece.data(), piece.size())) > 0) {
        if (!reader.Feed(piece.constData(), static_cast<std::size_t>(n)))
            break;
        done += n;
        // Room for all its lines once the file has shown lines: a file that
        // is no list costs no memory for them.
        if (!reserved && into.Size() > first) {
            into.Reserve(first + static_cast<std::size_t>(size / (2 * kCellCount + 12) + 1));
            reserved = true;
        }
        if (progress && !progress(done, size)) {
            canceled = true;
            break;
        }
    }
    file.close();
    result.parse = reader.Finish();
    // A file that stops reading half-way is not a shorter list.
    if (canceled)
        result.outcome = ListFileOutcome::Canceled;
    else if (n < 0)
        result.outcome = ListFileOutcome::CouldNotRead;
    else if (result.parse.error != ListReadError::None)
        result.outcome = ListFileOutcome::ReadError;
    if (result.outcome != ListFileOutcome::Done)
        DropUnshownElements(into, first);
    return result;
}

namespace {

// An image file as the image reader reads it, telling how far the reading
// has come and failing every read once the user has canceled, so that a
// long decoding stops at once.
class WatchedFile : public QIODevice
{
public:
    WatchedFile(const QString &path, std::function<bool(qint64)> read) : m_file(path), m_read(std::move(read)) {}

    bool open(OpenMode mode) override
    {
        return m_file.open(QIODevice::ReadOnly) && QIODevice::open(mode | QIODevice::Unbuffered);
    }
    void close() override
    {
        QIODevice::close();
        m_file.close();
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return m_file.seek(pos) && QIODevice::seek(pos); }
    bool Stopped() const { return m_stopped; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_stopped)
            return -1;
        const qint64 n = m_file.read(data, maxSize);
        if (n > 0 && !m_read(m_file.pos())) {
            m_stopped = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    std::function<bool(qint64)> m_read;
    bool m_stopped = false;
};

// An element, its pattern, its item with its name, the list's index of it
// and its place in the list widget, with what the heap adds to each.
constexpr qint64 kBytesPerElement = 600;

} // namespace

qint64 ImageLoadBytes(const QSize &size, QImage::Format format)
{
    if (size.isEmpty())
        return 0;
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    // QImage pads every line to 32 bits.
    const qint64 bytesPerLine = ((qint64(size.width()) * std::max(depth, 1) + 31) / 32) * 4;
    return qint64(size.height()) * (bytesPerLine + kBytesPerElement);
}

ImageFileResult ReadImageFile(const QString &path, const QString &rowName, ElementList &into, qint64 memory,
                              const ReadProgress &progress)
{
    ImageFileResult result;
    // Half of the bar for decoding the file, half for making the rows.
    constexpr qint64 kHalf = 1000;
    qint64 fileSize = 1;
    auto report = [&](qint64 done) { return !progress || progress(done, 2 * kHalf); };
    WatchedFile file(path, [&](qint64 read) { return report(read * kHalf / fileSize); });
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = ImageFileOutcome::Unreadable;
        return result;
    }
    fileSize = std::max<qint64>(1, file.size());
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    // Its size first, from the file's header: a picture of the wrong width,
    // or one that memory cannot hold, is refused before its pixels are.
    result.size = reader.size();
    if (result.size.isValid()) {
        if (result.size.width() != kImageWidth) {
            result.outcome = ImageFileOutcome::WrongWidth;
            return result;
        }
        result.neededBytes = ImageLoadBytes(result.size, reader.imageFormat());
        if (result.neededBytes > memory) {
            result.outcome = ImageFileOutcome::TooLarge;
            return result;
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        result.outcome = file.Stopped() ? ImageFileOutcome::Canceled : ImageFileOutcome::Unreadable;
        return result;
    }
    file.close();
    result.size = image.size();
    if (image.width() != kImageWidth) {
        result.outcome = ImageFileOutcome::WrongWidth;
        return result;
    }
    // Each row goes straight from the image into its element: a tall image
    // is large, and every copy of it would cost as much again.
    const std::size_t first = into.Size();
    const int height = image.height();
    into.Reserve(first + static_cast<std::size_t>(height));
    bool canceled = false;
    ForEachImageRow(image, [&](int y, const LinePattern &cells) {
        if (canceled)
            return;
        if (y % 4096 == 0 && !report(kHalf + qint64(y) * kHalf / height)) {
            canceled = true;
            return;
        }
        AppendElement(into, rowName + QString::number(y), cells, false);
    });
    if (canceled) {
        DropUnshownElements(into, first);
        result.outcome = ImageFileOutcome::Canceled;
    }
    return result;
}

qint64 AvailableMemory()
{
    constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return kUnknown;
    return qint64(std::min(status.ullAvailPhys, status.ullAvailVirtual));
#else
    qint64 available = kUnknown;
    // What the kernel can give without swapping; where it does not say
    // (old kernels), the free pages.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!meminfo.atEnd()) {
            const QByteArray line = meminfo.readLine();
            if (line.startsWith("MemAvailable:")) {
                bool ok = false;
                const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
                if (ok)
                    available = kb * 1024;
                break;
            }
        }
    }
    if (available == kUnknown) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            available = qint64(pages) * pageSize;
    }
    // A limit on the process's address space leaves what it has not used yet.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        qint64 used = 0;
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly))
            used = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
        available = std::min(available, std::max<qint64>(0, qint64(limit.rlim_cur) - used));
    }
    return available;
#endif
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
    case ListReadError::LineTooLong: *fault = QStringLiteral("the line is too long"); break;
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
