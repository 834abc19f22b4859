#include "FileKind.h"

#include "CommandLine.h"
#include "elements/LaserListFile.h"
#include "sound/AudioFile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

// The suffixes the Music dialog offers.
static bool HasSongSuffix(const QString &path)
{
    static const QStringList suffixes{"wav", "flac", "ogg", "oga", "opus", "mp3", "aiff", "aif"};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// Its first line reads as a list line (or it is empty, as an empty list is).
static bool StartsAsList(QFile &file)
{
    const QByteArray head = file.read(kMaxListLineBytes + 1);
    if (head.isEmpty())
        return file.atEnd();
    bool lineRead = false;
    LaserListReader reader([&lineRead](QString, const LinePattern &) { lineRead = true; });
    reader.Feed(head.constData(), static_cast<std::size_t>(head.size()));
    if (!lineRead && file.atEnd())
        reader.Finish();   // a file of one line may end without its line end
    return lineRead;
}

FileKind KindOfFile(const QString &path)
{
    if (QFileInfo(path).isDir())
        return FileKind::Folder;
    if (QFileInfo(path).suffix().compare(QLatin1String("ll"), Qt::CaseInsensitive) == 0)
        return FileKind::List;
    if (IsImageFile(path))
        return FileKind::Image;
    if (HasSongSuffix(path))
        return FileKind::Song;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::List;
    {
        QImageReader image(&file);
        image.setDecideFormatFromContent(true);
        if (image.canRead())
            return FileKind::Image;
    }
    file.seek(0);
    if (IsSongFile(path))
        return FileKind::Song;
    return StartsAsList(file) ? FileKind::List : FileKind::Other;
}
