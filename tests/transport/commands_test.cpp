// Every command through the real socket and service, answered from the sample profile.
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "transport_fixture.h"

namespace transport_test {
namespace {

// These codes arrive in result_code while the HRESULT is S_OK: the call itself worked and the
// service refused the command.
constexpr std::int32_t function_not_found = 0x20000001;
constexpr std::int32_t failed_to_parse_json = 0x20000003;
constexpr std::int32_t package_not_installed = 0x20000004;
constexpr std::int32_t duplicate_event = 0x20000009;

// One command with the answer it must get. The request is used by the table loops alone;
// expect_exchange does not read it, so rows written inline leave it as {}.
struct exchange {
    const char* row;
    std::uint32_t command;
    std::u16string_view request;
    std::int32_t code;
    std::u16string_view response;  // empty: the response is the null string
};

// ASSERT_EQ leaves this helper and not the test, so after a failed call the rest of this row is
// skipped and a table loop goes on with its next row.
void expect_exchange(const call_outcome& got, const exchange& want) {
    ASSERT_EQ(got.hr, S_OK) << want.row << ": " << utf8(got.message);
    EXPECT_EQ(got.result_code, want.code) << want.row;
    // Compared as UTF-8 so that a mismatch prints as readable text.
    EXPECT_EQ(utf8(got.response), utf8(want.response)) << want.row;
    EXPECT_EQ(got.response_is_null, want.response.empty()) << want.row << ": an empty answer is the null string";
}

// The rows do not depend on each other: the one that changes state sets FreshKey, which no other
// row reads. The two spellings of OobeWelcomePage show that key names are compared with case. Ids
// 1 and 9 are gaps between commands, and 23 follows the highest id in use.
constexpr exchange kQueries[] = {
    {"lockdown mode", 0, u"{}", 0, u"{\"result\":{\"sMode\":1}}"},
    {"registration state", 2, u"{}", 0, u"{\"result\":{\"registrationState\":2}}"},
    {"starting point", 10, u"{}", 0, u"{\"result\":{\"startingPoint\":1}}"},
    {"sleep state", 21, u"{}", 0, u"{\"result\":{\"sleepState\":0}}"},
    {"version", 22, u"{}", 0, u"{\"result\":{\"getVersion\":\"10.0.22631.2861\"}}"},
    {"has been in S mode", 4, u"{}", 0, u"{\"result\":{\"hasBeenInSMode\":true}}"},
    {"copied", 8, u"{}", 0, u"{\"result\":{\"copied\":false}}"},
    {"launched", 11, u"{}", 0, u"{\"result\":{\"launched\":false}}"},
    {"skipped key", 5, u"{\"keyName\":\"OobeWelcomePage\"}", 0, u"{\"result\":{\"skip\":true}}"},
    {"key not skipped", 5, u"{\"keyName\":\"oobewelcomepage\"}", 0, u"{\"result\":{\"skip\":false}}"},
    {"installed package", 6, u"{\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\"}", 0,
     u"{\"result\":{\"installed\":true}}"},
    {"package not installed", 6, u"{\"packageFamilyName\":\"Contoso.Other_8wekyb3d8bbwe\"}", 0,
     u"{\"result\":{\"installed\":false}}"},
    {"subscriptions", 20, u"{}", 0, u"{\"result\":{}}"},
    {"set key", 3, u"{\"keyName\":\"FreshKey\"}", 0, u"{\"result\":{\"setOperationOkay\":true}}"},
    {"extra members are ignored", 0, u"{\"unused\":[1,2]}", 0, u"{\"result\":{\"sMode\":1}}"},
    {"white space around the request", 2, u" \t\r\n{ } \n", 0, u"{\"result\":{\"registrationState\":2}}"},
    {"id 1 is no command", 1, u"{}", function_not_found, u""},
    {"id 9 is no command", 9, u"{}", function_not_found, u""},
    {"id 23 is no command", 23, u"{}", function_not_found, u""},
    {"largest id", 0xFFFFFFFFu, u"{}", function_not_found, u""},
    {"request that is no JSON", 0, u"sMode please", failed_to_parse_json, u""},
    {"empty request", 0, u"", failed_to_parse_json, u""},
    {"request that is an array", 5, u"[\"keyName\"]", failed_to_parse_json, u""},
    {"text after the request", 0, u"{} {}", failed_to_parse_json, u""},
    {"key name missing", 5, u"{}", failed_to_parse_json, u""},
    {"key name of the wrong kind", 5, u"{\"keyName\":5}", failed_to_parse_json, u""},
    {"set key without a name", 3, u"{\"key\":\"x\"}", failed_to_parse_json, u""},
    {"package name of the wrong kind", 6, u"{\"packageFamilyName\":true}", failed_to_parse_json, u""},
    {"launched flag of the wrong kind", 13, u"{\"launched\":\"yes\"}", failed_to_parse_json, u""},
    {"launched flag missing", 13, u"{}", failed_to_parse_json, u""},
    {"parameter of the wrong kind", 17, u"{\"parameter\":1}", failed_to_parse_json, u""},
    {"catalog event without its parameters", 7,
     u"{\"catalogEvent\":1,\"catalogAction\":2,\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\"}",
     failed_to_parse_json, u""},
    {"catalog event whose path is no string", 7,
     u"{\"catalogEvent\":1,\"catalogAction\":2,\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\","
     u"\"catalogActionParams\":{\"path\":0,\"arguments\":\"\"}}",
     failed_to_parse_json, u""},
};

// One service process answers the whole table, so a refused request must also leave it able to
// answer the next row. Commands 7, 13 and 17 appear here with bad requests; their successes belong
// to the table of changes.
TEST_F(TransportTest, AnswersEveryCommandFromTheProfile) {
    start_service();
    for (const exchange& row : kQueries) expect_exchange(send(row.command, row.request), row);
}

// Command and request are valid, so the refusal can come from the name alone. The names are one
// unit too long, different in case, and empty; each gets the same code as an unknown command.
TEST_F(TransportTest, AnswersOnlyItsOwnServiceName) {
    start_service();
    const std::u16string_view names[] = {u"SystemPropertiesServiceX", u"systempropertiesservice", u""};
    for (auto name : names) {
        const call_outcome got = client().send(0, u"{}", endpoint, name);
        ASSERT_EQ(got.hr, S_OK) << utf8(name);
        EXPECT_EQ(got.result_code, function_not_found) << "service name '" << utf8(name) << "'";
        EXPECT_TRUE(got.response_is_null) << utf8(name);
    }
}

// One sequence: each row sees what the rows before it changed.
constexpr std::u16string_view kEvent =
    u"{\"catalogEvent\":1,\"catalogAction\":2,\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\","
    u"\"catalogActionParams\":{\"path\":\"C:\\\\Apps\\\\Notes\",\"arguments\":\"--fresh\"}}";
// For command 13, result 1 means that the flag changed and 0 that it already had the value. The
// clearing rows are needed: with the flag still set, the rows after each launch would see true
// whether or not the launch had set it. The event rows change one field at a time, first the
// action and then the arguments, to show that each takes part in telling a duplicate.
constexpr exchange kChanges[] = {
    {"not launched at first", 11, u"{}", 0, u"{\"result\":{\"launched\":false}}"},
    {"set launched changes the flag", 13, u"{\"launched\":true}", 0, u"{\"result\":1}"},
    {"set launched again changes nothing", 13, u"{\"launched\":true}", 0, u"{\"result\":0}"},
    {"launched now", 11, u"{}", 0, u"{\"result\":{\"launched\":true}}"},
    {"clear the flag", 13, u"{\"launched\":false}", 0, u"{\"result\":1}"},
    {"launch sets it", 17, u"{}", 0, u"{\"result\":{\"launched\":true}}"},
    {"launched after launch", 11, u"{}", 0, u"{\"result\":{\"launched\":true}}"},
    {"clear it once more", 13, u"{\"launched\":false}", 0, u"{\"result\":1}"},
    {"launch with a parameter sets it", 17, u"{\"parameter\":\"--safe\"}", 0, u"{\"result\":{\"launched\":true}}"},
    {"launched after launch with a parameter", 11, u"{}", 0, u"{\"result\":{\"launched\":true}}"},
    {"a new catalog event is recorded", 7, kEvent, 0, u"{\"result\":{}}"},
    {"the same event again is a duplicate", 7, kEvent, duplicate_event, u""},
    {"another action is another event", 7,
     u"{\"catalogEvent\":1,\"catalogAction\":3,\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\","
     u"\"catalogActionParams\":{\"path\":\"C:\\\\Apps\\\\Notes\",\"arguments\":\"--fresh\"}}",
     0, u"{\"result\":{}}"},
    {"other arguments make another event", 7,
     u"{\"catalogEvent\":1,\"catalogAction\":2,\"packageFamilyName\":\"Contoso.Notes_8wekyb3d8bbwe\","
     u"\"catalogActionParams\":{\"path\":\"C:\\\\Apps\\\\Notes\",\"arguments\":\"\"}}",
     0, u"{\"result\":{}}"},
    {"an event for a package the device does not hold", 7,
     u"{\"catalogEvent\":1,\"catalogAction\":2,\"packageFamilyName\":\"Nobody.Knows_0000000000000\","
     u"\"catalogActionParams\":{\"path\":\"\",\"arguments\":\"\"}}",
     package_not_installed, u""},
};

// The rows run in table order against a single service, whose state carries from one to the next.
TEST_F(TransportTest, StateChangesShowInLaterCommands) {
    start_service();
    for (const exchange& row : kChanges) expect_exchange(send(row.command, row.request), row);
}

TEST_F(TransportTest, StateChangesSurviveARestart) {
    start_service();
    expect_exchange(send(13, u"{\"launched\":true}"), {"set launched", 13, {}, 0, u"{\"result\":1}"});
    expect_exchange(send(7, kEvent), {"record an event", 7, {}, 0, u"{\"result\":{}}"});
    expect_exchange(send(3, u"{\"keyName\":\"KeptAcrossRestart\"}"),
                    {"set a key", 3, {}, 0, u"{\"result\":{\"setOperationOkay\":true}}"});
    expect_exchange(send(17, u"{\"parameter\":\"--kept-parameter\"}"),
                    {"launch with a parameter", 17, {}, 0, u"{\"result\":{\"launched\":true}}"});
    ASSERT_EQ(service().end(ending::clean), 0);

    start_service();
    expect_exchange(send(11, u"{}"), {"still launched", 11, {}, 0, u"{\"result\":{\"launched\":true}}"});
    expect_exchange(send(7, kEvent), {"the event is still known", 7, {}, duplicate_event, u""});
    expect_exchange(send(13, u"{\"launched\":true}"), {"flag unchanged", 13, {}, 0, u"{\"result\":0}"});
    const std::string saved = profile_bytes();
    EXPECT_NE(saved.find("\"KeptAcrossRestart\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"--kept-parameter\""), std::string::npos) << saved;
}

TEST_F(TransportTest, StopsCleanlyOnEitherSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        service_child& running = start_service();
        const std::string socket = running.endpoint();
        running.signal(signal);
        EXPECT_EQ(running.wait_for_exit(), 0) << "signal " << signal;
        EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "signal " << signal << " left the socket behind";
        EXPECT_EQ(send(0, u"{}").hr, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)) << "signal " << signal;
    }
}

