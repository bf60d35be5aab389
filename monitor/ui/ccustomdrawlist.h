#pragma once
// The selection dialog's list: report rows, the target's row in bold, a
// header that neither sorts nor resizes, optional grid lines between rows and
// columns, and clicks in the empty part of the list that never clear or move
// the selection.

#include <QColor>
#include <QTreeWidget>

class QMouseEvent;

class CCustomDrawList : public QTreeWidget {
    Q_OBJECT
public:
    explicit CCustomDrawList(QWidget* parent = nullptr);
    ~CCustomDrawList() override;

    // The row drawn in bold; -1 for none.
    void SetBoldRow(int row);
    int BoldRow() const { return m_nBoldRow; }

    // Lines between the rows and after each column, over the whole list as
    // a report list draws them, empty rows included.
    void SetGridLines(bool on);
    bool GridLines() const { return m_gridLines; }
    QColor GridLineColour() const;

    // Whether a click at this viewport point reaches the list: not at or
    // above the first row, nor right of or below the last one.
    bool AcceptsClickAt(const QPoint& point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool Swallow(QMouseEvent* event) const;
    void ApplyFonts();

    int m_nBoldRow = -1;
    bool m_gridLines = false;
};
