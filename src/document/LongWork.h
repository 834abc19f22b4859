#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QAbstractButton;
class QProgressDialog;
class QWidget;

// How far a piece of work has come, and whether the user wants it stopped;
// written by the work's thread, read by the window's.
class WorkProgress
{
public:
    // `done` of `total` (bytes, frames; total 0 when not known). False once
    // the user has canceled: the work should stop.
    bool Report(qint64 done, qint64 total)
    {
        m_done.store(done, std::memory_order_relaxed);
        m_total.store(total, std::memory_order_relaxed);
        return !Canceled();
    }
    bool Canceled() const { return m_canceled.load(std::memory_order_relaxed); }
    void Cancel() { m_canceled.store(true, std::memory_order_relaxed); }
    qint64 Done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 Total() const { return m_total.load(std::memory_order_relaxed); }

    // Report as a plain function, for code that knows nothing of this class.
    std::function<bool(qint64, qint64)> Callback()
    {
        return [this](qint64 done, qint64 total) { return Report(done, total); };
    }

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_canceled{false};
};

// Work that may take long (reading a large list, an image, decoding a song)
// runs on a thread of its own while the window keeps answering: the show
// goes on, and the controls that darken the projector (the live widgets,
// and Esc wherever the keyboard is) keep working. Everything else in the
// window waits for the work, as it would behind a dialog, so nothing can
// change what the work is about to replace. After a second a progress
// dialog with Cancel shows.
class LongWork : public QObject
{
public:
    // One for the main window; Esc clicks `escape`.
    LongWork(QWidget *window, std::vector<QWidget *> live, QAbstractButton *escape);
    ~LongWork() override;

    // The window's LongWork, or null.
    static LongWork *Of(QWidget *window);
    // Runs `work` through the window's LongWork (through a bare one when it
    // has none). `label` says what is being done, for the dialog.
    // False when the user canceled, or the program is ending.
    static bool Run(QWidget *window, const QString &label, const std::function<void(WorkProgress &)> &work);

    bool Run(const QString &label, const std::function<void(WorkProgress &)> &work);
    // Stops the work under way (the window is closing).
    void CancelAll();

    // How long work may run before its dialog shows (tests shorten it).
    void SetDialogDelay(int ms) { m_dialogDelayMs = ms; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Blocked(QObject *watched) const;
    bool InProgressDialog(QObject *watched) const;
    bool Escape(QObject *watched, bool press);

    QWidget *m_window;
    std::vector<QPointer<QWidget>> m_live;
    QPointer<QAbstractButton> m_escape;
    int m_depth = 0;
    int m_dialogDelayMs = 1000;
    std::vector<WorkProgress *> m_running;
    std::vector<QPointer<QProgressDialog>> m_dialogs;
};
