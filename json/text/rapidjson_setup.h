// This library's one way in to rapidjson. rapidjson checks its own expectations with
// RAPIDJSON_ASSERT, and one of them can be broken by text alone (an escaped trailing surrogate
// with no leading one before it): a broken expectation must fail the call, never end the process.
#pragma once

#include <stdexcept>

namespace platform::json {

struct rapidjson_expectation_broken : std::logic_error {
    rapidjson_expectation_broken() : std::logic_error("the JSON library met text or a call that it cannot handle") {}
};

[[noreturn]] inline void break_rapidjson_expectation() { throw rapidjson_expectation_broken(); }

}  // namespace platform::json

#define RAPIDJSON_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::platform::json::break_rapidjson_expectation())

#include <rapidjson/encodings.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace platform::json {

using utf16 = rapidjson::UTF16<char16_t>;

}  // namespace platform::json
