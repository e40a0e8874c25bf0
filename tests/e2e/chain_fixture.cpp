#include "chain_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "comkit/hstring.h"
#include "roapi.h"
#include "expect_outcome.h"

namespace e2e {
namespace {

constexpr char16_t component_file[] = u"Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.dll";

std::filesystem::path path_of(std::string_view utf8) {
    // The u8string makes the bytes count as UTF-8; a plain std::string would be read in the
    // platform's narrow encoding, which on Windows is a code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string read_all(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a journal not yet written gives no
    // lines.
    std::ifstream in(path_of(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The process as an application sets it up: the MTA in use and the component's library loaded
// through the platform's loader. One round of calls through the whole chain happens here, so
// that what the runtime, the JSON library and the RPC client set up once for a process exists
// before any test counts.
class ChainEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(CoIncrementMTAUsage(&m_mta), S_OK);
        m_module = LoadLibraryExW(comkit::as_wcstr(component_file), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        ASSERT_NE(m_module, nullptr) << "the component library is not beside the test binary";
        // Through void*: the address of an export, typed as what it is.
        m_can_unload_now =
            reinterpret_cast<PFNDLLCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllCanUnloadNow")));
        ASSERT_NE(m_can_unload_now, nullptr);
        warm_up();
    }

    // Also runs after a SetUp that stopped half-way, hence the checks. The library goes first,
    // while the MTA is still held.
    void TearDown() override {
        if (m_module) FreeLibrary(m_module);
        if (m_mta) CoDecrementMTAUsage(m_mta);
    }

    HRESULT can_unload_now() const { return m_can_unload_now ? m_can_unload_now() : E_UNEXPECTED; }

private:
    void warm_up() {
        {
            // The statics are declared after the world and so released first; both are gone at the
            // end of this scope, before the unload check.
            private_world world;
            world.start_service();
            const auto statics = activate_statics();
            ASSERT_TRUE(statics);
            for (const op o : all_operations()) {
                call(statics.get(), o, way::blocking, with_text(u"Warm.Up"));
                call(statics.get(), o, way::twin, with_text(u"Warm.Up"));
            }
            world.stop_service(ending::clean);
            // With the service stopped this call takes the failing path, so that what that path
            // sets up once exists too.
            call(statics.get(), op::GetVersion, way::blocking);
        }
        take_thread_error();
        EXPECT_EQ(can_unload_now(), S_OK) << "the warm-up left an object of the component alive";
    }

    CO_MTA_USAGE_COOKIE m_mta = nullptr;
    HMODULE m_module = nullptr;
    PFNDLLCANUNLOADNOW m_can_unload_now = nullptr;
};

ChainEnvironment* const environment =
    static_cast<ChainEnvironment*>(::testing::AddGlobalTestEnvironment(new ChainEnvironment));

}  // namespace

HRESULT component_can_unload_now() { return environment->can_unload_now(); }

comkit::com_ptr<statics_type> activate_statics() {
    const comkit::hstring name(
        RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative);
    comkit::com_ptr<statics_type> statics;
    const HRESULT hr = RoGetActivationFactory(name.get(), comkit::iid_of<statics_type>(), statics.put_void());
    EXPECT_EQ(hr, S_OK) << "RoGetActivationFactory of the helper class";
    return statics;
}

private_world::private_world() {
    // Set here and not in an initializer list: profile and journal are declared before m_endpoint,
    // so root() would be asked of an object not yet built.
    profile = root() + "/device.json";
    journal = root() + "/journal.log";
    std::filesystem::copy_file(path_of(binary_folder() + "/profiles/sample-device.json"), path_of(profile));
}

private_world::~private_world() { m_service.reset(); }

void private_world::start_service(std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"--profile", profile, "--journal", journal};
    const std::vector<std::string>& endpoint = m_endpoint.service_options();
    arguments.insert(arguments.end(), endpoint.begin(), endpoint.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    m_service.reset();
    m_service = test_support::start_service(std::move(arguments));
}

void private_world::stop_service(ending how) {
    if (m_service) m_service->end(how);
    m_service.reset();
}

std::vector<std::string> private_world::journal_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_all(journal));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string private_world::profile_text() const { return read_all(profile); }

void ChainTest::SetUp() {
    LeakCheckedTest::SetUp();
    m_world = std::make_unique<private_world>();
    m_statics = activate_statics();
    ASSERT_TRUE(m_statics);
}

void ChainTest::TearDown() {
    // The statics come from the component, so they must be released before the unload check can
    // answer S_OK.
    m_statics.reset();
    take_thread_error();
    EXPECT_EQ(component_can_unload_now(), S_OK) << "an object of the component is still alive";
    m_world.reset();
    LeakCheckedTest::TearDown();
}

}  // namespace e2e
