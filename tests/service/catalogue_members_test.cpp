// The service's answers against what the catalogue says each command's request and answer hold,
// which is what the documents say of them: a request with every member it names is answered
// with exactly the members it names, of their kinds; one without a member it needs, or with a
// member of another kind, is refused as a request the service cannot read.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/command_members.h"
#include "commands.h"
#include "device_profile.h"
#include "json_text.h"
#include "result_codes.h"
#include "service_fixture.h"

namespace service_test {
namespace {

using sysprops::catalogue::command_members;
using sysprops::catalogue::member_kind;
using sysprops::catalogue::wire_member;
using json_kind = sysprops::json::value::kind;
namespace result_code = sysprops::result_code;

// Every string of a request: a package of the sample profile, so that a catalog event is taken.
constexpr std::u16string_view any_string = u"Contoso.Notes_8wekyb3d8bbwe";

std::string ascii(std::u16string_view text) { return {text.begin(), text.end()}; }

// A kind by name, so that a failure reads; a value of the answer and the catalogue's kind alike.
std::string kind_name(json_kind kind) {
    switch (kind) {
        case json_kind::number: return "number";
        case json_kind::string: return "string";
        case json_kind::boolean: return "boolean";
        case json_kind::object: return "object";
        case json_kind::array: return "array";
        case json_kind::null: return "null";
    }
    return "?";
}
std::string kind_name(member_kind kind) {
    switch (kind) {
        case member_kind::number: return "number";
        case member_kind::string: return "string";
        case member_kind::boolean: return "boolean";
        case member_kind::object: return "object";
    }
    return "?";
}

// What the request does with one member: all as the catalogue says, or that one left out or of
// another kind.
struct twist {
    enum class how { none, left_out, other_kind };
    const wire_member* at = nullptr;
    how what = how::none;
};

void write_value(sysprops::json::writer& w, const wire_member& member, twist change);

void write_object(sysprops::json::writer& w, std::span<const wire_member> members, twist change) {
    w.begin_object();
    for (const wire_member& member : members) {
        if (&member == change.at && change.what == twist::how::left_out) continue;
        w.key(member.name);
        write_value(w, member, change);
    }
    w.end_object();
}

void write_value(sysprops::json::writer& w, const wire_member& member, twist change) {
    const bool other = &member == change.at && change.what == twist::how::other_kind;
    switch (member.kind) {
        case member_kind::number: other ? w.string(u"0") : w.number(0); break;
        case member_kind::string: other ? w.number(0) : w.string(any_string); break;
        case member_kind::boolean: other ? w.number(1) : w.boolean(true); break;
        case member_kind::object:
            if (other) {
                w.string(any_string);
            } else {
                write_object(w, member.members(), change);
            }
            break;
    }
}

std::u16string request(const command_members& command, twist change = {}) {
    sysprops::json::writer w;
    write_object(w, command.request, change);
    return std::move(w).take();
}

// Every member of a request, an object's own included.
void each_member(std::span<const wire_member> members, const std::function<void(const wire_member&)>& visit) {
    for (const wire_member& member : members) {
        visit(member);
        each_member(member.members(), visit);
    }
}

// The commands run on a copy of the sample profile, as the service runs them, without a socket.
class CatalogueMembers : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        m_device.emplace(m_profile);
    }
    void TearDown() override {
        m_device.reset();
        ServiceTest::TearDown();
    }

    sysprops::command_result run(const command_members& command, std::u16string_view text) {
        return sysprops::run_command(*m_device, sysprops::service_name, command.id, text);
    }

    std::optional<sysprops::device_profile> m_device;
};

TEST_F(CatalogueMembers, EveryCommandAnswersTheMembersTheCatalogueNamesOfTheirKinds) {
    for (const command_members& command : sysprops::catalogue::command_members_by_id) {
        SCOPED_TRACE("command " + std::to_string(command.id) + ", request " + ascii(request(command)));
        const sysprops::command_result answer = run(command, request(command));
        ASSERT_EQ(answer.code, result_code::success);
        const std::optional<sysprops::json::value> parsed = sysprops::json::parse(answer.response);
        ASSERT_TRUE(parsed && parsed->is_object()) << ascii(answer.response);
        ASSERT_EQ(parsed->names, std::vector<std::u16string>{u"result"}) << ascii(answer.response);
        const sysprops::json::value& result = parsed->members[0];
        ASSERT_EQ(kind_name(result.type), kind_name(command.result)) << ascii(answer.response);
        if (command.result != member_kind::object) continue;

        ASSERT_EQ(result.names.size(), command.results.size()) << ascii(answer.response);
        for (std::size_t i = 0; i < command.results.size(); ++i) {
            const wire_member& expected = command.results[i];
            EXPECT_EQ(ascii(result.names[i]), ascii(expected.name));
            EXPECT_EQ(kind_name(result.members[i].type), kind_name(expected.kind)) << ascii(expected.name);
            if (!expected.always.empty()) {
                const sysprops::json::value& value = result.members[i];
                EXPECT_EQ(ascii(answer.response.substr(value.begin, value.end - value.begin)), ascii(expected.always))
                    << ascii(expected.name) << " always has this value";
            }
        }
    }
}

TEST_F(CatalogueMembers, ARequestWithoutAMemberItNeedsOrWithOneOfAnotherKindIsRefused) {
    for (const command_members& command : sysprops::catalogue::command_members_by_id) {
        each_member(command.request, [&](const wire_member& member) {
            for (const twist::how what : {twist::how::left_out, twist::how::other_kind}) {
                const std::u16string text = request(command, {&member, what});
                SCOPED_TRACE("command " + std::to_string(command.id) + ", request " + ascii(text));
                const bool taken = what == twist::how::left_out && member.optional;
                EXPECT_EQ(run(command, text).code, taken ? result_code::success : result_code::failed_to_parse_json)
                    << ascii(member.name) << (member.optional ? " may be left out" : " is needed");
            }
        });
    }
}

}  // namespace
}  // namespace service_test
