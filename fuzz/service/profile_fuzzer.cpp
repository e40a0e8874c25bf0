// The profile reader on any file content: the text is accepted or refused with a profile
// error, nothing else. A profile that is accepted is written and read again to the same text,
// and that text survives the file encoding unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "device_profile.h"
#include "fuzz_support.h"
#include "profile_format.h"
#include "wtf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    sysprops::device_state state;
    try {
        state = sysprops::parse_profile(sysprops::decode_profile(bytes));
    } catch (const sysprops::profile_error&) {
        return 0;
    }
    const std::u16string text = sysprops::format_profile(state);
    sysprops::device_state again;
    try {
        again = sysprops::parse_profile(text);
    } catch (const sysprops::profile_error& refused) {
        fuzzing::invariant_broken(std::string("a saved profile is refused: ") + refused.what());
    }
    if (const std::u16string rewritten = sysprops::format_profile(again); rewritten != text) {
        std::size_t at = 0;
        while (at < text.size() && at < rewritten.size() && text[at] == rewritten[at]) ++at;
        const std::size_t from = at < 40 ? 0 : at - 40;
        fuzzing::invariant_broken("a saved profile reads back differently: " +
                                  fuzzing::printable(std::u16string_view(text).substr(from, 80)) + " became " +
                                  fuzzing::printable(std::u16string_view(rewritten).substr(from, 80)));
    }
    std::size_t bad_at = 0;
    fuzzing::require(sysprops::from_file_text(sysprops::to_file_text(text), bad_at) == text,
                     "a saved profile's text survives its file encoding");
    return 0;
}
