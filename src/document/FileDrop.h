#pragma once

#include <QObject>

#include <functional>

class QMimeData;
class QWidget;

// Takes one file dropped onto the window (from the file manager) and hands
// its path on to be opened for what it is.
class FileDrop : public QObject
{
public:
    FileDrop(QWidget *window, std::function<void(const QString &path)> open);

    // The one local file the data names, or empty.
    static QString DroppedFile(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<void(const QString &)> m_open;
};
