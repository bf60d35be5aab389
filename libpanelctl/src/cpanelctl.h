#pragma once
// The library's state: its transports and the table of device handles.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libpanelctl/src/ctransport.h"

namespace panelctl {

class CPanelCtl {
public:
    static CPanelCtl& Instance();

    std::int32_t Update();
    std::int32_t Retrieve(std::int32_t index, std::int32_t* device);
    void Release();

    // The device behind a handle; the shared pointer keeps it usable even if
    // another thread rescans meanwhile. Null for an unknown handle.
    std::shared_ptr<CTransportDevice> Find(std::int32_t handle);

private:
    CPanelCtl();

    struct Entry {
        std::string key;
        std::int32_t handle;
        std::shared_ptr<CTransportDevice> device;
    };

    std::mutex m_mutex;
    std::vector<std::unique_ptr<CTransport>> m_transports;
    std::vector<Entry> m_entries;
    std::int32_t m_nextHandle = 1;
    bool m_initialised = false;
};

}  // namespace panelctl
