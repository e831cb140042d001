#pragma once

// The one editor of a week of opening hours: a switch and one or two intervals from half-hour
// drop-downs per day, Monday copied to every day, the week checked and handed to the host's save.
// It keeps a draft of its own; the host learns of the new week only through the save.

#include "domain/marketplace/working_week.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
class WrappedText;
} // namespace ui

namespace widgets {

class ModelSwitch;

class MarketplaceWorkingHoursEditor final : public QWidget {
    Q_OBJECT
public:
    /// Stores the week; a failure (an `ApiException` for its message) is shown in the editor.
    using Save = std::function<QCoro::Task<void>(domain::WorkingWeek week)>;
    /// Asked before saving; anything but true stops the save.
    using ConfirmSave = std::function<QCoro::Task<bool>()>;

    struct Options {
        domain::WorkingWeek days;
        int slotsPerDay = 1;
        bool editable = true;
        Save onSave;
        ConfirmSave confirmSave;
    };

    explicit MarketplaceWorkingHoursEditor(Options options, QWidget* parent = nullptr);

    /// New stored days: a different week replaces the draft and clears the error; the same week
    /// leaves unsaved edits alone.
    void setDays(domain::WorkingWeek days);
    void setEditable(bool editable);
    void setSlotsPerDay(int slotsPerDay);

    [[nodiscard]] const domain::WorkingWeek& draft() const { return m_draft; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] int limit() const;
    [[nodiscard]] bool changed() const;
    [[nodiscard]] std::optional<QString> problem() const;
    [[nodiscard]] std::optional<QString> shownMessage() const;
    [[nodiscard]] bool enabledForEditing() const { return m_options.editable && !m_saving; }

    void setOpen(int day, bool open);
    void addSlot(int day);
    void removeSlot(int day, int slot);
    void setSlot(int day, int slot, domain::WorkingSlot value);
    void applyToAll();
    void cancel();
    void save();

Q_SIGNALS:
    /// The user changed the draft (an edit, Monday applied to all, a cancel); new `days` from
    /// the host do not count.
    void draftEdited();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct DayView {
        QPointer<QWidget> row;
        QString structure;
        ModelSwitch* openSwitch = nullptr;
        QLabel* closedNote = nullptr;
        std::vector<QComboBox*> opens;
        std::vector<QComboBox*> closes;
        std::vector<QLabel*> nextDay;
        std::vector<QWidget*> removeButtons;
        ui::AppButton* addButton = nullptr;
    };

    static QCoro::Task<> runSave(QPointer<MarketplaceWorkingHoursEditor> self, domain::WorkingWeek draft, Save onSave, ConfirmSave confirmSave);
    void changeDraft(int day, domain::WorkingDay value);
    void refresh();
    void buildDayRow(int index);
    void updateDayRow(int index);
    [[nodiscard]] QString structureOf(int index) const;
    QComboBox* timeBox(const QString& key, const QString& accessibleName, int day, int slot, bool opening);
    [[nodiscard]] bool compactLayout() const;

    Options m_options;
    domain::WorkingWeek m_draft;
    bool m_saving = false;
    std::optional<QString> m_error;
    bool m_compact = false;

    QVBoxLayout* m_rows;
    std::vector<DayView> m_dayViews;
    QWidget* m_controls;
    ui::AppButton* m_apply;
    ui::WrappedText* m_message;
    ui::AppButton* m_cancel;
    ui::AppButton* m_save;
    QHBoxLayout* m_controlsRow = nullptr;
};

} // namespace widgets
