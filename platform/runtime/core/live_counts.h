// The runtime's own tallies behind PlatformTest_LiveStrings and PlatformTest_LiveObjects.
#pragma once

namespace runtime {

void string_created() noexcept;
void string_destroyed() noexcept;

}  // namespace runtime
