// Which device-change broadcasts concern the maker's devices, the window
// registration table, and how kernel events become broadcasts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libdevwatch/libdevwatch.h"
#include "monitor/discovery/monitorhotplug.h"
#include "platform/chotplugsource.h"
#include "platform/cmessagetarget.h"
#include "platform/devicenotify.h"

namespace {

// The class is the HID one even for rows whose path says USB, so a differing answer comes from the
// path, the event or bytes changed afterwards.
std::vector<unsigned char> Interface(const std::string& path)
{
    GUID hid;
    HidD_GetHidGuid(&hid);
    return DeviceInterfaceBroadcast(hid, path);
}

// The record travels as a bare address, so the vector must live until the call returns; a
// temporary made in the same expression does.
int Check(WPARAM event, const std::vector<unsigned char>& record)
{
    return QrmCheckDeviceChange(event, reinterpret_cast<LPARAM>(record.data()));
}

const std::string kMonitor =
    "\\\\?\\HID#VID_3A7C&PID_7F01#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

TEST(DeviceChange, AnswersByEventAndVendor)
{
    // Vendors 3A7C, 3A7D and 3A7E are accepted and 3A7F lies just past them. Letter case is
    // ignored, and the match is tied to the VID_ field: vendor 046D with product 3A7C answers
    // QRM_OTHER. A removal that is only pending or queried is QRM_OTHER too, even for kMonitor.
    struct Case {
        WPARAM event;
        std::string path;
        int expected;
    } cases[] = {
        {DBT_DEVICEARRIVAL, kMonitor, QRM_MAKER_ARRIVED},
        {DBT_DEVICEREMOVECOMPLETE, kMonitor, QRM_MAKER_REMOVED},
        {DBT_DEVICEREMOVEPENDING, kMonitor, QRM_OTHER},
        {DBT_DEVICEQUERYREMOVE, kMonitor, QRM_OTHER},
        {0x0007 /* DBT_DEVNODES_CHANGED */, kMonitor, QRM_OTHER},
        {DBT_DEVICEARRIVAL, "\\\\?\\hid#vid_3a7c&pid_0001#x", QRM_MAKER_ARRIVED},
        {DBT_DEVICEARRIVAL, "\\\\?\\USB#VID_3A7D&PID_0002#x", QRM_MAKER_ARRIVED},
        {DBT_DEVICEREMOVECOMPLETE, "\\\\?\\HID#Vid_3a7e&PID_0003#x", QRM_MAKER_REMOVED},
        {DBT_DEVICEARRIVAL, "\\\\?\\HID#VID_3A7F&PID_7F01#x", QRM_OTHER},
        {DBT_DEVICEARRIVAL, "\\\\?\\HID#VID_046D&PID_3A7C#x", QRM_OTHER},
        {DBT_DEVICEARRIVAL, "", QRM_OTHER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.event, Interface(c.path)), c.expected) << c.path << " " << c.event;
    }
}

TEST(DeviceChange, OtherDeviceTypesAndNoRecordAnswerTwoWithoutReadingAPath)
{
    EXPECT_EQ(QrmCheckDeviceChange(DBT_DEVICEARRIVAL, 0), QRM_OTHER);
    // A volume broadcast is 18 bytes: nothing at offset 28 may be read.
    for (uint32_t type : {uint32_t{DBT_DEVTYP_VOLUME}, uint32_t{DBT_DEVTYP_PORT},
                          uint32_t{DBT_DEVTYP_OEM}, uint32_t{DBT_DEVTYP_HANDLE}}) {
        std::vector<unsigned char> volume(18, 0);
        // The record opens with two 32-bit fields, its size and then its type, and the type alone
        // must be enough to turn it away.
        const uint32_t head[2] = {18, type};
        std::memcpy(volume.data(), head, sizeof head);
        EXPECT_EQ(Check(DBT_DEVICEARRIVAL, volume), QRM_OTHER) << type;
    }
}

TEST(DeviceChange, ThePathIsReadNoFurtherThanTheRecord)
{
    auto record = Interface(kMonitor);
    // The vendor lies beyond the stated size: not part of this record.
    const uint32_t cut = 28 + 9;  // "\\?\HID#V"
    // Just the size field changes, to 37. The full path stays in memory, so a reader that went on
    // to the NUL would still find VID_3A7C and answer QRM_MAKER_ARRIVED.
    std::memcpy(record.data(), &cut, sizeof cut);
    EXPECT_EQ(Check(DBT_DEVICEARRIVAL, record), QRM_OTHER);
    // No NUL at all within the record: the stated size ends the path.
    auto unterminated = Interface("\\\\?\\HID#VID_3A7C");
    // With the terminator gone, the last vendor digit is the last byte, so the reader must use the
    // whole stated size and nothing after it.
    unterminated.pop_back();
    const uint32_t size = static_cast<uint32_t>(unterminated.size());
    std::memcpy(unterminated.data(), &size, sizeof size);
    EXPECT_EQ(Check(DBT_DEVICEARRIVAL, unterminated), QRM_MAKER_ARRIVED);
    // 20 is less than 28, where the path begins, so size minus 28 would be negative; the record
    // must count as having no path, not a huge one.
    const uint32_t tooShort = 20;
    std::memcpy(unterminated.data(), &tooShort, sizeof tooShort);
    EXPECT_EQ(Check(DBT_DEVICEARRIVAL, unterminated), QRM_OTHER);
}

