// The identifiers of IAsyncOperation<T> and its completion handler, computed at compile time from
// their signatures, against the published and the project's recorded values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "comkit/iid.h"
#include "leak_check.h"
#include "printers.h"
#include "winrt_async_operation.h"

namespace {

// Stand-ins for the component's types: only their signatures matter here.
struct GetSubscriptionsResponseExTag;
// The tags are declared and never defined. They serve only as template arguments that select a
// traits specialisation, so no object of them is ever needed.
struct NavroStartingPointTag;
struct RegistrationStateTag;
struct WindowsLockdownModeTag;

// This identifier becomes part of the runtime class signature below. Changing it changes both
// computed identifiers in that type's row and the text expected by the signature test.
constexpr IID kIGetSubscriptionsResponseEx{
    0xA4D83E5B, 0x72C1, 0x5B96, {0xB3, 0xE7, 0x0F, 0x2A, 0x6C, 0x9D, 0x1E, 0x84}};

// The caller must pass a hex digit, since nothing is checked: whatever is neither 0-9 nor a-f is
// taken for an upper-case letter. For example, 'c' gives 2 + 10 = 12.
constexpr int hex_digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
}
// Each digit shifts the earlier ones up by four bits, so "1f" becomes 1 and then 16 + 15 = 31.
// Sixteen digits fill the result; more would push the first ones out. Empty text gives 0.
constexpr std::uint64_t hex(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text) value = value << 4 | static_cast<std::uint64_t>(hex_digit(c));
    return value;
}
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", as the tables write an identifier.
constexpr GUID guid(std::string_view text) {
    GUID result{};
    // The offsets step over the dashes at positions 8, 13, 18 and 23, so the groups begin at 0, 9,
    // 14, 19 and 24. The casts lose nothing, because each piece has just the digits its field can
    // hold.
    result.Data1 = static_cast<std::uint32_t>(hex(text.substr(0, 8)));
    result.Data2 = static_cast<std::uint16_t>(hex(text.substr(9, 4)));
    result.Data3 = static_cast<std::uint16_t>(hex(text.substr(14, 4)));
    result.Data4[0] = static_cast<std::uint8_t>(hex(text.substr(19, 2)));
    result.Data4[1] = static_cast<std::uint8_t>(hex(text.substr(21, 2)));
    // The last group holds six bytes: i = 0 reads the digits at 24 and 25 into Data4[2], and i = 5
    // reads those at 34 and 35 into Data4[7].
    for (std::size_t i = 0; i < 6; ++i)
        result.Data4[2 + i] = static_cast<std::uint8_t>(hex(text.substr(24 + 2 * i, 2)));
    return result;
}

}  // namespace

namespace winrt_signature {
// The specialisations have to come before the table of vectors, because a template must be
// specialised before its first use would instantiate it.
template <>
struct traits<GetSubscriptionsResponseExTag> {
    using abi_type = IInspectable*;
    static constexpr auto signature = runtime_class_signature(
        fixed_string{"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.GetSubscriptionsResponseEx"},
        kIGetSubscriptionsResponseEx);
};
template <>
struct traits<NavroStartingPointTag> {
    using abi_type = INT32;
    // The full dotted name is part of the text that gets hashed, so altering a single letter of it
    // changes both the operation's and the handler's identifier.
    static constexpr auto signature =
        enum_signature(fixed_string{"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.NavroStartingPointNative"});
};
template <>
struct traits<RegistrationStateTag> {
    using abi_type = INT32;
    static constexpr auto signature =
        enum_signature(fixed_string{"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.RegistrationStateNative"});
};
template <>
struct traits<WindowsLockdownModeTag> {
    using abi_type = INT32;
    static constexpr auto signature =
        enum_signature(fixed_string{"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.WindowsLockdownModeNative"});
};
}  // namespace winrt_signature

