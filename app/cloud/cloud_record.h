#pragma once

// Reading the cloud's answers into typed records where they arrive. An entry that is no record
// is a value, not an exception: a list keeps every entry that reads and says what the others
// lacked, so one bad entry neither empties a screen nor goes unnoticed.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace cloud {

/// One entry read as a record, or why it is none.
template <typename T>
struct RecordRead {
    std::optional<T> record;
    /// Set exactly when `record` is empty.
    QString problem;

    [[nodiscard]] static RecordRead ok(T value) { return {std::move(value), {}}; }
    [[nodiscard]] static RecordRead failed(QString why) { return {std::nullopt, std::move(why)}; }
};

/// The records of a list answer, in order, and one line per entry (or answer) that was left out.
template <typename T>
struct RecordList {
    std::vector<T> records;
    QStringList problems;
};

/// Reads each of `entries` with `T::fromJson`; entries of a list handed over (an rvalue) are moved
/// into the records that keep them.
template <typename T, typename Entries>
[[nodiscard]] RecordList<T> readRecordEntries(Entries&& entries)
{
    constexpr bool handedOver = !std::is_lvalue_reference_v<Entries>;
    RecordList<T> list;
    list.records.reserve(entries.size());
    int index = 0;
    for (auto& entry : entries) {
        RecordRead<T> read = handedOver ? T::fromJson(std::move(entry)) : T::fromJson(std::as_const(entry));
        if (read.record)
            list.records.push_back(std::move(*read.record));
        else
            list.problems << QStringLiteral("entry %1: %2").arg(index).arg(read.problem);
        ++index;
    }
    return list;
}

/// Reads each entry of `answer` with `T::fromJson`. An answer that is no list reads as no
/// records and one problem.
template <typename T>
[[nodiscard]] RecordList<T> readRecordList(const Json& answer)
{
    if (!answer.is_array()) {
        RecordList<T> list;
        if (!answer.is_null())
            list.problems << QStringLiteral("the answer is no list");
        return list;
    }
    return readRecordEntries<T>(answer);
}

/// The text `value` holds; empty for any other type.
[[nodiscard]] inline QString recordTextOf(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

/// The text of `key` when it holds a text; empty when missing or of another type.
[[nodiscard]] inline QString recordText(const Json& object, std::string_view key)
{
    return recordTextOf(core::field(object, key));
}

} // namespace cloud
