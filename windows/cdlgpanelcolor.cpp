/*
 * Edits the x and y of red, green, blue and white in eight text fields that stand between the
 * working set and the user. The constructor fills them from the four chroma matrices, the fetch
 * button overwrites them with the monitor's readings, and accept parses them back into the
 * matrices. One index runs through it all: primary 0 to 3 picks matrix, feature and grid row, and
 * primary * 2 + k picks the field.
 */
#include "windows/cdlgpanelcolor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/core/featureaccess.h"
#include "monitor/core/featureids.h"
#include "settings/cmonitoraccessguard.h"
#include "windows/numberfield.h"
#include "windows/vocab/stringtable.h"

namespace {

QString Text(UINT item)
{
    return hwstrings::LoadString(hwstrings::TemplateText(CDlgPanelColor::IDD, item));
}

constexpr int kEditIds[8] = {
    CDlgPanelColor::IDC_RED_X,   CDlgPanelColor::IDC_RED_Y,   CDlgPanelColor::IDC_GREEN_X,
    CDlgPanelColor::IDC_GREEN_Y, CDlgPanelColor::IDC_BLUE_X,  CDlgPanelColor::IDC_BLUE_Y,
    CDlgPanelColor::IDC_WHITE_X, CDlgPanelColor::IDC_WHITE_Y,
};

// The panel chromaticity features of red, green, blue and white.
constexpr int kChromaFeatures[4] = {173, 174, 175, 176};

// The order must match kChromaFeatures and the pairs in kEditIds. The pointer leads into p itself,
// so writing through it changes the working set.
CMatrix* Chroma(CParameter& p, int primary)
{
    CMatrix* chromas[4] = {&p.m_chromaRed, &p.m_chromaGreen, &p.m_chromaBlue, &p.m_chromaWhite};
    return chromas[primary];
}

// A matrix too small to hold element i, such as an empty one, reads as 0 instead of past its end.
double Element(const CMatrix& m, int i)
{
    return m.Rows() * m.Cols() > i ? m.Data()[i] : 0.0;
}

}  // namespace

CDlgPanelColor::CDlgPanelColor(CParameter* param, const TargetMonitor& target, QWidget* parent)
    : QDialog(parent), m_pParam(param), m_target(target)
{
    setWindowTitle(Text(0));
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Text(90005), this), 0, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(Text(90006), this), 0, 2, Qt::AlignCenter);
    for (int primary = 0; primary < 4; ++primary) {
        grid->addWidget(new QLabel(Text(90001 + static_cast<UINT>(primary)), this), primary + 1, 0);
        CMatrix* chroma = Chroma(*m_pParam, primary);
        chroma->CleanSmall();
        for (int k = 0; k < 2; ++k) {
            // Green is primary 1, so its y (k = 1) is field 3, IDC_GREEN_Y.
            const int i = primary * 2 + k;
            auto* edit = new QLineEdit(this);
            edit->setObjectName(QString::number(kEditIds[i]));
            edit->setText(hwfield::Fixed(Element(*chroma, k), 4));
            m_edits[static_cast<size_t>(i)] = edit;
            grid->addWidget(edit, primary + 1, 1 + k);
        }
    }
    outer->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    auto* get = new QPushButton(Text(IDC_GET_FROM_MONITOR), this);
    get->setObjectName(QString::number(IDC_GET_FROM_MONITOR));
    // Buttons in a dialog are auto-default in Qt; without this, Enter in a field could start a
    // fetch.
    get->setAutoDefault(false);
    bottom->addWidget(get);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    bottom->addWidget(buttons);
    outer->addLayout(bottom);
    connect(get, &QPushButton::clicked, this, &CDlgPanelColor::OnGetFromMonitor);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPanelColor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CDlgPanelColor::~CDlgPanelColor() = default;

QWidget* CDlgPanelColor::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

void CDlgPanelColor::OnGetFromMonitor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::uint8_t bytes[4][4] = {};
    bool read[4] = {};
    {
        // Spans only the four reads; the guard is gone before any field is rewritten.
        CMonitorAccessGuard guard;
        for (int primary = 0; primary < 4; ++primary) {
            read[primary] = m_target.device != 0 &&
                            ReadFeatureArray(m_target.device, feature::kPageMain,
                                             kChromaFeatures[primary], bytes[primary], 4);
        }
    }
    for (int primary = 0; primary < 4; ++primary) {
        // A primary the monitor did not answer for keeps what the field
        // showed: an invented 0 would look like a real measurement.
        if (!read[primary]) {
            continue;
        }
        // Low byte first, in units of 0.0001: bytes 0x00 0x19 give 6400, shown as 0.6400.
        const unsigned x = bytes[primary][0] | (bytes[primary][1] << 8);
        const unsigned y = bytes[primary][2] | (bytes[primary][3] << 8);
        m_edits[static_cast<size_t>(primary * 2)]->setText(hwfield::Fixed(x / 10000.0, 4));
        m_edits[static_cast<size_t>(primary * 2 + 1)]->setText(hwfield::Fixed(y / 10000.0, 4));
    }
    QApplication::restoreOverrideCursor();
}

void CDlgPanelColor::accept()
{
    for (int primary = 0; primary < 4; ++primary) {
        CMatrix* chroma = Chroma(*m_pParam, primary);
        // Makes room for x and y before they are stored. A matrix that already holds two or more
        // elements keeps its shape, and only its first two change.
        if (chroma->Rows() * chroma->Cols() < 2) {
            *chroma = CMatrix(1, 2);
        }
        for (int k = 0; k < 2; ++k) {
            chroma->Data()[k] =
                hwfield::ParseDouble(m_edits[static_cast<size_t>(primary * 2 + k)]->text());
        }
    }
    // Nothing is recalculated here; matrices that depend on the chromaticities are the caller's to
    // derive once the dialog closes.
    QDialog::accept();
}
