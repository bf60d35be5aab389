/*
 * Keeps one process-wide table that ties each monitor's key to an integer handle and an open
 * device. Update rebuilds the table from the transports, Retrieve turns a position in it into a
 * handle, and Find turns a handle into the device. One mutex guards the table, and Retrieve fails
 * until Update has run, and again after Release.
 */
#include "libpanelctl/src/cpanelctl.h"

#include <algorithm>

#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/src/cctmtransport.h"
#include "libpanelctl/src/cgnometransport.h"
#include "libpanelctl/src/cvmontransport.h"

namespace panelctl {

CPanelCtl& CPanelCtl::Instance()
{
    static CPanelCtl instance;
    return instance;
}

CPanelCtl::CPanelCtl()
{
    m_transports.push_back(std::make_unique<CVmonTransport>());
    m_transports.push_back(std::make_unique<CCtmTransport>());
    m_transports.push_back(std::make_unique<CGnomeTransport>());
}

std::int32_t CPanelCtl::Update()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<Entry> next;
    for (auto& t : m_transports) {
        for (const auto& key : t->Enumerate()) {
            const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                         [&](const Entry& e) { return e.key == key; });
            // A known key keeps its handle and open device. If A and B hold 1 and 2, and a scan
            // then finds A and C, A stays 1 and C gets 3.
            if (it != m_entries.end()) {
                next.push_back(*it);
                continue;
            }
            std::shared_ptr<CTransportDevice> dev = t->Open(key);
            // A monitor that fails to open uses up no handle and is tried again at the next
            // Update.
            if (!dev) {
                continue;
            }
            next.push_back({key, m_nextHandle, std::move(dev)});
            // Handles are never reused, so a stale one can never reach
            // another monitor; after 2^31 - 1 allocations they wrap to 1.
            m_nextHandle = m_nextHandle == INT32_MAX ? 1 : m_nextHandle + 1;
        }
    }
    m_entries = std::move(next);
    m_initialised = true;
    return static_cast<std::int32_t>(m_entries.size());
}

std::int32_t CPanelCtl::Retrieve(std::int32_t index, std::int32_t* device)
{
    if (!device) {
        return QRM_E_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_initialised) {
        return QRM_E_NOT_INITIALISED;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) {
        return QRM_E_BAD_ARGUMENT;
    }
    *device = m_entries[static_cast<std::size_t>(index)].handle;
    return QRM_OK;
}

void CPanelCtl::Release()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // The handle counter is left as it is, so handles given out before are not issued again by the
    // next Update.
    m_entries.clear();
    m_initialised = false;
}

std::shared_ptr<CTransportDevice> CPanelCtl::Find(std::int32_t handle)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const auto& e : m_entries) {
        if (e.handle == handle) {
            return e.device;
        }
    }
    return nullptr;
}

}  // namespace panelctl