TEST_F(TransportTest, TextsTravelUnitForUnit) {
    start_service();
    // A key name with an escaped NUL, both kinds of unpaired surrogate and a proper pair.
    const std::u16string set_key =
        u"{\"keyName\":\"a\\u0000b\xD800"
        u"c\xDC00"
        u"d\U0001F600\"}";
    expect_exchange(send(3, set_key), {"set an odd key", 3, {}, 0, u"{\"result\":{\"setOperationOkay\":true}}"});
    // A request text that holds a raw NUL and an unpaired high surrogate reaches the service whole.
    const std::u16string raw(
        u"raw\0nul\xDBFF"
        u"end",
        11);
    expect_exchange(send(99, raw), {"unknown command with a raw NUL", 99, {}, function_not_found, u""});

    const std::vector<std::string> lines = journal_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "3 {\"keyName\":\"a\\\\u0000b\xED\xA0\x80"
              "c\xED\xB0\x80"
              "d\xF0\x9F\x98\x80\"}");
    EXPECT_EQ(lines[1],
              "99 raw\\0nul\xED\xAF\xBF"
              "end");
    // The service keeps the key as it came: NUL escaped, surrogates in their three-byte form.
    const std::string saved = profile_bytes();
    EXPECT_NE(saved.find("\"a\\u0000b\xED\xA0\x80"
                         "c\xED\xB0\x80"
                         "d\xF0\x9F\x98\x80\""),
              std::string::npos)
        << saved;
}

}  // namespace
}  // namespace transport_test

