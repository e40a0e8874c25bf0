// Where a failure was raised, taken as a default argument at the caller. std::source_location
// would do, but clang 14's library lacks it; both compilers have the builtins it rests on.
#pragma once

namespace comkit {

struct call_site {
    const char* file = "";
    unsigned line = 0;
    const char* function = "";

    static constexpr call_site here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                    const char* function = __builtin_FUNCTION()) noexcept {
        return {file, line, function};
    }
};

}  // namespace comkit
