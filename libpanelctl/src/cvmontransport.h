#pragma once
// Virtual monitors of the bus folder as a transport.

#include <map>
#include <mutex>

#include "libpanelctl/src/ctransport.h"

namespace panelctl {

class CVmonTransport : public CTransport {
public:
    std::vector<std::string> Enumerate() override;
    std::unique_ptr<CTransportDevice> Open(const std::string& key) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_paths;  // key -> device file
    std::map<std::string, unsigned> m_numbers;   // key -> device number
};

}  // namespace panelctl
