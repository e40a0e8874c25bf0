// main() of a Windows test binary that registers no class: runs every test, then ends.
#include <gtest/gtest.h>

#include "test_process_end.h"
#include "test_watchdog.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    test_support::start_test_watchdog();
    test_support::end_test_process(RUN_ALL_TESTS());
}
