// The typed reads: of a member of an object, of a value, and of an element of an array. A read
// of the member's own kind succeeds; of another kind, E_ILLEGAL_METHOD_CALL; a missing member
// (a null name included), WEB_E_JSON_VALUE_NOT_FOUND; an index past the end, E_BOUNDS; a null
// result pointer, E_POINTER. Every failure leaves its code and a message for the caller.
#include <functional>
#include <string>
#include <string_view>

#include "json_fixture.h"

namespace json_tests {
namespace {

enum class read { object, array, string, number, boolean };
constexpr read kReads[] = {read::object, read::array, read::string, read::number, read::boolean};

const char* name_of(read kind) {
    switch (kind) {
    case read::object: return "object";
    case read::array: return "array";
    case read::string: return "string";
    case read::number: return "number";
    case read::boolean: return "boolean";
    }
    return "?";
}

// The members of kDocument and the read that each one's kind answers (none for null).
struct member_case {
    std::u16string_view name;
    abi::JsonValueType kind;
    const read* answers;
};
constexpr read kObjectRead = read::object, kArrayRead = read::array, kStringRead = read::string,
               kNumberRead = read::number, kBooleanRead = read::boolean;
constexpr std::u16string_view kDocument =
    u"{\"o\":{\"inner\":1},\"a\":[1],\"s\":\"text\",\"n\":2.5,\"t\":true,\"f\":false,\"z\":null}";
constexpr member_case kMembers[] = {
    {u"o", abi::JsonValueType_Object, &kObjectRead},   {u"a", abi::JsonValueType_Array, &kArrayRead},
    {u"s", abi::JsonValueType_String, &kStringRead},   {u"n", abi::JsonValueType_Number, &kNumberRead},
    {u"t", abi::JsonValueType_Boolean, &kBooleanRead}, {u"f", abi::JsonValueType_Boolean, &kBooleanRead},
    {u"z", abi::JsonValueType_Null, nullptr},
};

class TypedReads : public JsonTest {
protected:
    // Reads a member by kind; on success checks what was read.
    HRESULT read_member(const com_ptr<abi::IJsonObject>& object, HSTRING name, read kind) {
        switch (kind) {
        case read::object: {
            com_ptr<abi::IJsonObject> out;
            const HRESULT result = object->GetNamedObject(name, out.put());
            if (SUCCEEDED(result)) expect_inner_member(out);
            EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "object result slot";
            return result;
        }
        case read::array: {
            com_ptr<abi::IJsonArray> out;
            const HRESULT result = object->GetNamedArray(name, out.put());
            EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "array result slot";
            return result;
        }
        case read::string: {
            hstring out;
            const HRESULT result = object->GetNamedString(name, out.put());
            if (SUCCEEDED(result)) {
                EXPECT_EQ(view(out), u"text");
            }
            if (FAILED(result)) {
                EXPECT_TRUE(out.empty()) << "string result slot";
            }
            return result;
        }
        case read::number: {
            double out = 0;
            const HRESULT result = object->GetNamedNumber(name, &out);
            if (SUCCEEDED(result)) {
                EXPECT_EQ(out, 2.5);
            }
            return result;
        }
        case read::boolean: {
            boolean out = 2;
            const HRESULT result = object->GetNamedBoolean(name, &out);
            if (SUCCEEDED(result)) {
                EXPECT_TRUE(out == 0 || out == 1);
            }
            return result;
        }
        }
        return E_UNEXPECTED;
    }

    static void expect_inner_member(const com_ptr<abi::IJsonObject>& object) {
        double inner = 0;
        EXPECT_EQ(hr{object->GetNamedNumber(hstring(u"inner").get(), &inner)}, hr{S_OK}) << "o.inner";
        EXPECT_EQ(inner, 1) << "o.inner";
    }

