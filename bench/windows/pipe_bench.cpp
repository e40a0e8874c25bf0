// The Windows call measured (under Wine on the build machine): IsCopied through the component
// activated by class name, the real RPC client and sysprops-service.exe in a process of its own,
// beside a bare floor on a kept pipe: a process of its own that answers the very same request
// frame with a frame of the very same size as the service's answer, reading each frame in one
// ReadFile and writing each in one WriteFile, as the client side of the floor does too (a floor
// that read a header and its payload apart would be slower and flatter the ratio).
//
// Usage: pipe_bench [--calls N]   N calls of each per round (default 2000), five rounds that
// alternate the call and the floor on one thread; prints each round and the median ratio.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chain_call.h"
#include "child_process.h"
#include "class_registration.h"
#include "comkit/com_ptr.h"
#include "comkit/hstring.h"
#include "wire/frame.h"
#include "roapi.h"
#include "service_host.h"
#include "test_process_end.h"
#include "win32/text.h"
#include "win32/unique_handle.h"

namespace {

using namespace bench;
using clock_type = std::chrono::steady_clock;

constexpr DWORD pipe_buffer = 64 * 1024;

std::uint32_t little_u32(const std::byte* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::to_integer<std::uint8_t>(at[i])) << (8 * i);
    return v;
}

// One whole frame into `in` (grown when larger), in as few ReadFile calls as it came in: one for a
// small frame. False once the other end has gone.
bool read_frame(HANDLE pipe, std::vector<std::byte>& in, std::size_t& size) {
    std::size_t have = 0;
    std::size_t total = zvrpc::frame_header_size;
    while (have < total) {
        DWORD got = 0;
        if (!ReadFile(pipe, in.data() + have, static_cast<DWORD>(in.size() - have), &got, nullptr) || got == 0) {
            return false;
        }
        have += got;
        if (have >= zvrpc::frame_header_size) total = zvrpc::frame_header_size + little_u32(in.data() + 8);
        if (in.size() < total) in.resize(total);
    }
    size = have;
    return have == total;  // nothing comes unasked
}

bool write_frame(HANDLE pipe, const std::vector<std::byte>& frame) {
    DWORD written = 0;
    return WriteFile(pipe, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr) &&
           written == frame.size();
}

// The floor's server: answers every frame on one kept connection with `answer`.
int serve_floor(const std::wstring& pipe_name, const std::string& answer_text) {
    const std::u16string answer_units(answer_text.begin(), answer_text.end());  // ASCII JSON
    const std::vector<std::byte> answer = zvrpc::encode_response(0, answer_units);
    const win32::unique_handle pipe(CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX,
                                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, pipe_buffer,
                                                     pipe_buffer, 0, nullptr));
    if (!pipe) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 3;
    std::vector<std::byte> in(pipe_buffer);
    std::size_t size = 0;
    while (read_frame(pipe.get(), in, size)) {
        if (!write_frame(pipe.get(), answer)) break;
    }
    return 0;
}

