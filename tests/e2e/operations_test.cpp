// Every operation through the whole chain against a fresh copy of the sample profile: the values
// the profile implies, changes that the next query sees, and changes that outlive the service.
#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expect_outcome.h"

namespace e2e {
namespace {

// Runs the operations against a live service, by the blocking call and by its twin, and compares
// result code, answer text and message with rows of expected outcomes. The first test asks one
// table of queries both ways. The second plays an ordered session in which later rows depend on
// the changes of earlier ones, then reads the journal and the saved profile. The third ends and
// restarts the service twice and checks that flag, event and key are still there. All three share
// the fixture's world, whose journal and profile text are evidence beside the answers.
constexpr std::u16string_view notes = u"Contoso.Notes_8wekyb3d8bbwe";
constexpr std::u16string_view player = u"Fabrikam.Player_1abcd2efgh3jk";

// Holds no result code or message, because the test that walks the table expects S_OK and an empty
// message for each row.
struct expected_answer {
    const char* row;
    op operation;
    std::u16string_view text;  // the String argument, where the operation takes one
    // The answer as text: a string keeps its quotes, as in the version row, while numbers,
    // booleans and null stand bare.
    std::string_view answer;
};

// What the sample profile implies for every query; none of them changes the device.
constexpr expected_answer sample_profile_answers[] = {
    {"lockdown mode of sMode 1", op::GetWindowsLockdownMode, u"", "1"},
    {"not copied", op::IsCopied, u"", "false"},
    {"has been in S mode", op::HasBeenInSMode, u"", "true"},
    {"registered", op::GetRegistrationState, u"", "2"},
    {"a skipped key", op::IsKeySkipped, u"OobeWelcomePage", "true"},
    {"the other skipped key", op::IsKeySkipped, u"TelemetryPrompt", "true"},
    {"a key that is not skipped", op::IsKeySkipped, u"NotSkipped", "false"},
    {"keys are compared exactly", op::IsKeySkipped, u"oobewelcomepage", "false"},
    {"an installed package", op::IsPackageInstalled, notes, "true"},
    {"the other installed package", op::IsPackageInstalled, player, "true"},
    {"a package that is not installed", op::IsPackageInstalled, u"Nobody.Else_0000000000000", "false"},
    {"the empty package name", op::IsPackageInstalled, u"", "false"},
    {"starting point setup", op::GetStartingPoint, u"", "1"},
    {"not launched", op::IsLaunched, u"", "false"},
    {"no subscriptions object", op::GetSubscriptions, u"", "null"},
    {"sleep state 0", op::GetSleepState, u"", "0"},
    {"the profile's version", op::GetVersion, u"", "\"10.0.22631.2861\""},
};

// Each of the 17 rows is asked once per way, so the journal must hold 34 lines at the end. Rows
// may stand in any order, since none of them changes what another one reads.
TEST_F(ChainTest, QueriesAnswerWhatTheProfileHolds) {
    world().start_service();
    for (const way w : {way::blocking, way::twin}) {
        for (const expected_answer& row : sample_profile_answers) {
            // Operations without an argument are handed an empty text too, so that one loop serves
            // all rows.
            const call_result got = call(statics(), row.operation, w, with_text(row.text));
            expect_outcome(got, w, S_OK, row.answer, u"", row.row);
        }
    }
    EXPECT_EQ(world().journal_lines().size(), 2 * std::size(sample_profile_answers))
        << "each call is one command, sent once";
}

// One step of a session: a call, how it is made, and what the caller must get.
struct step {
    const char* row;
    op operation;
    way how;
    arguments with;
    HRESULT hr;
    // Empty where the call is refused; such a row carries E_FAIL and the name of the error in
    // message instead.
    std::string_view answer;
    std::u16string_view message;
};

std::vector<step> session_that_changes_the_device() {
    const auto event = [] { return catalog_event(notes, u"/apps/notes", u"--first-run"); };
    return {
        {"launched flag starts false", op::IsLaunched, way::blocking, {}, S_OK, "false", u""},
        {"setting the flag changes it", op::SetLaunched, way::twin, with_flag(true), S_OK, "1", u""},
        {"the flag is now set", op::IsLaunched, way::twin, {}, S_OK, "true", u""},
        {"setting it again changes nothing", op::SetLaunched, way::blocking, with_flag(true), S_OK, "0", u""},
        {"clearing it changes it", op::SetLaunched, way::blocking, with_flag(false), S_OK, "1", u""},
        {"the flag is clear again", op::IsLaunched, way::blocking, {}, S_OK, "false", u""},
        {"launching", op::Launch, way::twin, {}, S_OK, "true", u""},
        {"launching set the flag", op::IsLaunched, way::blocking, {}, S_OK, "true", u""},
        {"launching again", op::Launch, way::blocking, {}, S_OK, "true", u""},
        {"clearing the flag once more", op::SetLaunched, way::twin, with_flag(false), S_OK, "1", u""},
        {"launching with a parameter", op::LaunchUsingParameter, way::blocking, with_text(u"--from-e2e"), S_OK, "true",
         u""},
        {"launching with another parameter", op::LaunchUsingParameter, way::twin, with_text(u"--second \"quoted\""),
         S_OK, "true", u""},
        {"launching with a parameter set the flag", op::IsLaunched, way::twin, {}, S_OK, "true", u""},
        {"setting a key", op::SetKey, way::blocking, with_text(u"E2E.First"), S_OK, "true", u""},
        {"setting a key through the twin", op::SetKey, way::twin, with_text(u"E2E.Zweiter.Schl\u00FCssel.\U0001F600"),
         S_OK, "true", u""},
        {"a set key is not a skipped key", op::IsKeySkipped, way::blocking, with_text(u"E2E.First"), S_OK, "false",
         u""},
        {"a first catalog event", op::SendPackageCatalogEvent, way::blocking, event(), S_OK, "0", u""},
        {"the same event again", op::SendPackageCatalogEvent, way::blocking, event(), E_FAIL, "",
         u"DuplicateAppPackageEventError"},
        {"the same event through the twin", op::SendPackageCatalogEvent, way::twin, event(), E_FAIL, "",
         u"DuplicateAppPackageEventError"},
        {"another event of the same package", op::SendPackageCatalogEvent, way::twin,
         catalog_event(notes, u"/apps/notes", u"--second-run"), S_OK, "0", u""},
        {"an event of a package that is not installed", op::SendPackageCatalogEvent, way::blocking,
         catalog_event(u"Nobody.Else_0000000000000", u"/x", u""), E_FAIL, "", u"PackageNotInstalledError"},
        {"the same through the twin", op::SendPackageCatalogEvent, way::twin,
         catalog_event(u"Nobody.Else_0000000000000", u"/x", u""), E_FAIL, "", u"PackageNotInstalledError"},
    };
}

// The profile file as the service saved it.
class saved_profile {
public:
    // Parse copies the strings it needs, so the text may go away afterwards. A parse error does
    // not throw; it stays in the document until valid() asks for it.
    explicit saved_profile(const std::string& text) { m_document.Parse(text.c_str()); }
    // The root must be an object, because HasMember and lookup by name assert on any other kind of
    // value.
    bool valid() const { return !m_document.HasParseError() && m_document.IsObject(); }
    // Gives the elements in file order. An absent member, or one that is no array, gives an empty
    // list, and an element of another type becomes a marker, so that a malformed file shows as a
    // mismatch instead of an assertion inside rapidjson.
    std::vector<std::string> strings(const char* member) const {
        std::vector<std::string> found;
        // The order of the checks matters: operator[] asserts on a missing name, so HasMember has
        // to come before it.
        if (!valid() || !m_document.HasMember(member) || !m_document[member].IsArray()) return found;
        for (const auto& item : m_document[member].GetArray()) {
            found.emplace_back(item.IsString() ? item.GetString() : "<not a string>");
        }
        return found;
    }
    // Catalog events as "package path arguments".
    std::vector<std::string> events() const {
        std::vector<std::string> found;
        if (!valid() || !m_document.HasMember("catalogEvents") || !m_document["catalogEvents"].IsArray()) return found;
        for (const auto& e : m_document["catalogEvents"].GetArray()) {
            const auto text = [&](const char* m) {
                return e.IsObject() && e.HasMember(m) && e[m].IsString() ? std::string(e[m].GetString()) : "<none>";
            };
            found.push_back(text("packageFamilyName") + " " + text("path") + " " + text("arguments"));
        }
        return found;
    }
    // Text rather than bool, so that a missing or mistyped member differs from a stored false.
    std::string flag(const char* member) const {
        if (!valid() || !m_document.HasMember(member) || !m_document[member].IsBool()) return "<none>";
        return m_document[member].GetBool() ? "true" : "false";
    }

private:
    rapidjson::Document m_document;
};

// Reads the number before the first blank: "7 abc" gives 7. Without a blank the whole line is
// taken, and a line that starts with no number makes stoul throw.
std::uint32_t journal_command(const std::string& line) {
    return static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(' '))));
}

