// Files of the service (profile, journal) are UTF-8; an unpaired surrogate, which UTF-8 cannot
// hold, is written in the generalized three-byte form, so that every string survives a save.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sysprops {

std::string to_file_text(std::u16string_view text);

// The text of well-formed bytes (surrogates in their three-byte form included); nullopt for
// anything else, with `bad_at` set to the offset of the first byte that is not part of a
// well-formed sequence. Nothing is ever replaced: a byte that means nothing is the writer's
// mistake, and saving U+FFFD back in its place would lose what was there.
std::optional<std::u16string> from_file_text(std::string_view bytes, std::size_t& bad_at);

}  // namespace sysprops
