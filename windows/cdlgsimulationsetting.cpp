/*
 * Edits a colour simulation's parameters and tries them on a monitor. Input goes straight into the
 * shared m_pParam, derived values are recalculated, and the Show methods redraw the fields from
 * it. m_updating is raised around redraws so that setting a slider is not taken for the user
 * moving it, and m_lmsEditing marks the matrix field being typed in so that a redraw leaves its
 * text alone. Sliders, the transformation list, the LMS matrix and the test button end in
 * WriteTrial; other changes reach the monitor only with the next trial.
 */
#include "windows/cdlgsimulationsetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "engine/apply/conversionwriter.h"
#include "monitor/core/featureaccess.h"
#include "settings/cmonitoraccessguard.h"
#include "windows/cdlgchkrgb2rgb.h"
#include "windows/cdlgpanelcolor.h"
#include "windows/numberfield.h"
#include "windows/vocab/stringtable.h"

namespace {

QString Text(UINT item)
{
    return hwstrings::LoadString(hwstrings::TemplateText(CDlgSimulationSetting::IDD, item));
}

// Indexed in step with kPercentIds and SliderField: 0 to 2 are the first vertex, 3 to 5 the
// second, 6 the degree. A new slider has to take the same place in all three.
constexpr int kSliderIds[] = {
    CDlgSimulationSetting::IDC_POINT1R, CDlgSimulationSetting::IDC_POINT1G,
    CDlgSimulationSetting::IDC_POINT1B, CDlgSimulationSetting::IDC_POINT2R,
    CDlgSimulationSetting::IDC_POINT2G, CDlgSimulationSetting::IDC_POINT2B,
    CDlgSimulationSetting::IDC_DEGREE,
};
constexpr int kPercentIds[] = {
    CDlgSimulationSetting::IDC_POINT1R_TEXT, CDlgSimulationSetting::IDC_POINT1G_TEXT,
    CDlgSimulationSetting::IDC_POINT1B_TEXT, CDlgSimulationSetting::IDC_POINT2R_TEXT,
    CDlgSimulationSetting::IDC_POINT2G_TEXT, CDlgSimulationSetting::IDC_POINT2B_TEXT,
    CDlgSimulationSetting::IDC_DEGREE_TEXT,
};

// Fills nine fields in row-major order. A matrix that is not 3 by 3 shows zeros, so Data() is not
// read past its end. skip names a field to leave as it is; with null, all nine are set.
void SetMatrixTexts(const std::array<QLineEdit*, 9>& edits, const CMatrix& m, int decimals,
                    const QLineEdit* skip = nullptr)
{
    for (int i = 0; i < 9; ++i) {
        if (edits[static_cast<size_t>(i)] == skip) {
            continue;
        }
        const double v = m.Rows() == 3 && m.Cols() == 3 ? m.Data()[i] : 0.0;
        edits[static_cast<size_t>(i)]->setText(hwfield::Fixed(v, decimals));
    }
}

}  // namespace

CDlgSimulationSetting::CDlgSimulationSetting(CParameter* param, int type,
                                             const TargetMonitor& target, QWidget* parent)
    : QDialog(parent), m_pParam(param), m_type(type), m_target(target)
{
    setWindowTitle(Text(0));
    Build();
    ShowAll();
}

CDlgSimulationSetting::~CDlgSimulationSetting() = default;

QWidget* CDlgSimulationSetting::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

QLineEdit* CDlgSimulationSetting::AddEdit(int id, bool readOnly)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    if (readOnly) {
        hwfield::MakeReadOnly(edit);
    }
    edit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-0.000000")) + 12);
    return edit;
}