TEST_F(ChainTest, ChangesShowInTheQueriesThatFollow) {
    world().start_service();
    const std::vector<step> session = session_that_changes_the_device();
    for (const step& s : session) {
        expect_outcome(call(statics(), s.operation, s.how, s.with), s.how, s.hr, s.answer, s.message, s.row);
    }

    const std::vector<std::string> journal = world().journal_lines();
    ASSERT_EQ(journal.size(), session.size()) << "each call is one command, sent once, failed ones included";
    for (std::size_t i = 0; i < session.size(); ++i) {
        EXPECT_EQ(journal_command(journal[i]), command_id_of(session[i].operation)) << session[i].row;
    }

    const saved_profile saved(world().profile_text());
    ASSERT_TRUE(saved.valid()) << world().profile_text();
    EXPECT_EQ(saved.strings("setKeys"),
              (std::vector<std::string>{"E2E.First", "E2E.Zweiter.Schl\u00FCssel.\U0001F600"}))
        << "set keys, text beyond ASCII unchanged";
    EXPECT_EQ(saved.strings("launchParameters"), (std::vector<std::string>{"--from-e2e", "--second \"quoted\""}))
        << "launch parameters, unchanged from the caller's text";
    EXPECT_EQ(saved.events(), (std::vector<std::string>{"Contoso.Notes_8wekyb3d8bbwe /apps/notes --first-run",
                                                        "Contoso.Notes_8wekyb3d8bbwe /apps/notes --second-run"}))
        << "each distinct event once, the refused ones not at all";
    EXPECT_EQ(saved.flag("launched"), "true") << "launched flag";
}

