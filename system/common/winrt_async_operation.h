// Windows.Foundation's asynchronous operation of a result type T and its completion handler,
// with identifiers computed from their signatures. IAsyncInfo comes from the platform.
#pragma once

#include "asyncinfo.h"
#include "winrt_signature.h"

namespace ABI::Windows::Foundation {

// The generic identifiers of IAsyncOperation`1 and AsyncOperationCompletedHandler`1.
inline constexpr GUID IAsyncOperation_generic_iid{
    0x9FC2B0BB, 0xE446, 0x44E2, {0xAA, 0x61, 0x9C, 0xAB, 0x8F, 0x63, 0x6A, 0xF2}};
inline constexpr GUID AsyncOperationCompletedHandler_generic_iid{
    0xFCDCF02C, 0xE5D8, 0x4478, {0x91, 0x5A, 0x4D, 0x90, 0xB7, 0x4B, 0x83, 0xA5}};

template <typename T>
struct IAsyncOperation;

template <typename T>
struct IAsyncOperationCompletedHandler : IUnknown {
    static constexpr IID iid = winrt_signature::pinterface_iid<T>(AsyncOperationCompletedHandler_generic_iid);
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* asyncInfo, AsyncStatus status) = 0;
};

template <typename T>
struct IAsyncOperation : IInspectable {
    using abi_type = typename winrt_signature::traits<T>::abi_type;
    static constexpr IID iid = winrt_signature::pinterface_iid<T>(IAsyncOperation_generic_iid);
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<T>* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<T>** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(abi_type* results) = 0;
};

}  // namespace ABI::Windows::Foundation
