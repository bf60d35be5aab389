#pragma once
// How the library reaches monitors. Each transport (virtual monitors now, USB
// later) lists the monitors it sees under keys that stay the same while a
// monitor stays attached, and opens them for feature accesses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace panelctl {

class CTransportDevice {
public:
    virtual ~CTransportDevice() = default;
    // Results are QRM_OK / QRM_E_* codes.
    virtual std::int32_t GetFixedData(int page, int code, std::int32_t* length) = 0;
    virtual std::int32_t GetValue(int page, int code, std::uint32_t* value) = 0;
    virtual std::int32_t SetValue(int page, int code, std::uint32_t value) = 0;
    virtual std::int32_t GetArray(int page, int code, std::uint8_t* buffer,
                                  std::int32_t length) = 0;
    virtual std::int32_t SetArray(int page, int code, const std::uint8_t* buffer,
                                  std::int32_t length) = 0;
};

class CTransport {
public:
    virtual ~CTransport() = default;
    // Keys of the attached monitors, in a stable order.
    virtual std::vector<std::string> Enumerate() = 0;
    // Null when the monitor went away between Enumerate and Open.
    virtual std::unique_ptr<CTransportDevice> Open(const std::string& key) = 0;
};

}  // namespace panelctl
