#include "SerialPanel.h"

#include <algorithm>

#include "PortToolTips.h"
#include "base/MessageBox.h"
#include "projector/SerialOutput.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

static QString LightDelayKey(const QString &port)
{
    return QStringLiteral("LightDelayMs/") + port;
}

SerialPanel::SerialPanel(QWidget *window, QPushButton *connectButton, QComboBox *portBox, QComboBox *baudBox,
                         QLineEdit *lightDelay, QStatusBar *statusBar, SerialOutput &output)
    : QObject(window), m_window(window), m_connectButton(connectButton), m_portBox(portBox), m_baudBox(baudBox),
      m_lightDelay(lightDelay), m_statusBar(statusBar), m_output(output)
{
    m_lightDelay->setValidator(new QIntValidator(-1000, 1000, m_lightDelay));
    ShowLightDelay();
    connect(m_portBox, &QComboBox::currentTextChanged, this, &SerialPanel::ShowLightDelay);
    connect(m_lightDelay, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int ms = text.toInt(&ok);
        if (!ok || ms < -1000 || ms > 1000)
            return;   // still being typed ("-"): the delay in use stays
        m_output.SetDelayMs(ms);
        QSettings().setValue(LightDelayKey(m_portBox->currentText()), ms);
    });
    new PortToolTips(m_portBox, m_output.Ports());
    // Picking another port ends any wait for a lost one to come back.
    connect(m_portBox, &QComboBox::currentIndexChanged, this, [this] { m_output.CancelWatch(); });
    connect(&m_output, &SerialOutput::Lost, this, [this](const QString &text) {
        ShowClosed();
        m_statusBar->showMessage(text);
    });
    connect(&m_output, &SerialOutput::Back, this, [this](const QString &baud, const QString &text) {
        // The locked boxes show what is in use, even if the speed was
        // changed while the link was away.
        const int baudIndex = m_baudBox->findText(baud);
        if (baudIndex >= 0)
            m_baudBox->setCurrentIndex(baudIndex);
        ShowOpen();
        m_statusBar->showMessage(text);
    });
    connect(&m_output, &SerialOutput::GaveUp, this, [this](const QString &text) { m_statusBar->showMessage(text); });
    connect(&m_output, &SerialOutput::CapacityNoted, this, &SerialPanel::Say);
    connect(&m_output, &SerialOutput::SkippedCounted, this, [this](const QString &note) {
        // The count goes into the capacity note, or an empty status bar; it
        // pushes nothing else aside.
        const QString shown = m_statusBar->currentMessage();
        if (shown.isEmpty() || shown == m_noteShown)
            Say(note);
    });
}

void SerialPanel::ShowLightDelay()
{
    const int ms = std::clamp(QSettings().value(LightDelayKey(m_portBox->currentText()), 0).toInt(), -1000, 1000);
    m_output.SetDelayMs(ms);
    m_lightDelay->setText(QString::number(ms));
}

void SerialPanel::Say(const QString &text)
{
    m_statusBar->showMessage(text);
    m_noteShown = text;
}

void SerialPanel::ShowOpen()
{
    m_connectButton->setText(QStringLiteral("Disconnect"));
    m_baudBox->setEnabled(false);
    m_portBox->setEnabled(false);
    m_noteShown.clear();
}

void SerialPanel::ShowClosed()
{
    m_connectButton->setText(QStringLiteral("Connect"));
    m_baudBox->setEnabled(true);
    m_portBox->setEnabled(true);
}

void SerialPanel::ConnectOrDisconnect()
{
    if (m_output.IsOpen()) {
        m_output.Close();
        ShowClosed();
        m_statusBar->clearMessage();
        return;
    }
    const QString port = m_portBox->itemText(m_portBox->currentIndex());
    const QString baud = m_baudBox->itemText(m_baudBox->currentIndex());
    QString said;
    if (!m_output.Connect(port, baud, &said)) {
        m_statusBar->showMessage(said);
        ShowInformation(m_window, QStringLiteral("COM Error"),
                        QStringLiteral("failed to open com port!\r\n"
                                       "If you are shure that this port exists try an other baud rate."));
        return;
    }
    ShowOpen();
    m_statusBar->showMessage(said);
}
