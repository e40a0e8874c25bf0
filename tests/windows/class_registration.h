// The Windows test binaries' start. The component and the RPC client (or its scripted fake) are
// named by each binary's own manifest, as an unpackaged application names them; only the
// Windows.Data.Json classes, which Windows itself serves and Wine lacks, are written where
// Windows keeps its own classes: in the machine's registry (the build tree's Wine prefix).
#pragma once

namespace test_support {

// Registers the three JSON classes for Windows.Data.Json.dll beside this program; false, having
// said which, when one cannot be written.
bool register_json_classes();

// main() of a test binary: registers them, then runs every test and ends the process
// (test_process_end.h).
[[noreturn]] void register_json_classes_and_run_tests(int argc, char** argv);

}  // namespace test_support
