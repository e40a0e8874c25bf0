// HSTRING: reference-counted heap strings and caller-owned fast-pass references.
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "core/allocation.h"
#include "test_hooks.h"
#include "strings/string_layout.h"

namespace {

using runtime::header_of;
using runtime::heap_string;
using runtime::string_header;

std::size_t bytes_of(UINT32 length) noexcept {
    return sizeof(heap_string) + (static_cast<std::size_t>(length) + 1) * sizeof(WCHAR);
}

// Each thread keeps the memory of the last large string it let go, for its next large string
// that fits in it and needs at least half of it (so that little of a block lies unused): a text
// of megabytes made call after call (a large request) is then written into memory already
// mapped, not onto fresh pages that the allocator took from the system and gave back in
// between. One block a thread, of at most what a frame between the RPC client and the service
// carries. A pthread key frees it when the thread ends: it runs after every thread_local's
// destructor and again for a block kept by a later one, which a thread_local's own destructor
// would not.
constexpr std::size_t kept_from_bytes = 64 * 1024;
constexpr std::size_t kept_up_to_bytes = 16u * 1024 * 1024 + 64;
struct kept_block {
    void* memory;
    std::size_t bytes;
};
thread_local kept_block t_kept_block{};

void free_kept_block(void* memory) noexcept {
    if (t_kept_block.memory == memory) t_kept_block = {};
    runtime::deallocate(memory);
}

// Null when the system has no key to give: then nothing is kept.
const pthread_key_t* kept_block_key() noexcept {
    static const struct key_holder {
        pthread_key_t key{};
        bool made = pthread_key_create(&key, free_kept_block) == 0;
    } holder;
    return holder.made ? &holder.key : nullptr;
}

void* allocate_string(std::size_t bytes) noexcept {
    kept_block& kept = t_kept_block;
    if (kept.memory && bytes <= kept.bytes && bytes >= kept.bytes / 2) {
        if (FAILED(platform::test_hooks::fault_at(PlatformFault_Allocation))) return nullptr;  // as runtime::allocate
        pthread_setspecific(*kept_block_key(), nullptr);
        return std::exchange(kept, {}).memory;
    }
    return runtime::allocate(bytes);
}

// The last large block freed is the one kept. `bytes` may be less than the block holds (a kept
// block served a shorter string): it is kept as that many.
void free_string(void* memory, std::size_t bytes) noexcept {
    const pthread_key_t* key = bytes >= kept_from_bytes && bytes <= kept_up_to_bytes ? kept_block_key() : nullptr;
    if (key && pthread_setspecific(*key, memory) == 0) {
        runtime::deallocate(std::exchange(t_kept_block, {memory, bytes}).memory);
        return;
    }
    runtime::deallocate(memory);
}

// A new heap string of `length` units (length > 0) whose text is not yet written but for its
// NUL, or null without memory.
heap_string* make_unwritten_string(UINT32 length, runtime::string_flags kind) noexcept {
    void* memory = allocate_string(bytes_of(length));
    if (!memory) return nullptr;
    auto* string = new (memory) heap_string{{kind, length, nullptr}, {1}};
    WCHAR* text = string->text();
    text[length] = u'\0';
    string->header.buffer = text;
    platform::test_hooks::string_created();
    return string;
}

// A new heap string holding a copy of `length` units (length > 0), or null without memory.
heap_string* make_heap_string(const WCHAR* source, UINT32 length) noexcept {
    heap_string* string = make_unwritten_string(length, runtime::heap_string_flag);
    if (string) std::memcpy(string->text(), source, static_cast<std::size_t>(length) * sizeof(WCHAR));
    return string;
}

void destroy(heap_string* string) noexcept {
    const std::size_t bytes = bytes_of(string->header.length);
    string->~heap_string();
    free_string(string, bytes);
    platform::test_hooks::string_destroyed();
}

// A buffer that WindowsPreallocateStringBuffer made and nobody has promoted or deleted yet.
heap_string* as_open_buffer(HSTRING_BUFFER buffer) noexcept {
    auto* string = reinterpret_cast<heap_string*>(buffer);
    return string->header.flags == runtime::string_buffer_flag ? string : nullptr;
}

// The buffer that a preallocation of no units hands out, one per thread, so that the callers who
// write its NUL at once never write the same memory.
thread_local WCHAR g_empty_buffer[1] = {u'\0'};

HSTRING handle_of(heap_string* string) noexcept { return reinterpret_cast<HSTRING>(string); }

heap_string* as_heap(HSTRING string) noexcept {
    return header_of(string)->flags == runtime::heap_string_flag ? reinterpret_cast<heap_string*>(string) : nullptr;
}

}  // namespace

