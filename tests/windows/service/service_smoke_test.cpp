// sysprops-service.exe as a test starts it: in a process group of its own, its output read
// through pipes, spoken to over its named pipe, stopped by a console event.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <aclapi.h>

#include <ostream>

#include "child_process.h"
#include "win32/account_sid.h"
#include "win32/text.h"
#include "wire/frame.h"

namespace {

using test_support::child_process;

constexpr std::u16string_view endpoint = u"ZVSysInfoRpcEndpoint";
constexpr std::int32_t client_impersonation_failed = 0x20000005;

std::filesystem::path beside_test(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / name;
}

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Waits for the child to end within `limit`; its exit code, or nullopt when it still runs.
std::optional<DWORD> exit_code(const child_process& child, std::chrono::milliseconds limit) {
    if (WaitForSingleObject(child.process.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(child.process.get(), &code);
    return code;
}

// Everything the child writes to `pipe` until it closes it, within `limit`.
std::string all_output(HANDLE pipe, std::chrono::milliseconds limit) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (test_support::read_available(pipe, text) && std::chrono::steady_clock::now() < until) Sleep(10);
    return text;
}

// The first line the child writes to `pipe`, within `limit`; empty when none came.
std::string first_line(HANDLE pipe, std::chrono::milliseconds limit) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        if (!test_support::read_available(pipe, text)) break;
        Sleep(10);
    }
    const auto end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

// The user this test runs as, which is the service's own: SID text.
std::string own_sid() {
    std::string why;
    const std::optional<win32::account_sid> self = win32::this_process_user(why);
    return self ? self->text() : "(unknown: " + why + ")";
}

// One access-allowed entry of a DACL.
struct granted {
    std::string sid;
    ACCESS_MASK rights;
    friend bool operator==(const granted&, const granted&) = default;
    friend std::ostream& operator<<(std::ostream& out, const granted& g) {
        return out << g.sid << ":0x" << std::hex << g.rights << std::dec;
    }
};

// The DACL of the object behind `handle`, in order; nullopt when it cannot be read or holds an
// entry that allows nothing.
std::optional<std::vector<granted>> dacl_of(HANDLE handle, bool& is_protected) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::optional<std::vector<granted>> entries;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    is_protected = GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED);
    if (dacl) {
        entries.emplace();
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
                entries.reset();
                break;
            }
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entries->push_back({win32::account_sid::copy_of(&allowed->SidStart).text(), allowed->Mask});
        }
    }
    LocalFree(descriptor);
    return entries;
}

