// The component as this application uses it: activated by class name through the runtime,
// every operation called through the statics interface, blocking or through its twin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"

namespace sysprops_cli {

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;

// What a failed call left: its HRESULT and the message from the thread's error information.
struct call_failure {
    HRESULT hresult;
    std::u16string message;
};

struct no_result {};  // GetSubscriptions answers an empty reference
using value = std::variant<bool, std::int32_t, std::uint32_t, std::u16string, no_result>;

template <typename T>
using outcome = std::variant<T, call_failure>;

call_failure last_failure(HRESULT hresult);

class component {
public:
    // Throws call_failure when the class cannot be activated.
    static component activate();

    sdk::ISystemPropertiesHelperNativeStatics* statics() const noexcept { return m_statics.get(); }
    bool use_twins = false;

private:
    comkit::com_ptr<sdk::ISystemPropertiesHelperNativeStatics> m_statics;
};

}  // namespace sysprops_cli
