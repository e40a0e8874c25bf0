// A scripted stand-in for the RPC client component "ZVRpcClient_Native.RpcClient", registered
// in-process for the life of one FakeRpcClient. It records every command and answers from a
// script. It lives in its own shared library, so that its objects count in its own module and
// never in the test binary's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "roapi.h"

#if !defined(_WIN32)
#define FAKE_RPC_CLIENT_API __attribute__((visibility("default")))
#elif defined(FAKE_RPC_CLIENT_BUILDING)
#define FAKE_RPC_CLIENT_API __declspec(dllexport)
#else
#define FAKE_RPC_CLIENT_API __declspec(dllimport)
#endif

namespace test_support {

// Whether the factories that the fake hands out answer IAgileObject and IMarshal.
enum class FactoryKind { agile, non_agile };

struct RecordedCall {
    std::u16string endpoint;
    std::u16string service;
    UINT32 command_id = 0;
    std::u16string request;  // exactly the units that came in, embedded NULs and lone surrogates included

    friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

struct ScriptedAnswer {
    HRESULT hresult = S_OK;  // what SendCommand returns; a failure originates error_message
    INT32 result_code = 0;
    std::u16string response;  // handed back as a new string (empty gives a null handle)
    std::u16string error_message;
};

// One per test. Factories that outlive it (a component caches agile factories process-wide)
// answer for whichever FakeRpcClient is current, or RPC_S_SERVER_UNAVAILABLE while none is.
class FAKE_RPC_CLIENT_API FakeRpcClient {
public:
    explicit FakeRpcClient(FactoryKind kind = FactoryKind::agile);
    ~FakeRpcClient();
    FakeRpcClient(const FakeRpcClient&) = delete;
    FakeRpcClient& operator=(const FakeRpcClient&) = delete;

    // Queues one answer; answers are given in the order queued.
    void answer(INT32 result_code, std::u16string response);
    void answer(ScriptedAnswer answer);
    // The answer while the queue is empty; at first, result code 0 with "{}".
    void answer_by_default(ScriptedAnswer answer);
    // Applies to the factories made from now on.
    void set_factory_kind(FactoryKind kind);
    // Runs inside SendCommand, after the call is recorded and before it is answered, with no
    // lock held: a race test parks a call here.
    void on_send(std::function<void()> hook);

    std::vector<RecordedCall> calls() const;
    // How often the class's factory was asked of the fake since this FakeRpcClient began.
    int activations() const;
    // The fake library's live-object count (factories included).
    static std::int64_t live_objects();

private:
    void* m_registration = nullptr;  // the RO_REGISTRATION_COOKIE, whose type has no linkage on Windows
};

// The factory that the fake's library hands out, for the current FakeRpcClient.
HRESULT make_registered_factory(HSTRING className, IActivationFactory** factory) noexcept;

}  // namespace test_support

// For the leak check, which finds it only in binaries that link the fake.
extern "C" FAKE_RPC_CLIENT_API std::int64_t FakeRpcClient_LiveObjects();
