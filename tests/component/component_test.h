// What the component's unit tests share: the fixture, the boundary conversion as an ABI member
// performs it, JSON through the platform, and the table of the sixteen operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "fake_rpc_client.h"
#include "leak_check.h"
#include "text_of.h"
#include "windows.data.json.h"

namespace component_tests {

using ABI::Windows::Data::Json::IJsonObject;

// Every test starts and ends with empty factory slots: the cached JSON factories are platform
// objects that the leak check counts.
class ComponentTest : public test_support::LeakCheckedTest {
protected:
    void release_caches() override;
};

// What a caller of an ABI member sees: the HRESULT and the thread's error information.
struct outcome {
    HRESULT hr = S_OK;
    bool has_info = false;
    HRESULT info_code = S_OK;  // the HRESULT that the error information names
    std::u16string message;    // its restricted description
};

// Reads and removes the calling thread's error information.
outcome read_error_info(HRESULT hr);

// Calls a body and converts its failure exactly as an ABI member does.
template <typename Body>
outcome run(Body&& body) {
    SetErrorInfo(0, nullptr);
    HRESULT hr = S_OK;
    try {
        std::forward<Body>(body)();
    } catch (...) {
        hr = comkit::to_hresult();
    }
    return read_error_info(hr);
}

// Printable form of UTF-16 text for failure messages; the backslashes of JSON escapes are
// escaped too, so that a response's "\u0041" stays apart from an escaped unit.
inline std::string printable(std::u16string_view text) {
    return test_support::printable(text, test_support::backslash::escaped);
}

// JSON through the platform's own JsonObject.
comkit::com_ptr<IJsonObject> parse_object(std::u16string_view text);
std::u16string stringify(IJsonObject* object);
// The text as the platform writes it after parsing it: equal for texts with the same members
// and values in the same order, whatever their spacing and escapes.
std::u16string canonical(std::u16string_view text);
// The outcome of a platform call on its own, to compare with what the component passes on.
template <typename Call>
outcome platform_outcome(Call&& call) {
    SetErrorInfo(0, nullptr);
    return read_error_info(std::forward<Call>(call)());
}

// The arguments that the operation table passes; made before any fault is armed.
struct arguments {
    comkit::hstring first{std::u16string_view(u"first")};
    comkit::hstring second{std::u16string_view(u"second")};
    comkit::hstring third{std::u16string_view(u"third")};
};

// How an operation reads its answer.
enum class read_kind {
    number,           // a number of the result object
    boolean,          // a boolean of the result object
    string,           // a string of the result object
    result_object,    // the result object, nothing in it
    response_number,  // the number under "result" of the response itself
    nothing,          // the result code alone
};

struct operation {
    const char* name;
    UINT32 command;
    std::u16string_view request;  // with `arguments`, as JSON text
    read_kind kind;
    std::u16string_view member;         // what is read, for the kinds that read a member
    std::u16string_view good_response;  // a response that the operation accepts
    void (*call)(const arguments&);
};

extern const std::vector<operation> operations;

// The operations of the table that `applies` selects, in its order.
std::vector<operation> operations_where(bool (*applies)(const operation&));

// The operations that run the whole exchange and then read the result object.
inline bool reads_result_object(const operation& op) {
    return op.kind == read_kind::number || op.kind == read_kind::boolean || op.kind == read_kind::string ||
           op.kind == read_kind::result_object;
}

}  // namespace component_tests
