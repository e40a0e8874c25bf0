// The command exchange: one numbered command with a JSON request text goes to the service
// through the RPC client, and its answer is checked, parsed and opened. It runs wholly on the
// calling thread and keeps nothing but the cached factories.
#pragma once

#include "comkit/hstring.h"
#include "json.h"

namespace sysprops::channel {

// The call: sends the command and checks the result code; a code other than 0 is a named
// failure and the response goes unread. Yields the response text.
comkit::hstring call(UINT32 commandId, HSTRING requestText);

// The parse: the response text as a JSON object; any other text is "FailedToParseJsonError".
comkit::com_ptr<IJsonObject> parse(const comkit::hstring& responseText);

// The open: the object under "result" of the response, the result object.
comkit::com_ptr<IJsonObject> open(IJsonObject* response);

// All three stages in turn.
comkit::com_ptr<IJsonObject> SendServiceCommand(UINT32 commandId, HSTRING requestText);

}  // namespace sysprops::channel
