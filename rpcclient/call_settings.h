// The settings of a thread's calls, kept between them: read again, with what a connection is
// made for, only when an environment setting's text has changed since the thread's last call or
// the call names another endpoint, so that a changed setting still counts from the next call on
// while a call as usual reads no setting twice and copies none.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client_settings.h"
#include "transport_types.h"

namespace zvrpc {

class call_settings {
public:
    // This thread's, made at its first call and gone when it ends; or, where the thread cannot
    // keep one (no thread-specific key or no memory for it), `spare`, made here for one call.
    static call_settings& of_this_thread(std::unique_ptr<call_settings>& spare);

    // Brings the settings up to date for a call to `endpoint_name`. Fails with E_INVALIDARG for
    // an endpoint name that is no plain file name, and as read_client_settings does; the next
    // call then reads everything again.
    void update(std::u16string_view endpoint_name);

    const client_settings& settings() const { return *m_settings; }
    const std::string& endpoint() const { return m_endpoint; }  // the endpoint name, ASCII
    const connection_purpose& purpose() const { return *m_purpose; }

    // The storage of the thread's last request frame, for the next one.
    std::vector<std::byte> frame_storage;

private:
    std::string m_texts;  // the settings' texts when m_settings were read (read_setting_texts)
    std::string m_present_texts;
    std::optional<client_settings> m_settings;
    std::u16string m_endpoint_name;  // checked, as the call gave it
    std::string m_endpoint;
    std::optional<connection_purpose> m_purpose;  // for m_endpoint under m_settings
};

}  // namespace zvrpc