void CDlgSimulationSetting::Build()
{
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    outer->addLayout(columns);

    // Element i gets control id firstId + i, so the nine ids of a matrix must be consecutive. The
    // fields are also kept in edits, where the Show methods and the signal connections find them.
    auto matrixGrid = [this](std::array<QLineEdit*, 9>& edits, int firstId, bool readOnly) {
        auto* grid = new QGridLayout;
        for (int i = 0; i < 9; ++i) {
            edits[static_cast<size_t>(i)] = AddEdit(firstId + i, readOnly);
            grid->addWidget(edits[static_cast<size_t>(i)], i / 3, i % 3);
        }
        return grid;
    };

    // 1. RGB to XYZ
    auto* rgbGroup = new QGroupBox(Text(90001), this);
    auto* rgbLayout = new QVBoxLayout(rgbGroup);
    m_juddVos = new QCheckBox(Text(IDC_JUDD_VOS), rgbGroup);
    m_juddVos->setObjectName(QString::number(IDC_JUDD_VOS));
    auto* panelButton = new QPushButton(Text(IDC_PANEL_COLOR), rgbGroup);
    panelButton->setObjectName(QString::number(IDC_PANEL_COLOR));
    panelButton->setAutoDefault(false);
    auto* rgbTop = new QHBoxLayout;
    rgbTop->addWidget(m_juddVos);
    rgbTop->addStretch();
    rgbTop->addWidget(panelButton);
    rgbLayout->addLayout(rgbTop);
    rgbLayout->addLayout(matrixGrid(m_rgbToXyz, IDC_RGB_TO_XYZ_FIRST, true));
    left->addWidget(rgbGroup);

    // 2. XYZ to LMS
    auto* xyzGroup = new QGroupBox(Text(90002), this);
    auto* xyzLayout = new QVBoxLayout(xyzGroup);
    xyzLayout->addLayout(matrixGrid(m_xyzToLms, IDC_XYZ_TO_LMS_FIRST, false));
    auto* defaultButton = new QPushButton(Text(IDC_SET_DEFAULT), xyzGroup);
    defaultButton->setObjectName(QString::number(IDC_SET_DEFAULT));
    defaultButton->setAutoDefault(false);
    auto* xyzBottom = new QHBoxLayout;
    xyzBottom->addStretch();
    xyzBottom->addWidget(defaultButton);
    xyzLayout->addLayout(xyzBottom);
    left->addWidget(xyzGroup);

    // 4. Other parameters
    auto* otherGroup = new QGroupBox(Text(90007), this);
    auto* otherGrid = new QGridLayout(otherGroup);
    m_gamma = AddEdit(IDC_GAMMA, false);
    m_gamma->setEnabled(false);
    m_compressScale = AddEdit(IDC_COMPRESS_SCALE, true);
    m_compressOffset = AddEdit(IDC_COMPRESS_OFFSET, true);
    m_compressScale->setMaxLength(8);
    m_compressOffset->setMaxLength(8);
    m_useCompress = new QCheckBox(Text(IDC_USE_COMPRESS), otherGroup);
    m_useCompress->setObjectName(QString::number(IDC_USE_COMPRESS));
    otherGrid->addWidget(new QLabel(Text(90009), otherGroup), 0, 0);
    otherGrid->addWidget(m_gamma, 0, 1);
    otherGrid->addWidget(new QLabel(Text(90010), otherGroup), 1, 0);
    otherGrid->addWidget(m_compressScale, 1, 1);
    otherGrid->addWidget(m_compressOffset, 1, 2);
    otherGrid->addWidget(m_useCompress, 2, 0, 1, 3);
    left->addWidget(otherGroup);
    left->addStretch();

    // 3. LMS to L'M'S'
    auto* lmsGroup = new QGroupBox(Text(90003), this);
    auto* lmsLayout = new QVBoxLayout(lmsGroup);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(Text(90015), lmsGroup));
    m_transformation = new QComboBox(lmsGroup);
    m_transformation->setObjectName(QString::number(IDC_TRANSFORMATION));
    typeRow->addWidget(m_transformation, 1);
    lmsLayout->addLayout(typeRow);
    lmsLayout->addLayout(matrixGrid(m_lmsToLms, IDC_LMS_TO_LMS_FIRST, false));

    auto* vertexGroup = new QGroupBox(Text(90004), lmsGroup);
    auto* vertexGrid = new QGridLayout(vertexGroup);
    // Builds one row of slider, percent field and labels, and stores slider and field under index.
    // The inner lambda copies index because it runs long after this call has returned, when a
    // reference would dangle.
    auto addSlider = [&](int index, int row, const QString& label) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::number(kSliderIds[index]));
        slider->setRange(0, 100);
        auto* percent = AddEdit(kPercentIds[index], true);
        percent->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("1000")) + 12);
        percent->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("10000")) + 12);
        percent->setAlignment(Qt::AlignRight);
        m_sliders[static_cast<size_t>(index)] = slider;
        m_percent[static_cast<size_t>(index)] = percent;
        vertexGrid->addWidget(new QLabel(label, this), row, 0);
        vertexGrid->addWidget(slider, row, 1);
        vertexGrid->addWidget(percent, row, 2);
        vertexGrid->addWidget(new QLabel(QStringLiteral("%"), this), row, 3);
        connect(slider, &QSlider::valueChanged, this, [this, index] {
            // setValue emits valueChanged too. Without this check, redrawing slider 0 would run
            // OnSliderMoved, which copies all six vertex sliders into the parameters while sliders
            // 1 to 5 still show old positions, losing the new values.
            if (!m_updating) {
                OnSliderMoved(index);
            }
        });
    };
    const QString rgb[] = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
    vertexGrid->addWidget(new QLabel(Text(90005), vertexGroup), 0, 0, 1, 4);
    for (int i = 0; i < 3; ++i) {
        addSlider(i, 1 + i, rgb[i]);
    }
    vertexGrid->addWidget(new QLabel(Text(90006), vertexGroup), 4, 0, 1, 4);
    for (int i = 0; i < 3; ++i) {
        addSlider(3 + i, 5 + i, rgb[i]);
    }
    lmsLayout->addWidget(vertexGroup);
    auto* degreeGrid = vertexGrid;  // Degree sits under the vertices, same columns
    addSlider(kDegreeSlider, 8, Text(90008));
    Q_UNUSED(degreeGrid);
    auto* confirmButton = new QPushButton(Text(IDC_CONFIRM_MATRIX), lmsGroup);
    confirmButton->setObjectName(QString::number(IDC_CONFIRM_MATRIX));
    confirmButton->setAutoDefault(false);
    auto* lmsBottom = new QHBoxLayout;
    lmsBottom->addStretch();
    lmsBottom->addWidget(confirmButton);
    lmsLayout->addLayout(lmsBottom);
    right->addWidget(lmsGroup);
    right->addStretch();

    auto* bottom = new QHBoxLayout;
    auto* testButton = new QPushButton(Text(IDC_TEST), this);
    testButton->setObjectName(QString::number(IDC_TEST));
    testButton->setAutoDefault(false);
    bottom->addWidget(testButton);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    bottom->addWidget(buttons);
    outer->addLayout(bottom);

    for (int i = 0; i < 9; ++i) {
        // textEdited reports typing only, not setText, so redraws from the Show methods do not
        // come back as edits.
        connect(m_xyzToLms[static_cast<size_t>(i)], &QLineEdit::textEdited, this,
                [this, i](const QString& t) { OnXyzToLmsEdited(i, t); });
        connect(m_lmsToLms[static_cast<size_t>(i)], &QLineEdit::textEdited, this,
                [this, i](const QString& t) { OnLmsToLmsEdited(i, t); });
        // Comes on Enter or when the field loses focus, which is the time to tidy the text that
        // was left alone during typing.
        connect(m_lmsToLms[static_cast<size_t>(i)], &QLineEdit::editingFinished, this,
                &CDlgSimulationSetting::OnLmsToLmsFinished);
    }
    connect(m_gamma, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_pParam->m_gamma = hwfield::ParseDouble(t); });
    // activated fires for a choice by the user, not for the clear and setCurrentIndex calls in
    // ShowLmsToLms.
    connect(m_transformation, &QComboBox::activated, this,
            &CDlgSimulationSetting::OnTransformationSelected);
    // clicked, unlike toggled, is not emitted by setChecked, so showing the state does not trigger
    // a recalculation.
    connect(m_juddVos, &QCheckBox::clicked, this, &CDlgSimulationSetting::OnJuddVos);
    connect(m_useCompress, &QCheckBox::clicked, this,
            [this](bool checked) { m_pParam->m_useCompress = checked ? 1 : 0; });
    connect(panelButton, &QPushButton::clicked, this, &CDlgSimulationSetting::OnPanelColor);
    connect(defaultButton, &QPushButton::clicked, this, &CDlgSimulationSetting::OnSetDefault);
    connect(confirmButton, &QPushButton::clicked, this, &CDlgSimulationSetting::OnConfirmMatrix);
    connect(testButton, &QPushButton::clicked, this, &CDlgSimulationSetting::OnTest);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Maps a slider index to the parameter it controls, for reading and writing alike. index is not
