#pragma once
// How a virtual monitor answers feature accesses and what it shows.
//
// These functions work on a state that the caller has locked; they never
// touch files. The Host* functions are the monitor's side of one USB feature
// access and return a vmon::Status.

#include <cstdint>

#include "libpanelctl/model/vmonstate.h"

namespace vmon {

// Monotonic clock in nanoseconds; shared by every process on the machine.
std::int64_t NowNs();

bool IsBusy(const VmonState& s, std::int64_t nowNs);

// The feature descriptor, or null for a page or code outside the bus.
VmonFeature* FindFeature(VmonState& s, int page, int code);
const VmonFeature* FindFeature(const VmonState& s, int page, int code);

std::int32_t HostGetFixedData(const VmonState& s, int page, int code, std::int32_t* length);
std::int32_t HostGetValue(VmonState& s, int page, int code, std::uint32_t* value,
                          std::int64_t nowNs);
std::int32_t HostSetValue(VmonState& s, int page, int code, std::uint32_t value,
                          std::int64_t nowNs);
std::int32_t HostGetArray(VmonState& s, int page, int code, std::uint8_t* buffer,
                          std::int32_t length, std::int64_t nowNs);
std::int32_t HostSetArray(VmonState& s, int page, int code, const std::uint8_t* buffer,
                          std::int32_t length, std::int64_t nowNs);

// A change made at the monitor itself (its buttons) rather than over USB:
// no access rights, no injected faults, no busy period.
std::int32_t LocalSetValue(VmonState& s, int page, int code, std::uint32_t value);
std::int32_t LocalSetArray(VmonState& s, int page, int code, const std::uint8_t* buffer,
                           std::int32_t length);

// The conversion the monitor applies to every pixel, row-major, as linear
// factors (the product of the matrices in force for its method and mode).
void ShownMatrix(const VmonState& s, double out[9]);

// The slot index in storage for a selection value, or -1 when invalid.
int SlotStorageIndex(const VmonState& s, std::uint32_t selection);

// Number of usable slots, clamped to what the layout holds.
std::uint32_t SlotCount(const VmonState& s);

}  // namespace vmon
