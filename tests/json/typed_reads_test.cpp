// The typed reads: of a member of an object, of a value, and of an element of an array. A read
// of the member's own kind succeeds; of another kind, E_ILLEGAL_METHOD_CALL; a missing member
// (a null name included), WEB_E_JSON_VALUE_NOT_FOUND; an index past the end, E_BOUNDS; a null
// result pointer, E_POINTER. Every failure leaves its code and a message for the caller.
#include <string>
#include <string_view>
#include <tuple>

#include "case_name.h"
#include "json_fixture.h"

namespace json_tests {
namespace {

// The five typed reads. JSON null has no entry because there is no typed read for it.
enum class read { object, array, string, number, boolean };
// The second axis of the combined suites: each of their rows is tried with these five, the wrong
// kinds as well as the right one.
constexpr read kReads[] = {read::object, read::array, read::string, read::number, read::boolean};

// Gives the words used in case names and in failure messages. With no default in the switch, a
// compiler can warn when a new enumerator is left out.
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
    // A member by name, the kind it must report, and the read that fits it. A null pointer in the
    // last field stands for no fitting read, so it has to be tested before it is followed.
    const char* row;
    std::u16string_view name;
    abi::JsonValueType kind;
    const read* answers;
};
// These exist to have an address: the rows point at them, and as they live as long as the program
// the pointers stay valid and the tables can be constexpr.
constexpr read kObjectRead = read::object, kArrayRead = read::array, kStringRead = read::string,
               kNumberRead = read::number, kBooleanRead = read::boolean;
// The helpers below compare with these contents: "text", 2.5 and the inner 1. A change here has to
// be made in read_member and expect_inner_member too.
constexpr std::u16string_view kDocument =
    u"{\"o\":{\"inner\":1},\"a\":[1],\"s\":\"text\",\"n\":2.5,\"t\":true,\"f\":false,\"z\":null}";
// One row per member of the document, with both booleans, so that false is seen to be a boolean
// and not something missing or null.
constexpr member_case kMembers[] = {
    {"object", u"o", abi::JsonValueType_Object, &kObjectRead},
    {"array", u"a", abi::JsonValueType_Array, &kArrayRead},
    {"string", u"s", abi::JsonValueType_String, &kStringRead},
    {"number", u"n", abi::JsonValueType_Number, &kNumberRead},
    {"true", u"t", abi::JsonValueType_Boolean, &kBooleanRead},
    {"false", u"f", abi::JsonValueType_Boolean, &kBooleanRead},
    {"null", u"z", abi::JsonValueType_Null, nullptr},
};

// A row of a table read by each kind, named by both: "string_as_number".
template <typename Row>
using read_of = std::tuple<Row, read>;

// Works for any row type with a field called row. Joining the row and the read keeps the names of
// a combined suite distinct, which GoogleTest requires.
template <typename Row>
std::string row_as_read(const ::testing::TestParamInfo<read_of<Row>>& info) {
    return test_support::case_name(std::get<0>(info.param).row) + "_as_" + name_of(std::get<1>(info.param));
}

// Holds what the suites on members, values and elements share: a read chosen at run time, and the
// check of the error that a failed read leaves on the thread.
class TypedReads : public JsonTest {
protected:
    // Reads a member by kind; on success checks what was read.
    HRESULT read_member(const com_ptr<abi::IJsonObject>& object, HSTRING name, read kind) {
        // The result code goes back to the caller unjudged, since whether it is right depends on
        // the row. What is checked here holds for any row: a result comes with success and not
        // with failure. The name is a raw handle so that a null one can be passed.
        switch (kind) {
            case read::object: {
                com_ptr<abi::IJsonObject> out;
                const HRESULT result = object->GetNamedObject(name, out.put());
                if (SUCCEEDED(result)) expect_inner_member(out);
                // An equality, so it catches both a success that gives no object and a failure
                // that leaves one behind.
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
                    // The document has a single string, so a successful read can have only this
                    // content.
                    EXPECT_EQ(view(out), u"text");
                }
                if (FAILED(result)) {
                    // The string's counterpart to the pointer checks: a failed read must leave no
                    // text.
                    EXPECT_TRUE(out.empty()) << "string result slot";
                }
                return result;
            }
            case read::number: {
                // Zero is not the number in the document, so a success that wrote nothing fails
                // the comparison below.
                double out = 0;
                const HRESULT result = object->GetNamedNumber(name, &out);
                if (SUCCEEDED(result)) {
                    EXPECT_EQ(out, 2.5);
                }
                return result;
            }
            case read::boolean: {
                // Two is no boolean, so the check below fails if a success leaves the slot
                // untouched.
                boolean out = 2;
                const HRESULT result = object->GetNamedBoolean(name, &out);
                if (SUCCEEDED(result)) {
                    // Both t and f come through here, so either value is accepted;
                    // BooleanMembersReadTheirValue tells them apart.
                    EXPECT_TRUE(out == 0 || out == 1);
                }
                return result;
            }
        }
        // Reached only with a value outside the enumeration. No test expects this code, so such a
        // value would show as a failure.
        return E_UNEXPECTED;
    }

