// The 32 members of ISystemPropertiesHelperNativeStatics by slot, with what the scripted RPC
// client answers for each and what the caller must get back; and the one way these tests call
// a member by its slot and read what it left in the result slot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "abi_fixture.h"

namespace abi_tests {

using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncInfo;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;

// The parameters of a member, before its result slot.
enum class parameters { none, string, boolean, catalog };

// The result type of a blocking member, and the T of a twin's IAsyncOperation.
enum class result_type { boolean, int32, uint32, lockdown, registration, starting_point, string, subscriptions };

struct member_row {
    unsigned slot;
    const char* name;
    bool twin;
    parameters takes;
    result_type result;
    UINT32 command;
    std::u16string_view request;   // with the arguments of `standard_arguments`
    std::u16string_view response;  // a response that the body accepts
    std::int64_t number;           // the expected Boolean or numeric result
    std::u16string_view text;      // the expected String result
};

// Every member, in slot order.
std::span<const member_row> statics_members();
// The twins alone, one per slot.
std::span<const member_row> statics_twins();

// The string members of each kind of request, as paths (for the null-argument rule).
std::span<const std::u16string_view> string_members_of(const member_row& row);

// The arguments that a row is called with. Strings are borrowed.
struct call_arguments {
    HSTRING first = nullptr;
    HSTRING second = nullptr;
    HSTRING third = nullptr;
    boolean flag = 1;
    INT32 catalog_event = sdk::PackageCatalogEventNative_Updated;
    INT32 catalog_action = sdk::PackageCatalogEventActionNative_Register;
};

// The strings that `request` of each row was written with.
struct standard_arguments {
    comkit::hstring first = text(u"Contoso.App_8wekyb3d8bbwe");
    comkit::hstring second = text(u"C:\\Program Files\\Contoso \"App\"");
    comkit::hstring third = text(u"--mode=\u00e9t\u00e9");
    call_arguments borrowed() const { return {first.get(), second.get(), third.get()}; }
};

// What a member left for its caller.
struct slot_outcome {
    HRESULT hr = S_OK;
    bool kept_sentinel = false;            // the result slot still holds what the caller put there
    bool null = false;                     // a String, object or operation slot holds null
    std::int64_t number = 0;               // a Boolean or numeric result
    std::u16string text;                   // a String result
    comkit::com_ptr<IInspectable> object;  // an object result, or a twin's operation
    error_details error;                   // the thread's error information after the call
};

// Calls the row's member by slot with its result slot pre-filled with a sentinel (or with a
// null result pointer) and reads what it left.
slot_outcome call_member(void* statics, const member_row& row, const call_arguments& arguments,
                         bool null_result_pointer = false);

// What an operation object reports through IAsyncInfo and GetResults.
struct operation_outcome {
    HRESULT query = S_OK;       // QueryInterface for IAsyncOperation<T>
    bool same_pointer = false;  // the twin handed out the IAsyncOperation<T> interface itself
    AsyncStatus status = AsyncStatus::Started;
    HRESULT error_code = S_OK;
    slot_outcome results;  // GetResults
};
operation_outcome read_operation(IInspectable* operation, result_type type);

// The T of each result type, for tests written once for every T.
template <typename T>
struct of_type {
    using type = T;
};
template <typename F>
decltype(auto) with_result_type(result_type type, F&& body) {
    switch (type) {
        case result_type::boolean: return body(of_type<bool>{});
        case result_type::int32: return body(of_type<INT32>{});
        case result_type::uint32: return body(of_type<UINT32>{});
        case result_type::lockdown: return body(of_type<sdk::WindowsLockdownModeNative>{});
        case result_type::registration: return body(of_type<sdk::RegistrationStateNative>{});
        case result_type::starting_point: return body(of_type<sdk::NavroStartingPointNative>{});
        case result_type::string: return body(of_type<HSTRING>{});
        case result_type::subscriptions: break;
    }
    return body(of_type<sdk::GetSubscriptionsResponseEx>{});
}

// A result slot of type R: the sentinel that a caller puts there first, and what the callee
// left in it, read into an outcome (taking over any reference that it holds).
template <typename R>
struct result_slot {
    static inline std::uint8_t dummy = 0;  // what a pre-filled pointer slot points to

    static R sentinel() {
        if constexpr (std::is_pointer_v<R>) {
            return reinterpret_cast<R>(&dummy);
        } else if constexpr (sizeof(R) == 1) {
            return static_cast<R>(0xA5);
        } else {
            return static_cast<R>(0x5A5A5A5A);
        }
    }

    static void read(R value, slot_outcome& outcome) {
        if (value == sentinel()) {
            outcome.kept_sentinel = true;
        } else if constexpr (std::is_same_v<R, HSTRING>) {
            const comkit::hstring owned = comkit::hstring::attach(value);
            outcome.null = value == nullptr;
            outcome.text = std::u16string(owned.view());
        } else if constexpr (std::is_pointer_v<R>) {
            outcome.null = value == nullptr;
            outcome.object = comkit::com_ptr<IInspectable>::attach(value);
        } else {
            outcome.number = static_cast<std::int64_t>(value);
        }
    }
};

// GetResults of an IAsyncOperation<T>, its slot pre-filled with a sentinel.
template <typename T>
slot_outcome get_results(IAsyncOperation<T>* operation) {
    using R = typename IAsyncOperation<T>::abi_type;
    slot_outcome outcome;
    R value = result_slot<R>::sentinel();
    outcome.hr = operation->GetResults(&value);
    outcome.error = take_error_details();
    if constexpr (std::is_pointer_v<R> && !std::is_same_v<R, HSTRING>) {
        result_slot<IInspectable*>::read(value == result_slot<R>::sentinel() ? result_slot<IInspectable*>::sentinel()
                                                                             : static_cast<IInspectable*>(value),
                                         outcome);
    } else {
        result_slot<R>::read(value, outcome);
    }
    return outcome;
}

bool is_pointer_result(const member_row& row);

}  // namespace abi_tests
