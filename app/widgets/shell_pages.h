#pragma once

// What the shell's pages take from it, and the one-shot request values it hands them.

#include "base/json.h"
#include "ui/shell_scopes.h"

#include <QObject>

#include <functional>
#include <optional>

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class DesktopUpdates;
} // namespace domain

namespace widgets {

/// A one-shot request to a page: the shell sets it to absent and then to the new value, so an
/// equal request still notifies.
class RequestValue final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] const std::optional<Json>& value() const { return m_value; }
    void set(std::optional<Json> value);
    /// Absent, then `value`.
    void request(Json value);

Q_SIGNALS:
    void changed();

private:
    std::optional<Json> m_value;
};

/// The scope of the shell's pages.
class ShellPages final : public ui::CarriedScope {
    Q_OBJECT
public:
    struct Values {
        cloud::Workspace* workspace = nullptr;
        core::Preferences* preferences = nullptr;
        /// The update checker; none where the host has none.
        domain::DesktopUpdates* updates = nullptr;
        RequestValue* orderToOpen = nullptr;
        RequestValue* connectionToOpen = nullptr;
        RequestValue* messagesTabRequest = nullptr;
        RequestValue* messagesOrderRequest = nullptr;
        /// The saved customer the courier page is to be prefilled with.
        std::optional<QString> courierCustomerId;
        int courierRequests = 0;
        std::function<void(std::optional<QString> customerId)> callCourier;
        std::function<void()> afterManualOrder;
    };
    ShellPages(QWidget* host, Values values);

    /// The nearest pages scope; pages are only built inside the shell.
    [[nodiscard]] static ShellPages* of(const QWidget* context);
    [[nodiscard]] const Values& values() const { return m_values; }
    /// Notifies only when the workspace, the courier customer or request counter, the update
    /// checker or the preferences store differ.
    void setValues(Values values);
    ui::CarriedScope* linkTo(QWidget* host) const override;

private:
    Values m_values;
};

} // namespace widgets
