#pragma once

#include <QSize>
#include <QStringList>

class QSettings;

// The list files used last, newest first, kept between runs: no file twice,
// at most eight.
class RecentLists
{
public:
    static constexpr int kMax = 8;

    explicit RecentLists(QSettings *settings);

    QStringList Files() const;
    // Puts the file first (as an absolute path), dropping its older place
    // and what falls off the end.
    void Add(const QString &path);
    void Remove(const QString &path);
    // Takes off the files that are no longer there and names them.
    QStringList DropGone();

private:
    void Store(const QStringList &files);

    QSettings *m_settings;
};

// The window's size between runs; an invalid size when none was kept.
QSize KeptWindowSize(const QSettings &settings);
void KeepWindowSize(QSettings &settings, const QSize &size);