class ServiceSmoke : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_prefix = "zv-smoke-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_worlds) + ".";
        m_root = std::filesystem::path(temp) / win32::wide(m_prefix);
        std::filesystem::create_directories(m_root);
        std::filesystem::copy_file(beside_test(L"profiles\\sample-device.json"), m_root / L"device.json");
    }
    void TearDown() override {
        for (child_process& child : m_children) {
            if (!exit_code(child, std::chrono::milliseconds(0))) TerminateProcess(child.process.get(), 99);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    child_process& start(std::vector<std::string> arguments) {
        m_children.push_back(test_support::start_child(beside_test(L"sysprops-service.exe").wstring(), arguments,
                                                       CREATE_NEW_PROCESS_GROUP, true));
        return m_children.back();
    }
    child_process& start_service(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--profile", win32::narrow((m_root / L"device.json").wstring()),
                                              "--pipe-prefix", m_prefix};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return start(arguments);
    }
    // Ends a service that this test no longer needs, so that the next may take the name.
    static void stop(child_process& service) {
        if (!exit_code(service, std::chrono::milliseconds(0))) TerminateProcess(service.process.get(), 99);
        WaitForSingleObject(service.process.get(), 10000);
    }
    std::string pipe_name() const { return "\\\\.\\pipe\\" + m_prefix + "ZVSysInfoRpcEndpoint"; }

    // A client's end of the pipe, waiting while every instance is taken as clients do.
    win32::unique_handle open_pipe() const {
        const std::wstring name = win32::wide(pipe_name());
        for (int attempt = 0; attempt < 50; ++attempt) {
            win32::unique_handle pipe(
                CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (pipe || GetLastError() != ERROR_PIPE_BUSY) return pipe;
            WaitNamedPipeW(name.c_str(), 100);
        }
        return {};
    }

    // One command over a connection of its own: the answer, or nullopt. `after` tells what the
    // service did next: true when it closed the connection.
    std::optional<zvrpc::response_frame> call(std::uint32_t command_id, bool* closed_after = nullptr,
                                              std::u16string_view request = u"{}") const {
        const win32::unique_handle pipe = open_pipe();
        if (!pipe) return std::nullopt;
        const auto frame = zvrpc::encode_request(command_id, endpoint, u"SystemPropertiesService", request);
        DWORD moved = 0;
        if (!WriteFile(pipe.get(), frame.data(), static_cast<DWORD>(frame.size()), &moved, nullptr))
            return std::nullopt;
        auto read_exactly = [&](std::byte* into, std::size_t size) {
            for (std::size_t got = 0; got < size; got += moved) {
                if (!ReadFile(pipe.get(), into + got, static_cast<DWORD>(size - got), &moved, nullptr) || moved == 0) {
                    return false;
                }
            }
            return true;
        };
        std::byte header_bytes[zvrpc::frame_header_size];
        if (!read_exactly(header_bytes, sizeof header_bytes)) return std::nullopt;
        const auto header = zvrpc::decode_header(header_bytes);
        if (!header || header->kind != zvrpc::frame_kind::response) return std::nullopt;
        std::vector<std::byte> payload(header->payload_size);
        if (!read_exactly(payload.data(), payload.size())) return std::nullopt;
        if (closed_after) {
            std::byte more{};
            *closed_after = !ReadFile(pipe.get(), &more, 1, &moved, nullptr) && GetLastError() == ERROR_BROKEN_PIPE;
        }
        return zvrpc::decode_response(payload);
    }

    // Asks the service to stop as its console would. Ctrl+Break first, which is what reaches
    // a process group on Windows; Wine 8 refuses it (ERROR_INVALID_HANDLE with a console,
    // ERROR_INVALID_ACCESS without) and delivers Ctrl+C alone, and only with a console. The
    // event sent, or nullopt with why none could be.
    static std::optional<std::string> ask_to_stop(const child_process& child, std::string& why_not) {
        if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.id)) return "CTRL_BREAK_EVENT";
        const DWORD break_error = GetLastError();
        if (under_wine() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, child.id)) return "CTRL_C_EVENT";
        why_not = "GenerateConsoleCtrlEvent: error " + std::to_string(break_error) + " for CTRL_BREAK_EVENT, " +
                  std::to_string(GetLastError()) + " for CTRL_C_EVENT";
        return std::nullopt;
    }

    std::string m_prefix;
    std::filesystem::path m_root;
    std::deque<child_process> m_children;  // stays where it is as more start
    static inline int s_worlds = 0;
};

TEST_F(ServiceSmoke, CommandLineAnswersAndExits) {
    struct Run {
        std::vector<std::string> arguments;
        DWORD exit;
        const char* out_has;
        const char* err_has;
    };
    const Run runs[] = {
        {{"--version"}, 0, "sysprops-service " SYSPROPS_VERSION "\n", ""},
        {{"--help"}, 0, "--allow-sid SID", ""},
        {{"--help"}, 0, "--pipe-prefix TEXT", ""},
        {{"--help"}, 0, "--deny-sid SID", ""},
        {{"--help"}, 0, "sysprops-service uninstall [--name NAME]", ""},
        {{"--profile", "x.json", "--allow-uid", "0"}, 2, "", "unknown or incomplete option: --allow-uid"},
        {{"--profile", "x.json", "--allow-sid", "S-1-x"}, 2, "", "--allow-sid: not a SID"},
        {{"--profile", "x.json", "--pipe-prefix", "a\\b"}, 2, "", "--pipe-prefix: not letters"},
        {{"--endpoint", "E"}, 2, "", "--profile FILE is required"},
        {{"--profile", "Z:\\nowhere\\device.json"}, 1, "", "error: "},
        {{"install", "--help"}, 0, "Usage: sysprops-service install [--name NAME]", ""},
        {{"install", "--profile", "device.json"}, 2, "", "install: device.json is relative"},
        {{"install", "--start", "boot", "--profile", "C:\\device.json"}, 2, "", "--start: auto or demand, not boot"},
        {{"install", "--profile", "C:\\device.json", "--service"}, 2, "", "--service is what install adds itself"},
        {{"install", "--profile", "C:\\device.json", "--threads", "0"}, 2, "", "--threads: not a number"},
        {{"uninstall", "--name"}, 2, "", "--name needs a value"},
        {{"uninstall", "extra"}, 2, "", "unexpected argument: extra"},
    };
    for (const Run& run : runs) {
        const std::string name = run.arguments.front() + " " + run.arguments.back();
        child_process& child = start(run.arguments);
        const std::string out = all_output(child.out.get(), std::chrono::seconds(20));
        const std::string err = all_output(child.err.get(), std::chrono::seconds(5));
        EXPECT_EQ(exit_code(child, std::chrono::seconds(20)), run.exit) << name << "\n" << err;
        EXPECT_NE(out.find(run.out_has), std::string::npos) << name << ": " << out;
        EXPECT_NE(err.find(run.err_has), std::string::npos) << name << ": " << err;
        EXPECT_EQ(out.find('\r'), std::string::npos) << name << ": lines end in LF alone";
    }
}

