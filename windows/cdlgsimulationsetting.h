#pragma once
// The expert's view of one simulation type's parameter set: every stage of
// the derivation, the editable ones open for change, and each change that
// alters the conversion tried on the target monitor at once. Edits the
// caller's working set in place; the caller stores it only after OK.
#include <QDialog>
#include <array>

#include "engine/apply/standardloader.h"
#include "engine/cparameter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

class CDlgSimulationSetting : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 129,
        IDC_TEST = 1001,
        IDC_PANEL_COLOR = 1002,
        IDC_JUDD_VOS = 1003,
        IDC_RGB_TO_XYZ_FIRST = 1004,  // 1004-1012, row-major
        IDC_XYZ_TO_LMS_FIRST = 1013,  // 1013-1021
        IDC_LMS_TO_LMS_FIRST = 1022,  // 1022-1030
        IDC_TRANSFORMATION = 1031,
        IDC_SET_DEFAULT = 1032,
        IDC_GAMMA = 1034,
        IDC_COMPRESS_SCALE = 1036,
        IDC_COMPRESS_OFFSET = 1039,
        IDC_CONFIRM_MATRIX = 1044,
        IDC_DEGREE_TEXT = 1048,
        IDC_USE_COMPRESS = 1052,
        IDC_DEGREE = 1056,
        IDC_POINT1R_TEXT = 1059,
        IDC_POINT1G_TEXT = 1062,
        IDC_POINT1R = 1064,
        IDC_POINT1G = 1066,
        IDC_POINT1B = 1069,
        IDC_POINT1B_TEXT = 1072,
        IDC_POINT2R = 1074,
        IDC_POINT2R_TEXT = 1076,
        IDC_POINT2G = 1078,
        IDC_POINT2G_TEXT = 1080,
        IDC_POINT2B = 1082,
        IDC_POINT2B_TEXT = 1084,
    };

    // param: the working set, not owned; type: its simulation type (0-3);
    // target: the monitor the live trials go to (device 0: none).
    CDlgSimulationSetting(CParameter* param, int type, const TargetMonitor& target,
                          QWidget* parent = nullptr);
    ~CDlgSimulationSetting() override;

    // The control with a template id (tests and the layout use them).
    QWidget* Control(int id) const;
    int Type() const { return m_type; }

private:
    // The six vertex sliders in the order vertex 1 R, G, B, vertex 2 R, G, B,
    // then Degree; and their percent fields in the same order.
    static constexpr int kSliderCount = 7;
    static constexpr int kDegreeSlider = 6;

    void Build();
    QLineEdit* AddEdit(int id, bool readOnly);
    void ShowAll();
    void ShowRgbToXyz();
    void ShowXyzToLms();
    void ShowLmsToLms(bool includeFocused);
    void ShowOtherParameters();
    void EnableVertexControls();
    int* SliderField(int index) const;

    void OnSliderMoved(int index);
    void OnTransformationSelected(int index);
    void OnXyzToLmsEdited(int element, const QString& text);
    void OnLmsToLmsEdited(int element, const QString& text);
    void OnLmsToLmsFinished();
    void OnJuddVos(bool checked);
    void OnPanelColor();
    void OnSetDefault();
    void OnConfirmMatrix();
    void OnTest();
    // The live trial: the row's colour mode, then the conversion of the
    // working set, under the monitor access guard; nothing is reported.
    void WriteTrial();

    CParameter* m_pParam;
    int m_type;
    TargetMonitor m_target;
    bool m_updating = false;
    // The L'M'S' field the user is typing into: rewritten once editing ends,
    // so that the reformatting does not fight the typing.
    QLineEdit* m_lmsEditing = nullptr;

    QCheckBox* m_juddVos = nullptr;
    QCheckBox* m_useCompress = nullptr;
    QComboBox* m_transformation = nullptr;
    std::array<QLineEdit*, 9> m_rgbToXyz{};
    std::array<QLineEdit*, 9> m_xyzToLms{};
    std::array<QLineEdit*, 9> m_lmsToLms{};
    std::array<QSlider*, kSliderCount> m_sliders{};
    std::array<QLineEdit*, kSliderCount> m_percent{};
    QLineEdit* m_gamma = nullptr;
    QLineEdit* m_compressScale = nullptr;
    QLineEdit* m_compressOffset = nullptr;
};
