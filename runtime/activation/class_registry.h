// Where a runtime class's library is: the built-in classes beside the runtime, then the *.classes
// files of the registry folders (WINRT_CLASS_REGISTRY, colon-separated; by default the runtime's
// own folder). Each file holds lines "ClassName=library", a relative library being relative to
// the file's folder; blank lines and lines starting with # say nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The absolute path of the library that serves a class, if any. Reads the registry on first use.
std::optional<std::string> library_of_class(std::u16string_view className);

// Makes the next lookup read the registry again.
void forget_class_registry() noexcept;

}  // namespace runtime