TEST_F(ServiceSmoke, ListensAnswersAndStopsOnAConsoleEvent) {
    child_process& service = start_service({"--journal", win32::narrow((m_root / L"journal.txt").wstring())});
    ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());

    const auto version = call(22);
    ASSERT_TRUE(version) << "no answer over " << pipe_name();
    EXPECT_EQ(version->result_code, 0);
    EXPECT_NE(version->response.find(u"\"getVersion\""), std::u16string::npos);

    // A second service cannot take the name, and says so.
    child_process& second = start_service();
    EXPECT_EQ(exit_code(second, std::chrono::seconds(20)), 1u);
    const std::string refused = all_output(second.err.get(), std::chrono::seconds(5));
    EXPECT_NE(refused.find("another process holds " + pipe_name()), std::string::npos) << refused;
    EXPECT_EQ(call(22).value_or(zvrpc::response_frame{-1, {}}).result_code, 0) << "the first one still serves";

    std::string why_not;
    const std::optional<std::string> sent = ask_to_stop(service, why_not);
    if (!sent) {
        // Headless Wine has no console to carry the event (the test runs under `script` where
        // it can); on Windows the event always reaches a process group of the same console.
        ASSERT_TRUE(under_wine()) << why_not;
        GTEST_SKIP() << "the stop on a console event cannot be shown without a console: " << why_not;
    }
    EXPECT_EQ(exit_code(service, std::chrono::seconds(10)), 0u) << "stopped on " << *sent << " within 10 s";
    const std::string log = all_output(service.err.get(), std::chrono::seconds(5));
    EXPECT_NE(log.find("info: stopping on " + *sent), std::string::npos) << log;
    EXPECT_NE(log.find("info: stopped"), std::string::npos) << log;
    std::ifstream journal(m_root / L"journal.txt", std::ios::binary);
    const std::string lines((std::istreambuf_iterator<char>(journal)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines, "22 {}\n22 {}\n");
}

// Whom it serves, as its one account under Wine shows it: the service's own account always,
// a client refused once, with ClientImpersonationFailedError, and closed.
TEST_F(ServiceSmoke, ServesItsOwnAccountAndTheAccountsAllowedButNoneDenied) {
    const std::string own = own_sid();
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool served;
    };
    const Case cases[] = {
        {"a service of this user's own", {}, true},
        {"another account allowed: its own stays served", {"--allow-sid", "S-1-5-18"}, true},
        {"a system service: every authenticated user", {"--system"}, true},
        {"its own account denied", {"--deny-sid", own}, false},
        {"a group of the client's denied", {"--system", "--deny-sid", "S-1-5-11"}, false},
        {"denied beats allowed", {"--allow-sid", "S-1-5-11", "--deny-sid", "S-1-5-11"}, false},
    };
    for (const Case& row : cases) {
        child_process& service = start_service(row.options);
        ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name()) << row.name;
        bool closed = false;  // asked only after a refusal: a served connection stays open
        const auto answer = call(22, row.served ? nullptr : &closed);
        ASSERT_TRUE(answer) << row.name;
        if (row.served) {
            EXPECT_EQ(answer->result_code, 0) << row.name;
        } else {
            EXPECT_EQ(answer->result_code, client_impersonation_failed) << row.name;
            EXPECT_TRUE(answer->response.empty()) << row.name;
            EXPECT_TRUE(closed) << row.name << ": the connection ends after the one answer";
        }
        stop(service);
    }
}

