#include "statics_calls.h"

#include <tuple>
#include <type_traits>

#include "text_of.h"
#include "thread_error.h"

namespace test_support {
namespace {

using ABI::Windows::Foundation::IAsyncInfo;
using ABI::Windows::Foundation::IAsyncOperation;

// What a member's result slot holds and how the caller reads it. Strings and objects are owned
// from the moment the member returns.
template <typename Abi>
struct result_slot {
    // Value-initialised, so a member that succeeds without writing its slot renders as 0 or false,
    // not as leftover stack bytes.
    Abi value{};
    Abi* put() { return &value; }
    std::string render() const {
        if constexpr (std::is_same_v<Abi, boolean>) {
            // A slot that comes back as 2 renders as "boolean 2", which equals neither "true" nor
            // "false" when a test compares answers.
            if (value <= 1) return value ? "true" : "false";
            return std::string("boolean ").append(std::to_string(value));  // neither 0 nor 1: a fault of its own
        } else {
            // The cast gives enums and integers one path, as std::to_string takes no scoped enum.
            return std::to_string(static_cast<long long>(value));
        }
    }
};

// Without this specialisation the handle would go through the primary template's integer cast. The
// quotes make an empty string visible as "" and keep the text "true" apart from the boolean true.
template <>
struct result_slot<HSTRING> {
    comkit::hstring value;
    HSTRING* put() { return value.put(); }
    std::string render() const { return std::string("\"").append(printable(value.view())).append("\""); }
};

// The answer tells only whether an object came back; nothing of its content is read.
template <>
struct result_slot<sdk::IGetSubscriptionsResponseEx*> {
    comkit::com_ptr<sdk::IGetSubscriptionsResponseEx> value;
    sdk::IGetSubscriptionsResponseEx** put() { return value.put(); }
    std::string render() const { return value ? "object" : "null"; }
};

// Left undefined, so a pointer that is not an HRESULT member of statics_type stops the build here.
template <typename Member>
struct member_of;
// Takes a member pointer apart. For `HRESULT (statics_type::*)(HSTRING, boolean*)`, params is
// `tuple<HSTRING, boolean*>` and result_pointer, the last of them, is `boolean*`.
template <typename... Params>
struct member_of<HRESULT (statics_type::*)(Params...)> {
    using params = std::tuple<Params...>;
    using result_pointer = std::tuple_element_t<sizeof...(Params) - 1, params>;
};

// Recovers T from a twin's last parameter, which has to be an `IAsyncOperation<T>**`; another type
// does not compile.
template <typename Pointer>
struct operation_of;
template <typename T>
struct operation_of<IAsyncOperation<T>**> {
    using type = T;
};

// Calls `member` with the arguments it takes, then the result slot.
template <typename Member, typename Result>
HRESULT invoke(statics_type* statics, Member member, const arguments& a, Result* result) {
    using params = typename member_of<Member>::params;
    // The count includes the result slot: 1 means no argument, 2 one argument and 6 the five of
    // the catalog event. The choice has to be made with `if constexpr`, since the calls in the
    // other branches would not compile for this member.
    constexpr std::size_t count = std::tuple_size_v<params>;
    if constexpr (count == 1) {
        return (statics->*member)(result);
    } else if constexpr (count == 2 && std::is_same_v<std::tuple_element_t<0, params>, HSTRING>) {
        return (statics->*member)(a.text.get(), result);
    } else if constexpr (count == 2) {
        // A new one-argument member that takes neither an HSTRING nor a boolean fails here, where
        // it would otherwise receive the flag through a silent conversion.
        static_assert(std::is_same_v<std::tuple_element_t<0, params>, boolean>);
        return (statics->*member)(boolean{a.flag ? boolean{1} : boolean{0}}, result);
    } else {
        static_assert(count == 6);
        // The INT32 fields are cast to the types that the member itself declares, so neither enum
        // has to be named here.
        return (statics->*member)(static_cast<std::tuple_element_t<0, params>>(a.catalog_event),
                                  static_cast<std::tuple_element_t<1, params>>(a.catalog_action), a.text.get(),
                                  a.path.get(), a.args.get(), result);
    }
}

// Dropping one star from the result pointer selects the slot: `HSTRING*` gives HSTRING and so the
// owning specialisation, `boolean*` gives the plain one.
template <typename Member>
call_result call_blocking(statics_type* statics, Member member, const arguments& a, void (*returned)()) {
    using slot_type = std::remove_pointer_t<typename member_of<Member>::result_pointer>;
    result_slot<slot_type> slot;
    call_result got;
    got.hr = invoke(statics, member, a, slot.put());
    if (returned) returned();
    if (SUCCEEDED(got.hr)) {
        got.answer = slot.render();
    } else {
        // Reading the information also clears it, so the next call on this thread does not report
        // this failure's message.
        const thread_error error = take_thread_error();
        got.message = error.message;
        got.message_code = error.code;
    }
    return got;
}

// Works in stages, each with its own early return: the twin must hand out an operation, the
// operation must answer as IAsyncInfo, and GetResults then gives the answer. Nothing here waits
// for completion: the status is recorded as it stands when the twin has returned.
template <typename Member>
call_result call_twin(statics_type* statics, Member member, const arguments& a, void (*returned)()) {
    using T = typename operation_of<typename member_of<Member>::result_pointer>::type;
    comkit::com_ptr<IAsyncOperation<T>> operation;
    call_result got;
    got.twin_returned = invoke(statics, member, a, operation.put());
    if (FAILED(got.twin_returned) || !operation) {
        if (returned) returned();
        // A twin that reports success but leaves no operation is turned into E_POINTER;
        // twin_returned keeps the success code, which tells the two cases apart.
        got.hr = FAILED(got.twin_returned) ? got.twin_returned : E_POINTER;
        got.message = take_thread_error().message;
        return got;
    }
    const auto info = operation.template try_as<IAsyncInfo>();
    // The order matters, because a null info must end the test before it is dereferenced.
    // E_NOINTERFACE stands for all three failures here.
    if (!info || FAILED(info->get_Status(&got.status)) || FAILED(info->get_ErrorCode(&got.error_code))) {
        if (returned) returned();
        got.hr = E_NOINTERFACE;
        return got;
    }
    take_thread_error();  // ErrorCode may leave the failure's message; GetResults must leave it again

    // The slot is built from abi_type and not from T, which may be a logical type. It is the same
    // template that the blocking way uses, so the answers of both ways can be compared as strings.
    result_slot<typename IAsyncOperation<T>::abi_type> slot;
    got.hr = operation->GetResults(slot.put());
    if (returned) returned();
    if (SUCCEEDED(got.hr)) {
        got.answer = slot.render();
    } else {
        const thread_error error = take_thread_error();
        got.message = error.message;
        got.message_code = error.code;
    }
    return got;
}

// Both calls are instantiated for every operation, so each member of a pair must have a shape that
// invoke handles, whichever way a test asks for.
template <typename Blocking, typename Twin>
call_result call_either(statics_type* statics, way w, const arguments& a, void (*returned)(), Blocking blocking,
                        Twin twin) {
    return w == way::blocking ? call_blocking(statics, blocking, a, returned) : call_twin(statics, twin, a, returned);
}

constexpr op operations[] = {
    op::GetWindowsLockdownMode,  op::IsCopied,         op::HasBeenInSMode,
    op::GetRegistrationState,    op::SetKey,           op::IsKeySkipped,
    op::IsPackageInstalled,      op::GetStartingPoint, op::IsLaunched,
    op::LaunchUsingParameter,    op::Launch,           op::SetLaunched,
    op::GetSubscriptions,        op::GetSleepState,    op::GetVersion,
    op::SendPackageCatalogEvent,
};

}  // namespace

const char* name_of(way w) { return w == way::blocking ? "blocking" : "twin"; }

// There is no default label, so a compiler that warns about unhandled enumerators can point at a
// missing name.
const char* name_of(op o) {
    switch (o) {
        case op::GetWindowsLockdownMode: return "GetWindowsLockdownMode";
        case op::IsCopied: return "IsCopied";
        case op::HasBeenInSMode: return "HasBeenInSMode";
        case op::GetRegistrationState: return "GetRegistrationState";
        case op::SetKey: return "SetKey";
        case op::IsKeySkipped: return "IsKeySkipped";
        case op::IsPackageInstalled: return "IsPackageInstalled";
        case op::GetStartingPoint: return "GetStartingPoint";
        case op::IsLaunched: return "IsLaunched";
        case op::LaunchUsingParameter: return "LaunchUsingParameter";
        case op::Launch: return "Launch";
        case op::SetLaunched: return "SetLaunched";
        case op::GetSubscriptions: return "GetSubscriptions";
        case op::GetSleepState: return "GetSleepState";
        case op::GetVersion: return "GetVersion";
        case op::SendPackageCatalogEvent: return "SendPackageCatalogEvent";
    }
    return "?";
}

// The span refers to a constant array with static lifetime, so callers may keep it.
std::span<const op> all_operations() { return operations; }

// The ids do not follow the enum's order: IsCopied is its second enumerator and sends 8.
std::uint32_t command_id_of(op o) {
    switch (o) {
        case op::GetWindowsLockdownMode: return 0;
        case op::GetRegistrationState: return 2;
        case op::SetKey: return 3;
        case op::HasBeenInSMode: return 4;
        case op::IsKeySkipped: return 5;
        case op::IsPackageInstalled: return 6;
        case op::SendPackageCatalogEvent: return 7;
        case op::IsCopied: return 8;
        case op::GetStartingPoint: return 10;
        case op::IsLaunched: return 11;
        case op::SetLaunched: return 13;
        // Shares 17 with Launch, so an id cannot be mapped back to one operation; the request text
        // tells the two apart.
        case op::LaunchUsingParameter: return 17;
        case op::Launch: return 17;
        case op::GetSubscriptions: return 20;
        case op::GetSleepState: return 21;
        case op::GetVersion: return 22;
    }
    // 0xFFFFFFFF is none of the ids above, so a value outside the enum cannot pass for a real
    // command.
    return ~0u;
}

arguments with_text(std::u16string_view text) {
    arguments a;
    a.text = comkit::hstring(text);
    return a;
}

arguments with_flag(bool flag) {
    arguments a;
    a.flag = flag;
    return a;
}

// The package name travels in `text`. Event and action keep the struct's defaults until the caller
// changes them.
arguments catalog_event(std::u16string_view package, std::u16string_view path, std::u16string_view args) {
    arguments a;
    a.text = comkit::hstring(package);
    a.path = comkit::hstring(path);
    a.args = comkit::hstring(args);
    return a;
}

call_result call(statics_type* s, op o, way w, const arguments& a, void (*returned)()) {
    using S = statics_type;
    switch (o) {
        case op::GetWindowsLockdownMode:
            return call_either(s, w, a, returned, &S::GetWindowsLockdownMode, &S::GetWindowsLockdownModeAsync);
        case op::IsCopied: return call_either(s, w, a, returned, &S::IsCopied, &S::IsCopiedAsync);
        case op::HasBeenInSMode: return call_either(s, w, a, returned, &S::HasBeenInSMode, &S::HasBeenInSModeAsync);
        case op::GetRegistrationState:
            return call_either(s, w, a, returned, &S::GetRegistrationState, &S::GetRegistrationStateAsync);
        case op::SetKey: return call_either(s, w, a, returned, &S::SetKey, &S::SetKeyAsync);
        case op::IsKeySkipped: return call_either(s, w, a, returned, &S::IsKeySkipped, &S::IsKeySkippedAsync);
        case op::IsPackageInstalled:
            return call_either(s, w, a, returned, &S::IsPackageInstalled, &S::IsPackageInstalledAsync);
        case op::GetStartingPoint:
            return call_either(s, w, a, returned, &S::GetStartingPoint, &S::GetStartingPointAsync);
        case op::IsLaunched: return call_either(s, w, a, returned, &S::IsLaunched, &S::IsLaunchedAsync);
        case op::LaunchUsingParameter:
            return call_either(s, w, a, returned, &S::LaunchUsingParameter, &S::LaunchUsingParameterAsync);
        case op::Launch: return call_either(s, w, a, returned, &S::Launch, &S::LaunchAsync);
        case op::SetLaunched: return call_either(s, w, a, returned, &S::SetLaunched, &S::SetLaunchedAsync);
        case op::GetSubscriptions:
            return call_either(s, w, a, returned, &S::GetSubscriptions, &S::GetSubscriptionsAsync);
        case op::GetSleepState: return call_either(s, w, a, returned, &S::GetSleepState, &S::GetSleepStateAsync);
        case op::GetVersion: return call_either(s, w, a, returned, &S::GetVersion, &S::GetVersionAsync);
        case op::SendPackageCatalogEvent:
            return call_either(s, w, a, returned, &S::SendPackageCatalogEvent, &S::SendPackageCatalogEventAsync);
    }
    return {};
}

}  // namespace test_support