struct restart {
    const char* row;
    ending how;
    bool launched;  // differs between rows, so that each row sees its own change
};

// The order counts: the sample profile starts with the flag false, so the first row turns it on
// and the second turns it off. Swapped, the first SetLaunched would change nothing and answer 0.
constexpr restart restarts[] = {
    {"stopped cleanly", ending::clean, true},
    {"killed, as a crash", ending::crash, false},
};

TEST_F(ChainTest, ChangesOutliveAServiceRestart) {
    world().start_service();
    for (const restart& r : restarts) {
        const std::string row = r.row;
        const std::u16string name(row.begin(), row.end());
        const std::u16string key = u"Restart." + name;
        const auto event = [&] { return catalog_event(player, u"/restart/" + name, u""); };

        expect_outcome(call(statics(), op::SetLaunched, way::blocking, with_flag(r.launched)), way::blocking, S_OK, "1",
                       u"", row + ": flag changed");
        expect_outcome(call(statics(), op::SetKey, way::twin, with_text(key)), way::twin, S_OK, "true", u"",
                       row + ": key set");
        expect_outcome(call(statics(), op::SendPackageCatalogEvent, way::blocking, event()), way::blocking, S_OK, "0",
                       u"", row + ": event recorded");

        world().stop_service(r.how);
        expect_outcome(call(statics(), op::IsLaunched, way::blocking), way::blocking,
                       HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), "", u"", row + ": nobody answers in between");
        world().start_service();

        expect_outcome(call(statics(), op::IsLaunched, way::twin), way::twin, S_OK, r.launched ? "true" : "false", u"",
                       row + ": the flag after the restart");
        expect_outcome(call(statics(), op::SetLaunched, way::blocking, with_flag(r.launched)), way::blocking, S_OK, "0",
                       u"", row + ": setting the flag again changes nothing");
        expect_outcome(call(statics(), op::SendPackageCatalogEvent, way::twin, event()), way::twin, E_FAIL, "",
                       u"DuplicateAppPackageEventError", row + ": the event is still known");
        const auto keys = saved_profile(world().profile_text()).strings("setKeys");
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "Restart." + row), 1) << row << ": the key is saved once";
    }
}

}  // namespace
}  // namespace e2e
