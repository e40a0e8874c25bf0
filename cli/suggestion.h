// What a person probably meant by a word that names nothing: the closest accepted name, for a
// "did you mean" after a mistyped command, option or argument.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sysprops_cli {

// The name nearest to `word` (a letter left out, added, changed or two swapped count as one
// edit), when it is near enough to be a slip rather than another word; else nothing.
std::optional<std::string_view> nearest_name(std::string_view word, std::span<const std::string_view> names);

// " (did you mean 'NAME'?)" for the nearest name, or nothing when none is near.
std::string did_you_mean(std::string_view word, std::span<const std::string_view> names);

// The names as "a, b or c", for a message that lists what is accepted.
std::string listed(std::span<const std::string_view> names);

}  // namespace sysprops_cli