    // Reads one level further in, which shows that the object handed out has its contents and is
    // not just a pointer that is not null. It is static so that the static read_at can call it
    // too.
    static void expect_inner_member(const com_ptr<abi::IJsonObject>& object) {
        double inner = 0;
        EXPECT_EQ(hr{object->GetNamedNumber(hstring(u"inner").get(), &inner)}, hr{S_OK}) << "o.inner";
        EXPECT_EQ(inner, 1) << "o.inner";
    }

    // To be called straight after the failing call on the same thread, because another failure in
    // between could replace the error. The row only labels the messages.
    static void expect_left(HRESULT expected, const std::string& row) {
        const thread_error left = take_thread_error();
        // Where error information cannot be checked the function stops without a failure, and the
        // test rests on the result code alone.
        if (!test_support::error_information_checkable()) return;
        EXPECT_TRUE(left.answered) << row << ": no error information";
        test_support::expect_error_code(left, expected, row, true);
    }
};

class MemberRead : public TypedReads, public ::testing::WithParamInterface<read_of<member_case>> {};

// Seven members by five reads give 35 cases. Six of them succeed, one for each member that is not
// null, and the other 29 must be refused.
TEST_P(MemberRead, AnswersOnlyItsOwnKind) {
    const auto [member, kind] = GetParam();
    const auto object = parse_object(kDocument);
    // The pointer is tested first because the null member has none. For s, the string read gives
    // S_OK and the number read gives E_ILLEGAL_METHOD_CALL.
    const HRESULT expected = member.answers && *member.answers == kind ? S_OK : E_ILLEGAL_METHOD_CALL;
    // The temporary string lives until the whole call is over, so the raw handle taken from it
    // stays valid for the read.
    EXPECT_EQ(hr{read_member(object, text(member.name).get(), kind)}, hr{expected});
    // Checked for refusals alone, since a success leaves no error to look at.
    if (FAILED(expected)) expect_left(expected, std::string("member ") + member.row + " read as " + name_of(kind));
}

INSTANTIATE_TEST_SUITE_P(Json, MemberRead,
                         ::testing::Combine(::testing::ValuesIn(kMembers), ::testing::ValuesIn(kReads)),
                         row_as_read<member_case>);

