// The operation object of an asynchronous twin. The twin runs its body at once, on the calling
// thread, so the object is finished when the caller first sees it; it keeps the value or the
// failure (as the exception itself, raised again and converted on every read), the Completed
// handler, and its own copies of the string arguments, all under one exclusive lock.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.h"
#include "comkit/failure.h"
#include "comkit/hstring.h"
#include "comkit/implements.h"
#include "comkit/result_slot.h"
#include "comkit/shell.h"
#include "operation_lock.h"

namespace sysprops::operations {

using ABI::Windows::Foundation::AsyncStatus;
using ABI::Windows::Foundation::IAsyncInfo;
using ABI::Windows::Foundation::IAsyncOperation;
using ABI::Windows::Foundation::IAsyncOperationCompletedHandler;
namespace sdk = ABI::Zv::Vorlik::Client::SDKs::SystemPropertiesNativeSDK;

inline constexpr HRESULT cancellation_failure = HRESULT_FROM_WIN32(ERROR_CANCELLED);

// What each result type keeps until it is read.
template <typename T>
struct result_traits {
    using stored = T;
};
template <>
struct result_traits<HSTRING> {
    using stored = comkit::hstring;
};
template <>
struct result_traits<sdk::GetSubscriptionsResponseEx> {
    using stored = comkit::com_ptr<sdk::IGetSubscriptionsResponseEx>;
};

template <typename T>
inline constexpr std::u16string_view operation_class_name = u"";
template <>
inline constexpr std::u16string_view operation_class_name<bool> = u"Windows.Foundation.IAsyncOperation`1<Boolean>";
template <>
inline constexpr std::u16string_view operation_class_name<INT32> = u"Windows.Foundation.IAsyncOperation`1<Int32>";
template <>
inline constexpr std::u16string_view operation_class_name<UINT32> = u"Windows.Foundation.IAsyncOperation`1<UInt32>";
template <>
inline constexpr std::u16string_view operation_class_name<HSTRING> = u"Windows.Foundation.IAsyncOperation`1<String>";
template <>
inline constexpr std::u16string_view operation_class_name<sdk::GetSubscriptionsResponseEx> =
    u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.GetSubscriptionsResponseEx>";
template <>
inline constexpr std::u16string_view operation_class_name<sdk::NavroStartingPointNative> =
    u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.NavroStartingPointNative>";
template <>
inline constexpr std::u16string_view operation_class_name<sdk::RegistrationStateNative> =
    u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.RegistrationStateNative>";
template <>
inline constexpr std::u16string_view operation_class_name<sdk::WindowsLockdownModeNative> =
    u"Windows.Foundation.IAsyncOperation`1<Zv.Vorlik.Client.SDKs.SystemPropertiesNativeSDK.WindowsLockdownModeNative>";

template <typename T>
class async_operation final
    : public comkit::implements<async_operation<T>, IAsyncOperation<T>, IAsyncInfo, comkit::with_weak_references> {
    using traits = result_traits<T>;
    using abi_type = typename IAsyncOperation<T>::abi_type;
    using handler = IAsyncOperationCompletedHandler<T>;

public:
    static constexpr std::u16string_view class_name = operation_class_name<T>;
    static_assert(!class_name.empty(), "every result type names its operation class");

    explicit async_operation(std::vector<comkit::hstring> arguments) noexcept : m_arguments(std::move(arguments)) {}

    const std::vector<comkit::hstring>& arguments() const noexcept { return m_arguments; }

    // Runs the body and completes the operation. A failure of the body is kept, never raised.
    template <typename Body>
    void run(Body&& body) noexcept {
        try {
            typename traits::stored value = body(m_arguments);
            const std::lock_guard lock(m_lock);
            m_value = std::move(value);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            const std::lock_guard lock(m_lock);
            m_failure = failure;
            m_status.store(code_of(failure) == cancellation_failure ? AsyncStatus::Canceled : AsyncStatus::Error,
                           std::memory_order_release);
        }
        complete();
    }

    // IAsyncOperation<T>
    HRESULT STDMETHODCALLTYPE put_Completed(handler* completed) noexcept override {
        AsyncStatus status;
        {
            const std::lock_guard lock(m_lock);
            if (m_handler_assigned) return E_ILLEGAL_DELEGATE_ASSIGNMENT;
            m_handler_assigned = true;
            status = m_status.load(std::memory_order_acquire);
            if (status == AsyncStatus::Started) {
                m_handler = comkit::com_ptr<handler>::copy_from(completed);
                return S_OK;
            }
        }
        // Finished already: the handler runs now, on this thread, with the lock released; what
        // it returns is its own business.
        if (completed) completed->Invoke(this, status);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Completed(handler** completed) noexcept override {
        return comkit::shell(completed, [this] {
            const std::lock_guard lock(m_lock);
            return m_handler;
        });
    }

    HRESULT STDMETHODCALLTYPE GetResults(abi_type* results) noexcept override {
        if (!results) return E_POINTER;
        if constexpr (std::is_pointer_v<abi_type>) *results = nullptr;
        std::exception_ptr failure;
        {
            const std::lock_guard lock(m_lock);
            switch (m_status.load(std::memory_order_acquire)) {
                case AsyncStatus::Completed:
                    // A string or an object goes with the read that takes it; later reads get null.
                    comkit::hand_over(std::move(m_value), results);
                    return S_OK;
                case AsyncStatus::Started: return E_ILLEGAL_METHOD_CALL;
                default: failure = m_failure;
            }
        }
        return raise_and_convert(failure);
    }

    // IAsyncInfo
    HRESULT STDMETHODCALLTYPE get_Id(UINT32* id) noexcept override {
        return comkit::shell(id, [] { return UINT32{1}; });
    }

    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) noexcept override {
        return comkit::shell(status, [this] { return m_status.load(std::memory_order_acquire); });
    }

    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* errorCode) noexcept override {
        return comkit::shell(errorCode, [this] {
            std::exception_ptr failure;
            {
                const std::lock_guard lock(m_lock);
                failure = m_failure;
            }
            return failure ? raise_and_convert(failure) : S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE Cancel() noexcept override {
        const std::lock_guard lock(m_lock);
        if (m_status.load(std::memory_order_acquire) == AsyncStatus::Started) {
            m_failure = std::make_exception_ptr(comkit::platform_failure(cancellation_failure, nullptr));
            m_status.store(AsyncStatus::Canceled, std::memory_order_release);
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Close() noexcept override { return S_OK; }

private:
    void complete() noexcept {
        comkit::com_ptr<handler> completed;
        AsyncStatus status;
        {
            const std::lock_guard lock(m_lock);
            AsyncStatus started = AsyncStatus::Started;
            m_status.compare_exchange_strong(started, AsyncStatus::Completed, std::memory_order_acq_rel);
            status = m_status.load(std::memory_order_acquire);
            completed = std::move(m_handler);
        }
        if (completed) completed->Invoke(this, status);
    }

    static HRESULT code_of(const std::exception_ptr& failure) noexcept {
        try {
            std::rethrow_exception(failure);
        } catch (const comkit::platform_failure& platform) {
            return platform.code();
        } catch (...) {
            return E_FAIL;
        }
    }

    static HRESULT raise_and_convert(const std::exception_ptr& failure) noexcept {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            return comkit::to_hresult();
        }
    }

    operation_lock m_lock;
    std::atomic<AsyncStatus> m_status{AsyncStatus::Started};
    typename traits::stored m_value{};
    std::exception_ptr m_failure;
    comkit::com_ptr<handler> m_handler;
    bool m_handler_assigned = false;
    const std::vector<comkit::hstring> m_arguments;
};

}  // namespace sysprops::operations