// The floor's client: this process's end of the kept pipe.
class floor_client {
public:
    floor_client(const std::wstring& pipe_name, std::vector<std::byte> request)
        : m_request(std::move(request)), m_in(pipe_buffer) {
        const auto until = clock_type::now() + std::chrono::seconds(10);
        for (;;) {
            m_pipe = win32::unique_handle(
                CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (m_pipe) break;
            if (clock_type::now() > until) throw std::runtime_error("cannot reach the floor's pipe");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void call() {
        std::size_t size = 0;
        if (!write_frame(m_pipe.get(), m_request) || !read_frame(m_pipe.get(), m_in, size)) {
            throw std::runtime_error("the floor's server broke off");
        }
    }

private:
    std::vector<std::byte> m_request;
    std::vector<std::byte> m_in;
    win32::unique_handle m_pipe;
};

template <typename Call>
double seconds_for(int calls, Call&& call) {
    const auto start = clock_type::now();
    for (int i = 0; i < calls; ++i) call();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

int run(int calls) {
    if (!test_support::register_json_classes()) return 1;
    check(RoInitialize(RO_INIT_MULTITHREADED), "RoInitialize");
    const e2e::private_endpoint endpoint_place;
    const std::string profile = endpoint_place.root() + "\\device.json";
    std::filesystem::copy_file(
        std::filesystem::path(win32::wide(test_support::binary_folder() + "\\profiles\\sample-device.json")),
        std::filesystem::path(win32::wide(profile)));
    std::vector<std::string> arguments = {"--profile", profile};
    arguments.insert(arguments.end(), endpoint_place.service_options().begin(), endpoint_place.service_options().end());
    const auto running = test_support::start_service(arguments);

    comkit::com_ptr<rpc_statics> rpc;
    check(RoGetActivationFactory(comkit::hstring(RuntimeClass_ZVRpcClient_Native_RpcClient).get(),
                                 comkit::iid_of<rpc_statics>(), rpc.put_void()),
          "activation of the RPC client");
    comkit::com_ptr<helper_statics> helper;
    check(RoGetActivationFactory(
              comkit::hstring(RuntimeClass_Zv_Vorlik_Client_SDKs_SystemPropertiesNativeSDK_SystemPropertiesHelperNative)
                  .get(),
              comkit::iid_of<helper_statics>(), helper.put_void()),
          "activation of the component");

    // The service's answer, which the floor gives with a frame of the same size.
    const comkit::hstring endpoint_text(endpoint), service_text(service), empty_request(u"{}");
    comkit::hstring response;
    INT32 code = 0;
    check(rpc->SendCommand(endpoint_text.get(), service_text.get(), is_copied_command, empty_request.get(),
                           response.put(), &code),
          "SendCommand");
    if (code != 0) throw std::runtime_error("the service answered code " + std::to_string(code));
    const std::u16string_view answer = response.view();

    const std::wstring pipe_name = L"\\\\.\\pipe\\zv-bench-floor-" + std::to_wstring(GetCurrentProcessId());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    test_support::child_process floor_server = test_support::start_child(
        self, {"--floor-server", win32::narrow(pipe_name), std::string(answer.begin(), answer.end())}, 0, false);
    std::string said;
    while (said.find('\n') == std::string::npos) {
        if (!test_support::read_available(floor_server.out.get(), said))
            throw std::runtime_error("the floor's server ended");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    floor_client floor(pipe_name, zvrpc::encode_request(is_copied_command, endpoint, service, u"{}"));

    const auto is_copied = [&] {
        boolean result = 0;
        check(helper->IsCopied(&result), "IsCopied");
    };
    const int warm_up = std::max(calls / 10, 10);
    seconds_for(warm_up, is_copied);
    seconds_for(warm_up, [&] { floor.call(); });

    std::array<double, 5> ratios{};
    std::array<double, 5> call_us{}, floor_us{};
    for (std::size_t round = 0; round < ratios.size(); ++round) {
        const double call_seconds = seconds_for(calls, is_copied);
        const double floor_seconds = seconds_for(calls, [&] { floor.call(); });
        call_us[round] = call_seconds * 1e6 / calls;
        floor_us[round] = floor_seconds * 1e6 / calls;
        ratios[round] = call_seconds / std::max(floor_seconds, 1e-9);
        std::printf("round %zu: IsCopied %.1f us, floor (kept pipe) %.1f us, ratio %.2f\n", round + 1, call_us[round],
                    floor_us[round], ratios[round]);
    }
    const auto median = [](std::array<double, 5> values) {
        std::nth_element(values.begin(), values.begin() + 2, values.end());
        return values[2];
    };
    std::printf("IsCopied through the component and sysprops-service.exe: %.1f us per call (median of rounds)\n",
                median(call_us));
    std::printf("floor, a kept pipe with one ReadFile per frame: %.1f us per call\n", median(floor_us));
    std::printf("ratio (median of the rounds' ratios): %.2f, %d calls of each per round\n", median(ratios), calls);
    std::fflush(stdout);

    TerminateProcess(floor_server.process.get(), 0);
    helper.reset();
    rpc.reset();
    response.reset();
    running->end(test_support::ending::clean);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int result = 1;
    try {
        if (argc == 4 && std::strcmp(argv[1], "--floor-server") == 0) {
            result = serve_floor(win32::wide(argv[2]), argv[3]);
        } else {
            int calls = 2000;
            if (argc == 3 && std::strcmp(argv[1], "--calls") == 0) calls = std::max(std::atoi(argv[2]), 1);
            result = run(calls);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pipe_bench: %s\n", e.what());
        result = 1;
    }
    // As the Windows test binaries end (test_process_end.h).
    test_support::end_test_process(result);
}
