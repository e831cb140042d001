#pragma once

// The line sheet: a tapped line's state (sent or not, kitchen progress, complimentary, discount,
// void, paid units), its edits while it has not reached the kitchen (quantity, course, hold,
// options, note) and its follow-up actions. It closes with a `LineSheetResult` and sends nothing.

#include "pos/client/pos_actor.h"
#include "pos/models/check.h"
#include "pos/models/wire.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace ui {
class AppButton;
class ElidedLabel;
} // namespace ui

namespace pos::kit {
class PosChoiceChip;
class PosSheetFrame;
class PosTextField;
class QuantityStepper;
} // namespace pos::kit

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::check {

enum class LineSheetAction { save, fireNow, remove, voidLine, comp, uncomp, discount, served };

struct LineSheetResult {
    LineSheetAction action = LineSheetAction::save;
    std::optional<qint64> quantity;
    pos::Opt<QString> note;
    std::optional<qint64> course;
    std::optional<bool> hold;
    std::optional<QStringList> optionIds;

    /// Whether a `save` changes nothing.
    [[nodiscard]] bool unchanged() const { return !quantity && !note.present() && !course && !hold && !optionIds; }
};

class LineSheet final : public QWidget {
    Q_OBJECT
public:
    LineSheet(pos::client::PosActor actor, bool editable, QString checkId, QString lineId, pos::client::PosStore* store,
              std::function<void(const LineSheetResult&)> onDone, QWidget* parent = nullptr);

    /// The result "Kaydet" would give now.
    [[nodiscard]] LineSheetResult saveResult() const;
    [[nodiscard]] qint64 quantity() const { return m_quantity; }
    [[nodiscard]] bool hold() const { return m_hold; }

private:
    [[nodiscard]] std::optional<pos::PosCheckLine> live() const;
    void refresh();
    void buildEditor();
    [[nodiscard]] QString optionsText(const pos::PosCheckLine& line) const;
    static QCoro::Task<void> pickOptions(QPointer<LineSheet> self);
    void finish(LineSheetAction action);

    pos::client::PosActor m_actor;
    bool m_editable;
    QString m_checkId;
    QString m_lineId;
    QPointer<pos::client::PosStore> m_store;
    std::function<void(const LineSheetResult&)> m_onDone;

    bool m_gone = false;
    pos::PosCheckLine m_initial;
    qint64 m_quantity = 1;
    qint64 m_course = 1;
    bool m_hold = false;
    QStringList m_optionIds;

    pos::kit::PosSheetFrame* m_frame = nullptr;
    QWidget* m_chips = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_chipRows;
    QLabel* m_optionsLine = nullptr;
    QLabel* m_noteLine = nullptr;
    QWidget* m_editor = nullptr;
    pos::kit::QuantityStepper* m_stepper = nullptr;
    QList<pos::kit::PosChoiceChip*> m_courseChips;
    QCheckBox* m_holdSwitch = nullptr;
    QLabel* m_holdCaption = nullptr;
    QWidget* m_optionsBox = nullptr;
    QLabel* m_optionsEditText = nullptr;
    ui::AppButton* m_optionsButton = nullptr;
    pos::kit::PosTextField* m_note = nullptr;
    QWidget* m_actions = nullptr;
    std::optional<ui::KeyedRows<ui::AppButton>> m_actionButtons;
    QWidget* m_footer = nullptr;
    QLabel* m_goneText = nullptr;
    QWidget* m_content = nullptr;
};

/// Opens the line sheet; completes with its result, or none when it was dismissed.
QCoro::Task<std::optional<LineSheetResult>> showLineSheet(QWidget* context, pos::client::PosActor actor, bool editable, QString checkId,
                                                          QString lineId, pos::client::PosStore* store);

} // namespace features::check