extern "C" {

HRESULT WINAPI WindowsCreateString(const WCHAR* sourceString, UINT32 length, HSTRING* string) {
    if (!string) return E_POINTER;
    *string = nullptr;
    if (const HRESULT fault = platform::test_hooks::fault_at(PlatformFault_StringCreate); FAILED(fault)) return fault;
    if (length == 0) return S_OK;
    if (!sourceString) return E_POINTER;
    heap_string* created = make_heap_string(sourceString, length);
    if (!created) return E_OUTOFMEMORY;
    *string = handle_of(created);
    return S_OK;
}

HRESULT WINAPI WindowsCreateStringReference(const WCHAR* sourceString, UINT32 length, HSTRING_HEADER* header,
                                            HSTRING* string) {
    if (!string) return E_POINTER;
    *string = nullptr;
    if (!header) return E_INVALIDARG;
    if (length == 0) return S_OK;
    if (!sourceString) return E_POINTER;
    if (sourceString[length] != u'\0') return E_INVALIDARG;
    auto* reference = new (header) string_header{runtime::reference_string_flag, length, sourceString};
    *string = reinterpret_cast<HSTRING>(reference);
    return S_OK;
}

HRESULT WINAPI WindowsDeleteString(HSTRING string) {
    if (!string) return S_OK;
    heap_string* heap = as_heap(string);
    if (!heap) return S_OK;  // a reference: the caller owns its storage
    if (heap->references.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(heap);
    return S_OK;
}

HRESULT WINAPI WindowsDuplicateString(HSTRING string, HSTRING* newString) {
    if (!newString) return E_POINTER;
    *newString = nullptr;
    if (!string) return S_OK;
    if (heap_string* heap = as_heap(string)) {
        heap->references.fetch_add(1, std::memory_order_relaxed);
        *newString = string;
        return S_OK;
    }
    if (const HRESULT fault = platform::test_hooks::fault_at(PlatformFault_StringCreate); FAILED(fault)) return fault;
    const string_header* reference = header_of(string);
    heap_string* copy = make_heap_string(reference->buffer, reference->length);
    if (!copy) return E_OUTOFMEMORY;
    *newString = handle_of(copy);
    return S_OK;
}

const WCHAR* WINAPI WindowsGetStringRawBuffer(HSTRING string, UINT32* length) {
    if (length) *length = string ? header_of(string)->length : 0;
    return string ? header_of(string)->buffer : u"";
}

UINT32 WINAPI WindowsGetStringLen(HSTRING string) { return string ? header_of(string)->length : 0; }

BOOL WINAPI WindowsIsStringEmpty(HSTRING string) { return WindowsGetStringLen(string) == 0 ? TRUE : FALSE; }

HRESULT WINAPI WindowsCompareStringOrdinal(HSTRING string1, HSTRING string2, INT32* result) {
    if (!result) return E_POINTER;
    UINT32 length1 = 0, length2 = 0;
    const WCHAR* text1 = WindowsGetStringRawBuffer(string1, &length1);
    const WCHAR* text2 = WindowsGetStringRawBuffer(string2, &length2);
    // char16_t compares as the unsigned code unit, which is the ordinal order.
    const auto order = std::lexicographical_compare_three_way(text1, text1 + length1, text2, text2 + length2);
    *result = order < 0 ? -1 : order > 0 ? 1 : 0;
    return S_OK;
}

HRESULT WINAPI WindowsStringHasEmbeddedNull(HSTRING string, BOOL* hasEmbedNull) {
    if (!hasEmbedNull) return E_POINTER;
    UINT32 length = 0;
    const WCHAR* text = WindowsGetStringRawBuffer(string, &length);
    *hasEmbedNull = std::find(text, text + length, u'\0') != text + length ? TRUE : FALSE;
    return S_OK;
}

// A string written in place: the caller fills `length` units and leaves the NUL after them.
// No units make no buffer: a null handle, and a buffer that holds only the NUL.
HRESULT WINAPI WindowsPreallocateStringBuffer(UINT32 length, WCHAR** charBuffer, HSTRING_BUFFER* bufferHandle) {
    if (!charBuffer || !bufferHandle) return E_POINTER;
    *charBuffer = nullptr;
    *bufferHandle = nullptr;
    if (const HRESULT fault = platform::test_hooks::fault_at(PlatformFault_StringCreate); FAILED(fault)) return fault;
    if (length == 0) {
        g_empty_buffer[0] = u'\0';
        *charBuffer = g_empty_buffer;
        return S_OK;
    }
    // The whole allocation, NUL included, must be countable in 32 bits.
    if ((static_cast<std::uint64_t>(length) + 1) * sizeof(WCHAR) + sizeof(heap_string) > UINT32_MAX) {
        return MEM_E_INVALID_SIZE;
    }
    heap_string* buffer = make_unwritten_string(length, runtime::string_buffer_flag);
    if (!buffer) return E_OUTOFMEMORY;
    *charBuffer = buffer->text();
    *bufferHandle = reinterpret_cast<HSTRING_BUFFER>(buffer);
    return S_OK;
}

// The buffer becomes the string, without a copy; the caller must have left its NUL in place.
// On failure the buffer stays the caller's, to delete.
HRESULT WINAPI WindowsPromoteStringBuffer(HSTRING_BUFFER bufferHandle, HSTRING* string) {
    if (!string) return E_POINTER;
    *string = nullptr;
    if (!bufferHandle) return S_OK;
    heap_string* buffer = as_open_buffer(bufferHandle);
    if (!buffer || buffer->text()[buffer->header.length] != u'\0') return E_INVALIDARG;
    buffer->header.flags = runtime::heap_string_flag;
    *string = handle_of(buffer);
    return S_OK;
}

HRESULT WINAPI WindowsDeleteStringBuffer(HSTRING_BUFFER bufferHandle) {
    if (!bufferHandle) return S_OK;
    heap_string* buffer = as_open_buffer(bufferHandle);
    if (!buffer) return E_INVALIDARG;
    destroy(buffer);
    return S_OK;
}
}
