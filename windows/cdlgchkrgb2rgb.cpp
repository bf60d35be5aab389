/*
 * Lays out the nine elements of a 3 by 3 matrix from the parameter object in read-only fields
 * once, at construction; each field is named by its control id, which is how Control finds it.
 */
#include "windows/cdlgchkrgb2rgb.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "windows/numberfield.h"
#include "windows/vocab/stringtable.h"

CDlgChkRgb2Rgb::CDlgChkRgb2Rgb(CParameter* param, QWidget* parent)
    : QDialog(parent), m_pParam(param)
{
    setWindowTitle(hwstrings::LoadString(hwstrings::TemplateText(IDD, 0)));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    CMatrix& m = m_pParam->m_rgbToRgb;
    m.CleanSmall();
    // Any other shape shows nine zeros, so Data() is never read past its end.
    const bool square = m.Rows() == 3 && m.Cols() == 3;
    for (int i = 0; i < 9; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(kElementIds[i]));
        hwfield::MakeReadOnly(edit);
        edit->setText(hwfield::Fixed(square ? m.Data()[i] : 0.0, 5));
        // Row-major: element 5 goes to row 1, column 2.
        grid->addWidget(edit, i / 3, i % 3);
    }
    outer->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

CDlgChkRgb2Rgb::~CDlgChkRgb2Rgb() = default;

QWidget* CDlgChkRgb2Rgb::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}
