#include "ProjectorAnnounce.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

QString AnnounceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative runtime folder is invalid; the fallback is safer than guessing.
    if (!runtime.isEmpty() && runtime.startsWith(u'/'))
        return runtime + QStringLiteral("/lumiplex");
    return QStringLiteral("/tmp/lumiplex-%1").arg(geteuid());
}

static QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

bool AnnounceFolderIsPrivate(const QString &folder, QString *error)
{
    struct stat st {};
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (lstat(Native(folder).constData(), &st) != 0)
        return fail(QStringLiteral("Cannot use the folder %1: %2").arg(folder, QString::fromLocal8Bit(strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is not a folder; refusing to use it.").arg(folder));
    if (st.st_uid != geteuid())
        return fail(QStringLiteral("The folder %1 belongs to another user; refusing to use it.").arg(folder));
    if ((st.st_mode & 077) != 0)
        return fail(QStringLiteral("The folder %1 is open to other users (mode %2); refusing to use it. "
                                   "Make it private with: chmod 700 %1")
                        .arg(folder)
                        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return true;
}

bool PrepareAnnounceFolder(const QString &folder, QString *error)
{
    if (mkdir(Native(folder).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1: %2")
                         .arg(folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return AnnounceFolderIsPrivate(folder, error);
}

QString AnnounceLinkPath(const QString &folder, qint64 pid)
{
    return folder + QStringLiteral("/projector-") + QString::number(pid);
}

static qint64 PidOfName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^projector-([1-9][0-9]{0,9})$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return 0;
    const qint64 pid = m.captured(1).toLongLong();
    return pid <= INT_MAX ? pid : 0;
}

qint64 AnnouncedProjectorPid(const QString &path)
{
    return PidOfName(path.mid(path.lastIndexOf(u'/') + 1));
}

bool AnnounceProjector(const QString &folder, qint64 pid, const QString &target, QString *error)
{
    const QByteArray link = Native(AnnounceLinkPath(folder, pid));
    // A link with our pid can only be left over from an earlier process.
    unlink(link.constData());
    if (symlink(Native(target).constData(), link.constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot announce the projector as %1: %2")
                         .arg(QFile::decodeName(link), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

void WithdrawProjector(const QString &linkPath)
{
    if (!linkPath.isEmpty())
        unlink(Native(linkPath).constData());
}

static bool ProcessAlive(qint64 pid)
{
    // pid 0 and negative pids would address process groups: never ask for those.
    if (pid <= 0)
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QStringList ListAnnouncedProjectors(const QString &folderGiven)
{
    const QString folder = folderGiven.isEmpty() ? AnnounceFolder() : folderGiven;
    if (!AnnounceFolderIsPrivate(folder))
        return {};
    DIR *dir = opendir(Native(folder).constData());
    if (!dir)
        return {};
    struct Live
    {
        qint64 sec, nsec, pid;
        QString path;
    };
    std::vector<Live> live;
    while (dirent *entry = readdir(dir)) {
        const qint64 pid = PidOfName(QFile::decodeName(entry->d_name));
        if (pid == 0)
            continue;
        const QString path = AnnounceLinkPath(folder, pid);
        struct stat st {};
        if (lstat(Native(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        if (!ProcessAlive(pid)) {
            unlink(Native(path).constData());
            continue;
        }
        struct stat target {};
        if (stat(Native(path).constData(), &target) != 0 || !S_ISCHR(target.st_mode))
            continue;
        live.push_back({qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), pid, path});
    }
    closedir(dir);
    std::sort(live.begin(), live.end(), [](const Live &a, const Live &b) {
        return std::tie(a.sec, a.nsec, a.pid) < std::tie(b.sec, b.nsec, b.pid);
    });
    QStringList paths;
    for (const Live &l : live)
        paths << l.path;
    return paths;
}
