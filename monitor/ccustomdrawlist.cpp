#include "ccustomdrawlist.h"

#include <QHeaderView>
#include <QMouseEvent>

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
