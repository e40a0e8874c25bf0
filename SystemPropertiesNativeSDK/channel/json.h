// The JSON the exchange writes and reads, through the platform's Windows.Data.Json. Every call
// is checked: a failure becomes the platform failure with the thread's error information.
#pragma once

#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "windows.data.json.h"

namespace sysprops::channel {

using ABI::Windows::Data::Json::IJsonObject;

// A request object: filled member by member, then written by the platform's JSON writer.
class request_object {
public:
    request_object();  // an empty JsonObject

    void set_string(HSTRING name, const comkit::hstring& value);
    void set_number(HSTRING name, double value);
    void set_boolean(HSTRING name, bool value);
    void set_object(HSTRING name, const request_object& value);

    comkit::hstring stringify() const;

private:
    comkit::com_ptr<IJsonObject> m_object;
};

// Typed reads of one member; a missing member or one of another kind fails with the
// platform's code.
comkit::com_ptr<IJsonObject> named_object(IJsonObject* object, HSTRING name);
double named_number(IJsonObject* object, HSTRING name);
bool named_boolean(IJsonObject* object, HSTRING name);
comkit::hstring named_string(IJsonObject* object, HSTRING name);

}  // namespace sysprops::channel
