#include "channel/constants.h"
#include "channel/exchange.h"
#include "number_conversion.h"
#include "operations.h"
#include "wire/command_catalog.h"

namespace sysprops::operations {

namespace member = channel::member;

// The call alone: after result code 0 the response is released unread.
INT32 SendPackageCatalogEvent(PackageCatalogEventNative catalogEvent, PackageCatalogEventActionNative catalogAction,
                              const comkit::hstring& packageFamilyName, const comkit::hstring& path,
                              const comkit::hstring& arguments) {
    channel::request_object request;
    channel::request_object parameters;
    request.set_number(member::catalogEvent.get(), static_cast<double>(static_cast<INT32>(catalogEvent)));
    request.set_number(member::catalogAction.get(), static_cast<double>(static_cast<INT32>(catalogAction)));
    request.set_string(member::packageFamilyName.get(), packageFamilyName);
    parameters.set_string(member::path.get(), path);
    parameters.set_string(member::arguments.get(), arguments);
    request.set_object(member::catalogActionParams.get(), parameters);
    const comkit::hstring requestText = request.stringify();
    channel::call(wire::command_id::SendPackageCatalogEvent, requestText.get());
    return 0;
}

// The call and the parse, without the open: "result" of the response itself is the number.
INT32 SetLaunched(bool launched) {
    channel::request_object request;
    request.set_boolean(member::launched.get(), launched);
    const comkit::hstring requestText = request.stringify();
    const comkit::hstring responseText = channel::call(wire::command_id::SetLaunched, requestText.get());
    const auto response = channel::parse(responseText);
    return truncate_to_int32(channel::named_number(response.get(), member::result.get()));
}

}  // namespace sysprops::operations
