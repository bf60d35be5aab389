#pragma once
// The floating palette: a small always-on-top window with one picture button
// per simulation type and a close button. A click asks the controller for the
// type; the button of the type in force stays pressed. It is moved by its
// background, clings to the edges of the monitors' work areas and remembers
// where it was left.
#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "engine/apply/typerequest.h"
#include "platform/cmessagetarget.h"

class CPicButton;
class CPicButtonB;

class CFloatingCtrl : public QWidget, public CMessageTarget {
    Q_OBJECT
public:
    enum : int {
        IDC_TYPE_P = 1086,
        IDC_TYPE_D = 1087,
        IDC_TYPE_T = 1088,
        IDC_TYPE_NA = 1089,
        IDC_CLOSE = 1090,
    };
    static constexpr UINT kBackgroundBitmap = 138;
    // How far an edge may be pushed past a work area's edge and still be
    // pulled back onto it.
    static constexpr int kSnapDistance = 24;

    // Runs a click's type request the owner's way (the short monitor lock,
    // tried once, around it): apply asks the owner, and the request's result
    // is returned. A request that never came to apply was dropped.
    using TypeRequestRunner =
        std::function<TypeRequestResult(int type, const std::function<TypeRequestResult()>& apply)>;
    // Work areas in enumeration order, and the primary one (the fallback).
    struct WorkAreas {
        QRect primary;
        std::vector<QRect> areas;
    };
    using WorkAreaSource = std::function<WorkAreas()>;

    // owner receives UWM_REQUEST_TYPE (sent) and UWM_FLOATING_SHOWN (posted).
    // Created hidden, placed at the stored position, showing the stored type;
    // showing it is the owner's decision.
    explicit CFloatingCtrl(HWND owner, QWidget* parent = nullptr);
    ~CFloatingCtrl() override;

    void SetTypeRequest(TypeRequestRunner runner);
    // Where the work areas come from (the screens by default).
    void SetWorkAreaSource(WorkAreaSource source);

    // 0-3 shows that type pressed, -1 none; other values change no button.
    void SetType(int type);
    void EnableTypeButtons(bool enable);
    bool IsShown() const;
    // Hides the window for good as the program ends: neither announced nor
    // stored, since the user did not choose it.
    void Dismiss();

    CPicButton* TypeButton(int type) const;
    CPicButtonB* CloseButton() const { return m_close; }
    static int LastTypeShown();

    // Work areas as last read, and the snap of an unsnapped top-left corner.
    void RefreshWorkAreas();
    bool IsOnWorkArea(int x, int y) const;
    static QPoint SnapPosition(QPoint unsnapped, QSize size, const std::vector<QRect>& areas);

    // WM_LBUTTONUP ends a drag in progress (the controller sends it when a
    // conflicting application appears); WM_DISPLAYCHANGE and WM_SETTINGCHANGE
    // re-read the work areas.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnTypeClicked(int type);
    void OnDisplayChange();
    void EndDrag();
    // The stored top-left corner in Qt's pixels; the stored one counts in
    // device pixels from the primary display's corner.
    static QPoint StoredPosition();
    static void StorePosition(QPoint devicePosition);
    void WatchScreens();
    void AnnounceVisibility(bool shown);

    HWND m_owner;
    bool m_dismissed = false;
    int m_width;
    int m_height;
    bool m_dragging = false;
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    CPicButton* m_typeButtons[4] = {};
    CPicButtonB* m_close = nullptr;
    std::vector<QRect> m_workAreas;
    QRect m_primaryWorkArea;
    TypeRequestRunner m_request;
    WorkAreaSource m_workAreaSource;
};