namespace transport_test {
namespace {

// Large requests one after another, larger and smaller than the one before, each read whole and
// parsed right: the service receives each into what the one before left.
TEST_F(TransportTest, LargeRequestsOneAfterAnotherAreEachReadWhole) {
    start_service();
    const auto padded = [](std::size_t units, std::u16string_view name) {
        std::u16string pad(units, u'p');
        for (std::size_t at = 0; at + 2 < units; at += 4099) pad.replace(at, 2, u"\\n");
        return u"{\"pad\":\"" + pad + u"\",\"packageFamilyName\":\"" + std::u16string(name) + u"\"}";
    };
    const std::u16string installed = u"{\"result\":{\"installed\":true}}";
    const std::u16string not_installed = u"{\"result\":{\"installed\":false}}";
    for (const std::size_t units : {3'000'000u, 1'000'000u, 2'000'000u, 70'000u, 4'000'000u}) {
        const call_outcome named = send(6, padded(units, u"Contoso.Notes_8wekyb3d8bbwe"));
        ASSERT_EQ(named.hr, S_OK) << units << " units: " << utf8(named.message);
        EXPECT_EQ(named.response, installed) << units << " units";
        const call_outcome other = send(6, padded(units / 2, u"Contoso.Other_8wekyb3d8bbwe"));
        ASSERT_EQ(other.hr, S_OK) << units / 2 << " units: " << utf8(other.message);
        EXPECT_EQ(other.response, not_installed) << units / 2 << " units";
    }
    const std::u16string long_name(2'000'000, u'n');
    const call_outcome got = send(6, u"{\"packageFamilyName\":\"" + long_name + u"\"}");
    ASSERT_EQ(got.hr, S_OK) << utf8(got.message);
    EXPECT_EQ(got.response, not_installed) << "a name of 2,000,000 units";
}

// The first two requests open a million and a hundred thousand levels and close none; the third
// closes all of its 70. A million units are 2,000,000 bytes of UTF-16, well under the 16 MiB frame
// bound, so the parser has to deal with the text.
TEST_F(TransportTest, RefusesDeeplyNestedRequestsAndKeepsServing) {
    start_service();
    const std::u16string nested[] = {std::u16string(1'000'000, u'['), std::u16string(100'000, u'{'),
                                     u"{\"keyName\":" + std::u16string(70, u'[') + std::u16string(70, u']') + u"}"};
    for (const auto& request : nested) {
        const call_outcome got = send(5, request);
        ASSERT_EQ(got.hr, S_OK) << "nesting of " << request.size() << " units: " << utf8(got.message);
        EXPECT_EQ(got.result_code, failed_to_parse_json) << "nesting of " << request.size() << " units";
    }
    // A parser that ran out of stack would have ended the process, and this query would get no
    // answer.
    expect_exchange(send(0, u"{}"), {"still answering", 0, {}, 0, u"{\"result\":{\"sMode\":1}}"});
}

}  // namespace
}  // namespace transport_test
