// The rules of how a call's result reaches an application, checked on what a call through the
// statics left (blocking or twin).
#pragma once

#include <string>
#include <string_view>

#include "chain_fixture.h"
#include "statics_calls.h"
#include "text_of.h"
#include "thread_error.h"

namespace e2e {

using test_support::all_operations;
using test_support::arguments;
using test_support::AsyncStatus;
using test_support::call;
using test_support::call_result;
using test_support::catalog_event;
using test_support::command_id_of;
using test_support::name_of;
using test_support::op;
using test_support::way;
using test_support::with_flag;
using test_support::with_text;

// One expectation per rule: a twin returns S_OK and reports through its operation what the
// blocking member returns. `row` names the case.
void expect_outcome(const call_result& got, way w, HRESULT hr, std::string_view answer, std::u16string_view message,
                    const std::string& row);

using test_support::hex;
using test_support::printable;
using test_support::take_thread_error;
using test_support::thread_error;

}  // namespace e2e
