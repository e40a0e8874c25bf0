#include "abi_fixture.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <stdexcept>

namespace abi_tests {
namespace {

constexpr char16_t component_file[] = u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.dll";

// Gives null when the library has no such export; SetUp asserts on that. F must match the export's
// real signature, since the cast checks nothing.
template <typename F>
F export_of(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The process as an application sets it up: the MTA in use, and the component's library loaded
// once through the runtime. The first use of every path (the library's constant strings, the
// JSON library, each thread's error information) happens here, before any test counts.
class ComponentEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(CoIncrementMTAUsage(&m_mta), S_OK);
        m_module = LoadLibraryExW(comkit::as_wcstr(component_file), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        ASSERT_NE(m_module, nullptr) << "the component library is not beside the test";
        m_exports.get_activation_factory = export_of<PFNDLLGETACTIVATIONFACTORY>(m_module, "DllGetActivationFactory");
        m_exports.can_unload_now = export_of<PFNDLLCANUNLOADNOW>(m_module, "DllCanUnloadNow");
        ASSERT_NE(m_exports.get_activation_factory, nullptr);
        ASSERT_NE(m_exports.can_unload_now, nullptr);
        warm_up();
    }

    // GoogleTest runs this even after a fatal failure in SetUp, hence the two checks. The library
    // goes first, while the apartment still exists.
    void TearDown() override {
        if (m_module) FreeLibrary(m_module);
        if (m_mta) CoDecrementMTAUsage(m_mta);
    }

    const exports& component() const { return m_exports; }

private:
    void warm_up() {
        // Declared outside the inner block so that it outlives the component objects that are
        // released there.
        test_support::FakeRpcClient rpc;
        {
            const auto statics = factory_of<sdk::ISystemPropertiesHelperNativeStatics>(helper_class);
            ASSERT_TRUE(statics);
            HSTRING version = nullptr;
            rpc.answer(0, u"{\"result\":{\"getVersion\":\"1\"}}");
            EXPECT_EQ(statics->GetVersion(&version), S_OK);
            WindowsDeleteString(version);
            INT32 result = 0;
            EXPECT_EQ(statics->SendPackageCatalogEvent(sdk::PackageCatalogEventNative_Installed,
                                                       sdk::PackageCatalogEventActionNative_None, nullptr, nullptr,
                                                       nullptr, &result),
                      S_OK);
            // This call and the IsCopied call below are expected to fail, which takes the error
            // path once on this thread. The details are then read back.
            EXPECT_EQ(statics->SetLaunched(true, &result), WEB_E_JSON_VALUE_NOT_FOUND);
            rpc.answer(0x20000004, u"{}");
            boolean flag = 0;
            EXPECT_EQ(statics->IsCopied(&flag), E_FAIL);
            take_error_details();
            comkit::com_ptr<IActivationFactory> errors;
            EXPECT_EQ(get_factory(errors_class, comkit::iid_of<IActivationFactory>(), errors.put_void()), S_OK);
            comkit::com_ptr<IActivationFactory> response;
            EXPECT_EQ(get_factory(response_class, comkit::iid_of<IActivationFactory>(), response.put_void()), S_OK);
        }
        // S_OK is possible only because the block above has released the statics and both
        // factories.
        EXPECT_EQ(m_exports.can_unload_now(), S_OK);
    }

    CO_MTA_USAGE_COOKIE m_mta = nullptr;
    HMODULE m_module = nullptr;
    exports m_exports;
};

// Registered during static initialization, before the tests run. GoogleTest owns and deletes the
// object; this pointer only borrows it.
ComponentEnvironment* const environment =
    static_cast<ComponentEnvironment*>(::testing::AddGlobalTestEnvironment(new ComponentEnvironment));

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hexadecimal digit");
}

using json_document = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;

bool parse(std::u16string_view text, json_document& document) {
    // Parse reads up to a terminating null, which a view need not have. The document copies its
    // strings, so this buffer may go when the function returns.
    const std::u16string terminated(text);
    document.Parse(terminated.c_str());
    return !document.HasParseError();
}

}  // namespace

const exports& component_exports() { return environment->component(); }

HRESULT get_factory(std::u16string_view class_name, REFIID iid, void** factory) {
    const comkit::hstring name(class_name);
    return RoGetActivationFactory(name.get(), iid, factory);
}