// checked and must be below kSliderCount; the order follows kSliderIds.
int* CDlgSimulationSetting::SliderField(int index) const
{
    int* fields[kSliderCount] = {&m_pParam->m_point1R, &m_pParam->m_point1G, &m_pParam->m_point1B,
                                 &m_pParam->m_point2R, &m_pParam->m_point2G, &m_pParam->m_point2B,
                                 &m_pParam->m_degree};
    return fields[index];
}

void CDlgSimulationSetting::ShowRgbToXyz()
{
    m_juddVos->setChecked(m_pParam->m_juddVos != 0);
    m_pParam->m_rgbToXyzCalc.CleanSmall();
    SetMatrixTexts(m_rgbToXyz, m_pParam->m_rgbToXyzCalc, 6);
}

void CDlgSimulationSetting::ShowXyzToLms()
{
    m_pParam->m_xyzToLms.CleanSmall();
    SetMatrixTexts(m_xyzToLms, m_pParam->m_xyzToLms, 5);
}

// Call with m_updating set, because the setValue calls below emit valueChanged. Unless
// includeFocused is true, the field in m_lmsEditing keeps its text; when that is null, no field is
// skipped.
void CDlgSimulationSetting::ShowLmsToLms(bool includeFocused)
{
    m_transformation->clear();
    for (UINT item = 90011; item <= 90014; ++item) {
        m_transformation->addItem(Text(item));
    }
    // Four items were added, so 0 to 3 are valid; anything else clears the selection.
    m_transformation->setCurrentIndex(m_pParam->m_transformation >= 0 &&
                                              m_pParam->m_transformation < 4
                                          ? m_pParam->m_transformation
                                          : -1);
    m_pParam->m_lmsToLms.CleanSmall();
    SetMatrixTexts(m_lmsToLms, m_pParam->m_lmsToLms, 5, includeFocused ? nullptr : m_lmsEditing);
    for (int i = 0; i < kSliderCount; ++i) {
        const int value = *SliderField(i);
        // The slider holds 0 to 100 and clamps what lies outside, while the percent field is given
        // the stored value itself: for 120 the slider stops at 100.
        m_sliders[static_cast<size_t>(i)]->setValue(value);
        m_percent[static_cast<size_t>(i)]->setText(hwfield::Integer(value));
    }
}

