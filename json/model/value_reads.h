// The typed reads of a node. A read of another kind than the node's fails with
// E_ILLEGAL_METHOD_CALL.
#pragma once

#include <string_view>

#include "model/node.h"

namespace platform::json {

std::u16string_view string_of(const node& value);
double number_of(const node& value);
bool boolean_of(const node& value);
void require_kind(abi::JsonValueType actual, abi::JsonValueType kind);
inline void require_kind(const node& value, abi::JsonValueType kind) { require_kind(value.kind(), kind); }

}  // namespace platform::json