// A next instance comes to wait for the next client however many are connected (a moment after
// each connects: until then the connected instance holds the name), and one waits once all have
// gone.
TEST_F(ServiceSmoke, ANextInstanceWaitsHoweverManyClientsAreConnected) {
    child_process& service = start_service();
    ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());
    const std::wstring name = win32::wide(pipe_name());
    std::vector<win32::unique_handle> held;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(WaitNamedPipeW(name.c_str(), 5000)) << "no instance came with " << i << " clients connected";
        held.push_back(open_pipe());
        ASSERT_TRUE(held.back()) << i;
    }
    held.clear();  // every connection ends at once
    EXPECT_TRUE(WaitNamedPipeW(name.c_str(), 1000)) << "no instance waited once every client had gone";
    EXPECT_EQ(call(22).value_or(zvrpc::response_frame{-1, {}}).result_code, 0);
}

// The pipe's DACL as a client reads it back: full access for the service's own account (and
// Administrators for a system service), the right to call and no more for those it serves.
TEST_F(ServiceSmoke, ThePipesDaclGrantsTheServedAccountsOnlyTheRightToCall) {
    const std::string own = own_sid();
    constexpr ACCESS_MASK all = FILE_ALL_ACCESS, call_only = FILE_GENERIC_READ | FILE_WRITE_DATA;
    // 0x0012008b: no FILE_APPEND_DATA (= FILE_CREATE_PIPE_INSTANCE), nor the attribute writes
    // that only a client changing its pipe's mode (SetNamedPipeHandleState) would need.
    static_assert(call_only == 0x0012008b);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<granted> expected;
    };
    const Case cases[] = {
        {"a service of this user's own", {}, {{own, all}}},
        {"another account allowed", {"--allow-sid", "S-1-5-4"}, {{own, all}, {"S-1-5-4", call_only}}},
        {"a system service", {"--system"}, {{own, all}, {"S-1-5-32-544", all}, {"S-1-5-11", call_only}}},
        {"a system service that serves interactive users too",
         {"--system", "--allow-sid", "IU"},
         {{own, all}, {"S-1-5-32-544", all}, {"S-1-5-11", call_only}, {"S-1-5-4", call_only}}},
    };
    for (const Case& row : cases) {
        child_process& service = start_service(row.options);
        ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name()) << row.name;
        const win32::unique_handle pipe = open_pipe();
        ASSERT_TRUE(pipe) << row.name;
        bool is_protected = false;
        const std::optional<std::vector<granted>> dacl = dacl_of(pipe.get(), is_protected);
        ASSERT_TRUE(dacl) << row.name;
        EXPECT_EQ(*dacl, row.expected) << row.name;
        EXPECT_TRUE(is_protected) << row.name << ": the DACL inherits nothing";
        stop(service);
    }
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A change replaces the profile with a new file and leaves nothing beside it; a save that a crash
// left is removed at start; an edit made on disk meanwhile is never undone by the next save.
TEST_F(ServiceSmoke, SavesReplaceTheProfileAndNeverUndoAnEditOnDisk) {
    const std::filesystem::path profile = m_root / L"device.json";
    const std::filesystem::path abandoned = m_root / L".device.json.save-Ab12Cd";
    std::ofstream(abandoned, std::ios::binary) << "{\"half";
    child_process& service = start_service();
    ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());
    EXPECT_FALSE(std::filesystem::exists(abandoned)) << "the crashed save is removed at start";

    constexpr std::uint32_t set_launched = 13, is_launched = 11;
    const auto set = call(set_launched, nullptr, u"{\"launched\":true}");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->result_code, 0);
    EXPECT_NE(file_text(profile).find("\"launched\": true"), std::string::npos) << file_text(profile);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_root)) entries += entry.path() != profile;
    EXPECT_EQ(entries, 0u) << "nothing is left beside the profile";

    // Someone edits the file: the service's next change would undo that edit, so it fails.
    const std::string edited = file_text(profile) + "\n";
    std::ofstream(profile, std::ios::binary | std::ios::trunc) << edited;
    EXPECT_EQ(call(set_launched, nullptr, u"{\"launched\":false}").value_or(zvrpc::response_frame{-1, {}}).result_code,
              0x20000008);
    EXPECT_EQ(file_text(profile), edited);
    const auto still = call(is_launched);
    ASSERT_TRUE(still);
    EXPECT_NE(still->response.find(u"true"), std::u16string::npos) << "the state stays what was saved";
}

