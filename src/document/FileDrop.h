#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;

// Takes files dropped onto the window (from the file manager) and hands the
// path of one on to be opened for what it is. Of several, the first list
// or picture is opened (else the first of them), and the status bar says
// that one file is opened at a time.
class FileDrop : public QObject
{
    Q_OBJECT
public:
    explicit FileDrop(QWidget *window);

    // The local files (or folders) the data names, in its order.
    static QStringList DroppedFiles(const QMimeData *data);
    // Which of several dropped files to open: the first list or picture,
    // else the first.
    static QString FileToOpen(const QStringList &files);

signals:
    // A file to open (once the drop is over).
    void Dropped(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Open(const QStringList &files);

    QWidget *m_window;
};
