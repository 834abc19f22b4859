#include "CachedBackdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <vector>

CachedBackdrop::CachedBackdrop(QWidget *widget) : QObject(widget), m_widget(widget)
{
    m_widget->setAttribute(Qt::WA_OpaquePaintEvent);
    m_widget->installEventFilter(this);
    WatchParents();
}

void CachedBackdrop::WatchParents()
{
    for (QWidget *w = m_widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        w->removeEventFilter(this);   // never twice
        w->installEventFilter(this);
    }
}

// Each parent, outermost first, paints only itself where the widget lies:
// the same layers the screen shows behind it.
void CachedBackdrop::Capture()
{
    const qreal ratio = m_widget->devicePixelRatioF();
    QPixmap pixmap((QSizeF(m_widget->size()) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    std::vector<QWidget *> parents;
    for (QWidget *w = m_widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        parents.push_back(w);
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
        QWidget *parent = *it;
        const QRect area(m_widget->mapTo(parent, QPoint(0, 0)), m_widget->size());
        parent->render(&pixmap, QPoint(0, 0), QRegion(area),
                       parent->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    m_backdrop = pixmap;
}

bool CachedBackdrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == m_widget) {
            if (m_backdrop.isNull() || m_backdrop.deviceIndependentSize() != QSizeF(m_widget->size())
                || m_backdrop.devicePixelRatio() != m_widget->devicePixelRatioF())
                Capture();
            QPainter painter(m_widget);
            painter.drawPixmap(0, 0, m_backdrop);
        }
        break;   // the widget paints itself on top
    case QEvent::ParentChange:
        if (watched == m_widget)
            WatchParents();
        Q_FALLTHROUGH();
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
        // The window's place on the screen changes nothing behind the widget.
        if (event->type() == QEvent::Move && watched != m_widget && static_cast<QWidget *>(watched)->isWindow())
            break;
        m_backdrop = QPixmap();
        if (watched != m_widget)
            m_widget->update();
        break;
    default:
        break;
    }
    return false;
}
