#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

// Takes files dropped onto the window (from the file manager) and hands the
// path of one on to be opened for what it is. Of several, the first list
// or picture is opened (else the first of them), and the status bar says
// that one file is opened at a time.
class FileDrop : public QObject
{
public:
    FileDrop(QWidget *window, std::function<void(const QString &path)> open);

    // The local files (or folders) the data names, in its order.
    static QStringList DroppedFiles(const QMimeData *data);
    // Which of several dropped files to open: the first list or picture,
    // else the first.
    static QString FileToOpen(const QStringList &files);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Open(const QStringList &files);

    QWidget *m_window;
    std::function<void(const QString &)> m_open;
};
