// How results and failures are printed: for people, or as JSON for programs.
#pragma once

#include <string>
#include <string_view>

#include "component.h"
#include "operations.h"

namespace sysprops_cli {

std::string json_string(std::string_view utf8);
std::string json_value(const value& result);
std::string hresult_text(HRESULT hresult);  // 0x80004005
std::string failure_text(const call_failure& failure);  // "PackageNotInstalledError (HRESULT 0x80004005)"
std::string failure_json(const call_failure& failure);

}  // namespace sysprops_cli
