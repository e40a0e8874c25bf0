// The test binaries' operator new: every form is a call of the allocation fault point, in this
// binary and in the libraries it loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>

#include "ZVRpcClient_Native.h"
#include "fake_rpc_client.h"
#include "leak_check.h"
#include "mta_usage.h"
#include "platform_testing.h"
#include "roapi.h"
#include "test_objects.h"

namespace kit_tests {
namespace {

// The tests steer one fault point from outside: PlatformTest_CallCount shows whether an allocation
// passed through it, and PlatformTest_FailNthCall with 1 makes the next one fail, once.
class FaultInjectingNew : public test_support::LeakCheckedTest {};

// An alignment of 64 is above what plain operator new guarantees, so the language picks the
// overloads that take an alignment. An int gets the ordinary ones.
struct alignas(64) Wide {
    unsigned char bytes[64];
};

// Each form allocates once and frees what it got; true when the allocation failed.
template <typename T>
bool throwing_single() {
    try {
        // The smart pointer frees the block with the matching form of delete, so the deallocation
        // functions are exercised along with the allocation.
        const std::unique_ptr<T> p(new T);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % alignof(T), 0u);
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    }
}
template <typename T>
bool throwing_array() {
    try {
        // The array form of unique_ptr is needed so that the block goes back through delete[].
        const std::unique_ptr<T[]> p(new T[3]);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % alignof(T), 0u);
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    }
}
template <typename T>
bool nothrow_single() {
    const std::unique_ptr<T> p(new (std::nothrow) T);
    // After a failure the pointer is null and its address 0, which passes any alignment test, so
    // this check holds in both cases and the result alone reports the failure.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % alignof(T), 0u);
    return !p;
}
template <typename T>
bool nothrow_array() {
    const std::unique_ptr<T[]> p(new (std::nothrow) T[3]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % alignof(T), 0u);
    return !p;
}

struct Form {
    const char* name;
    bool (*allocate)();
};

// Two element types times four functions give eight forms: int for the ordinary overloads, Wide
// for the aligned ones.
const Form kForms[] = {
    {"new", throwing_single<int>},
    {"new[]", throwing_array<int>},
    {"nothrow new", nothrow_single<int>},
    {"nothrow new[]", nothrow_array<int>},
    {"aligned new", throwing_single<Wide>},
    {"aligned new[]", throwing_array<Wide>},
    {"aligned nothrow new", nothrow_single<Wide>},
    {"aligned nothrow new[]", nothrow_array<Wide>},
};

TEST_F(FaultInjectingNew, EveryFormFailsWhenArmedAndOnlyThen) {
    for (const Form& form : kForms) {
        const UINT32 calls = PlatformTest_CallCount(PlatformFault_Allocation);
        EXPECT_FALSE(form.allocate()) << form.name << " unarmed";
        // Exactly one more: a form that passed its work on to another counted form would raise the
        // count by two.
        EXPECT_EQ(PlatformTest_CallCount(PlatformFault_Allocation), calls + 1) << form.name << " counts one call";
        PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_OUTOFMEMORY);
        EXPECT_TRUE(form.allocate()) << form.name << " armed";
        // The fault is used up by the failure before it, so the same form has to succeed again
        // without being disarmed.
        EXPECT_FALSE(form.allocate()) << form.name << " fails once";
    }
}

TEST_F(FaultInjectingNew, ZeroBytesStillGiveADistinctBlock) {
    // Both blocks are held at the same time, as equal addresses would otherwise be allowed.
    const std::unique_ptr<char[]> first(new char[0]), second(new char[0]);
    EXPECT_NE(first.get(), nullptr);
    EXPECT_NE(first.get(), second.get());
}

// The fake lives in its own library; its allocations fail as well.
TEST_F(FaultInjectingNew, AllocationsOfLoadedLibrariesFailToo) {
    const MtaUsage mta;
    const test_support::FakeRpcClient rpc;
    const comkit::hstring name(RuntimeClass_ZVRpcClient_Native_RpcClient);
    comkit::com_ptr<ABI::ZVRpcClient_Native::IRpcClientStatics> statics;
    ASSERT_EQ(RoGetActivationFactory(name.get(), comkit::iid_of<ABI::ZVRpcClient_Native::IRpcClientStatics>(),
                                     statics.put_void()),
              S_OK);
    const comkit::hstring endpoint(u"e"), service(u"s"), request(u"{\"long enough to live on the heap\":true}");
    comkit::hstring response;
    INT32 code = 0;
    PlatformTest_FailNthCall(PlatformFault_Allocation, 1, E_OUTOFMEMORY);
    EXPECT_EQ(statics->SendCommand(endpoint.get(), service.get(), 1, request.get(), response.put(), &code),
              E_OUTOFMEMORY);
    EXPECT_TRUE(rpc.calls().empty());
}

}  // namespace
}  // namespace kit_tests
