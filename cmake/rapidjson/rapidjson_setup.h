// The one way in to rapidjson for code that reads outside text with it (the JSON library and the
// service). rapidjson checks its own expectations with RAPIDJSON_ASSERT, and text alone can break
// one (an escaped trailing surrogate with no leading one before it): a broken expectation must
// refuse the text, never end the process, so it throws, for the reader's caller to catch.
#pragma once

#ifdef RAPIDJSON_ASSERT
#error "rapidjson_setup.h must come before any rapidjson header"
#endif

#include <stdexcept>

namespace rapidjson_setup {

struct expectation_broken : std::logic_error {
    expectation_broken() : std::logic_error("JSON text that the tokenizer cannot take") {}
    explicit expectation_broken(const char* what) : std::logic_error(what) {}
};

[[noreturn]] inline void break_expectation() { throw expectation_broken(); }

}  // namespace rapidjson_setup

#define RAPIDJSON_ASSERT(condition) ((condition) ? static_cast<void>(0) : ::rapidjson_setup::break_expectation())

#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace rapidjson_setup {

using utf16 = rapidjson::UTF16<char16_t>;

}  // namespace rapidjson_setup
