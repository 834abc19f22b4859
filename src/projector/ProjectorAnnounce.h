#pragma once

#include <QString>
#include <QStringList>

// A running virtual projector announces its pseudo-terminal as a symlink
// "projector-<pid>" in a private folder of the user's, so that Lumiplex can
// count it among the serial ports. Both programs use these rules.

// $XDG_RUNTIME_DIR/lumiplex, or /tmp/lumiplex-<uid> without it; read from the
// environment at each call.
QString AnnounceFolder();

// Creates the folder (mode 0700) when it is missing. False, with a message for
// the user, when it is not a folder of this user's that only they may use.
bool PrepareAnnounceFolder(const QString &folder, QString *error);

// The same checks without creating anything.
bool AnnounceFolderIsPrivate(const QString &folder, QString *error = nullptr);

QString AnnounceLinkPath(const QString &folder, qint64 pid);

// The pid in a path whose file name is "projector-<pid>"; 0 for other paths.
qint64 AnnouncedProjectorPid(const QString &path);

// Points <folder>/projector-<pid> at `target`, replacing a link left there.
bool AnnounceProjector(const QString &folder, qint64 pid, const QString &target, QString *error);

void WithdrawProjector(const QString &linkPath);

// The links of projectors whose process is alive, oldest announcement first.
// Links of dead processes are removed. Nothing when the folder is missing or
// not private. An empty folder means AnnounceFolder().
QStringList ListAnnouncedProjectors(const QString &folder = QString());
