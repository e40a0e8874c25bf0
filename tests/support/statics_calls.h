// Every operation of the helper class, callable blocking or through its twin, with what the
// caller ends up holding: the HRESULT, the value printed, and the message left for the thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/hstring.h"

namespace test_support {

namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;
using statics_type = sdk::ISystemPropertiesHelperNativeStatics;

using ABI::Windows::Foundation::AsyncStatus;

enum class way { blocking, twin };
const char* name_of(way w);

enum class op {
    GetWindowsLockdownMode,
    IsCopied,
    HasBeenInSMode,
    GetRegistrationState,
    SetKey,
    IsKeySkipped,
    IsPackageInstalled,
    GetStartingPoint,
    IsLaunched,
    LaunchUsingParameter,
    Launch,
    SetLaunched,
    GetSubscriptions,
    GetSleepState,
    GetVersion,
    SendPackageCatalogEvent,
};
const char* name_of(op o);
// Every operation, in slot order of the blocking members.
std::span<const op> all_operations();
// The service command that the operation sends.
std::uint32_t command_id_of(op o);

// What a call is made with; each operation takes the arguments it has. `text` is the one String
// of the keyed operations and the package family name of the catalog event.
struct arguments {
    comkit::hstring text;
    bool flag = true;
    INT32 catalog_event = sdk::PackageCatalogEventNative_Installed;
    INT32 catalog_action = sdk::PackageCatalogEventActionNative_Launch;
    comkit::hstring path;
    comkit::hstring args;
};
arguments with_text(std::u16string_view text);
arguments with_flag(bool flag);
arguments catalog_event(std::u16string_view package, std::u16string_view path, std::u16string_view args);

struct call_result {
    HRESULT hr = E_UNEXPECTED;    // blocking: the member's answer; twin: GetResults' answer
    std::string answer;           // after success: true/false, a number, "text" quoted, or null
    std::u16string message;       // after failure: the restricted description left for the thread
    HRESULT message_code = S_OK;  // the error that the thread's information names
    // Twins only.
    HRESULT twin_returned = S_OK;
    AsyncStatus status = AsyncStatus::Started;
    HRESULT error_code = S_OK;
};

// `returned`, when given, runs the moment the member returns (for a twin, its operation's
// GetResults), before the caller's own reading allocates anything.
call_result call(statics_type* statics, op o, way w, const arguments& a = {}, void (*returned)() = nullptr);

}  // namespace test_support
