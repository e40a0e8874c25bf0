/*
 * Sets up what a JSON test needs and wraps the raw calls in checked helpers. A global environment
 * keeps the multithreaded apartment in use around all the tests, and each fixture then activates
 * the two statics that the helpers call through. A helper receives its result in an owning type
 * and records a test failure if the call did not return S_OK, but still returns what it has, so
 * after a failure the pointer may be null.
 */
#include "json_fixture.h"

namespace json_tests {

namespace {

// Activation needs the multithreaded apartment to be in use for the whole run.
class apartment_environment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(hr{CoIncrementMTAUsage(&m_cookie)}, hr{S_OK}); }
    void TearDown() override { CoDecrementMTAUsage(m_cookie); }

private:
    // Received from the increment and handed back to the matching decrement.
    CO_MTA_USAGE_COOKIE m_cookie = nullptr;
};

// Initialised before main, so the environment is registered before the tests run. GoogleTest takes
// ownership of it, so nothing here deletes it.
[[maybe_unused]] const auto* const g_apartment = ::testing::AddGlobalTestEnvironment(new apartment_environment);

}  // namespace

void PrintTo(hr code, std::ostream* out) { *out << test_support::hex(code.value); }

void JsonTest::SetUp() {
    LeakCheckedTest::SetUp();
    objects = activate<abi::IJsonObjectStatics>(RuntimeClass_Windows_Data_Json_JsonObject);
    values = activate<abi::IJsonValueStatics>(RuntimeClass_Windows_Data_Json_JsonValue);
    // Fatal, because the helpers call through both pointers without checking them.
    ASSERT_TRUE(objects && values);
}

// The statics are released before the base's teardown, where a reference still held would count as
// a leak.
void JsonTest::TearDown() {
    objects.reset();
    values.reset();
    LeakCheckedTest::TearDown();
}

com_ptr<abi::IJsonValue> JsonTest::parse_value(std::u16string_view units) const {
    com_ptr<abi::IJsonValue> value;
    // The temporary string lives until the end of the full expression, so its handle stays valid
    // throughout the call.
    EXPECT_EQ(hr{values->Parse(text(units).get(), value.put())}, hr{S_OK}) << "parsing " << printable(units);
    return value;
}

com_ptr<abi::IJsonObject> JsonTest::parse_object(std::u16string_view units) const {
    com_ptr<abi::IJsonObject> object;
    EXPECT_EQ(hr{objects->Parse(text(units).get(), object.put())}, hr{S_OK}) << "parsing " << printable(units);
    return object;
}

com_ptr<abi::IJsonObject> JsonTest::new_object() const {
    const auto factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonObject);
    com_ptr<IInspectable> instance;
    EXPECT_EQ(hr{factory->ActivateInstance(instance.put())}, hr{S_OK}) << "activating an object";
    // The factory hands out an IInspectable, so the object interface has to be queried for.
    return as<abi::IJsonObject>(instance);
}

com_ptr<abi::IJsonValue> JsonTest::string_value(std::u16string_view units) const {
    com_ptr<abi::IJsonValue> value;
    EXPECT_EQ(hr{values->CreateStringValue(text(units).get(), value.put())}, hr{S_OK}) << printable(units);
    return value;
}

com_ptr<abi::IJsonValue> JsonTest::number_value(double number) const {
    com_ptr<abi::IJsonValue> value;
    EXPECT_EQ(hr{values->CreateNumberValue(number, value.put())}, hr{S_OK}) << number;
    return value;
}

com_ptr<abi::IJsonValue> JsonTest::boolean_value(bool flag) const {
    com_ptr<abi::IJsonValue> value;
    EXPECT_EQ(hr{values->CreateBooleanValue(flag, value.put())}, hr{S_OK}) << flag;
    return value;
}

std::u16string JsonTest::stringify(const com_ptr<abi::IJsonValue>& value) const {
    hstring written;
    EXPECT_EQ(hr{value->Stringify(written.put())}, hr{S_OK}) << "Stringify";
    return view(written);
}

std::u16string JsonTest::stringify(const com_ptr<abi::IJsonObject>& object) const {
    return stringify(as<abi::IJsonValue>(object));
}

void JsonTest::set(const com_ptr<abi::IJsonObject>& object, std::u16string_view name,
                   const com_ptr<abi::IJsonValue>& value) const {
    EXPECT_EQ(hr{object->SetNamedValue(text(name).get(), value.get())}, hr{S_OK}) << "setting " << printable(name);
}

}  // namespace json_tests
