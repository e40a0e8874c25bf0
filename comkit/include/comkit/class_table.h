// A library's DllGetActivationFactory over its table of classes: an exact match makes a new
// factory; any other name is refused with the name, as the caller passed it, for the message.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "activation.h"
#include "com_ptr.h"
#include "failure.h"
#include "implements.h"
#include "shell.h"
#include "wide_text.h"

namespace comkit {

struct activatable_class {
    std::u16string_view name;
    com_ptr<IActivationFactory> (*make_factory)();
};

template <typename Factory>
com_ptr<IActivationFactory> make_factory() {
    return as_interface<IActivationFactory>(make_self<Factory>());
}

// Whether `table` serves exactly the classes that `names` lists, each once. A library checks its
// table with it at compile time against the names its build registers, so that neither can gain
// a class that the other lacks.
constexpr bool serves_exactly(std::span<const activatable_class> table,
                              std::span<const std::u16string_view> names) noexcept {
    if (table.size() != names.size()) return false;
    for (const activatable_class& row : table) {
        std::size_t in_table = 0, in_names = 0;
        for (const activatable_class& other : table) in_table += other.name == row.name;
        for (std::u16string_view name : names) in_names += name == row.name;
        if (in_table != 1 || in_names != 1) return false;
    }
    return true;
}

// A new factory of the class that `classes` names exactly so.
inline com_ptr<IActivationFactory> make_factory_named(std::span<const activatable_class> classes,
                                                      std::u16string_view requested) {
    for (const activatable_class& row : classes) {
        if (row.name == requested) return row.make_factory();
    }
    throw_failure(CLASS_E_CLASSNOTAVAILABLE, requested);  // an empty name leaves no message
}

inline HRESULT get_activation_factory(std::span<const activatable_class> classes, HSTRING classId,
                                      IActivationFactory** factory) noexcept {
    return shell(factory, [&] {
        UINT32 length = 0;
        const WCHAR* buffer = WindowsGetStringRawBuffer(classId, &length);
        return make_factory_named(classes, as_u16string_view(buffer, length));
    });
}

// What a library's module.cpp defines its two exports over: its class table, checked at compile
// time against the names that its build registers, and whether the library may go.
template <const auto& Classes, const auto& RegisteredNames>
struct library_module {
    static_assert(serves_exactly(Classes, RegisteredNames),
                  "the class table and the classes that the build registers differ");

    static HRESULT get_activation_factory(HSTRING classId, IActivationFactory** factory) noexcept {
        return comkit::get_activation_factory(Classes, classId, factory);
    }

    // S_OK once no object of the library lives, else S_FALSE.
    static HRESULT can_unload_now() noexcept { return module_object_count.load() == 0 ? S_OK : S_FALSE; }
};

}  // namespace comkit