namespace {

using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;

// Each computed identifier is stored beside the expected one, so the compile-time check and the
// run-time test read the same table.
struct Vector {
    const char* type;
    GUID computed_operation, expected_operation;
    GUID computed_handler, expected_handler;
};

// T alone decides what is computed, while the type text only labels a failure. The arguments are
// ordered operation first, then handler.
template <typename T>
constexpr Vector row(const char* type, std::string_view operation, std::string_view handler) {
    return {type, comkit::iid_of<IAsyncOperation<T>>(), guid(operation),
            comkit::iid_of<IAsyncOperationCompletedHandler<T>>(), guid(handler)};
}

// Being constexpr, the table makes the compiler do all the hashing and parsing. Eight rows with
// two identifiers each give the sixteen checked below.
constexpr Vector kVectors[] = {
    row<bool>("Boolean", "cdb5efb3-5788-509d-9be1-71ccb8a3362a", "c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a"),
    row<INT32>("Int32", "968b9665-06ed-5774-8f53-8edeabd5f7b5", "d60cae9d-88cb-59f1-8576-3fba44796be8"),
    row<UINT32>("UInt32", "ef60385f-be78-584b-aaef-7829ada2b0de", "9343b6e7-e3d2-5e4a-ab2d-2bce4919a6a4"),
    row<HSTRING>("String", "3e1fe603-f897-5263-b328-0806426b8a79", "b79a741f-7fb5-50ae-9e99-911201ec3d41"),
    row<GetSubscriptionsResponseExTag>("GetSubscriptionsResponseEx", "8ceee627-1bd8-55b0-ad7a-a29524d4c5f2",
                                       "5b908394-46b2-513a-9e37-5e22da2aac86"),
    row<NavroStartingPointTag>("NavroStartingPointNative", "dab9616e-111b-56ec-968a-d00432da5678",
                               "21f0de3d-7560-5bc5-9e99-572b7dca4286"),
    row<RegistrationStateTag>("RegistrationStateNative", "89e6cd8c-2550-5e5e-8af9-db37c8223ec8",
                              "e05dd2c8-dcba-5479-8842-493ba498e336"),
    row<WindowsLockdownModeTag>("WindowsLockdownModeNative", "19341af9-3682-5b20-8980-e5648258373b",
                                "f80a0880-e0a6-5bd4-a6c9-7c35b5a85e46"),
};

// All sixteen hold at compile time; the test below names any row that does not.
static_assert(std::ranges::all_of(kVectors, [](const Vector& v) {
    return v.computed_operation == v.expected_operation && v.computed_handler == v.expected_handler;
}));
// These two go straight to iid_of without passing through row or the table, so they also hold the
// direct use of it in a constant expression to the recorded values.
static_assert(comkit::iid_of<IAsyncOperation<bool>>() == guid("cdb5efb3-5788-509d-9be1-71ccb8a3362a"));
static_assert(comkit::iid_of<IAsyncOperationCompletedHandler<HSTRING>>() ==
              guid("b79a741f-7fb5-50ae-9e99-911201ec3d41"));

class ParameterizedIid : public test_support::LeakCheckedTest {};

TEST_F(ParameterizedIid, EveryVectorMatches) {
    // The expectations do not stop the loop, so one run reports every mismatch and shows whether
    // the operation, the handler or both differ.
    for (const Vector& v : kVectors) {
        EXPECT_EQ(v.computed_operation, v.expected_operation) << "IAsyncOperation of " << v.type;
        EXPECT_EQ(v.computed_handler, v.expected_handler) << "AsyncOperationCompletedHandler of " << v.type;
    }
}

// The identifiers are hashes of these exact characters. An upper-case digit or a missing brace
// would still name the same type to a reader but give a different identifier.
TEST_F(ParameterizedIid, SignaturesAreWrittenInLowerCaseWithBraces) {
    struct Case {
        const char* name;
        std::string_view signature, expected;
    };
    // The cases hold string views, so the text behind them needs a named object that lives until
    // the loop is done.
    static constexpr auto generic = winrt_signature::guid_text(ABI::Windows::Foundation::IAsyncOperation_generic_iid);
    const Case cases[] = {
        {"runtime class", winrt_signature::traits<GetSubscriptionsResponseExTag>::signature.value,
         "rc(Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.GetSubscriptionsResponseEx;"
         "{a4d83e5b-72c1-5b96-b3e7-0f2a6c9d1e84})"},
        {"enumeration", winrt_signature::traits<RegistrationStateTag>::signature.value,
         "enum(Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.RegistrationStateNative;i4)"},
        {"generic identifier", generic.value, "{9fc2b0bb-e446-44e2-aa61-9cab8f636af2}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.signature, c.expected) << c.name;
}

// The digest on its own, with published vectors; the 56-byte one needs a second block of padding.
template <std::size_t N>
constexpr std::array<std::uint8_t, N - 1> bytes_of(const char (&text)[N]) {
    // N includes the literal's terminator, which is not part of the message: "abc" has N = 4 and
    // gives three bytes.
    std::array<std::uint8_t, N - 1> bytes{};
    // Writing the bound as i + 1 < N keeps the terminator out, and for "" (N = 1) the loop does
    // not run at all.
    for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}
// Digest byte i is compared with the two digits at 2 * i, so the expected text needs two digits
// per byte, 40 for the 20 bytes of SHA-1.
template <std::size_t N>
constexpr bool digest_is(const std::array<std::uint8_t, N>& message, std::string_view expected) {
    const auto digest = winrt_signature::sha1(message);
    for (std::size_t i = 0; i < digest.size(); ++i) {
        if (digest[i] != hex(expected.substr(2 * i, 2))) return false;
    }
    return true;
}
static_assert(digest_is(bytes_of(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"));
static_assert(digest_is(bytes_of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"));
// The padding adds at least a marker byte and an eight-byte length. With 56 bytes that makes 65,
// one more than a 64-byte block holds, whereas "abc" needs only 12.
static_assert(digest_is(bytes_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                        "84983e441c3bd26ebaae4aa1f95129e5e54670f1"));

}  // namespace
