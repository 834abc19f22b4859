/*
 * Keeps a short list of file paths, and separately a window size, in QSettings. Files() reads and
 * cleans the stored list; Add, Remove and DropGone start from that copy and write it back whole
 * through Store(). No list is held in the object, so the settings are the only state.
 */
#include "RecentLists.h"

#include <QFileInfo>
#include <QSettings>

static const QString kRecentKey = QStringLiteral("RecentLists");
static const QString kSizeKey = QStringLiteral("WindowSize");

RecentLists::RecentLists(QSettings *settings) : m_settings(settings)
{
}

static QString Absolute(const QString &path)
{
    // Links are not resolved, so a file reached through a link is an entry of its own.
    return QFileInfo(path).absoluteFilePath();
}

QStringList RecentLists::Files() const
{
    // A settings file edited by hand may hold anything: keep it to the rules.
    QStringList files;
    for (const QString &file : m_settings->value(kRecentKey).toStringList()) {
        if (file.isEmpty() || files.size() == kMax)
            continue;
        const QString path = Absolute(file);
        if (!files.contains(path))
            files << path;
    }
    return files;
}

void RecentLists::Store(const QStringList &files)
{
    if (files.isEmpty())
        m_settings->remove(kRecentKey);
    else
        m_settings->setValue(kRecentKey, files);
}

void RecentLists::Add(const QString &path)
{
    QStringList files = Files();
    const QString file = Absolute(path);
    // A known file moves instead of doubling; a new one makes eight entries nine, and mid() cuts
    // the last.
    files.removeAll(file);
    files.prepend(file);
    Store(files.mid(0, kMax));
}

void RecentLists::Remove(const QString &path)
{
    QStringList files = Files();
    if (files.removeAll(Absolute(path)) > 0)
        Store(files);
}

QStringList RecentLists::DropGone()
{
    QStringList kept;
    QStringList gone;
    for (const QString &file : Files())
        (QFileInfo::exists(file) ? kept : gone) << file;
    if (!gone.isEmpty())
        Store(kept);
    return gone;
}

QSize KeptWindowSize(const QSettings &settings)
{
    const QSize size = settings.value(kSizeKey).toSize();
    // Qt calls 0 by 600 valid, hence the extra isEmpty() test.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void KeepWindowSize(QSettings &settings, const QSize &size)
{
    settings.setValue(kSizeKey, size);
}
