#pragma once

#include "LinePacer.h"
#include "LineSettings.h"
#include "ProjectorStats.h"
#include "base/StreamDecoder.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

// The receiving end of the line: a pseudo-terminal announced as a serial port
// (or a real device), read at the line's pace and decoded into ProjectorStats.
class ProjectorLink : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        unsigned baud = 38400;     // the speed the projector expects
        bool pace = true;          // read no faster than the line carries
        QString device;            // a real serial device instead of a pty
        QString announceFolder;    // empty: the folder the environment names
        bool keepFrames = false;   // every frame, for the report
    };
    // What Start returns.
    enum StartResult { Started = 0, Failed = 1, FolderRefused = 2 };

    explicit ProjectorLink(const Options &options, QObject *parent = nullptr);
    ~ProjectorLink() override;

    StartResult Start(QString *error);
    // Removes the announcement (also done on destruction).
    void Stop();

    // The pty's slave (or the device) that senders open.
    QString PortPath() const { return m_portPath; }
    // The announced link; empty for a real device.
    QString LinkPath() const { return m_linkPath; }
    // "COMn" in Lumiplex's numbering; 0 while not among the ports.
    int ComNumber() const { return m_com; }
    // A sender holds the line open (always true for a real device).
    bool Connected() const { return m_connected; }
    // What the sender set (for a device: what we set), last seen connected.
    LineSettings Line() const { return m_line; }
    unsigned ExpectedBaud() const { return m_options.baud; }
    const ProjectorStats &Stats() const { return m_stats; }
    // Milliseconds on the clock the stats are stamped with.
    double NowMs() const;

signals:
    void ComNumberChanged(int com);
    void ConnectedChanged(bool connected);

private:
    void Pump();
    void ProbeHangUp();
    void SetConnected(bool connected);
    void RefreshLine(double nowMs);
    void UpdateComNumber();

    Options m_options;
    int m_fd = -1;
    QString m_portPath;
    QString m_linkPath;
    QString m_folder;
    bool m_isPty = true;
    bool m_connected = false;
    int m_com = 0;
    LineSettings m_line;
    double m_lineReadMs = -1e9;
    QElapsedTimer m_clock;
    LinePacer m_pacer;
    StreamDecoder m_decoder;
    ProjectorStats m_stats;
    std::unique_ptr<QSocketNotifier> m_readable;
    QTimer m_paceTimer;     // wakes when the line has carried more bytes
    QTimer m_hangUpProbe;   // while no sender holds the pty
    QTimer m_portsChanged;  // settles bursts of changes in /dev
    QFileSystemWatcher m_watcher;
};