void CDlgSimulationSetting::ShowOtherParameters()
{
    m_compressScale->setText(hwfield::Fixed(m_pParam->m_compressScale, 6));
    m_compressOffset->setText(hwfield::Fixed(m_pParam->m_compressOffset, 6));
    m_gamma->setText(hwfield::Fixed(m_pParam->m_gamma, 2));
    m_useCompress->setChecked(m_pParam->m_useCompress != 0);
}

void CDlgSimulationSetting::EnableVertexControls()
{
    const bool enable = m_pParam->m_transformation != Custom;
    for (int i = 0; i < kSliderCount; ++i) {
        m_sliders[static_cast<size_t>(i)]->setEnabled(enable);
        m_percent[static_cast<size_t>(i)]->setEnabled(enable);
    }
}

void CDlgSimulationSetting::ShowAll()
{
    // Stays raised through all the steps, since ShowLmsToLms sets every slider. The flag does not
    // count levels: a nested redraw would lower it early, so the Show methods called here leave it
    // alone.
    m_updating = true;
    ShowRgbToXyz();
    ShowXyzToLms();
    ShowLmsToLms(false);
    ShowOtherParameters();
    EnableVertexControls();
    m_updating = false;
}

void CDlgSimulationSetting::OnSliderMoved(int index)
{
    // The degree is stored on its own; a move of any vertex slider stores all six vertex
    // positions, which works because a redraw keeps the sliders in step with the parameters.
    if (index == kDegreeSlider) {
        m_pParam->m_degree = m_sliders[kDegreeSlider]->value();
    } else {
        for (int i = 0; i < kDegreeSlider; ++i) {
            *SliderField(i) = m_sliders[static_cast<size_t>(i)]->value();
        }
    }
    m_pParam->CalcLmsToLms();
    m_pParam->CalcCompression();
    m_updating = true;
    ShowLmsToLms(false);
    ShowOtherParameters();
    EnableVertexControls();
    m_updating = false;
    WriteTrial();
}

void CDlgSimulationSetting::OnTransformationSelected(int index)
{
    // Also called by OnLmsToLmsEdited with Custom, so a hand-typed element switches the list to
    // that entry. index is the position in the list, so the enum values must match the item order.
    m_pParam->m_transformation = index;
    switch (index) {
        // Protanope and Deuteranope share the vertices (0, 10, 100) and (100, 100, 100), in
        // percent of R, G and B.
        case Protanope:
        case Deuteranope:
            m_pParam->m_point1R = 0;
            m_pParam->m_point1G = 10;
            m_pParam->m_point1B = 100;
            m_pParam->m_point2R = 100;
            m_pParam->m_point2G = 100;
            m_pParam->m_point2B = 100;
            break;
        case Tritanope:
            m_pParam->m_point1R = 100;
            m_pParam->m_point1G = 0;
            m_pParam->m_point1B = 0;
            m_pParam->m_point2R = 0;
            m_pParam->m_point2G = 100;
            m_pParam->m_point2B = 100;
            break;
        default:
            break;  // Custom keeps the vertices the user left
    }
    m_pParam->CalcLmsToLms();
    m_pParam->CalcCompression();
    // Moves the sliders to the preset with m_updating raised, so the new vertices are not read
    // back one by one; the trial then goes out once.
    ShowAll();
    WriteTrial();
}

