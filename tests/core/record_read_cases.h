#pragma once

// The shared check of a cloud record's read table: each case's object reads into the expected
// record (its `raw` the object as sent) or into no record and the expected problem.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace record_test {

/// Reads `json` and checks it against `expected` (its `raw` set to `json` when that is an object)
/// or, without one, against no record and `problem`. The record read when one was expected.
template <typename T>
std::optional<T> checkRead(const Json& json, const std::optional<T>& expected, const char* problem)
{
    cloud::RecordRead<T> read = T::fromJson(json);
    if (!expected) {
        EXPECT_FALSE(read.record);
        EXPECT_EQ(read.problem, QString::fromUtf8(problem));
        return std::nullopt;
    }
    EXPECT_TRUE(read.record) << read.problem.toStdString();
    if (!read.record)
        return std::nullopt;
    EXPECT_TRUE(read.problem.isEmpty());
    T wanted = *expected;
    if (json.is_object())
        wanted.raw = json;
    EXPECT_EQ(*read.record, wanted);
    // Unknown keys stay, in the order they came: writes start from this object.
    EXPECT_EQ(read.record->raw.dump(), wanted.raw.dump());
    return std::move(read.record);
}

template <typename T>
struct ReadCase {
    const char* name;
    const char* json;
    /// `raw` is filled in from the input.
    std::optional<T> expected;
    const char* problem;
};

template <typename T>
void expectReads(std::initializer_list<ReadCase<T>> cases)
{
    for (const ReadCase<T>& c : cases) {
        SCOPED_TRACE(c.name);
        (void)checkRead(core::parseJson(c.json), c.expected, c.problem);
    }
}

} // namespace record_test
