// Argument strings of any units (NULs, unpaired surrogates, quotes, control characters) go
// into a request through the component, blocking and through the twin: the request that the
// RPC client receives must be one JSON object whose member gives back exactly the same units.
#include <array>
#include <cstdint>
#include <string>

#include "comkit/hstring.h"
#include "component_harness.h"

namespace {

using namespace ABI::Windows::Data::Json;
using comkit::com_ptr;
using comkit::hstring;
using fuzzing::op;
using fuzzing::require;
using fuzzing::way;

// One row per operation under test: the request member that carries the first text, and the canned
// answer with which the call must succeed. SendPackageCatalogEvent has to return S_OK on an empty
// answer.
struct keyed {
    op operation;
    std::u16string_view member;
    std::u16string_view good_response;
};

constexpr keyed keyed_operations[] = {
    {op::SetKey, u"keyName", u"{\"result\":{\"setOperationOkay\":true}}"},
    {op::IsKeySkipped, u"keyName", u"{\"result\":{\"skip\":false}}"},
    {op::IsPackageInstalled, u"packageFamilyName", u"{\"result\":{\"installed\":true}}"},
    {op::LaunchUsingParameter, u"parameter", u"{\"result\":{\"launched\":true}}"},
    {op::SendPackageCatalogEvent, u"packageFamilyName", u""},
};

// The units are copied out by length, not up to a NUL, because the view points into value, which
// releases its string on return.
std::u16string named_string(IJsonObject* object, std::u16string_view name, const char* what) {
    const hstring member(name);
    hstring value;
    if (object->GetNamedString(member.get(), value.put()) != S_OK) fuzzing::invariant_broken(what);
    return std::u16string(value.view());
}

void require_same(const std::u16string& sent, const std::u16string& back, const char* what,
                  const std::u16string& request) {
    // This compares length and every unit, so a text cut at a NUL or a replaced surrogate counts
    // as a difference.
    if (sent == back) return;
    fuzzing::invariant_broken(std::string(what) + ": " + fuzzing::printable(sent) + " came back as " +
                              fuzzing::printable(back) + " from the request " + fuzzing::printable(request));
}

// The input split at the first two 0x1E bytes into package, path and arguments.
std::array<std::u16string, 3> texts_of(const std::uint8_t* data, std::size_t size, bool raw) {
    // Parts that the input doesn't reach stay empty, so an input without separators fills only the
    // first.
    std::array<std::u16string, 3> texts;
    std::size_t part = 0, begin = 0;
    // The index runs to size itself, so the end of the input closes the last part. For the bytes
    // 'a', 0x1E, 'b', i = 1 closes "a" and sets begin to 2, i = 3 closes "b", and the third text
    // stays empty.
    for (std::size_t i = 0; i <= size; ++i) {
        // Once part is 2, a further 0x1E is ordinary content of the arguments. The split works on
        // bytes before decoding, so in raw mode a 0x1E that is half of a UTF-16 unit also
        // separates.
        if (i < size && (data[i] != 0x1E || part == 2)) continue;
        texts[part] = raw ? fuzzing::units_of(data + begin, i - begin) : fuzzing::from_utf8(data + begin, i - begin);
        begin = i + 1;
        if (++part == 3) break;
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::start_component();
    return 0;
}

// Byte 0 picks the operation, and whether the texts are raw UTF-16 (bit 7) rather than UTF-8;
// the rest are the texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The low seven bits wrap over the table, so every byte is a valid choice: 0x87 gives 7 % 5 =
    // 2, IsPackageInstalled, with raw texts.
    const keyed& k = keyed_operations[(data[0] & 0x7F) % std::size(keyed_operations)];
    const bool raw = data[0] & 0x80;
    // Only the catalog event sends all three texts; the other operations use the first and ignore
    // the rest.
    const bool catalog = k.operation == op::SendPackageCatalogEvent;
    const auto texts = texts_of(data + 1, size - 1, raw);

    const fuzzing::component& component = fuzzing::start_component();
    test_support::FakeRpcClient rpc;
    rpc.answer_by_default({S_OK, 0, std::u16string(k.good_response), {}});
    // Counted once the component and the fake client exist, so that neither shows up as a leak.
    // The block below ends before the second count, which releases the arguments and the parsed
    // JSON objects first.
    const fuzzing::live_counts before = fuzzing::live_counts::now();
    {
        const test_support::arguments args =
            catalog ? test_support::catalog_event(texts[0], texts[1], texts[2]) : test_support::with_text(texts[0]);
        for (const way w : {way::blocking, way::twin}) {
            const test_support::call_result got = call(component.helper.get(), k.operation, w, args);
            // The client always answers with success, so a failure here means that the component
            // rejected the text itself, which it may not do even for ill-formed UTF-16.
            if (got.hr != S_OK) {
                fuzzing::invariant_broken(std::string(test_support::name_of(k.operation)) + " (" +
                                          test_support::name_of(w) + ") failed with " + fuzzing::hex(got.hr) + " \"" +
                                          fuzzing::printable(got.message) + "\" for the argument " +
                                          fuzzing::printable(texts[0]));
            }
        }
        const auto calls = rpc.calls();
        require(calls.size() == 2, "each way sends one command");
        // Since both commands are equal, checking the first request below covers the twin's as
        // well.
        require(calls[0] == calls[1], "both ways send the same command");
        const std::u16string& request = calls[0].request;
        const com_ptr<IJsonObject> object = fuzzing::parse_object(request);
        if (!object) fuzzing::invariant_broken("the request is no JSON object: " + fuzzing::printable(request));
        require_same(texts[0], named_string(object.get(), k.member, "the request has its string member"),
                     "the first argument", request);
        // The event nests path and arguments one level down, in catalogActionParams, beside the
        // package name checked above.
        if (catalog) {
            const hstring params_name(std::u16string_view(u"catalogActionParams"));
            com_ptr<IJsonObject> params;
            require(object->GetNamedObject(params_name.get(), params.put()) == S_OK, "the request has its parameters");
            require_same(texts[1], named_string(params.get(), u"path", "the parameters have a path"), "the path",
                         request);
            require_same(texts[2], named_string(params.get(), u"arguments", "the parameters have arguments"),
                         "the arguments", request);
        }
    }
    fuzzing::require_no_leak(before, "after both calls");
    return 0;
}
