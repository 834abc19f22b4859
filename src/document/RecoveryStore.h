#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLockFile;

// Unsaved work of a window that did not end cleanly, as found at start.
struct RecoveryEntry
{
    QString base;        // the folder and the name shared by its files, without suffix
    QString original;    // the list's file when it was written; empty: a new list
    QDateTime written;   // when it was written (local time)
    qint64 pid = 0;      // the process that wrote it

    QString ListPath() const { return base + QStringLiteral(".ll"); }
    // What was kept beside the list (its music), as one document.
    QString SidecarPath() const { return base + QStringLiteral(".ll.json"); }
};

// Keeps a window's unsaved list in a private folder, so that a crash or a
// power cut loses at most the last interval (half a minute): the list-file
// text in "<id>.ll", what is kept beside the list in "<id>.ll.json", a note
// of the original file, the time and the process in "<id>.json", and a lock
// "<id>.lock" held while the window runs, so that no other window takes the
// work for its own or offers it.
class RecoveryStore
{
public:
    // $XDG_STATE_HOME/lumiplex/recovery, or ~/.local/state/lumiplex/recovery
    // (an XDG_STATE_HOME that is not absolute is ignored); on Windows
    // %LOCALAPPDATA%\lumiplex\recovery. Read at each call.
    static QString DefaultFolder();

    explicit RecoveryStore(QString folder = DefaultFolder());
    const QString &Folder() const { return m_folder; }
    ~RecoveryStore();   // lets go of the locks; the files stay
    RecoveryStore(const RecoveryStore &) = delete;
    RecoveryStore &operator=(const RecoveryStore &) = delete;


    // Creates the folder (mode 0700) when it is missing. False, with a
    // message, when it is not a folder of this user's that only they may use.
    bool Prepare(QString *error = nullptr);

    // Replaces this window's recovery, each file whole or not at all; an
    // empty `sidecarText` is no file.
    bool Write(const QByteArray &listText, const QByteArray &sidecarText, const QString &original,
               QString *error = nullptr);
    // The list-file text last written; empty when there is none.
    QString ListPath() const;
    bool HasRecovery() const;
    // Deletes this window's recovery (after a save, a discard, a clean quit).
    void Remove();

    // Recoveries of windows that are gone, oldest first. Each is held
    // locked by this store until Adopt, Discard or Release, so that two
    // windows starting at once never both offer it.
    std::vector<RecoveryEntry> ClaimOrphans();
    // Restore: the entry becomes this window's own recovery (its files and
    // lock), replacing any this window had.
    bool Adopt(const RecoveryEntry &entry);
    // Discard: deletes the entry's files.
    void Discard(const RecoveryEntry &entry);
    // Later: keeps the files for the next start and lets go of the lock.
    void Release(const RecoveryEntry &entry);

private:
    bool TakeOwnId(QString *error);
    static void RemoveFiles(const QString &base);

    QString m_folder;
    QString m_base;                        // this window's files; empty until the first write
    std::unique_ptr<QLockFile> m_lock;
    bool m_written = false;
    std::map<QString, std::unique_ptr<QLockFile>> m_claimed;
};

// "Lumiplex found unsaved work from 2026-12-14 14:02 (/home/me/show.ll)."
QString RecoveryOfferText(const RecoveryEntry &entry);

// What the answers do when a file is to be opened over restored work that
// is not saved yet: `original` is the restored work's file (empty: a new
// list), `opening` the file to open.
QString RestoredWorkNote(const QString &original, const QString &opening);

class QSettings;
// The interval between writes of the recovery, from the setting
// "recovery/intervalSeconds" (decimals allowed, 0.05 to 3600); 30 s when it
// is not set or out of range.
int RecoveryIntervalMs(const QSettings &settings);

// When to write the recovery: an interval (30 s) after the first unsaved
// change, then every interval for as long as changes go on; nothing while
// the list is saved.
class RecoveryTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 30000;

    explicit RecoveryTimer(int intervalMs = kIntervalMs);

    // The list changed and holds work no file has.
    void Changed();
    // Saved or thrown away: nothing to write until the next change.
    void Saved();
    bool IsPending() const { return m_timer.isActive(); }

signals:
    // Time to write the recovery.
    void WriteDue();

private:
    void Due();

    QTimer m_timer;
    bool m_changed = false;
};
