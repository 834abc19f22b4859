#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// What a list keeps beside its file that a list file cannot hold (the show's
// music and the rows' holds, for two): named parts, each one JSON object.
// Saving, loading and the recovery of unsaved work take all parts along,
// whatever they are.
//
// Beside a list file all parts are kept in one file, "<list>.json"
// (show.ll -> show.ll.json), {"format": 1, "<part>": {...}, ...}; a list
// with nothing to keep has none. Older versions kept each part in a file of
// its own, "<list>.<part>.json" (show.ll.music.json): such files are read
// when there is no "<list>.json", and go once the list is saved.
class ListSidecar
{
public:
    // One part, and what keeps it.
    class Part
    {
    public:
        virtual ~Part() = default;
        // "music": the key and the file's middle name.
        virtual QString Name() const = 0;
        // "The music", as messages name it.
        virtual QString What() const = 0;
        // Whether there is anything to keep.
        virtual bool IsEmpty() const = 0;
        // The part as it stands, for a list in `listFolder` (for paths
        // relative to it).
        virtual QJsonObject Gather(const QString &listFolder) const = 0;
        // Makes the part what `object` says, without a step in the history
        // (an empty object: as a new list has it). When the object is not
        // one of this part it returns why, and the part is as a new list has it.
        virtual QString Put(const QJsonObject &object, const QString &listFolder) = 0;
    };

    // The parts, in the order they are put (`part` must outlive this).
    void Add(Part &part) { m_parts.push_back(&part); }

    // Nothing is kept beside the list.
    bool IsEmpty() const;

    // The file beside a list that keeps its parts.
    static QString FilePath(const QString &listPath);
    // Where older versions kept one part.
    static QString PartPath(const QString &listPath, const QString &name);

    // Writes every part beside the list file, all at once or not at all;
    // with nothing to keep, the file goes. Then the files of older versions
    // go, which would otherwise bring back what the list no longer has. A
    // file of that name that is another program's (or a later version's)
    // is never written over or removed. False with a message for the
    // status bar.
    bool Save(const QString &listPath, QString *message) const;
    // Puts every part as kept beside the list file (or, without that file,
    // in the files of older versions); a part not kept as a new list has
    // it. Returns what the status bar should say about what was ignored.
    QStringList Load(const QString &listPath);

    // All parts in one document, {"format": 1, "<part>": {...}, ...}, for a
    // list in `listFolder`; and putting them back from such a file (a part
    // it lacks, or a file that is not there, as a new list has it).
    QByteArray WholeText(const QString &listFolder) const;
    QStringList PutWhole(const QString &path, const QString &listFolder);

    // A JSON object from a file: false, with `error` saying why, when the
    // file does not read or holds no object.
    static bool ReadObject(const QString &path, QJsonObject *object, QString *error);

private:
    // "The music and the holds": the parts with something to keep.
    QString PartsKept() const;

    std::vector<Part *> m_parts;
};
