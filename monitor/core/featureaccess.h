#pragma once
// The feature layer: small operations on one monitor's features through
// libpanelctl. Every operation takes the device handle first, asks
// FeatureLength before it touches a feature (unless said otherwise) and
// reports failure only through its result. None takes a lock: callers hold
// the monitor access guard.

#include <cstdint>
#include <string>
#include <vector>

// The feature's length in bytes (0 turned into 1), or 0 when the call fails
// or the monitor lacks the feature.
int FeatureLength(std::int32_t device, int page, int code);

// Primitives for feature sequences (also the conversion-matrix writers):
// FeatureLength first, then one access; false when the feature is absent or
// the access fails. Values are read starting from 0.
bool ReadFeatureValue(std::int32_t device, int page, int code, std::uint32_t& value);
bool WriteFeatureValue(std::int32_t device, int page, int code, std::uint32_t value);
bool ReadFeatureArray(std::int32_t device, int page, int code, std::uint8_t* buffer, int length);
bool WriteFeatureArray(std::int32_t device, int page, int code, const std::uint8_t* buffer,
                       int length);
// The whole feature, sized by FeatureLength.
bool ReadFeatureBytes(std::int32_t device, int page, int code, std::vector<std::uint8_t>& out);

// The low 16 bits of 0xFF00/21, or 0xFFFF when absent or unreadable.
std::uint16_t GetColourMode(std::int32_t device);

// The low 16 bits of a value feature whose length is exactly 2, else 0.
std::uint16_t GetWordFeature(std::int32_t device, int page, int code);

// True when the monitor lacks 0xFF00/201; else whether it does not read 2. A
// read answered with 0x80000017 counts as a read.
bool IsMonitorReady(std::int32_t device);

// Reads 0xFF01/192 without asking FeatureLength; a failed read counts as idle.
bool IsStatusIdle(std::int32_t device);

bool ShowInformationScreen(std::int32_t device, bool show);
bool ShowMainMenu(std::int32_t device, bool show);

bool GetSettingBit15(std::int32_t device, int& out);
bool SetSettingBit15(std::int32_t device, bool on);
// out = 2 when bit 3 of 0xFF00/9 is set, else 1.
bool GetSettingBit3State(std::int32_t device, int& out);

bool ReadTagBlock(std::int32_t device, std::vector<std::uint8_t>& out);

// out = 1 when the tags say the monitor shows "Information" in place of its
// main menu, else 0; unchanged when a step fails.
bool HasInformationScreen(std::int32_t device, int& out);

// first: bytes 0-7 of 0xFF00/53 as they stand; second: bytes 8 to the end
// without trailing blanks and then without trailing NULs (blanks before
// padding NULs stay).
bool ReadIdentity(std::int32_t device, std::string& first, std::string& second);

// Model table operations.
bool SetModelColourMode(std::int32_t device, int row);
bool CommitColourModeSetting(std::int32_t device, int row);
bool IsPreMatrixModel(std::int32_t device);
// The model-table row for a monitor reporting modelName, found by name over
// all nine rows, then by its tags; -1 when it cannot be simulated.
int FindModelRow(std::int32_t device, const std::string& modelName);
