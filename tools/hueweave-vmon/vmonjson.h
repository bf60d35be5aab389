#pragma once
// JSON text of a virtual monitor's state, for `hueweave-vmon show --json`.

#include <string>

#include "libpanelctl/model/vmonstate.h"

std::string StateJson(unsigned number, const std::string& path, const vmon::VmonState& s);
std::string JsonString(const std::string& bytes);
std::string JsonNumber(double v);