// An operator edits the profile while eight clients change it as fast as the service answers:
// each edit, renamed over the file or written in place, is still on disk once it is done. An
// editor that collides with a save (a sharing violation) tries again, as one does. A service of
// its own for each edit, since only a restart takes an edit in.
TEST_F(ServiceSmoke, EditsRacingEightChangingThreadsAreNeverUndone) {
    const std::filesystem::path profile = m_root / L"device.json";
    const std::filesystem::path sample = m_root / L"sample.json";
    std::filesystem::copy_file(profile, sample);
    constexpr int rounds = 12;
    int lost = 0;
    std::string lost_rounds;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(CopyFileW(sample.wstring().c_str(), profile.wstring().c_str(), FALSE)) << GetLastError();
        // Each failed save logs a warning, which nobody here reads from the pipe.
        child_process& service = start_service({"--log-level", "error"});
        ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());
        // No assertion from here until the changers are joined.
        std::atomic<bool> stop{false};
        std::atomic<int> saved{0};
        std::vector<std::thread> changers;
        for (int t = 0; t < 8; ++t) {
            changers.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    const auto got =
                        call(13, nullptr, (i + t) % 2 == 0 ? u"{\"launched\":true}" : u"{\"launched\":false}");
                    if (got && got->result_code == 0 && got->response == u"{\"result\":1}") ++saved;
                }
            });
        }
        const auto since = std::chrono::steady_clock::now();
        while (saved.load() < 2 && std::chrono::steady_clock::now() - since < std::chrono::seconds(10)) Sleep(1);
        EXPECT_GE(saved.load(), 2) << "no change was saved in round " << round;

        const bool in_place = round % 2 == 1;
        // For a moment within a save the name is free: the editor reads again, as on a failed open.
        const std::string member = "\"version\": \"";
        std::string text = file_text(profile);
        for (int attempt = 0; attempt < 1000 && text.find(member) == std::string::npos; ++attempt) {
            Sleep(1);
            text = file_text(profile);
        }
        const auto at = text.find(member);
        EXPECT_NE(at, std::string::npos) << "round " << round << ": " << text;
        const auto from = at == std::string::npos ? text.size() : at + member.size();
        const std::string version = "edit-" + std::to_string(round);
        text.replace(from, std::min(text.find('"', from), text.size()) - from, version);
        const std::filesystem::path beside = m_root / L"device.json.editing";
        bool done = false;
        for (int attempt = 0; attempt < 1000 && !done; ++attempt) {
            if (in_place) {
                std::ofstream out(profile, std::ios::binary | std::ios::trunc);
                out << text;
                out.close();
                done = static_cast<bool>(out);
            } else {
                std::ofstream(beside, std::ios::binary | std::ios::trunc) << text;
                done = MoveFileExW(beside.wstring().c_str(), profile.wstring().c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
            }
            if (!done) Sleep(1);
        }
        EXPECT_TRUE(done) << "the edit of round " << round << " never got through";
        Sleep(50);  // saves meet the edit
        if (file_text(profile).find(member + version + "\"") == std::string::npos) {
            ++lost;
            lost_rounds += std::string(" ") + (in_place ? "in place " : "renamed ") + std::to_string(round);
        }
        stop = true;
        for (std::thread& changer : changers) changer.join();
        TerminateProcess(service.process.get(), 0);
        WaitForSingleObject(service.process.get(), 5000);
    }
    EXPECT_EQ(lost, 0) << lost << " of " << rounds << " edits were undone by a save:" << lost_rounds;
}

// The journal is renamed to FILE.1 while the service holds it open, and begun anew, before it
// grows past its bound; no line is lost or torn on the way.
TEST_F(ServiceSmoke, TheJournalIsRenamedAndBegunAnewAtItsBound) {
    const std::filesystem::path journal = m_root / L"journal.txt";
    child_process& service =
        start_service({"--journal", win32::narrow(journal.wstring()), "--journal-max-bytes", "40"});
    ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());
    std::string every_line;
    for (std::uint32_t id : {22u, 21u, 20u, 11u, 10u, 22u, 21u}) {
        const auto answer = call(id);
        ASSERT_TRUE(answer) << id;
        EXPECT_EQ(answer->result_code, 0) << id;
        every_line += std::to_string(id) + " {}\n";  // 6 bytes a line: six fit in 40
    }
    const std::string previous = file_text(std::filesystem::path(journal.wstring() + L".1"));
    const std::string current = file_text(journal);
    EXPECT_EQ(previous, every_line.substr(0, 36));
    EXPECT_EQ(current, every_line.substr(36));
}