void CDlgSimulationSetting::OnXyzToLmsEdited(int element, const QString& text)
{
    // Guarantees nine elements, so that Data()[element] exists for element 0 to 8.
    if (m_pParam->m_xyzToLms.Rows() != 3 || m_pParam->m_xyzToLms.Cols() != 3) {
        m_pParam->m_xyzToLms = CMatrix(3, 3);
    }
    m_pParam->m_xyzToLms.Data()[element] = hwfield::ParseDouble(text);
    m_pParam->CalcCompression();
    // The XYZ to LMS fields are not redrawn, which would disturb the text being typed. No trial is
    // written either; the change reaches the monitor with the next one.
    m_updating = true;
    ShowOtherParameters();
    m_updating = false;
}

void CDlgSimulationSetting::OnLmsToLmsEdited(int element, const QString& text)
{
    if (m_pParam->m_lmsToLms.Rows() != 3 || m_pParam->m_lmsToLms.Cols() != 3) {
        m_pParam->m_lmsToLms = CMatrix(3, 3);
    }
    m_pParam->m_lmsToLms.Data()[element] = hwfield::ParseDouble(text);
    m_pParam->CalcCompression();
    // Must be set before the call below, whose ShowAll skips this field. Otherwise the first digit
    // typed would be replaced at once by the stored value in five decimals, and the rest could not
    // be entered normally.
    m_lmsEditing = m_lmsToLms[static_cast<size_t>(element)];
    OnTransformationSelected(Custom);
}

void CDlgSimulationSetting::OnLmsToLmsFinished()
{
    // editingFinished also comes when a field is left without typing, and can follow Enter a
    // second time on focus loss; only a real edit goes on.
    if (m_lmsEditing == nullptr) {
        return;
    }
    m_lmsEditing = nullptr;
    m_updating = true;
    m_pParam->m_lmsToLms.CleanSmall();
    SetMatrixTexts(m_lmsToLms, m_pParam->m_lmsToLms, 5);
    m_updating = false;
}

void CDlgSimulationSetting::OnJuddVos(bool checked)
{
    m_pParam->m_juddVos = checked ? 1 : 0;
    // RGB to XYZ comes first, followed by the LMS matrix and the compression, as after a change of
    // panel colours.
    m_pParam->CalcRgbToXyz();
    m_pParam->CalcLmsToLms();
    m_pParam->CalcCompression();
    ShowAll();
}

void CDlgSimulationSetting::OnPanelColor()
{
    CDlgPanelColor dialog(m_pParam, m_target, this);
    // exec returns once the dialog is closed, so on OK its accept has already stored the new
    // chromaticities in m_pParam.
    dialog.exec();
    // Re-derived whatever the dialog returned: Cancel left the chromaticities
    // as they were, so the result is the same.
    m_pParam->CalcRgbToXyz();
    m_pParam->CalcLmsToLms();
    m_pParam->CalcCompression();
    ShowAll();
}

void CDlgSimulationSetting::OnSetDefault()
{
    m_pParam->SetSmithPokorny();
    m_pParam->CalcCompression();
    ShowAll();
}

void CDlgSimulationSetting::OnConfirmMatrix()
{
    CDlgChkRgb2Rgb dialog(m_pParam, this);
    dialog.exec();
}

void CDlgSimulationSetting::OnTest()
{
    // The tone table that a test might also carry has no upload path on any
    // model row; only the colour mode and the conversion are tried.
    WriteTrial();
}

void CDlgSimulationSetting::WriteTrial()
{
    // Device 0 stands for no monitor: the parameters can still be edited, but nothing is sent.
    if (m_target.device == 0) {
        return;
    }
    // Held until return, so the colour mode and the conversion are written under the same guard.
    CMonitorAccessGuard guard;
    // A monitor that refuses the colour mode simply keeps what it shows;
    // the trial reports nothing either way.
    SetModelColourMode(m_target.device, m_target.row);
    WriteConversion(m_target.device, m_target.row, *m_pParam);
}
