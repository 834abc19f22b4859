#include "PortToolTips.h"

#include "projector/PortLookup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

PortToolTips::PortToolTips(QComboBox *box, const PortLookup &ports)
    : QObject(box), m_box(box), m_popup(box->view()->window()), m_ports(ports)
{
    m_box->installEventFilter(this);
    m_popup->installEventFilter(this);
}

void PortToolTips::Refresh()
{
    QStringList ports;
    for (int i = 0; i < m_box->count(); ++i)
        ports << m_box->itemText(i);
    const QStringList tips = m_ports.ToolTips(ports);
    for (int i = 0; i < m_box->count(); ++i)
        m_box->setItemData(i, tips.at(i), Qt::ToolTipRole);
}

bool PortToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Show) {
        Refresh();
    } else if (watched == m_box && event->type() == QEvent::ToolTip) {
        // Asked when the pointer rests on the closed box: look it up now.
        m_box->setToolTip(m_ports.ToolTip(m_box->currentText()));
    }
    return QObject::eventFilter(watched, event);
}
