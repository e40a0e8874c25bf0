// main() of every Windows test binary that calls the component or the JSON classes: the JSON
// classes registered (class_registration.h), then the tests.
#include "class_registration.h"

int main(int argc, char** argv) { test_support::register_json_classes_and_run_tests(argc, argv); }
