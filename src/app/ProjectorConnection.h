#pragma once

#include "base/LinePattern.h"
#include "projector/LinkWatch.h"
#include "projector/PortLookup.h"
#include "projector/SerialPort.h"
#include "show/ShowOutput.h"

class QComboBox;
class QPushButton;
class QStatusBar;
class QWidget;

// The link to the projector: the port, Connect and Disconnect with their
// buttons and boxes, the ticks and frames written to it, noticing when its
// device goes away and taking it back when it returns, and what the status
// bar says about all of it.
class ProjectorConnection : public ShowOutput
{
public:
    ProjectorConnection(QWidget *window, QPushButton *connectButton, QComboBox *portBox, QComboBox *baudBox,
                        QStatusBar *statusBar);
    ~ProjectorConnection();
    ProjectorConnection(const ProjectorConnection &) = delete;
    ProjectorConnection &operator=(const ProjectorConnection &) = delete;

    // "Connect" or "Disconnect", as the button reads.
    void ConnectOrDisconnect();
    bool IsOpen() const override { return m_port.IsOpen(); }
    void Close() { m_port.Close(); }

    // The tick message, while connected.
    void Tick();
    // One line as a frame: 0 when written or when the port is closed (nothing
    // sent), 1 when the write failed.
    int SendLineFrame(const LinePattern &pattern) override;

    // Throws away whatever still waits in the port's output queue.
    void DiscardQueued() override;

    // Warns in the status bar when a show of `fps` frames a second (0: more
    // than 1000) needs more than the line carries.
    void NoteCapacity(int fps) override;

    // Looks serial ports up under these folders instead of /dev and /sys.
    void SetDeviceRoots(const QString &devRoot, const QString &sysRoot) { m_ports.SetRoots(devRoot, sysRoot); }
    // How often to look for a lost projector while waiting for it.
    void SetLinkLookInterval(int ms) { m_watch.SetLookInterval(ms); }

private:
    void ShowOpen();
    void ShowClosed();
    // After a write: closes the port when its device went away.
    void CheckLoss();
    void Reconnect(const QString &path);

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
};
