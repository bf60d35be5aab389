#include "monitor/ui/ccustomdrawlist.h"

#include <algorithm>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

CCustomDrawList::CCustomDrawList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    QHeaderView* head = header();
    head->setSectionsClickable(false);
    head->setSortIndicatorShown(false);
    head->setSectionsMovable(false);
    head->setSectionResizeMode(QHeaderView::Fixed);
    head->setStretchLastSection(true);
}

CCustomDrawList::~CCustomDrawList() = default;

void CCustomDrawList::SetBoldRow(int row)
{
    m_nBoldRow = row;
    ApplyFonts();
}

void CCustomDrawList::ApplyFonts()
{
    QFont normal = font();
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        for (int c = 0; c < columnCount(); ++c) {
            item->setFont(c, i == m_nBoldRow ? bold : normal);
        }
    }
}

bool CCustomDrawList::AcceptsClickAt(const QPoint& point) const
{
    const int rows = topLevelItemCount();
    if (rows == 0) {
        // Nothing to select, so nothing a click could change.
        return false;
    }
    const QRect first = visualItemRect(topLevelItem(0));
    const QRect last = visualItemRect(topLevelItem(rows - 1));
    const int right = header()->length() - header()->offset();  // end of the last column
    const int bottom = last.top() + last.height();
    return point.y() > first.top() && point.x() < right && point.y() < bottom;
}

bool CCustomDrawList::Swallow(QMouseEvent* event) const
{
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) {
        return false;
    }
    return !AcceptsClickAt(event->position().toPoint());
}

void CCustomDrawList::mousePressEvent(QMouseEvent* event)
{
    if (Swallow(event)) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CCustomDrawList::mouseReleaseEvent(QMouseEvent* event)
{
    if (Swallow(event)) {
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CCustomDrawList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (Swallow(event)) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CCustomDrawList::SetGridLines(bool on)
{
    if (m_gridLines != on) {
        m_gridLines = on;
        viewport()->update();
    }
}

QColor CCustomDrawList::GridLineColour() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

void CCustomDrawList::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (!m_gridLines) {
        return;
    }
    QPainter painter(viewport());
    const QColor colour = GridLineColour();
    const int width = viewport()->width();
    const int height = viewport()->height();
    // One logical pixel wide, so the lines keep their weight at any scale.
    const QHeaderView* head = header();
    for (int c = 0; c < columnCount(); ++c) {
        if (head->isSectionHidden(c)) {
            continue;
        }
        const int x = head->sectionViewportPosition(c) + head->sectionSize(c) - 1;
        painter.fillRect(QRect(x, 0, 1, height), colour);
    }
    // Rows all have one height; below the last row the lines go on at the
    // same spacing, as if empty rows followed.
    int top = 0;
    int rowHeight = fontMetrics().height() + 2 * style()->pixelMetric(QStyle::PM_FocusFrameVMargin);
    if (topLevelItemCount() > 0) {
        const QRect first = visualItemRect(topLevelItem(0));
        top = first.top();
        rowHeight = std::max(1, first.height());
    }
    for (int y = top + rowHeight - 1; y < height; y += rowHeight) {
        if (y >= 0) {
            painter.fillRect(QRect(0, y, width, 1), colour);
        }
    }
}
