#pragma once

// The channel and payment-group filters of the sales tab: the dialog of regular and wide
// screens (one filter at a time) and the bottom sheet of compact screens (both at once). Both
// work on copies and hand back new sets only when the user applies.

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace features::sales {

using SalesLabel = std::function<QString(const QString&)>;

/// The filter dialog: "Tümü" and one check box per choice. None when closed without "Uygula".
QCoro::Task<std::optional<QStringList>> pickSalesFilter(QWidget* context, QString title, QString keyPrefix, QStringList choices, QStringList chosen,
                                                        SalesLabel label);

/// The filter sheet: channel chips and payment-group chips. None when dismissed.
QCoro::Task<std::optional<std::pair<QStringList, QStringList>>> openSalesFilterSheet(QWidget* context, QStringList sources,
                                                                                     QStringList paymentGroups);

/// A selectable chip of the filter sheet.
class SalesFilterChip final : public QAbstractButton {
    Q_OBJECT
public:
    SalesFilterChip(const QString& label, bool selected, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace features::sales
