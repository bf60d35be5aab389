// The exported calls: argument checks, then the device behind the handle.
// No exception leaves the library.
#include "libpanelctl/libpanelctl.h"

#include <exception>

#include "libpanelctl/src/cpanelctl.h"

using panelctl::CPanelCtl;

namespace {

bool ValidFeature(std::int32_t page, std::int32_t code)
{
    return page >= 0 && page <= 0xFFFF && code >= 0 && code <= 0xFF;
}

template <class F>
std::int32_t Guarded(F&& f)
{
    try {
        return f();
    } catch (const std::exception&) {
        return QRM_E_DEVICE;
    } catch (...) {
        return QRM_E_DEVICE;
    }
}

template <class F>
std::int32_t WithDevice(std::int32_t device, std::int32_t page, std::int32_t code, F&& f)
{
    return Guarded([&]() -> std::int32_t {
        if (!ValidFeature(page, code)) {
            return QRM_E_BAD_ARGUMENT;
        }
        auto dev = CPanelCtl::Instance().Find(device);
        if (!dev) {
            return QRM_E_BAD_HANDLE;
        }
        return f(*dev);
    });
}

}  // namespace

extern "C" {

int32_t QrmUpdate(void)
{
    return Guarded([] { return CPanelCtl::Instance().Update(); });
}

int32_t QrmRetrieve(int32_t index, int32_t* device)
{
    return Guarded([&] { return CPanelCtl::Instance().Retrieve(index, device); });
}

int32_t QrmGetFixedData(int32_t device, int32_t page, int32_t code, void* reserved1,
                        void* reserved2, void* reserved3, int32_t* status, int32_t* length)
{
    if (reserved1 || reserved2 || reserved3 || !status || !length) {
        return QRM_E_BAD_ARGUMENT;
    }
    return WithDevice(device, page, code, [&](panelctl::CTransportDevice& dev) {
        std::int32_t len = 0;
        const std::int32_t st = dev.GetFixedData(page, code, &len);
        *status = st;
        *length = st == QRM_OK ? len : 0;
        // An absent feature is an answer, not a failure of the call.
        return (st == QRM_OK || st == QRM_E_NO_FEATURE) ? QRM_OK : st;
    });
}

int32_t QrmGetFeatureValue(int32_t device, int32_t page, int32_t code, uint32_t* value)
{
    if (!value) {
        return QRM_E_BAD_ARGUMENT;
    }
    return WithDevice(device, page, code, [&](panelctl::CTransportDevice& dev) {
        return dev.GetValue(page, code, value);
    });
}

int32_t QrmSetFeatureValue(int32_t device, int32_t page, int32_t code, uint32_t value)
{
    return WithDevice(device, page, code, [&](panelctl::CTransportDevice& dev) {
        return dev.SetValue(page, code, value);
    });
}

int32_t QrmGetFeatureArray(int32_t device, int32_t page, int32_t code, uint8_t* buffer,
                           int32_t length)
{
    if (!buffer || length <= 0) {
        return QRM_E_BAD_ARGUMENT;
    }
    return WithDevice(device, page, code, [&](panelctl::CTransportDevice& dev) {
        return dev.GetArray(page, code, buffer, length);
    });
}

int32_t QrmSetFeatureArray(int32_t device, int32_t page, int32_t code, const uint8_t* buffer,
                           int32_t length)
{
    if (!buffer || length <= 0) {
        return QRM_E_BAD_ARGUMENT;
    }
    return WithDevice(device, page, code, [&](panelctl::CTransportDevice& dev) {
        return dev.SetArray(page, code, buffer, length);
    });
}

int32_t QrmRelease(void)
{
    return Guarded([] {
        CPanelCtl::Instance().Release();
        return QRM_OK;
    });
}

}  // extern "C"
