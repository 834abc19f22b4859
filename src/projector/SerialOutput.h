#pragma once

#include "LinkWatch.h"
#include "LinkWriter.h"
#include "PortLookup.h"
#include "SerialPort.h"
#include "base/LinePattern.h"
#include "base/ShowOutput.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// The serial projector as an output of the show: the port, the ticks and
// frames written to it, noticing when its device goes away and taking it
// back when it returns, and what it has to say about all of it (for the
// status bar). It shows nothing itself.
//
// Ticks and frames are handed to a writer thread (LinkWriter) and never wait
// for the line. What the show calls:
//   - STOP! and the end of a Single pass: DiscardQueued;
//   - Blackout: DiscardQueued, then SendFrame with a dark line (it goes
//     out right after what the system holds, at most about 10 ms of the line);
//   - at the start of a show, and when the port connects during one:
//     NoteCapacity with its rate; the skipped frames are counted from there
//     and the note keeps their count.
class SerialOutput : public QObject, public ShowOutput
{
    Q_OBJECT
public:
    SerialOutput();
    ~SerialOutput() override;

    // Opens the port as picked ("COM2", or a device path) at the speed
    // picked; false when it did not open. Either way `said` is what the
    // status bar says about it.
    bool Connect(const QString &port, const QString &baud, QString *said);
    // Lets go of the port, after a dark frame, so that the projector is not
    // left lasing a line nobody controls; waits for it no longer than the
    // line may take to carry it. Ends any wait for a lost link.
    void Close();
    bool IsOpen() const override { return m_port.IsOpen(); }
    // A frame is seen once the projector has all of it: it leaves early by
    // its time on the line and by what the line is still busy with, and by
    // the delay the user set (a projector that lights later than it
    // receives; negative: later).
    std::int64_t LeadUs() const override;
    void SetDelayMs(int ms) { m_delayMs = ms; }
    int DelayMs() const { return m_delayMs; }
    // The port was picked otherwise: a lost link is no longer waited for.
    void CancelWatch() { m_watch.Cancel(); }

    // The tick message, while connected; also notices a lost link.
    void Tick();
    // One line as a frame, after what is already on its way; it takes the
    // place of a frame that has not started. 0 when it is on its way or the
    // port is closed (nothing sent), 1 when the link was found lost.
    int SendLineFrame(const LinePattern &pattern);
    void SendFrame(const LinePattern &pattern) override { SendLineFrame(pattern); }
    // Throws away the messages that have not started; the line is left at
    // a message's edge at once.
    void DiscardQueued() override;
    // Warns when a show of `fps` frames a second (0: more than 1000) needs
    // more than the line carries, and counts the frames the line skips from
    // now on, saying how many in the same note.
    void NoteCapacity(int fps) override;
    void PassedBy(std::uint64_t frames) override;

    const PortLookup &Ports() const { return m_ports; }
    // Looks serial ports up under these folders instead of /dev and /sys.
    void SetDeviceRoots(const QString &devRoot, const QString &sysRoot) { m_ports.SetRoots(devRoot, sysRoot); }
    // How often to look for a lost projector while waiting for it.
    void SetLinkLookInterval(int ms) { m_watch.SetLookInterval(ms); }

signals:
    // The link went away and the port was closed; the text says so.
    void Lost(const QString &text);
    // A lost link is back, open again at `baud`.
    void Back(const QString &baud, const QString &text);
    // The minute in which a lost link is looked for is over.
    void GaveUp(const QString &text);
    // The show's rate against the line's (a new note, or empty: none).
    void CapacityNoted(const QString &note);
    // The same note with a new count of skipped frames.
    void SkippedCounted(const QString &note);

private:
    // The port is open: the writer takes over.
    void Opened();
    // Closes the port when the writer found the link lost; true then.
    bool CheckLoss();
    void Reconnect(const QString &path);
    void NoteSkipped();

    SerialPort m_port;
    PortLookup m_ports;
    // The port as connected, for the messages and for connecting again.
    LinkTarget m_link;
    LinkWatch m_watch;
    std::unique_ptr<LinkWriter> m_writer;   // while open
    int m_noteFps = -1;                     // the show's rate as noted; -1 not known
    int m_delayMs = 0;
    std::uint64_t m_skippedSaid = 0;
    // Frames the show passed over before they reached the link, since the
    // count began.
    std::uint64_t m_passedBy = 0;
    QElapsedTimer m_sinceNote;
};
