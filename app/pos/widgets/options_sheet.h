#pragma once

// The options sheet: choose a product's options (with the quantity, course, hold and kitchen
// note of a new line) before the line is added, or re-choose the options of a line. It only
// returns a choice; the caller turns it into a command. The rules live in
// `pos/models/option_rules.h`.

#include "pos/models/option_rules.h"

#include <QCoro/QCoroTask>

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace ui {
class AppButton;
}

namespace pos::kit {

class PosTextField;
class QuantityStepper;
class PosChoiceChip;

struct OptionsSheetOptions {
    QString actionLabel = QStringLiteral("Ekle");
    QStringList initialOptionIds;
    /// Quantity, course, hold and note, and the price in the button.
    bool showExtras = true;
};

/// The sheet's content ("options-sheet"); `onSubmit` receives the choice of the submit button.
class OptionsSheet final : public QWidget {
    Q_OBJECT
public:
    OptionsSheet(QList<PosOptionGroup> groups, PosMenuProduct product, OptionsSheetOptions options,
                 std::function<void(const PosLineChoice&)> onSubmit, QWidget* parent = nullptr);

    [[nodiscard]] const PosOptionSelection& selection() const { return m_selection; }
    [[nodiscard]] qint64 quantity() const { return m_quantity; }
    [[nodiscard]] qint64 course() const { return m_course; }
    /// The choice the submit button would give now.
    [[nodiscard]] PosLineChoice choice() const;
    [[nodiscard]] ui::AppButton* submitButton() const { return m_submit; }
    /// The submit button's label now ("Ekle · 150,00 TL").
    [[nodiscard]] QString submitLabel() const;

private:
    void tap(int groupIndex, const QString& optionId);
    void refresh();
    void submit();

    PosMenuProduct m_product;
    OptionsSheetOptions m_options;
    std::function<void(const PosLineChoice&)> m_onSubmit;
    PosOptionSelection m_selection;
    qint64 m_quantity = 1;
    qint64 m_course = 1;
    bool m_hold = false;
    struct GroupView {
        QLabel* rule = nullptr;
        QList<QPair<QString, QWidget*>> rows; // option id, row
    };
    QList<GroupView> m_groupViews;
    QuantityStepper* m_stepper = nullptr;
    QList<PosChoiceChip*> m_courseChips;
    QCheckBox* m_holdSwitch = nullptr;
    PosTextField* m_note = nullptr;
    QLabel* m_problem;
    ui::AppButton* m_submit;
};

/// Opens the options sheet for `product` over `context` (a point-of-sale sheet); completes with
/// the choice, or none when the sheet was dismissed.
QCoro::Task<std::optional<PosLineChoice>> showOptionsSheet(QWidget* context, QList<PosOptionGroup> groups, PosMenuProduct product,
                                                           OptionsSheetOptions options = {});

} // namespace pos::kit
