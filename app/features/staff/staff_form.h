#pragma once

// The form in which an owner or a manager adds a staff member or edits one (name, e-mail,
// role, the kitchen stations of a kitchen member, and for a new member an invitation e-mail or a
// password), and the dialog that asks for the reason of a removal. Neither sends anything: the
// form hands its values to its caller and shows the caller's failure.

#include "pos/models/config.h"
#include "pos/models/staff.h"
#include "ui/fields.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppSelect;
class InlineBanner;
} // namespace ui

namespace features::staff {

enum class StaffLoginMethod { invite, password };

/// The values the form hands to its caller.
struct StaffDraft {
    QString fullName; ///< as typed
    QString email; ///< as typed
    core::RestaurantStaffRole role = core::RestaurantStaffRole::unknown;
    /// For the kitchen role the chosen stations in the order of the station list; else empty.
    QStringList kitchenStationIds;
    /// The password when the password fields are shown and it is not empty.
    std::optional<QString> password;
    friend bool operator==(const StaffDraft&, const StaffDraft&) = default;
};

class StaffForm final : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<void>(StaffDraft draft)>;

    StaffForm(std::optional<pos::RestaurantStaffMember> member, std::vector<core::RestaurantStaffRole> roles, QList<pos::PosStation> stations,
              Submit onSubmit, std::function<void()> onCancel, QWidget* parent = nullptr);
    ~StaffForm() override;

    [[nodiscard]] bool editing() const { return m_member.has_value(); }
    [[nodiscard]] bool askPassword() const { return editing() || m_method == StaffLoginMethod::password; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] std::optional<core::RestaurantStaffRole> role() const { return m_role; }
    [[nodiscard]] StaffLoginMethod method() const { return m_method; }
    /// The stations offered as chips: inactive ones only when already chosen.
    [[nodiscard]] QList<pos::PosStation> offered() const;

    void setRole(std::optional<core::RestaurantStaffRole> role);
    void setMethod(StaffLoginMethod method);
    void toggleStation(const QString& id, bool chosen);
    void submit();

private:
    void refresh();
    void syncChips();
    static QCoro::Task<void> runSubmit(QPointer<StaffForm> self, QCoro::Task<void> task);
    void finishSubmit(std::optional<QString> error);

    std::optional<pos::RestaurantStaffMember> m_member;
    std::vector<core::RestaurantStaffRole> m_roles;
    QList<pos::PosStation> m_stations;
    Submit m_onSubmit;
    std::function<void()> m_onCancel;

    std::optional<core::RestaurantStaffRole> m_role;
    QSet<QString> m_selected;
    StaffLoginMethod m_method = StaffLoginMethod::invite;
    bool m_busy = false;
    std::optional<QString> m_error;
    ui::Form m_form;

    QWidget* m_errorSlot;
    QPointer<ui::InlineBanner> m_errorBanner;
    ui::AppTextField* m_name;
    ui::AppTextField* m_email;
    ui::AppSelect* m_roleSelect;
    QWidget* m_stationsBox;
    QWidget* m_chips;
    std::optional<ui::KeyedRows<QAbstractButton>> m_chipRows;
    QLabel* m_noStations;
    QRadioButton* m_invite = nullptr;
    QRadioButton* m_passwordMethod = nullptr;
    QWidget* m_passwordBox;
    ui::AppTextField* m_password;
    ui::AppTextField* m_repeat;
    ui::AppButton* m_cancel;
    ui::AppButton* m_save;
};

/// The body of the removal question (its title names the member): a reason of at least three
/// characters, handed back trimmed.
class RemoveStaffDialog final : public QWidget {
    Q_OBJECT
public:
    explicit RemoveStaffDialog(QWidget* parent = nullptr);
    [[nodiscard]] ui::AppTextField* reason() const { return m_reason; }
    /// Validates the reason and closes the dialog with it.
    void submit();

private:
    ui::Form m_form;
    ui::AppTextField* m_reason;
};

/// Opens the removal dialog for the member shown as `name`; the trimmed reason, or none when
/// cancelled or dismissed.
QCoro::Task<std::optional<QString>> askStaffRemovalReason(QWidget* context, QString name);

} // namespace features::staff
