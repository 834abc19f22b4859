#include "RecoveryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

static const QString kList = QStringLiteral(".ll");
static const QString kNote = QStringLiteral(".json");
static const QString kSidecar = QStringLiteral(".ll.json");
static const QString kLock = QStringLiteral(".lock");
// A note is a few hundred bytes; anything much larger is not one of ours.
static constexpr qint64 kNoteMax = 64 * 1024;

QString RecoveryStore::DefaultFolder()
{
#ifdef Q_OS_UNIX
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !state.startsWith(u'/'))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lumiplex/recovery");
#else
    // %LOCALAPPDATA% as the user's environment gives it, as for other
    // programs; else where the system keeps it for this user.
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    if (!local.isEmpty() && QDir::isAbsolutePath(local))
        return local + QStringLiteral("/lumiplex/recovery");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/lumiplex/recovery");
#endif
}

RecoveryStore::RecoveryStore(QString folder) : m_folder(std::move(folder))
{
}

RecoveryStore::~RecoveryStore() = default;

static std::unique_ptr<QLockFile> MakeLock(const QString &base)
{
    auto lock = std::make_unique<QLockFile>(base + kLock);
    // Only a dead owner makes a lock stale: a window may hold it for days.
    lock->setStaleLockTime(0);
    return lock;
}

