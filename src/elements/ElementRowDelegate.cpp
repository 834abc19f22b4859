/*
 * Draws a list row as its name, laid out by the style, above a thin band that shows the element's
 * cells. The height of that band is added in the size hint and taken off again for the name editor
 * and the hold, so these must change together. Painting and the tool tip test prepare the same
 * style option and ask for the same hold rectangle, which keeps the tip in step with what is cut
 * off. Elements are looked up through the row's item on each call, so a changed element shows once
 * its row is repainted.
 */
#include "ElementRowDelegate.h"

#include "Element.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

// 3 + 1 = 4 pixels at the foot of each row.
static constexpr int kBand = ElementRowDelegate::kMiniatureHeight + ElementRowDelegate::kMiniatureGap;

ElementRowDelegate::ElementRowDelegate(QListWidget *list, const ElementList *elements)
    : NameEditDelegate(list), m_list(list), m_elements(elements)
{
}

void ElementRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // The base class goes first, so that the alignment set below is the one that lasts.
    NameEditDelegate::initStyleOption(option, index);
    // The name on top, the miniature in the band below it.
    option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
}

QSize ElementRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return NameEditDelegate::sizeHint(option, index) + QSize(0, kBand);
}

void ElementRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    QStyleOptionViewItem nameOnly = option;
    // Keeps the editor off the miniature: a row whose bottom is 19 gives an editor rectangle
    // ending at 15.
    nameOnly.rect.setBottom(option.rect.bottom() - kBand);
    NameEditDelegate::updateEditorGeometry(editor, nameOnly, index);
}

QRect ElementRowDelegate::MiniatureRect(const QRect &row) const
{
    // Item views draw the text this far in from the row's left edge.
    const int textMargin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
    // QRect's bottom is the last row of pixels inside it, hence the + 1: with a bottom of 19 the
    // miniature starts at 17 and covers 17 to 19.
    return QRect(row.left() + textMargin, row.bottom() + 1 - kMiniatureHeight, kCellCount, kMiniatureHeight);
}

QString ElementRowDelegate::HoldText(int hold)
{
    // Used both to measure the hold and to draw it, so the rectangle fits the text.
    return QStringLiteral("×%1").arg(hold);
}

int ElementRowDelegate::HoldOf(const QModelIndex &index) const
{
    // A row without an element counts as a hold of 1, which shows nothing.
    const Element *element = m_elements->Find(m_list->item(index.row()));
    return element ? element->hold : 1;
}

QRect ElementRowDelegate::HoldRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int hold = HoldOf(index);
    if (hold == 1)
        return {};
    const QFontMetrics &metrics = option.fontMetrics;
    const int width = metrics.horizontalAdvance(HoldText(hold));
    const int margin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
    // At the right of the row, or of the list when the row is wider.
    const int right = std::min(option.rect.right(), m_list->viewport()->width() - 1) - margin;
    // Both edges count as inside a QRect: with `right` at 190 and a width of 20 the left edge is
    // 171.
    return QRect(right - width + 1, option.rect.top(), width, option.rect.height() - kBand);
}

void ElementRowDelegate::SetPlayingRow(int row)
{
    if (row == m_playingRow)
        return;
    // Both rows need a repaint, one to lose the frame and one to gain it. The updates are only
    // scheduled here, so the painting sees the new row number.
    UpdateRow(m_playingRow);
    m_playingRow = row;
    UpdateRow(m_playingRow);
}

void ElementRowDelegate::UpdateRow(int row) const
{
    // A row of -1 or one past the end has no item and is passed over.
    if (QListWidgetItem *item = row >= 0 ? m_list->item(row) : nullptr)
        m_list->viewport()->update(m_list->visualItemRect(item));
}

void ElementRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget ? opt.widget : m_list;
    QStyle *style = widget->style();
    const QRect hold = HoldRect(option, index);
    if (!hold.isNull()) {
        // The name stops short of the hold, cut off with an ellipsis.
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // Text from 5 to 204, a hold starting at 180 and a margin of 3 leave min(204, 177) - 5 - 6
        // = 166 pixels for the name.
        const int room = std::min(text.right(), hold.left() - margin) - text.left() - 2 * margin;
        opt.text = opt.fontMetrics.elidedText(opt.text, opt.textElideMode, std::max(room, 0));
    }
    // Background, selection and name come first; the rest is painted over them.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const Element *element = m_elements->Find(m_list->item(index.row()));
    if (!element)
        return;
    const QRect whole = MiniatureRect(option.rect);
    painter->save();
    // Stops the 100 pixel miniature from running out of a narrower row.
    painter->setClipRect(option.rect);
    if (!hold.isNull()) {
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(hold, Qt::AlignRight | Qt::AlignVCenter, HoldText(element->hold));
    }
    if (index.row() == m_playingRow) {
        painter->setPen(QPen(QColor::fromRgba(kPlayingColour), 2));
        painter->setBrush(Qt::NoBrush);
        // A pen 2 wide reaches one pixel to each side of its path, so the path is drawn one pixel
        // in to stay within the clip.
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
    // Dark cells as a faint track, so the line's extent shows.
    QColor track = option.palette.color(QPalette::Text);
    track.setAlpha(40);
    painter->fillRect(whole, track);
    const LinePattern &cells = *element->pattern;
    const QColor lit = QColor::fromRgb(kLitColour);
    // Neighbouring lit cells are filled as one rectangle: cells 3, 4 and 5 become a single fill 3
    // wide at left + 3. Both branches advance `c` themselves.
    for (int c = 0; c < kCellCount;) {
        if (cells[c] == 0) {
            ++c;
            continue;
        }
        const int from = c;
        while (c < kCellCount && cells[c] != 0)
            ++c;
        painter->fillRect(QRect(whole.left() + from, whole.top(), c - from, kMiniatureHeight), lit);
    }
    painter->restore();
}

bool ElementRowDelegate::NameIsCut(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // This copy keeps the full name; the shortening in paint() touches only its own option.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget ? opt.widget : m_list;
    QStyle *style = widget->style();
    // Cut off by the row (elided) or by the list's edge (a row wider than
    // the list, scrolled or not), or short of the hold.
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                     .intersected(m_list->viewport()->rect());
    const QRect hold = HoldRect(option, index);
    if (!hold.isNull())
        text.setRight(std::min(text.right(), hold.left() - 1));
    // The style keeps this margin on both sides of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    // With a margin of 3, a name 120 wide in a rectangle of 124 counts as cut, since only 118 are
    // left for it.
    return opt.fontMetrics.horizontalAdvance(opt.text) > text.width() - 2 * margin;
}

bool ElementRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid() && NameIsCut(option, index)) {
        // As rich text, escaped, so that a name like "<b>" shows as typed,
        // and on one line however long.
        const QString name = index.data(Qt::DisplayRole).toString();
        QToolTip::showText(event->globalPos(),
                           QStringLiteral("<p style='white-space:pre'>%1</p>").arg(name.toHtmlEscaped()), view,
                           option.rect);
        return true;
    }
    // Other events, and tips for names that fit, take the base class's course.
    return NameEditDelegate::helpEvent(event, view, option, index);
}
