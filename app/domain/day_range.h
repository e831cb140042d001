#pragma once

// A range of calendar days, first and last included: the orders page's date filter, the
// statements' custom period and the point-of-sale reports' chosen days all speak it.

#include <QDate>

namespace domain {

struct DayRange {
    QDate first;
    QDate last;
    friend bool operator==(const DayRange&, const DayRange&) = default;
};

} // namespace domain
