#pragma once
// A window class's dispatch table: message number -> member function. One
// static table per class, consulted from its WindowProc:
//
//   LRESULT CCTestDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
//   {
//       static const CMessageMap<CCTestDlg> map{
//           {WM_HOTKEY, &CCTestDlg::OnHotKey},
//           {UWM_REQUEST_TYPE, &CCTestDlg::OnRequestType},
//       };
//       LRESULT result = 0;
//       return map.Dispatch(*this, message, wParam, lParam, result) ? result : Default(...);
//   }
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/messagetypes.h"

template <class T>
class CMessageMap {
public:
    using Handler = LRESULT (T::*)(WPARAM, LPARAM);
    struct Entry {
        UINT message;
        Handler handler;
    };

    // Where a message is listed twice, the first entry serves.
    CMessageMap(std::initializer_list<Entry> entries) : m_entries(entries)
    {
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.message < b.message; });
    }

    // True when the table has the message; result is then the handler's.
    bool Dispatch(T& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const
    {
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), message,
                                         [](const Entry& e, UINT m) { return e.message < m; });
        if (it == m_entries.end() || it->message != message) {
            return false;
        }
        result = (window.*(it->handler))(wParam, lParam);
        return true;
    }

private:
    std::vector<Entry> m_entries;
};
