#pragma once

#include "base/api_exception.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace testing_support {

/// Runs the task and returns the ApiException it fails with (a failed expectation when it
/// succeeds).
template <typename T>
core::ApiException failureOf(QCoro::Task<T> task, int waitMs = 10000)
{
    try {
        runTask(std::move(task), waitMs);
    } catch (const core::ApiException& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return core::ApiException(QString());
}

} // namespace testing_support