// Completes read_member, which takes either boolean: here t must give 1 and f must give 0.
TEST_F(TypedReads, BooleanMembersReadTheirValue) {
    const auto object = parse_object(kDocument);
    // Starts at neither value, and after the first read holds 1, so the second read has to write
    // as well.
    boolean flag = 2;
    EXPECT_EQ(hr{object->GetNamedBoolean(text(u"t").get(), &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 1) << "t";
    EXPECT_EQ(hr{object->GetNamedBoolean(text(u"f").get(), &flag)}, hr{S_OK});
    EXPECT_EQ(flag, 0) << "f";
}

struct missing_case {
    const char* row;
    std::u16string_view name;
};
// Near misses of the member "o": another case and a trailing space, each of which must count as a
// different name. The empty name is missing because the document has no member called "".
constexpr missing_case kMissing[] = {
    {"missing", u"missing"}, {"other case", u"O"}, {"trailing space", u"o "}, {"empty", u""}};

class MissingMemberRead : public TypedReads, public ::testing::WithParamInterface<read_of<missing_case>> {};

// The expected code does not depend on the kind of read, since without a member there is no kind
// to disagree with. Four names by five reads make 20 cases.
TEST_P(MissingMemberRead, IsNotFound) {
    const auto [missing, kind] = GetParam();
    const auto object = parse_object(kDocument);
    EXPECT_EQ(hr{read_member(object, text(missing.name).get(), kind)}, hr{WEB_E_JSON_VALUE_NOT_FOUND});
    expect_left(WEB_E_JSON_VALUE_NOT_FOUND, std::string("member ") + missing.row + " read as " + name_of(kind));
}

INSTANTIATE_TEST_SUITE_P(Json, MissingMemberRead,
                         ::testing::Combine(::testing::ValuesIn(kMissing), ::testing::ValuesIn(kReads)),
                         row_as_read<missing_case>);

class MissingMember : public TypedReads, public ::testing::WithParamInterface<missing_case> {};

// GetNamedValue accepts a member of any kind, so it is tested once for each name and not combined
// with the reads.
TEST_P(MissingMember, IsNotFoundByGetNamedValue) {
    com_ptr<abi::IJsonValue> value;
    EXPECT_EQ(hr{parse_object(kDocument)->GetNamedValue(text(GetParam().name).get(), value.put())},
              hr{WEB_E_JSON_VALUE_NOT_FOUND});
    // The slot must stay empty after the failure.
    EXPECT_FALSE(value);
}

INSTANTIATE_TEST_SUITE_P(Json, MissingMember, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// The parameter is the read itself, as the name is the same null handle in each case.
class NullNameRead : public TypedReads, public ::testing::WithParamInterface<read> {};

TEST_P(NullNameRead, IsNotFound) {
    // Goes through read_member, so the result slots are checked here as well. The document has no
    // member "", hence the answer is not found rather than a complaint about the argument.
    EXPECT_EQ(hr{read_member(parse_object(kDocument), nullptr, GetParam())}, hr{WEB_E_JSON_VALUE_NOT_FOUND});
}

INSTANTIATE_TEST_SUITE_P(Json, NullNameRead, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(name_of(info.param)); });

TEST_F(TypedReads, NullNameIsTheEmptyName) {
    // A null string handle is the empty string, so it names the member "" when there is one.
    double read = 0;
    // The counterpart of the cases above: the same null handle, but now with a member to find, so
    // the answer changes to success.
    EXPECT_EQ(hr{parse_object(u"{\"\":4}")->GetNamedNumber(nullptr, &read)}, hr{S_OK});
    EXPECT_EQ(read, 4) << "null name";
}

class MemberValue : public TypedReads, public ::testing::WithParamInterface<member_case> {};

// Fetches the same member twice to show that the value belongs to the object and is not a new copy
// for each call.
TEST_P(MemberValue, IsTheMemberItself) {
    const member_case& member = GetParam();
    const auto object = parse_object(kDocument);
    com_ptr<abi::IJsonValue> first, second;
    // Both fetches are fatal on failure because the pointers are used below.
    ASSERT_EQ(hr{object->GetNamedValue(text(member.name).get(), first.put())}, hr{S_OK});
    ASSERT_EQ(hr{object->GetNamedValue(text(member.name).get(), second.put())}, hr{S_OK});
    // Minus one is none of the kinds, so the comparison cannot pass unless the call writes its
    // result.
    abi::JsonValueType kind = static_cast<abi::JsonValueType>(-1);
    EXPECT_EQ(hr{first->get_ValueType(&kind)}, hr{S_OK});
    EXPECT_EQ(kind, member.kind);
    // Compared as IUnknown, because COM promises equal pointers for one object through that
    // interface alone; pointers to other interfaces may differ even when the object is the same.
    EXPECT_EQ(as<IUnknown>(first), as<IUnknown>(second)) << "the same object";
}

INSTANTIATE_TEST_SUITE_P(Json, MemberValue, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

// The reads of IJsonValue on a value of each kind.
HRESULT read_value(const com_ptr<abi::IJsonValue>& value, read kind) {
    switch (kind) {
        case read::object: {
            com_ptr<abi::IJsonObject> out;
            const HRESULT result = value->GetObject(out.put());
            EXPECT_EQ(static_cast<bool>(out), SUCCEEDED(result)) << "object result slot";
            if (out) {
                // The two sides have different interface types, so both are turned into IUnknown
                // before the comparison, the form in which COM defines identity.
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
    // Reached only if the kind is not one of the enumerators, and no case expects the code.
    return E_UNEXPECTED;
}

class ValueRead : public TypedReads, public ::testing::WithParamInterface<read_of<member_case>> {};

// The same 35 combinations as for members, but with the lookup and the read as two steps. A
// refusal must therefore come from the value's own method, not from the lookup by name.
TEST_P(ValueRead, AnswersOnlyItsOwnKind) {
    const auto [member, kind] = GetParam();
    com_ptr<abi::IJsonValue> value;
    // Fatal, since read_value calls through this pointer.
    ASSERT_EQ(hr{parse_object(kDocument)->GetNamedValue(text(member.name).get(), value.put())}, hr{S_OK});
    const HRESULT expected = member.answers && *member.answers == kind ? S_OK : E_ILLEGAL_METHOD_CALL;
    EXPECT_EQ(hr{read_value(value, kind)}, hr{expected});
    if (FAILED(expected)) expect_left(expected, std::string("value ") + member.row + " read as " + name_of(kind));
}

INSTANTIATE_TEST_SUITE_P(Json, ValueRead,
                         ::testing::Combine(::testing::ValuesIn(kMembers), ::testing::ValuesIn(kReads)),
                         row_as_read<member_case>);

// Adds the array and the reads by index to the shared checks; the suites for valid and for invalid
// indices both use it.
class ArrayReads : public TypedReads {
protected:
    // Six elements at indices 0 to 5, in the order that kElements lists, with the contents that
    // read_at compares. The order and the contents must be changed together in all three places.
    com_ptr<abi::IJsonArray> array() const {
        com_ptr<abi::IJsonArray> out;
        // Not fatal, because the function returns a value. The tests that call it check the
        // pointer themselves before they use it.
        EXPECT_EQ(hr{parse_value(u"[{\"inner\":1},[1],\"text\",2.5,true,null]")->GetArray(out.put())}, hr{S_OK});
        return out;
    }

    // The reads by index, on the same plan as read_member: contents are checked on success, and
    // the code is left for the caller to judge.
    static HRESULT read_at(const com_ptr<abi::IJsonArray>& array, UINT32 index, read kind) {
        switch (kind) {
            case read::object: {
                com_ptr<abi::IJsonObject> out;
                const HRESULT result = array->GetObjectAt(index, out.put());
                // The first element has the same inner member as the document's object, so the
                // same check serves both.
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
                    // The array has no false element, so unlike the read of a member this one can
                    // ask for exactly 1. The slot starts at 0 and has to be written.
                    EXPECT_EQ(out, 1);
                }
                return result;
            }
        }
        // Only a value outside the enumeration gets here.
        return E_UNEXPECTED;
    }
};

// The elements of the array, at their indices, and the read that each one's kind answers.
struct element_case {
    // Like member_case, but the element is found by its index. The null element again has no
    // fitting read.
    const char* row;
    UINT32 index;
    const read* answers;
};
// The indices repeat the order of the elements in array(); inserting one there shifts the rows
// after it.
constexpr element_case kElements[] = {
    {"object", 0, &kObjectRead}, {"array", 1, &kArrayRead},  {"string", 2, &kStringRead},
    {"number", 3, &kNumberRead}, {"true", 4, &kBooleanRead}, {"null", 5, nullptr},
};

class ElementRead : public ArrayReads, public ::testing::WithParamInterface<read_of<element_case>> {};

// Six elements by five reads make 30 cases, of which five succeed. The null element must refuse
// all five reads with the code for a wrong kind and not the one for a bad index.
TEST_P(ElementRead, AnswersOnlyItsOwnKind) {
    const auto [element, kind] = GetParam();
    // Held in a variable so that it can be checked before it is used; each case parses a new
    // array.
    const auto elements = array();
    ASSERT_TRUE(elements);
    const HRESULT expected = element.answers && *element.answers == kind ? S_OK : E_ILLEGAL_METHOD_CALL;
    EXPECT_EQ(hr{read_at(elements, element.index, kind)}, hr{expected});
    if (FAILED(expected)) {
        expect_left(expected, "element " + std::to_string(element.index) + " read as " + name_of(kind));
    }
}

INSTANTIATE_TEST_SUITE_P(Json, ElementRead,
                         ::testing::Combine(::testing::ValuesIn(kElements), ::testing::ValuesIn(kReads)),
                         row_as_read<element_case>);

struct past_case {
    const char* row;
    UINT32 index;
};
// Six is the number of elements and so the first index past the end. The large ones test the
// comparison: taken as signed 32-bit numbers they are negative and would pass a test for less than
// six, and adding one to 0xFFFFFFFF wraps to 0.
constexpr past_case kPastTheEnd[] = {
    {"index 6", 6u}, {"index 7", 7u}, {"index 0x80000000", 0x80000000u}, {"index 0xFFFFFFFF", 0xFFFFFFFFu}};

class ReadPastTheEnd : public ArrayReads, public ::testing::WithParamInterface<read_of<past_case>> {};

// The index must be judged before the kind, as there is no element whose kind could be wrong. The
// same code is therefore expected for all five reads.
TEST_P(ReadPastTheEnd, IsOutOfBounds) {
    const auto [past, kind] = GetParam();
    const auto elements = array();
    ASSERT_TRUE(elements);
    EXPECT_EQ(hr{read_at(elements, past.index, kind)}, hr{E_BOUNDS});
    expect_left(E_BOUNDS, "index " + std::to_string(past.index) + " read as " + name_of(kind));
}

INSTANTIATE_TEST_SUITE_P(Json, ReadPastTheEnd,
                         ::testing::Combine(::testing::ValuesIn(kPastTheEnd), ::testing::ValuesIn(kReads)),
                         row_as_read<past_case>);

// Every member with a result pointer, called with a null one.
class NullResultPointer;
// A label and the call to make. The call is a function pointer that takes the fixture, so a row
// can build what it needs while its own test runs and not when the table is set up.
struct null_slot_case {
    const char* row;
    HRESULT (*call)(const NullResultPointer&);
};

// Opens the helpers to the lambdas in the table, which are not members. Its own functions make a
// new object, array or value for each call, so the rows share no state through them.
class NullResultPointer : public TypedReads, public ::testing::WithParamInterface<null_slot_case> {
public:
    using JsonTest::activate;
    using JsonTest::objects;
    using JsonTest::values;

    com_ptr<abi::IJsonObject> object() const { return parse_object(kDocument); }
    // One element of each kind that has a typed read, in the order object, array, string, number,
    // boolean. The rows ask index 0 for an object, index 1 for an array and so on, so index and
    // kind are right and the null pointer is the sole reason to fail.
    com_ptr<abi::IJsonArray> array() const {
        com_ptr<abi::IJsonArray> out;
        EXPECT_EQ(hr{parse_value(u"[{},[],\"\",0,true]")->GetArray(out.put())}, hr{S_OK});
        return out;
    }
    com_ptr<abi::IJsonValue> value(std::u16string_view json) const { return parse_value(json); }
    com_ptr<IActivationFactory> factory(std::u16string_view class_name) const {
        // Fetches the class's factory by name, for the rows that test ActivateInstance itself.
        return activate<IActivationFactory>(class_name);
    }
};

// TryParse with a null flag sets no result either.
template <typename I, typename Statics>
HRESULT try_parse_without_flag(const Statics& statics) {
    // The result slot is a good one, so the missing flag alone is at fault. The interface is named
    // by the caller because it cannot be deduced; the type of the statics can.
    com_ptr<I> out;
    const HRESULT result = statics->TryParse(text(u"{}").get(), out.put(), nullptr);
    // The text is valid, so a parser that wrote its result before looking at the flag would be
    // caught here.
    EXPECT_FALSE(out) << "TryParse with a null flag sets a result";
    return result;
}

// Apart from the null pointer the arguments fit: the names exist, the kinds match and the texts
// parse. A row that broke this could fail with another code and would say nothing about the
// pointer.
const null_slot_case kNullSlots[] = {
    {"GetNamedValue", [](const NullResultPointer& t) { return t.object()->GetNamedValue(text(u"o").get(), nullptr); }},
    {"GetNamedObject",
     [](const NullResultPointer& t) { return t.object()->GetNamedObject(text(u"o").get(), nullptr); }},
    {"GetNamedArray", [](const NullResultPointer& t) { return t.object()->GetNamedArray(text(u"a").get(), nullptr); }},
    {"GetNamedString",
     [](const NullResultPointer& t) { return t.object()->GetNamedString(text(u"s").get(), nullptr); }},
    {"GetNamedNumber",
     [](const NullResultPointer& t) { return t.object()->GetNamedNumber(text(u"n").get(), nullptr); }},
    {"GetNamedBoolean",
     [](const NullResultPointer& t) { return t.object()->GetNamedBoolean(text(u"t").get(), nullptr); }},
    {"GetObjectAt", [](const NullResultPointer& t) { return t.array()->GetObjectAt(0, nullptr); }},
    {"GetArrayAt", [](const NullResultPointer& t) { return t.array()->GetArrayAt(1, nullptr); }},
    {"GetStringAt", [](const NullResultPointer& t) { return t.array()->GetStringAt(2, nullptr); }},
    {"GetNumberAt", [](const NullResultPointer& t) { return t.array()->GetNumberAt(3, nullptr); }},
    {"GetBooleanAt", [](const NullResultPointer& t) { return t.array()->GetBooleanAt(4, nullptr); }},
    {"get_ValueType", [](const NullResultPointer& t) { return t.value(u"1")->get_ValueType(nullptr); }},
    {"Stringify", [](const NullResultPointer& t) { return t.value(u"1")->Stringify(nullptr); }},
    {"GetString", [](const NullResultPointer& t) { return t.value(u"\"s\"")->GetString(nullptr); }},
    {"GetNumber", [](const NullResultPointer& t) { return t.value(u"1")->GetNumber(nullptr); }},
    {"GetBoolean", [](const NullResultPointer& t) { return t.value(u"true")->GetBoolean(nullptr); }},
    {"GetArray", [](const NullResultPointer& t) { return t.value(u"[]")->GetArray(nullptr); }},
    {"GetObject", [](const NullResultPointer& t) { return t.value(u"{}")->GetObject(nullptr); }},
    {"JsonObject.Parse", [](const NullResultPointer& t) { return t.objects->Parse(text(u"{}").get(), nullptr); }},
    {"JsonObject.TryParse result",
     [](const NullResultPointer& t) {
         // A real flag, so that the result pointer is the only null one; the row for the flag does
         // the reverse.
         boolean flag = 0;
         return t.objects->TryParse(text(u"{}").get(), nullptr, &flag);
     }},
    {"JsonObject.TryParse flag",
     [](const NullResultPointer& t) { return try_parse_without_flag<abi::IJsonObject>(t.objects); }},
    {"JsonValue.Parse", [](const NullResultPointer& t) { return t.values->Parse(text(u"{}").get(), nullptr); }},
    {"JsonValue.TryParse result",
     [](const NullResultPointer& t) {
         // As for JsonObject, the flag is real and the result is null.
         boolean flag = 0;
         return t.values->TryParse(text(u"{}").get(), nullptr, &flag);
     }},
    {"JsonValue.TryParse flag",
     [](const NullResultPointer& t) { return try_parse_without_flag<abi::IJsonValue>(t.values); }},
    {"CreateBooleanValue", [](const NullResultPointer& t) { return t.values->CreateBooleanValue(1, nullptr); }},
    {"CreateNumberValue", [](const NullResultPointer& t) { return t.values->CreateNumberValue(1, nullptr); }},
    {"CreateStringValue",
     [](const NullResultPointer& t) { return t.values->CreateStringValue(text(u"{}").get(), nullptr); }},
    {"JsonObject ActivateInstance",
     [](const NullResultPointer& t) {
         // The factory is good and the argument is null, so the refusal comes from
         // ActivateInstance and not from fetching the factory.
         return t.factory(RuntimeClass_Windows_Data_Json_JsonObject)->ActivateInstance(nullptr);
     }},
    {"JsonArray ActivateInstance",
     [](const NullResultPointer& t) {
         return t.factory(RuntimeClass_Windows_Data_Json_JsonArray)->ActivateInstance(nullptr);
     }},
    {"JsonValue ActivateInstance",
     [](const NullResultPointer& t) {
         return t.factory(RuntimeClass_Windows_Data_Json_JsonValue)->ActivateInstance(nullptr);
     }},
};

TEST_P(NullResultPointer, FailsWithEPointer) {
    // The fixture passes itself to the row's function, which makes the call and returns its code
    // unchanged.
    EXPECT_EQ(hr{GetParam().call(*this)}, hr{E_POINTER});
    // Follows the call directly, because the error is read from the thread. The label of the row
    // tells which method left none or left the wrong one.
    expect_left(E_POINTER, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Json, NullResultPointer, ::testing::ValuesIn(kNullSlots),
                         [](const auto& info) { return test_support::case_name(info.param.row); });

}  // namespace
}  // namespace json_tests