// Ends, within the limits, a connection that says nothing and one that sends a frame a byte at a
// time; a caller that comes meanwhile is served.
TEST_F(ServiceSmoke, EndsSilentAndTricklingConnections) {
    child_process& service = start_service();
    ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());
    const win32::unique_handle silent = open_pipe();
    const win32::unique_handle trickling = open_pipe();
    ASSERT_TRUE(silent && trickling);
    const auto frame = zvrpc::encode_request(22, endpoint, u"SystemPropertiesService", u"{}");
    const auto started = std::chrono::steady_clock::now();
    bool trickle_ended = false;
    for (std::size_t i = 0; i < frame.size() - 1 && !trickle_ended; ++i) {
        DWORD moved = 0;
        trickle_ended = !WriteFile(trickling.get(), &frame[i], 1, &moved, nullptr);
        if (i == 2) {
            EXPECT_EQ(call(22).value_or(zvrpc::response_frame{-1, {}}).result_code, 0) << "served meanwhile";
        }
        Sleep(700);
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(13)) break;
    }
    EXPECT_TRUE(trickle_ended) << "a frame that takes more than 10 s ends its connection";
    std::byte any{};
    DWORD moved = 0;
    EXPECT_FALSE(ReadFile(silent.get(), &any, 1, &moved, nullptr)) << "a connection idle for 10 s is ended";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(13));
}

// Peers of the test's own account that each send a command whose answer (a profile version of
// 128 Ki characters, 256 KiB) is larger than the pipe holds, never read it, and connect again
// whenever the service ends them; a legitimate caller on a new connection is answered meanwhile.
class StuckPeers : public ServiceSmoke, public testing::WithParamInterface<int> {};

TEST_P(StuckPeers, NeverShutOutACallerOfTheirOwnAccount) {
    const std::filesystem::path profile = m_root / L"device.json";
    std::string text;
    {
        std::ifstream in(profile, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string old_version = "\"version\": \"10.0.22631.2861\"";
    const auto at = text.find(old_version);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, old_version.size(), "\"version\": \"" + std::string(128 * 1024, '9') + "\"");
    std::ofstream(profile, std::ios::binary | std::ios::trunc) << text;

    child_process& service = start_service({"--log-level", "warning"});
    ASSERT_EQ(first_line(service.out.get(), std::chrono::seconds(20)), "listening on " + pipe_name());
    const auto command = zvrpc::encode_request(22, endpoint, u"SystemPropertiesService", u"{}");
    auto stuck_one = [&] {
        win32::unique_handle pipe = open_pipe();
        DWORD moved = 0;
        if (pipe) WriteFile(pipe.get(), command.data(), static_cast<DWORD>(command.size()), &moved, nullptr);
        return pipe;
    };
    std::vector<win32::unique_handle> peers;
    for (int i = 0; i < GetParam(); ++i) peers.push_back(stuck_one());
    // A byte of a next command now and then tells a peer that the service ended it; the service
    // never reads it while the answer before it is not taken.
    std::atomic<int> ended{0};
    std::jthread keep_stuck([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (win32::unique_handle& pipe : peers) {
                if (stop.stop_requested()) break;
                const std::byte probe{0x5A};
                DWORD moved = 0;
                if (!pipe || !WriteFile(pipe.get(), &probe, 1, &moved, nullptr)) {
                    pipe = stuck_one();
                    ++ended;
                }
            }
            Sleep(50);
        }
    });
    Sleep(1000);  // every peer's answer has begun by now

    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto got = call(21);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(got) << "call " << i << " of a new connection";
        EXPECT_EQ(got->result_code, 0) << "call " << i;
        EXPECT_LT(took, std::chrono::seconds(1)) << "call " << i;
    }
    for (int waited = 0; ended.load() == 0 && waited < 40; ++waited) Sleep(50);  // the probes' next round
    keep_stuck.request_stop();
    keep_stuck.join();
    EXPECT_GT(ended.load(), 0) << "the bound was reached, and stuck peers were ended to make room";
}

INSTANTIATE_TEST_SUITE_P(Counts, StuckPeers, testing::Values(256, 300),
                         [](const testing::TestParamInfo<int>& info) { return "Peers" + std::to_string(info.param); });

}  // namespace