class CWindow : public CMessageTarget {
public:
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(DevNotify, RegistrationPerWindowOnce)
{
    CWindow a;
    CWindow b;
    EXPECT_EQ(QrmRegisterDevNotify(a.GetSafeHwnd()), QRM_OK);
    // A second registration is reported but not counted: one unregister removes a, and the next
    // finds nothing. The entry of b is untouched by either.
    EXPECT_EQ(QrmRegisterDevNotify(a.GetSafeHwnd()), QRM_REGISTERED);
    EXPECT_EQ(QrmRegisterDevNotify(b.GetSafeHwnd()), QRM_OK);
    EXPECT_EQ(QrmUnregisterDevNotify(a.GetSafeHwnd()), QRM_OK);
    EXPECT_EQ(QrmUnregisterDevNotify(a.GetSafeHwnd()), QRM_NOT_REGISTERED);
    EXPECT_EQ(QrmUnregisterDevNotify(b.GetSafeHwnd()), QRM_OK);
    EXPECT_EQ(QrmRegisterDevNotify(nullptr), QRM_NO_WINDOW);
    EXPECT_EQ(QrmUnregisterDevNotify(nullptr), QRM_NO_WINDOW);
}

TEST(DevNotify, AHandleThatIsNoWindowIsRefusedBySystem)
{
    // The handle outlives its window, which dies with the inner block. It is not null, so the
    // answer is QRM_REFUSED and not QRM_NO_WINDOW, and the refusal must leave no entry behind.
    HWND gone = nullptr;
    {
        CWindow w;
        gone = w.GetSafeHwnd();
    }
    EXPECT_EQ(QrmRegisterDevNotify(gone), QRM_REFUSED);
    EXPECT_EQ(QrmUnregisterDevNotify(gone), QRM_NOT_REGISTERED);
}

TEST(HotPlug, KernelEventsOfHidAndUsbDevicesBecomeInterfacePaths)
{
    // HID rows take their identifiers from hidId, USB rows from product. Both are brought to four
    // digits: 3a7d/1/100 gives VID_3A7D and PID_0001, and 00003A7C gives 3A7C, while 00013A7C does
    // not fit and is refused. Colons in sysname come out as %3A.
    struct Case {
        const char* action;
        const char* subsystem;
        const char* devtype;
        const char* sysname;
        const char* hidId;
        const char* product;
        bool taken;
        UINT event;
        const char* path;  // up to the class
    } cases[] = {
        {"add", "hid", "", "0003:3A7C:7F01.0001", "0003:00003A7C:00007F01", "", true,
         DBT_DEVICEARRIVAL, "\\\\?\\HID#VID_3A7C&PID_7F01#0003%3A3A7C%3A7F01.0001#"},
        {"remove", "usb", "usb_device", "1-1.2", "", "3a7d/1/100", true, DBT_DEVICEREMOVECOMPLETE,
         "\\\\?\\HID#VID_3A7D&PID_0001#1-1.2#"},
        {"add", "hid", "", "0005:046D:B33A.0002", "0005:0000046D:0000B33A", "", true,
         DBT_DEVICEARRIVAL, "\\\\?\\HID#VID_046D&PID_B33A#0005%3A046D%3AB33A.0002#"},
        // The same plug-in also shows as an interface, a raw HID node and a
        // driver binding: one event per device is enough.
        {"add", "usb", "usb_interface", "1-1.2:1.0", "", "3a7d/1/100", false, 0, ""},
        {"add", "hidraw", "", "hidraw0", "", "", false, 0, ""},
        {"bind", "hid", "", "0003:3A7C:7F01.0001", "0003:00003A7C:00007F01", "", false, 0, ""},
        {"change", "usb", "usb_device", "1-1", "", "3a7c/7f01/1", false, 0, ""},
        // Malformed identifiers are not guessed at.
        {"add", "hid", "", "x", "0003:3A7C", "", false, 0, ""},
        {"add", "hid", "", "x", "0003:00013A7C:00007F01", "", false, 0, ""},
        {"add", "usb", "usb_device", "x", "", "3a7c", false, 0, ""},
        {"add", "usb", "usb_device", "x", "", "zz/7f01/1", false, 0, ""},
    };
    for (const auto& c : cases) {
        CHotPlugSource::CDeviceEvent out;
        const bool taken = CHotPlugSource::TranslateUevent(c.action, c.subsystem, c.devtype,
                                                           c.sysname, c.hidId, c.product, &out);
        ASSERT_EQ(taken, c.taken) << c.action << " " << c.subsystem << " " << c.sysname;
        // For rows not taken only the return value counts; their event and path are fillers.
        if (taken) {
            EXPECT_EQ(out.event, c.event);
            EXPECT_EQ(out.path.rfind(c.path, 0), 0u) << out.path;
        }
    }
}

TEST(HotPlug, AFileNameShapesOnlyItsOwnPartOfThePath)
{
    const std::string path = HotPlugFolderPath(MonitorHotPlugSources().folders.at(0),
                                               "x#VID_1234&PID_0000#{..}/\\\x01 .vmon");
    // The .vmon ending is dropped and the rest is percent-encoded, including the underscore:
    // VID_1234 becomes VID%5F1234. The genuine VID_ starts at index 8, so the search from 9 below
    // sees only what the file name added.
    EXPECT_EQ(path.rfind("\\\\?\\HID#VID_3A7C&PID_7F01#VMON-x%23VID%5F1234%26PID%5F0000%23%7B..%7D%"
                         "2F%5C%01%20#{",
                         0),
              0u)
        << path;
    // No name can smuggle a vendor identifier into the path.
    EXPECT_EQ(path.find("VID_", 9), std::string::npos);
    EXPECT_EQ(Check(DBT_DEVICEREMOVECOMPLETE, Interface(path)), QRM_MAKER_REMOVED);
}

}  // namespace
