#pragma once

#include "base/LinePattern.h"
#include "projector/LinkWatch.h"
#include "projector/LinkWriter.h"
#include "projector/PortLookup.h"
#include "projector/SerialPort.h"
#include "show/ShowOutput.h"

#include <QElapsedTimer>

#include <memory>

class QComboBox;
class QPushButton;
class QStatusBar;
class QWidget;

// The link to the projector: the port, Connect and Disconnect with their
// buttons and boxes, the ticks and frames written to it, noticing when its
// device goes away and taking it back when it returns, and what the status
// bar says about all of it.
//
// Ticks and frames are handed to a writer thread (LinkWriter) and never wait
// for the line. What the show calls:
//   - STOP! and the end of a Single pass: DiscardQueued;
//   - Blackout: DiscardQueued, then SendLineFrame with a dark line (it goes
//     out right after what the system holds, at most about 10 ms of the line);
//   - at the start of a show, and when the port connects during one:
//     NoteCapacity with its rate; the skipped frames are counted from there
//     and the note in the status bar keeps their count.
class ProjectorConnection final : public ShowOutput
{
public:
    ProjectorConnection(QWidget *window, QPushButton *connectButton, QComboBox *portBox, QComboBox *baudBox,
                        QStatusBar *statusBar);
    ~ProjectorConnection();
    ProjectorConnection(const ProjectorConnection &) = delete;
    ProjectorConnection &operator=(const ProjectorConnection &) = delete;

    // "Connect" or "Disconnect", as the button reads. Disconnect first
    // darkens the projector (see Close).
    void ConnectOrDisconnect();
    bool IsOpen() const override { return m_port.IsOpen(); }
    // Lets go of the port, after a dark frame, so that the projector is not
    // left lasing a line nobody controls; waits for it no longer than the
    // line may take to carry it.
    void Close();

    // The tick message, while connected; also notices a lost link.
    void Tick();
    // One line as a frame, after what is already on its way; it takes the
    // place of a frame that has not started. 0 when it is on its way or the
    // port is closed (nothing sent), 1 when the link was found lost.
    int SendLineFrame(const LinePattern &pattern) override;

    // Throws away the messages that have not started; the line is left at
    // a message's edge at once.
    void DiscardQueued() override;

    // Warns in the status bar when a show of `fps` frames a second (0: more
    // than 1000) needs more than the line carries, and counts the frames the
    // line skips from now on, saying how many in the same note.
    void NoteCapacity(int fps) override;

    // Looks serial ports up under these folders instead of /dev and /sys.
    void SetDeviceRoots(const QString &devRoot, const QString &sysRoot) { m_ports.SetRoots(devRoot, sysRoot); }
    // How often to look for a lost projector while waiting for it.
    void SetLinkLookInterval(int ms) { m_watch.SetLookInterval(ms); }

private:
    void ShowOpen();
    void ShowClosed();
    // The port is open: the writer takes over.
    void Opened();
    // Closes the port when the writer found the link lost; true then.
    bool CheckLoss();
    void Reconnect(const QString &path);
    // The capacity note again when the count of skipped frames changed.
    void NoteSkipped();

    QWidget *m_window;
    QPushButton *m_connectButton;
    QComboBox *m_portBox;
    QComboBox *m_baudBox;
    QStatusBar *m_statusBar;
    SerialPort m_port;
    PortLookup m_ports;
    // The port as connected, for the status bar and for connecting again.
    LinkTarget m_link;
    LinkWatch m_watch;
    std::unique_ptr<LinkWriter> m_writer;   // while open
    QString m_noteSaid;                     // the capacity note as last shown
    int m_noteFps = -1;                     // the show's rate as noted; -1 not known
    std::uint64_t m_skippedSaid = 0;
    QElapsedTimer m_sinceNote;
};
