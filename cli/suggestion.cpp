#include "suggestion.h"

#include <algorithm>
#include <vector>

namespace sysprops_cli {
namespace {

// Edits between the two texts, an adjacent swap counting as one (optimal string alignment).
std::size_t edits(std::string_view a, std::string_view b) {
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * columns);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * columns + j]; };
    for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
    for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    }
    return at(a.size(), b.size());
}

}  // namespace

std::optional<std::string_view> nearest_name(std::string_view word, std::span<const std::string_view> names) {
    // Up to two slips, and never so many that most of a short word would be changed.
    const std::size_t allowed = std::min<std::size_t>(2, (word.size() + 1) / 3);
    std::optional<std::string_view> best;
    std::size_t best_edits = allowed + 1;
    for (std::string_view name : names) {
        const std::size_t n = edits(word, name);
        if (n < best_edits) {
            best = name;
            best_edits = n;
        }
    }
    return best;
}

std::string did_you_mean(std::string_view word, std::span<const std::string_view> names) {
    const auto name = nearest_name(word, names);
    return name ? " (did you mean '" + std::string(*name) + "'?)" : std::string();
}

std::string listed(std::span<const std::string_view> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace sysprops_cli
