#include "statics_table.h"

#include <array>
#include <vector>

namespace abi_tests {
namespace {

using p = parameters;
using r = result_type;

// Each response holds only the member that its body reads, so that a body reading the wrong
// member fails; Boolean results alternate so that a constant answer cannot pass.
constexpr std::u16string_view key_request = u"{\"keyName\":\"Contoso.App_8wekyb3d8bbwe\"}";
// Differs from key_request in the member name only; the value is the first string of
// standard_arguments in both.
constexpr std::u16string_view package_request = u"{\"packageFamilyName\":\"Contoso.App_8wekyb3d8bbwe\"}";
constexpr std::u16string_view parameter_request = u"{\"parameter\":\"Contoso.App_8wekyb3d8bbwe\"}";
// The 3 and 2 are what the default catalog_event and catalog_action of call_arguments must become.
// Backslashes are escaped twice, for JSON and for C++: four in this literal are two in the request
// and one in the path.
constexpr std::u16string_view catalog_request =
    u"{\"catalogEvent\":3,\"catalogAction\":2,\"packageFamilyName\":\"Contoso.App_8wekyb3d8bbwe\","
    u"\"catalogActionParams\":{\"path\":\"C:\\\\Program Files\\\\Contoso \\\"App\\\"\","
    u"\"arguments\":\"--mode=\u00e9t\u00e9\"}}";

// clang-format off
constexpr member_row members[] = {
    {6, "GetWindowsLockdownModeAsync", true, p::none, r::lockdown, 0, u"{}", u"{\"result\":{\"sMode\":3}}", 3, {}},
    {7, "GetWindowsLockdownMode", false, p::none, r::lockdown, 0, u"{}", u"{\"result\":{\"sMode\":3}}", 3, {}},
    {8, "IsCopiedAsync", true, p::none, r::boolean, 8, u"{}", u"{\"result\":{\"copied\":false}}", 0, {}},
    {9, "IsCopied", false, p::none, r::boolean, 8, u"{}", u"{\"result\":{\"copied\":false}}", 0, {}},
    {10, "HasBeenInSModeAsync", true, p::none, r::boolean, 4, u"{}", u"{\"result\":{\"hasBeenInSMode\":true}}", 1, {}},
    {11, "HasBeenInSMode", false, p::none, r::boolean, 4, u"{}", u"{\"result\":{\"hasBeenInSMode\":true}}", 1, {}},
    {12, "GetRegistrationState", false, p::none, r::registration, 2, u"{}",
     u"{\"result\":{\"registrationState\":4}}", 99, {}},
    {13, "GetRegistrationStateAsync", true, p::none, r::registration, 2, u"{}",
     u"{\"result\":{\"registrationState\":4}}", 99, {}},
    {14, "SetKeyAsync", true, p::string, r::boolean, 3, key_request,
     u"{\"result\":{\"setOperationOkay\":true}}", 1, {}},
    {15, "SetKey", false, p::string, r::boolean, 3, key_request, u"{\"result\":{\"setOperationOkay\":true}}", 1, {}},
    {16, "IsKeySkippedAsync", true, p::string, r::boolean, 5, key_request, u"{\"result\":{\"skip\":false}}", 0, {}},
    {17, "IsKeySkipped", false, p::string, r::boolean, 5, key_request, u"{\"result\":{\"skip\":false}}", 0, {}},
    {18, "IsPackageInstalledAsync", true, p::string, r::boolean, 6, package_request,
     u"{\"result\":{\"installed\":true}}", 1, {}},
    {19, "IsPackageInstalled", false, p::string, r::boolean, 6, package_request,
     u"{\"result\":{\"installed\":true}}", 1, {}},
    {20, "GetStartingPointAsync", true, p::none, r::starting_point, 10, u"{}",
     u"{\"result\":{\"startingPoint\":2}}", 2, {}},
    {21, "GetStartingPoint", false, p::none, r::starting_point, 10, u"{}",
     u"{\"result\":{\"startingPoint\":2}}", 2, {}},
    {22, "IsLaunchedAsync", true, p::none, r::boolean, 11, u"{}", u"{\"result\":{\"launched\":false}}", 0, {}},
    {23, "IsLaunched", false, p::none, r::boolean, 11, u"{}", u"{\"result\":{\"launched\":false}}", 0, {}},
    {24, "LaunchUsingParameterAsync", true, p::string, r::boolean, 17, parameter_request,
     u"{\"result\":{\"launched\":true}}", 1, {}},
    {25, "LaunchUsingParameter", false, p::string, r::boolean, 17, parameter_request,
     u"{\"result\":{\"launched\":true}}", 1, {}},
    {26, "LaunchAsync", true, p::none, r::boolean, 17, u"{}", u"{\"result\":{\"launched\":false}}", 0, {}},
    {27, "Launch", false, p::none, r::boolean, 17, u"{}", u"{\"result\":{\"launched\":false}}", 0, {}},
    {28, "SetLaunchedAsync", true, p::boolean, r::int32, 13, u"{\"launched\":true}", u"{\"result\":-3}", -3, {}},
    {29, "SetLaunched", false, p::boolean, r::int32, 13, u"{\"launched\":true}", u"{\"result\":-3}", -3, {}},
    {30, "GetSubscriptionsAsync", true, p::none, r::subscriptions, 20, u"{}", u"{\"result\":{}}", 0, {}},
    {31, "GetSubscriptions", false, p::none, r::subscriptions, 20, u"{}", u"{\"result\":{}}", 0, {}},
    {32, "GetSleepStateAsync", true, p::none, r::uint32, 21, u"{}",
     u"{\"result\":{\"sleepState\":-1}}", 4294967295, {}},
    {33, "GetSleepState", false, p::none, r::uint32, 21, u"{}", u"{\"result\":{\"sleepState\":-1}}", 4294967295, {}},
    {34, "GetVersion", false, p::none, r::string, 22, u"{}",
     u"{\"result\":{\"getVersion\":\" 10.0.22631 \"}}", 0, u" 10.0.22631 "},
    {35, "GetVersionAsync", true, p::none, r::string, 22, u"{}",
     u"{\"result\":{\"getVersion\":\" 10.0.22631 \"}}", 0, u" 10.0.22631 "},
    {36, "SendPackageCatalogEventAsync", true, p::catalog, r::int32, 7, catalog_request, u"not JSON at all", 0, {}},
    {37, "SendPackageCatalogEvent", false, p::catalog, r::int32, 7, catalog_request, u"not JSON at all", 0, {}},
};
// clang-format on

const std::vector<member_row> twins = [] {
    std::vector<member_row> only;
    for (const member_row& row : members) {
        if (row.twin) only.push_back(row);
    }
    return only;
}();

constexpr std::u16string_view keyed_member[] = {u"keyName"};
constexpr std::u16string_view package_member[] = {u"packageFamilyName"};
constexpr std::u16string_view parameter_member[] = {u"parameter"};
// Dots lead into nested objects. The number of entries matters too: tests take it as the number of
// strings that a twin's operation keeps.
constexpr std::u16string_view catalog_members[] = {u"packageFamilyName", u"catalogActionParams.path",
                                                   u"catalogActionParams.arguments"};

template <typename R>
slot_outcome call_with(void* statics, const member_row& row, const call_arguments& a, bool null_result_pointer) {
    slot_outcome outcome;
    R value = result_slot<R>::sentinel();
    R* const slot = null_result_pointer ? nullptr : &value;
    SetErrorInfo(0, nullptr);
    switch (row.takes) {
        case parameters::none: outcome.hr = call_slot(statics, row.slot, slot); break;
        case parameters::string: outcome.hr = call_slot(statics, row.slot, a.first, slot); break;
        case parameters::boolean: outcome.hr = call_slot(statics, row.slot, a.flag, slot); break;
        case parameters::catalog:
            outcome.hr =
                call_slot(statics, row.slot, a.catalog_event, a.catalog_action, a.first, a.second, a.third, slot);
            break;
    }
    outcome.error = take_error_details();
    result_slot<R>::read(value, outcome);
    return outcome;
}

}  // namespace

std::span<const member_row> statics_members() { return members; }
std::span<const member_row> statics_twins() { return twins; }

// The parameter kind has to be tested before the command. Launch and LaunchUsingParameter both
// send command 17, but Launch takes no string and must get an empty list.
std::span<const std::u16string_view> string_members_of(const member_row& row) {
    if (row.takes == parameters::catalog) return catalog_members;
    if (row.takes != parameters::string) return {};
    if (row.command == 6) return package_member;
    if (row.command == 17) return parameter_member;
    // What remains is commands 3 and 5, which both send keyName.
    return keyed_member;
}

// A twin counts as a pointer whatever its result type, because its slot receives the operation.
bool is_pointer_result(const member_row& row) {
    return row.twin || row.result == result_type::string || row.result == result_type::subscriptions;
}

slot_outcome call_member(void* statics, const member_row& row, const call_arguments& arguments,
                         bool null_result_pointer) {
    // Must come before the switch: for a twin, row.result describes the operation's T. Slot 8 and
    // slot 9 are both boolean rows, yet slot 8 writes a pointer and slot 9 a single byte.
    if (row.twin || row.result == result_type::subscriptions) {
        return call_with<IInspectable*>(statics, row, arguments, null_result_pointer);
    }
    switch (row.result) {
        case result_type::boolean: return call_with<boolean>(statics, row, arguments, null_result_pointer);
        // Kept apart from INT32 so that widening to 64 bits does not extend the sign: -1 from the
        // service reads as 4294967295.
        case result_type::uint32: return call_with<UINT32>(statics, row, arguments, null_result_pointer);
        case result_type::string: return call_with<HSTRING>(statics, row, arguments, null_result_pointer);
        // Covers int32 and the three enumerations, which are read as signed 32-bit values.
        default: return call_with<INT32>(statics, row, arguments, null_result_pointer);
    }
}

// The operation must not be null. If it does not offer IAsyncOperation of the expected T, the
// failed query is reported and the other fields keep their defaults.
operation_outcome read_operation(IInspectable* operation, result_type type) {
    return with_result_type(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        operation_outcome outcome;
        comkit::com_ptr<IAsyncOperation<T>> typed;
        outcome.query = operation->QueryInterface(comkit::iid_of<IAsyncOperation<T>>(), typed.put_void());
        if (!typed) return outcome;
        // Compares addresses: they match only if the twin put this very interface in the slot, not
        // another interface of the same object.
        outcome.same_pointer = static_cast<IInspectable*>(typed.get()) == operation;
        comkit::com_ptr<IAsyncInfo> info;
        if (SUCCEEDED(typed.as(info))) {
            info->get_Status(&outcome.status);
            info->get_ErrorCode(&outcome.error_code);
            // The result is dropped; it only clears the way, so that get_results reports the error
            // of GetResults itself.
            take_error_details();
        }
        outcome.results = get_results(typed.get());
        return outcome;
    });
}

}  // namespace abi_tests
