// The sixteen operations as an application calls them: through the statics' function table,
// blocking and through the twin (start, then GetResults); beside each, its floor and the
// response that the lean RPC client answers with.
#pragma once

#include <span>
#include <string_view>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"

namespace bench {

using helper_statics = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK::ISystemPropertiesHelperNativeStatics;

// Every string argument of a call is `text`; the floor writes `units`, the same text.
struct call_arguments {
    HSTRING text = nullptr;
    std::u16string_view units;
};

struct operation {
    const char* name;
    std::u16string_view response;
    void (*blocking)(helper_statics& statics, const call_arguments& arguments);
    void (*twin)(helper_statics& statics, const call_arguments& arguments);
    void (*floor)(const call_arguments& arguments, std::u16string_view response);
};

std::span<const operation> operations();
const operation& operation_named(std::string_view name);

// A failed call ends the run: a benchmark of a failing call measures nothing.
void check(HRESULT hr, const char* what);

}  // namespace bench