comkit::hstring text(std::u16string_view units) { return comkit::hstring(units); }

// A null handle is the empty string to the runtime and gives an empty result. Taking the length
// from the call keeps embedded nulls.
std::u16string units_of(HSTRING handle) {
    UINT32 length = 0;
    const char16_t* buffer = comkit::as_u16cstr(WindowsGetStringRawBuffer(handle, &length));
    return {buffer, length};
}

IID iid_from(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != '-' && c != '{' && c != '}') digits.push_back(c);
    }
    if (digits.size() != 32) throw std::invalid_argument("an IID has 32 hexadecimal digits");
    auto bits = [&](std::size_t from, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = from; i < from + count; ++i)
            value = value << 4 | static_cast<std::uint32_t>(hex_digit(digits[i]));
        return value;
    };
    IID iid{bits(0, 8), static_cast<std::uint16_t>(bits(8, 4)), static_cast<std::uint16_t>(bits(12, 4)), {}};
    for (std::size_t i = 0; i < 8; ++i) iid.Data4[i] = static_cast<std::uint8_t>(bits(16 + 2 * i, 2));
    return iid;
}

std::string text_of(const IID& iid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],
                  iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
    return text;
}

// The array belongs to the caller and is freed after the copy. A failed call gives an empty list,
// the same as an object that lists nothing.
std::vector<IID> iids_of(IInspectable* object) {
    ULONG count = 0;
    IID* iids = nullptr;
    if (FAILED(object->GetIids(&count, &iids))) return {};
    std::vector<IID> listed(iids, iids + count);
    CoTaskMemFree(iids);
    return listed;
}

std::u16string class_name_of(IInspectable* object) {
    comkit::hstring name;
    if (FAILED(object->GetRuntimeClassName(name.put()))) return u"<failed>";
    return std::u16string(name.view());
}

// A breach of the QueryInterface contract turns into E_UNEXPECTED, so it fails a test that expects
// S_OK as well as one that expects E_NOINTERFACE.
HRESULT query(IUnknown* object, REFIID iid) {
    comkit::com_ptr<IUnknown> answered;
    const HRESULT hr = object->QueryInterface(iid, answered.put_void());
    if (SUCCEEDED(hr) && !answered) return E_UNEXPECTED;  // success must hand out the interface
    if (FAILED(hr) && answered) return E_UNEXPECTED;      // failure must leave null
    return hr;
}

// Text that does not parse equals nothing, not even itself.
bool same_json(std::u16string_view a, std::u16string_view b) {
    json_document left, right;
    return parse(a, left) && parse(b, right) && left == right;
}

std::u16string json_string_at(std::u16string_view text, std::u16string_view path) {
    json_document document;
    if (!parse(text, document)) return u"<none>";
    const rapidjson::GenericValue<rapidjson::UTF16<char16_t>>* at = &document;
    while (true) {
        const auto dot = path.find(u'.');
        const std::u16string name(path.substr(0, dot));
        if (!at->IsObject()) return u"<none>";
        const auto member = at->FindMember(name.c_str());
        if (member == at->MemberEnd()) return u"<none>";
        at = &member->value;
        if (dot == std::u16string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    if (!at->IsString()) return u"<none>";
    return {at->GetString(), at->GetStringLength()};
}

void AbiTest::release_caches() {
    // Gives the cached factories back; it does nothing while a component object lives, which
    // TearDown reports.
    can_unload_now();
}

void AbiTest::SetUp() { LeakCheckedTest::SetUp(); }

// Needs no TearDown of its own: AbiTest::TearDown resets statics.
void WithHelperStatics::SetUp() {
    AbiTest::SetUp();
    statics = factory_of<sdk::ISystemPropertiesHelperNativeStatics>(helper_class);
    ASSERT_TRUE(statics);
}

// The order matters: references held here and in derived fixtures must go before the library is
// asked, or it would answer that objects are alive. That call also empties the factory cache, so
// the leak check comes after it.
void AbiTest::TearDown() {
    statics.reset();
    release_objects();
    EXPECT_EQ(can_unload_now(), S_OK) << "an object of the component is still alive";
    LeakCheckedTest::TearDown();
}

}  // namespace abi_tests
