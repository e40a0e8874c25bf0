// The typed reads of a node. A read of another kind than the node's fails with
// E_ILLEGAL_METHOD_CALL.
#pragma once

#include <string>

#include "model/node.h"

namespace platform::json {

const std::u16string& string_of(const node& value);
double number_of(const node& value);
bool boolean_of(const node& value);
void require_kind(const node& value, abi::JsonValueType kind);

}  // namespace platform::json
