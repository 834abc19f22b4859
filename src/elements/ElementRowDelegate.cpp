#include "ElementRowDelegate.h"

#include "elements/Element.h"

#include <QListWidget>
#include <QPainter>

static constexpr int kBand = ElementRowDelegate::kMiniatureHeight + ElementRowDelegate::kMiniatureGap;

ElementRowDelegate::ElementRowDelegate(QListWidget *list, const ElementList *elements)
    : NameEditDelegate(list), m_list(list), m_elements(elements)
{
}

void ElementRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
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
    nameOnly.rect.setBottom(option.rect.bottom() - kBand);
    NameEditDelegate::updateEditorGeometry(editor, nameOnly, index);
}

QRect ElementRowDelegate::MiniatureRect(const QRect &row) const
{
    // Item views draw the text this far in from the row's left edge.
    const int textMargin = m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1;
    return QRect(row.left() + textMargin, row.bottom() + 1 - kMiniatureHeight, kCellCount, kMiniatureHeight);
}

void ElementRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    NameEditDelegate::paint(painter, option, index);
    const Element *element = m_elements->Find(m_list->item(index.row()));
    if (!element)
        return;
    const QRect whole = MiniatureRect(option.rect);
    painter->save();
    painter->setClipRect(option.rect);
    // Dark cells as a faint track, so the line's extent shows.
    QColor track = option.palette.color(QPalette::Text);
    track.setAlpha(40);
    painter->fillRect(whole, track);
    const LinePattern &cells = *element->pattern;
    const QColor lit = QColor::fromRgb(kLitColour);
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
