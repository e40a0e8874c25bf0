// Folding a number of the service's answer into an enumeration: each row of a table is a value
// whose number stands for itself, and every number that matches no row takes the table's
// fallback, which need not be its last row nor its last enumerator.
#pragma once

#include <array>
#include <cstddef>

namespace sysprops::operations {

template <typename E, std::size_t Rows>
struct fold_table {
    std::array<E, Rows> rows;
    E otherwise;
};

// Exact comparisons of doubles, in row order: -0 matches 0, NaN matches nothing.
template <typename E, std::size_t Rows>
constexpr E fold(double number, const fold_table<E, Rows>& table) noexcept {
    for (const E row : table.rows) {
        if (number == static_cast<double>(row)) return row;
    }
    return table.otherwise;
}

}  // namespace sysprops::operations
