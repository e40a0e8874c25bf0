// FlushProcessWriteBuffers on Linux. What a caller relies on: a thread that wrote a value and
// then (in its own program order) read another, without a fence between, has either made the
// write visible to the caller by the time the call returns, or reads after the point where the
// call began, and so sees what the caller wrote before it.
//
// membarrier's private expedited command gives exactly that: an interrupt to every processor
// that runs a thread of the process (a thread that is not running has passed the barrier of its
// switch); the process registers for it once. Where a kernel lacks it (before 4.14) or a filter
// refuses it, the global command serves: every processor of the system passes a quiescent state,
// slower by milliseconds. Where membarrier is missing altogether, changing the protection of a
// page that the process wrote makes the kernel flush the page's translation on every processor
// that runs the process, which x86 does by an interrupt, the same barrier.
#include "threads/process_barrier.h"

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "windows.h"

namespace runtime {
namespace {

long membarrier_command(int command) noexcept { return syscall(SYS_membarrier, command, 0u, 0); }

// The commands this kernel offers; 0 when it has no membarrier.
int offered_commands() noexcept {
    static const int offered = [] {
        const long mask = membarrier_command(MEMBARRIER_CMD_QUERY);
        return mask < 0 ? 0 : static_cast<int>(mask);
    }();
    return offered;
}

bool private_expedited_registered() noexcept {
    // Registration is the process's, once; every later command of the kind then succeeds.
    static const bool registered = (offered_commands() & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
                                   membarrier_command(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return registered;
}

#if defined(__x86_64__) || defined(__i386__)
// One page of the process's own, only ever touched here, under the lock.
class shootdown_page {
public:
    static shootdown_page* instance() noexcept {
        static shootdown_page* const page = [] {
            const long size = sysconf(_SC_PAGESIZE);
            void* mapped =
                size > 0 ? mmap(nullptr, static_cast<std::size_t>(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                         : MAP_FAILED;
            return mapped == MAP_FAILED ? nullptr : new shootdown_page(mapped, static_cast<std::size_t>(size));
        }();
        return page;
    }

    void flush() noexcept {
        const std::lock_guard lock(m_lock);
        // Written while writable, so that the translation is present and dirty: the kernel skips
        // the flush for a page that no processor can hold.
        if (mprotect(m_page, m_size, PROT_READ | PROT_WRITE) != 0) std::abort();
        std::atomic_ref<int>(*static_cast<int*>(m_page)).fetch_add(1);
        if (mprotect(m_page, m_size, PROT_NONE) != 0) std::abort();
    }

private:
    shootdown_page(void* page, std::size_t size) noexcept : m_page(page), m_size(size) {}
    std::mutex m_lock;
    void* m_page;
    std::size_t m_size;
};
#else
// Elsewhere a translation flush need not interrupt the other processors.
class shootdown_page {
public:
    static shootdown_page* instance() noexcept { return nullptr; }
    void flush() noexcept {}
};
#endif

bool offered(barrier_method method) noexcept {
    switch (method) {
        case barrier_method::private_expedited: return private_expedited_registered();
        case barrier_method::global: return (offered_commands() & MEMBARRIER_CMD_GLOBAL) != 0;
        case barrier_method::page_shootdown: return shootdown_page::instance() != nullptr;
        case barrier_method::best: return true;
    }
    return false;
}

// The methods in the order they are preferred.
constexpr barrier_method kMethods[] = {barrier_method::private_expedited, barrier_method::global,
                                       barrier_method::page_shootdown};

barrier_method best_method() noexcept {
    static const barrier_method best = [] {
        for (barrier_method method : kMethods) {
            if (offered(method)) return method;
        }
        // No way to reach the other threads: a system this runtime does not run on.
        std::abort();
    }();
    return best;
}

bool pass_barrier(barrier_method method) noexcept {
    switch (method) {
        case barrier_method::private_expedited: return membarrier_command(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
        case barrier_method::global: return membarrier_command(MEMBARRIER_CMD_GLOBAL) == 0;
        case barrier_method::page_shootdown:
            if (shootdown_page* page = shootdown_page::instance()) {
                page->flush();
                return true;
            }
            return false;
        case barrier_method::best: break;
    }
    return false;
}

std::atomic<barrier_method> g_method{barrier_method::best};

}  // namespace

bool use_barrier_method(barrier_method method) noexcept {
    if (!offered(method)) return false;
    g_method.store(method, std::memory_order_relaxed);
    return true;
}

}  // namespace runtime

extern "C" void WINAPI FlushProcessWriteBuffers() {
    using runtime::barrier_method;
    barrier_method method = runtime::g_method.load(std::memory_order_relaxed);
    if (method == barrier_method::best) method = runtime::best_method();
    // Each way is a full barrier for the caller too (membarrier on entry and exit, the page by
    // its locked add), as the platform's call is.
    if (!runtime::pass_barrier(method)) {
        // Offered, then refused (a filter installed since): the next method that works serves.
        bool passed = false;
        for (barrier_method fallback : runtime::kMethods) {
            if (fallback != method && runtime::offered(fallback) && runtime::pass_barrier(fallback)) {
                passed = true;
                break;
            }
        }
        if (!passed) std::abort();  // returning would let the caller act on a barrier never passed
    }
}
