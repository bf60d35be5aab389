#pragma once
// GNOME Shell's monitors on its Wayland session as a transport: every
// monitor the program found in GNOME's display configuration has a state
// file (model/gnomeoutputs.h) and is one monitor of the multistep class. A
// write changes the model; the program's extension shows what it shows.
#include <map>
#include <mutex>

#include "libpanelctl/src/ctransport.h"

namespace panelctl {

class CGnomeTransport : public CTransport {
public:
    std::vector<std::string> Enumerate() override;
    std::unique_ptr<CTransportDevice> Open(const std::string& key) override;

private:
    std::mutex m_mutex;
    std::string m_server;
    std::map<std::string, std::string> m_paths;  // key -> state file
};

}  // namespace panelctl
