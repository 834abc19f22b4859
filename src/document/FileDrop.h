#pragma once

#include <QObject>

class QMimeData;
class QWidget;

// Takes one file dropped onto the window (from the file manager) and hands
// its path on to be opened for what it is.
class FileDrop : public QObject
{
    Q_OBJECT
public:
    explicit FileDrop(QWidget *window);

    // The one local file the data names, or empty.
    static QString DroppedFile(const QMimeData *data);

signals:
    // A file was dropped, to be opened (once the drop is over).
    void Dropped(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};
