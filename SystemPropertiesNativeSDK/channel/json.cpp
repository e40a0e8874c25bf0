/*
 * Builds request objects and reads members of response objects through Windows.Data.Json. A
 * request_object holds one JsonObject; its setters wrap a plain value as an IJsonValue, made by
 * the cached JsonValue statics, and store it under a name, and stringify writes the finished text.
 * The readers take a borrowed object and return values or references that the caller owns.
 */
#include "json.h"

#include "comkit/failure.h"
#include "factory_cache.h"

namespace sysprops::channel {

using ABI::Windows::Data::Json::IJsonObjectStatics;
using ABI::Windows::Data::Json::IJsonValue;
using ABI::Windows::Data::Json::IJsonValueStatics;
using comkit::check;
using comkit::com_ptr;

namespace {

// The setters differ only in the statics method they call, so they pass it in as create. The value
// returned holds its own reference and outlives the counted use of the factory.
template <typename Create>
com_ptr<IJsonValue> make_value(Create&& create) {
    return json_value_statics_slot.use<IJsonValueStatics>([&](IJsonValueStatics* statics) {
        com_ptr<IJsonValue> value;
        check(create(statics, value.put()));
        return value;
    });
}

void set_member(IJsonObject* object, HSTRING name, const com_ptr<IJsonValue>& value) {
    check(object->SetNamedValue(name, value.get()));
}

}  // namespace

request_object::request_object() {
    // This needs a slot apart from the one for the statics, though the class is the same: use
    // casts the cached pointer to the requested interface without a query, so a slot must be used
    // with one interface only. ActivateInstance yields an IInspectable, hence the query for
    // IJsonObject.
    m_object = json_object_factory_slot.use<IActivationFactory>([](IActivationFactory* factory) {
        com_ptr<IInspectable> instance;
        check(factory->ActivateInstance(instance.put()));
        com_ptr<IJsonObject> object;
        check(instance.as(object));
        return object;
    });
}

void request_object::set_string(HSTRING name, const comkit::hstring& value) {
    set_member(m_object.get(), name, make_value([&](IJsonValueStatics* statics, IJsonValue** out) {
                   return statics->CreateStringValue(value.get(), out);
               }));
}

// Numbers travel as doubles, so integers are exact only up to 2^53: 9007199254740993 would be sent
// as 9007199254740992.
void request_object::set_number(HSTRING name, double value) {
    set_member(m_object.get(), name, make_value([&](IJsonValueStatics* statics, IJsonValue** out) {
                   return statics->CreateNumberValue(value, out);
               }));
}

void request_object::set_boolean(HSTRING name, bool value) {
    set_member(m_object.get(), name, make_value([&](IJsonValueStatics* statics, IJsonValue** out) {
                   return statics->CreateBooleanValue(value ? 1 : 0, out);
               }));
}

// A JsonObject is itself a JSON value, so a query for IJsonValue replaces the factory call, and
// the member is a nested object rather than a string of JSON text.
void request_object::set_object(HSTRING name, const request_object& value) {
    com_ptr<IJsonValue> nested;
    check(value.m_object.as(nested));
    set_member(m_object.get(), name, nested);
}

comkit::hstring request_object::stringify() const {
    com_ptr<IJsonValue> value;
    // Stringify belongs to IJsonValue, not to IJsonObject, hence the query.
    check(m_object.as(value));
    comkit::hstring text;
    check(value->Stringify(text.put()));
    return text;
}

com_ptr<IJsonObject> named_object(IJsonObject* object, HSTRING name) {
    com_ptr<IJsonObject> member;
    check(object->GetNamedObject(name, member.put()));
    return member;
}

double named_number(IJsonObject* object, HSTRING name) {
    double number = 0;
    check(object->GetNamedNumber(name, &number));
    return number;
}

bool named_boolean(IJsonObject* object, HSTRING name) {
    boolean flag = 0;
    check(object->GetNamedBoolean(name, &flag));
    return flag != 0;
}

comkit::hstring named_string(IJsonObject* object, HSTRING name) {
    comkit::hstring text;
    check(object->GetNamedString(name, text.put()));
    return text;
}

}  // namespace sysprops::channel