    static void expect_left(HRESULT expected, const std::string& row) {
        const thread_error left = take_thread_error();
        if (!test_support::error_information_checkable()) return;
        EXPECT_TRUE(left.answered) << row << ": no error information";
        test_support::expect_error_code(left, expected, row, true);
    }
};

TEST_F(TypedReads, MemberReadsAnswerOnlyTheirOwnKind) {
    const auto object = parse_object(kDocument);
    for (const member_case& member : kMembers) {
        for (const read kind : kReads) {
            const std::string row = "member " + printable(member.name) + " read as " + name_of(kind);
            const HRESULT expected = member.answers && *member.answers == kind ? S_OK : E_ILLEGAL_METHOD_CALL;
            EXPECT_EQ(hr{read_member(object, text(member.name).get(), kind)}, hr{expected}) << row;
            if (FAILED(expected)) expect_left(expected, row);
        }
    }
}

TEST_F(TypedReads, BooleanMembersReadTheirValue) {
    const auto object = parse_object(kDocument);
    boolean flag = 2;
    EXPECT_EQ(hr{object->GetNamedBoolean(text(u"t").get(), &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 1) << "t";
    EXPECT_EQ(hr{object->GetNamedBoolean(text(u"f").get(), &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 0) << "f";
}

TEST_F(TypedReads, MissingMemberIsNotFoundForEveryRead) {
    const auto object = parse_object(kDocument);
    for (const char16_t* missing : {u"missing", u"O", u"o ", u""}) {
        for (const read kind : kReads) {
            const std::string row = "member \"" + printable(missing) + "\" read as " + name_of(kind);
            EXPECT_EQ(hr{read_member(object, text(missing).get(), kind)}, hr{WEB_E_JSON_VALUE_NOT_FOUND}) << row;
            expect_left(WEB_E_JSON_VALUE_NOT_FOUND, row);
        }
        com_ptr<abi::IJsonValue> value;
        EXPECT_EQ(hr{object->GetNamedValue(text(missing).get(), value.put())}, hr{WEB_E_JSON_VALUE_NOT_FOUND})
            << printable(missing) << " by GetNamedValue";
        EXPECT_FALSE(value) << printable(missing);
    }
    for (const read kind : kReads) {
        EXPECT_EQ(hr{read_member(object, nullptr, kind)}, hr{WEB_E_JSON_VALUE_NOT_FOUND}) << "null name, " << name_of(kind);
    }
}

TEST_F(TypedReads, NullNameIsTheEmptyName) {
    // A null string handle is the empty string, so it names the member "" when there is one.
    double read = 0;
    EXPECT_EQ(hr{parse_object(u"{\"\":4}")->GetNamedNumber(nullptr, &read)}, hr{S_OK});
    EXPECT_EQ(read, 4) << "null name";
}

TEST_F(TypedReads, GetNamedValueGivesTheMemberItself) {
    const auto object = parse_object(kDocument);
    for (const member_case& member : kMembers) {
        com_ptr<abi::IJsonValue> first, second;
        ASSERT_EQ(hr{object->GetNamedValue(text(member.name).get(), first.put())}, hr{S_OK}) << printable(member.name);
        ASSERT_EQ(hr{object->GetNamedValue(text(member.name).get(), second.put())}, hr{S_OK}) << printable(member.name);
        abi::JsonValueType kind = static_cast<abi::JsonValueType>(-1);
        EXPECT_EQ(hr{first->get_ValueType(&kind)}, hr{S_OK}) << printable(member.name);
        EXPECT_EQ(kind, member.kind) << printable(member.name);
        EXPECT_EQ(as<IUnknown>(first), as<IUnknown>(second)) << printable(member.name) << ": the same object";
    }
}

// The reads of IJsonValue on a value of each kind.
HRESULT read_value(const com_ptr<abi::IJsonValue>& value, read kind) {
    switch (kind) {
    case read::object: {
        com_ptr<abi::IJsonObject> out;
        const HRESULT result = value->GetObject(out.put());
        EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "object result slot";
        if (out) {
            EXPECT_EQ(as<IUnknown>(out), as<IUnknown>(value)) << "GetObject gives the object itself";
        }
        return result;
    }
    case read::array: {
        com_ptr<abi::IJsonArray> out;
        const HRESULT result = value->GetArray(out.put());
        EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "array result slot";
        if (out) {
            EXPECT_EQ(as<IUnknown>(out), as<IUnknown>(value)) << "GetArray gives the array itself";
        }
        return result;
    }
    case read::string: {
        hstring out;
        return value->GetString(out.put());
    }
    case read::number: {
        double out = 0;
        return value->GetNumber(&out);
    }
    case read::boolean: {
        boolean out = 0;
        return value->GetBoolean(&out);
    }
    }
    return E_UNEXPECTED;
}

TEST_F(TypedReads, ValueReadsAnswerOnlyTheirOwnKind) {
    const auto object = parse_object(kDocument);
    for (const member_case& member : kMembers) {
        com_ptr<abi::IJsonValue> value;
        ASSERT_EQ(hr{object->GetNamedValue(text(member.name).get(), value.put())}, hr{S_OK});
        for (const read kind : kReads) {
            const std::string row = "value " + printable(member.name) + " read as " + name_of(kind);
            const HRESULT expected = member.answers && *member.answers == kind ? S_OK : E_ILLEGAL_METHOD_CALL;
            EXPECT_EQ(hr{read_value(value, kind)}, hr{expected}) << row;
            if (FAILED(expected)) expect_left(expected, row);
        }
    }
}

TEST_F(TypedReads, ArrayReadsAnswerOnlyTheirOwnKindAndStopAtTheEnd) {
    com_ptr<abi::IJsonArray> array;
    ASSERT_EQ(hr{parse_value(u"[{\"inner\":1},[1],\"text\",2.5,true,null]")->GetArray(array.put())}, hr{S_OK});
    const read* answers[] = {&kObjectRead, &kArrayRead, &kStringRead, &kNumberRead, &kBooleanRead, nullptr};
    auto read_at = [&](UINT32 index, read kind) -> HRESULT {
        switch (kind) {
        case read::object: {
            com_ptr<abi::IJsonObject> out;
            const HRESULT result = array->GetObjectAt(index, out.put());
            if (SUCCEEDED(result)) expect_inner_member(out);
            EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "object result slot";
            return result;
        }
        case read::array: {
            com_ptr<abi::IJsonArray> out;
            return array->GetArrayAt(index, out.put());
        }
        case read::string: {
            hstring out;
            const HRESULT result = array->GetStringAt(index, out.put());
            if (SUCCEEDED(result)) {
                EXPECT_EQ(view(out), u"text");
            }
            return result;
        }
        case read::number: {
            double out = 0;
            const HRESULT result = array->GetNumberAt(index, &out);
            if (SUCCEEDED(result)) {
                EXPECT_EQ(out, 2.5);
            }
            return result;
        }
        case read::boolean: {
            boolean out = 0;
            const HRESULT result = array->GetBooleanAt(index, &out);
            if (SUCCEEDED(result)) {
                EXPECT_EQ(out, 1);
            }
            return result;
        }
        }
        return E_UNEXPECTED;
    };
    for (UINT32 index = 0; index < 6; ++index) {
        for (const read kind : kReads) {
            const std::string row = "element " + std::to_string(index) + " read as " + name_of(kind);
            const HRESULT expected = answers[index] && *answers[index] == kind ? S_OK : E_ILLEGAL_METHOD_CALL;
            EXPECT_EQ(hr{read_at(index, kind)}, hr{expected}) << row;
            if (FAILED(expected)) expect_left(expected, row);
        }
    }
    for (const UINT32 past : {6u, 7u, 0x80000000u, 0xFFFFFFFFu}) {
        for (const read kind : kReads) {
            const std::string row = "index " + std::to_string(past) + " read as " + name_of(kind);
            EXPECT_EQ(hr{read_at(past, kind)}, hr{E_BOUNDS}) << row;
            expect_left(E_BOUNDS, row);
        }
    }
}

// Every member with a result pointer, called with a null one.
struct null_slot_case {
    const char* row;
    std::function<HRESULT()> call;
};

class NullResultPointers : public TypedReads {
protected:
    void expect_e_pointer(const null_slot_case& c) const {
        EXPECT_EQ(hr{c.call()}, hr{E_POINTER}) << c.row;
        expect_left(E_POINTER, c.row);
    }
    com_ptr<abi::IJsonObject> object() const { return parse_object(kDocument); }
    com_ptr<abi::IJsonArray> array() const {
        com_ptr<abi::IJsonArray> out;
        EXPECT_EQ(hr{parse_value(u"[{},[],\"\",0,true]")->GetArray(out.put())}, hr{S_OK});
        return out;
    }
    com_ptr<abi::IJsonValue> value(std::u16string_view json) const { return parse_value(json); }
};

TEST_F(NullResultPointers, FailWithEPointer) {
    const auto o = object();
    const auto a = array();
    const auto factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonObject);
    const auto array_factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonArray);
    const auto value_factory = activate<IActivationFactory>(RuntimeClass_Windows_Data_Json_JsonValue);
    const hstring json = text(u"{}");
    boolean flag = 0;
    com_ptr<abi::IJsonObject> object_out;
    com_ptr<abi::IJsonValue> value_out;
    const null_slot_case cases[] = {
        {"GetNamedValue", [&] { return o->GetNamedValue(text(u"o").get(), nullptr); }},
        {"GetNamedObject", [&] { return o->GetNamedObject(text(u"o").get(), nullptr); }},
        {"GetNamedArray", [&] { return o->GetNamedArray(text(u"a").get(), nullptr); }},
        {"GetNamedString", [&] { return o->GetNamedString(text(u"s").get(), nullptr); }},
        {"GetNamedNumber", [&] { return o->GetNamedNumber(text(u"n").get(), nullptr); }},
        {"GetNamedBoolean", [&] { return o->GetNamedBoolean(text(u"t").get(), nullptr); }},
        {"GetObjectAt", [&] { return a->GetObjectAt(0, nullptr); }},
        {"GetArrayAt", [&] { return a->GetArrayAt(1, nullptr); }},
        {"GetStringAt", [&] { return a->GetStringAt(2, nullptr); }},
        {"GetNumberAt", [&] { return a->GetNumberAt(3, nullptr); }},
        {"GetBooleanAt", [&] { return a->GetBooleanAt(4, nullptr); }},
        {"get_ValueType", [&] { return value(u"1")->get_ValueType(nullptr); }},
        {"Stringify", [&] { return value(u"1")->Stringify(nullptr); }},
        {"GetString", [&] { return value(u"\"s\"")->GetString(nullptr); }},
        {"GetNumber", [&] { return value(u"1")->GetNumber(nullptr); }},
        {"GetBoolean", [&] { return value(u"true")->GetBoolean(nullptr); }},
        {"GetArray", [&] { return value(u"[]")->GetArray(nullptr); }},
        {"GetObject", [&] { return value(u"{}")->GetObject(nullptr); }},
        {"JsonObject.Parse", [&] { return objects->Parse(json.get(), nullptr); }},
        {"JsonObject.TryParse result", [&] { return objects->TryParse(json.get(), nullptr, &flag); }},
        {"JsonObject.TryParse flag", [&] { return objects->TryParse(json.get(), object_out.put(), nullptr); }},
        {"JsonValue.Parse", [&] { return values->Parse(json.get(), nullptr); }},
        {"JsonValue.TryParse result", [&] { return values->TryParse(json.get(), nullptr, &flag); }},
        {"JsonValue.TryParse flag", [&] { return values->TryParse(json.get(), value_out.put(), nullptr); }},
        {"CreateBooleanValue", [&] { return values->CreateBooleanValue(1, nullptr); }},
        {"CreateNumberValue", [&] { return values->CreateNumberValue(1, nullptr); }},
        {"CreateStringValue", [&] { return values->CreateStringValue(json.get(), nullptr); }},
        {"JsonObject ActivateInstance", [&] { return factory->ActivateInstance(nullptr); }},
        {"JsonArray ActivateInstance", [&] { return array_factory->ActivateInstance(nullptr); }},
        {"JsonValue ActivateInstance", [&] { return value_factory->ActivateInstance(nullptr); }},
    };
    for (const null_slot_case& c : cases) expect_e_pointer(c);
    EXPECT_FALSE(object_out) << "TryParse with a null flag sets no object";
    EXPECT_FALSE(value_out) << "TryParse with a null flag sets no value";
}

}  // namespace
}  // namespace json_tests