bool RecoveryStore::Prepare(QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(m_folder);
    if (!QDir().mkpath(info.path()))
        return fail(QStringLiteral("Cannot create the folder %1").arg(info.path()));
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(m_folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("Cannot create the folder %1: %2")
                        .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return fail(QStringLiteral("Cannot use the folder %1: %2")
                        .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a folder; refusing to keep unsaved work there.").arg(m_folder));
    if (st.st_uid != ::geteuid())
        return fail(QStringLiteral("The folder %1 belongs to another user; refusing to keep unsaved work there.")
                        .arg(m_folder));
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("The folder %1 is open to other users (mode %2); refusing to keep unsaved "
                                   "work there. Make it private with: chmod 700 %1")
                        .arg(m_folder)
                        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return true;
#else
    if (!QDir().mkpath(m_folder))
        return fail(QStringLiteral("Cannot create the folder %1").arg(m_folder));
    return true;
#endif
}

// A name no other window uses or used: the files of a crashed window stay
// until someone answers for them.
bool RecoveryStore::TakeOwnId(QString *error)
{
    if (m_lock)
        return true;
    const qint64 pid = QCoreApplication::applicationPid();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString base = m_folder + QStringLiteral("/list-%1-%2")
                                            .arg(pid)
                                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (QFileInfo::exists(base + kList) || QFileInfo::exists(base + kLock))
            continue;
        auto lock = MakeLock(base);
        if (!lock->tryLock(0))
            continue;
        m_base = base;
        m_lock = std::move(lock);
        return true;
    }
    if (error)
        *error = QStringLiteral("Cannot lock a recovery file in %1").arg(m_folder);
    return false;
}

static bool WriteWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

bool RecoveryStore::Write(const QByteArray &listText, const QByteArray &sidecarText, const QString &original,
                          QString *error)
{
    if (!Prepare(error) || !TakeOwnId(error))
        return false;
    QJsonObject note;
    note[QStringLiteral("file")] = original;
    note[QStringLiteral("written")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    note[QStringLiteral("pid")] = QCoreApplication::applicationPid();
    // The list and what goes with it first: a note always stands beside the
    // text it describes.
    bool sidecar = true;
    if (sidecarText.isEmpty())
        QFile::remove(m_base + kSidecar);
    else
        sidecar = WriteWhole(m_base + kSidecar, sidecarText);
    if (!sidecar || !WriteWhole(m_base + kList, listText)
        || !WriteWhole(m_base + kNote, QJsonDocument(note).toJson(QJsonDocument::Compact))) {
        if (error)
            *error = QStringLiteral("Cannot write the recovery file %1").arg(m_base + kList);
        return false;
    }
    m_written = true;
    return true;
}

QString RecoveryStore::ListPath() const
{
    return m_written ? m_base + kList : QString();
}

bool RecoveryStore::HasRecovery() const
{
    return m_written;
}

void RecoveryStore::RemoveFiles(const QString &base)
{
    QFile::remove(base + kList);
    QFile::remove(base + kSidecar);
    QFile::remove(base + kNote);
}

void RecoveryStore::Remove()
{
    if (!m_base.isEmpty())
        RemoveFiles(m_base);
    m_written = false;
}

static RecoveryEntry ReadEntry(const QString &base)
{
    RecoveryEntry entry;
    entry.base = base;
    entry.written = QFileInfo(base + kList).lastModified();
    QFile file(base + kNote);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kNoteMax) {
        const QJsonObject note = QJsonDocument::fromJson(file.readAll()).object();
        entry.original = note.value(QStringLiteral("file")).toString();
        entry.pid = note.value(QStringLiteral("pid")).toInteger();
        const QDateTime written = QDateTime::fromString(note.value(QStringLiteral("written")).toString(),
                                                        Qt::ISODateWithMs);
        if (written.isValid())
            entry.written = written.toLocalTime();
    }
    return entry;
}

std::vector<RecoveryEntry> RecoveryStore::ClaimOrphans()
{
    std::vector<RecoveryEntry> found;
    if (!Prepare())
        return found;
    const QDir dir(m_folder);
    const QStringList lists = dir.entryList({QStringLiteral("*") + kList}, QDir::Files | QDir::NoSymLinks);
    for (const QString &name : lists) {
        const QString base = m_folder + u'/' + name.chopped(kList.size());
        if (base == m_base || m_claimed.count(base))
            continue;
        auto lock = MakeLock(base);
        // Held by a running window, or just being claimed by one.
        if (!lock->tryLock(0))
            continue;
        m_claimed[base] = std::move(lock);
        found.push_back(ReadEntry(base));
    }
    std::sort(found.begin(), found.end(), [](const RecoveryEntry &a, const RecoveryEntry &b) {
        return a.written < b.written;
    });
    return found;
}

bool RecoveryStore::Adopt(const RecoveryEntry &entry)
{
    const auto claimed = m_claimed.find(entry.base);
    if (claimed == m_claimed.end())
        return false;
    Remove();
    m_lock = std::move(claimed->second);
    m_claimed.erase(claimed);
    m_base = entry.base;
    m_written = QFileInfo::exists(m_base + kList);
    return true;
}

void RecoveryStore::Discard(const RecoveryEntry &entry)
{
    const auto claimed = m_claimed.find(entry.base);
    if (claimed == m_claimed.end())
        return;
    RemoveFiles(entry.base);
    m_claimed.erase(claimed);   // unlocks, which removes the lock file
}

void RecoveryStore::Release(const RecoveryEntry &entry)
{
    m_claimed.erase(entry.base);
}

QString RecoveryOfferText(const RecoveryEntry &entry)
{
    const QString what = entry.original.isEmpty() ? QStringLiteral("a new list")
                                                  : QDir::toNativeSeparators(entry.original);
    return QStringLiteral("Lumiplex found unsaved work from %1 (%2).")
        .arg(entry.written.toString(QStringLiteral("yyyy-MM-dd HH:mm")), what);
}

QString RestoredWorkNote(const QString &original, const QString &opening)
{
    const QString file = QDir::toNativeSeparators(opening);
    const QString saving = original.isEmpty()
        ? QStringLiteral("Save asks where to keep the restored work, then opens %1.").arg(file)
        : QStringLiteral("Save overwrites %1 with the restored work, then opens %2.")
              .arg(QDir::toNativeSeparators(original), file);
    return QStringLiteral("You restored unsaved work of %1; it is not saved yet.\r\n%2\r\n"
                          "Discard throws the restored work away and opens %3.\r\n"
                          "Cancel keeps the restored work and does not open %3.")
        .arg(original.isEmpty() ? QStringLiteral("a new list") : QDir::toNativeSeparators(original), saving, file);
}

int RecoveryIntervalMs(const QSettings &settings)
{
    bool ok = false;
    const double seconds = settings.value(QStringLiteral("recovery/intervalSeconds")).toDouble(&ok);
    if (!ok || !(seconds >= 0.05 && seconds <= 3600))
        return RecoveryTimer::kIntervalMs;
    return static_cast<int>(seconds * 1000 + 0.5);
}

RecoveryTimer::RecoveryTimer(int intervalMs)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryTimer::Due);
}

void RecoveryTimer::Changed()
{
    m_changed = true;
    if (!m_timer.isActive())
        m_timer.start();
}

void RecoveryTimer::Saved()
{
    m_changed = false;
    m_timer.stop();
}

void RecoveryTimer::Due()
{
    // Nothing changed in the last interval: wait for the next change.
    if (!m_changed)
        return;
    m_changed = false;
    m_timer.start();
    emit WriteDue();
}
