#include "ProjectorConnection.h"

#include "base/MessageBox.h"
#include "PortToolTips.h"
#include "projector/LinkCapacity.h"
#include "base/Protocol.h"

#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>

ProjectorConnection::ProjectorConnection(QWidget *window, QPushButton *connectButton, QComboBox *portBox,
                                         QComboBox *baudBox, QStatusBar *statusBar)
    : m_window(window), m_connectButton(connectButton), m_portBox(portBox), m_baudBox(baudBox),
      m_statusBar(statusBar)
{
    new PortToolTips(m_portBox, m_ports);
    // Picking another port ends any wait for a lost one to come back.
    QObject::connect(m_portBox, &QComboBox::currentIndexChanged, m_statusBar, [this] { m_watch.Cancel(); });
}

ProjectorConnection::~ProjectorConnection()
{
    Close();
}

void ProjectorConnection::Close()
{
    const bool drained = m_writer && m_writer->Finish(PackLineFrame(LinePattern{}));
    m_writer.reset();
    if (drained)
        m_port.CloseDrained();
    else
        m_port.Close();
}

void ProjectorConnection::Opened()
{
    m_writer = std::make_unique<LinkWriter>(m_port);
    m_noteFps = -1;
    m_skippedSaid = 0;
    m_noteSaid.clear();
}

void ProjectorConnection::ShowOpen()
{
    m_connectButton->setText(QStringLiteral("Disconnect"));
    m_baudBox->setEnabled(false);
    m_portBox->setEnabled(false);
}

void ProjectorConnection::ShowClosed()
{
    m_connectButton->setText(QStringLiteral("Connect"));
    m_baudBox->setEnabled(true);
    m_portBox->setEnabled(true);
}

void ProjectorConnection::ConnectOrDisconnect()
{
    // The user takes over from any wait for a lost link.
    m_watch.Cancel();
    if (m_port.IsOpen()) {
        Close();
        ShowClosed();
        m_statusBar->clearMessage();
        return;
    }
    const QString port = m_portBox->itemText(m_portBox->currentIndex());
    const QString baud = m_baudBox->itemText(m_baudBox->currentIndex());
    const LinkTarget target = m_ports.Target(port, baud);
    // A COM number with no device behind it never reaches the system.
    const int code = target.device.isEmpty() ? 1 : m_port.Open(target.device, baud);
    if (code != 0) {
        m_statusBar->showMessage(m_ports.OpenFailure(target, code, m_port.LastError()));
        ShowInformation(m_window, QStringLiteral("COM Error"),
                        QStringLiteral("failed to open com port!\r\n"
                                       "If you are shure that this port exists try an other baud rate."));
        return;
    }
    m_link = target;
    Opened();
    ShowOpen();
    m_statusBar->showMessage(PortLookup::Connected(target));
}

void ProjectorConnection::Tick()
{
    // The projector hears from us on every tick while connected.
    if (!m_writer || CheckLoss())
        return;
    m_writer->SendTick();
    NoteSkipped();
}

int ProjectorConnection::SendLineFrame(const LinePattern &pattern)
{
    if (!m_port.IsOpen())
        return 0;
    if (CheckLoss())
        return 1;
    m_writer->SendFrame(PackLineFrame(pattern));
    return 0;
}

// Ticks come every 10 ms: a box here would pile up. The port is closed as
// Disconnect closes it (with no dark frame: nothing goes out any more), so
// the window never claims a link that is gone.
bool ProjectorConnection::CheckLoss()
{
    if (!m_writer)
        return false;
    const LinkWriter::Loss loss = m_writer->Lost();
    if (loss == LinkWriter::Loss::None)
        return false;
    m_writer.reset();
    m_port.Close();
    ShowClosed();
    const QString what = loss == LinkWriter::Loss::Gone ? QStringLiteral("went away") : QStringLiteral("stopped taking bytes");
    m_statusBar->showMessage(QStringLiteral("Projector link lost: %1 %2 at %3")
            .arg(m_link.device, what, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    // A restarted virtual projector is found by its COM name.
    m_watch.Begin(m_link, [this](const QString &path) { Reconnect(path); },
                  [this](const QString &port) { return m_ports.Target(port, QString()).device; },
                  [this] {
                      m_statusBar->showMessage(QStringLiteral("Projector link still lost: stopped looking for %1 at %2; "
                                                              "Connect tries again")
                              .arg(m_link.device, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
                  });
    return true;
}

void ProjectorConnection::Reconnect(const QString &path)
{
    LinkTarget target = m_watch.Lost();
    target.device = path;
    // Still being set up (udev, permissions) or taken: try at the next look.
    if (m_port.Open(path, target.baud) != 0)
        return;
    m_watch.Cancel();
    m_link = target;
    Opened();
    // The locked boxes show what is in use, even if the speed was changed
    // while the link was away.
    const int baudIndex = m_baudBox->findText(target.baud);
    if (baudIndex >= 0)
        m_baudBox->setCurrentIndex(baudIndex);
    ShowOpen();
    m_statusBar->showMessage(QStringLiteral("Projector link back: %1 reconnected at %2")
            .arg(path, QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void ProjectorConnection::DiscardQueued()
{
    if (m_writer)
        m_writer->Discard();
}

void ProjectorConnection::NoteCapacity(int fps)
{
    m_noteFps = fps;
    m_skippedSaid = 0;
    m_sinceNote.start();
    if (m_writer)
        m_writer->ResetSkipped();
    unsigned baud = 0;
    if (!m_port.IsOpen() || !ParseBaudText(m_link.baud, &baud))
        return;
    const QString note = CapacityNote(baud, fps);
    if (!note.isEmpty()) {
        m_statusBar->showMessage(note);
        m_noteSaid = note;
    }
}

void ProjectorConnection::NoteSkipped()
{
    const std::uint64_t skipped = m_writer->Skipped();
    // Twice a second at most: the count runs on with every other frame.
    if (skipped == m_skippedSaid || (m_sinceNote.isValid() && m_sinceNote.elapsed() < 500))
        return;
    m_skippedSaid = skipped;
    m_sinceNote.start();
    // The count goes into the capacity note, or an empty status bar; it
    // pushes nothing else aside.
    const QString shown = m_statusBar->currentMessage();
    unsigned baud = 0;
    if ((!shown.isEmpty() && shown != m_noteSaid) || !ParseBaudText(m_link.baud, &baud))
        return;
    m_noteSaid = CapacityNote(baud, m_noteFps, skipped);
    m_statusBar->showMessage(m_noteSaid);
}
