#pragma once

// Short messages of point-of-sale screens, and the toasts of the hub's print failures.

#include "pos/models/bootstrap.h"
#include "ui/status.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace ui {
class SnackBarMessenger;
class ToastHost;
} // namespace ui

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {

/// Messages to the user through the toast host in scope of the widget it was made from; without
/// one a plain snack bar with the text alone; without either nothing. Holds only the two
/// references taken when made (a host deleted since counts as absent).
class PosFeedback final {
public:
    PosFeedback() = default;
    explicit PosFeedback(const QWidget* context);

    void show(const QString& text, ui::StatusTone tone, std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {}) const;
    /// `reportPosFailure` of the failure (a fault is logged as `what`): warning tone for a check
    /// version conflict, else danger.
    void error(QStringView what, std::exception_ptr failure) const;

    [[nodiscard]] bool hasToastHost() const { return !m_toasts.isNull(); }
    [[nodiscard]] bool hasMessenger() const { return !m_messenger.isNull(); }

private:
    QPointer<ui::ToastHost> m_toasts;
    QPointer<ui::SnackBarMessenger> m_messenger;
};

/// Turns the store's print failures into danger toasts over `host` while `host` lives: the text
/// is the event's message, followed by " (Adisyon N)" when it names a check; with a hub client
/// the toast offers "Tekrar dene", which asks the hub to retry the job (a failure of that shows
/// as an error; success shows nothing). The shell attaches one to itself and hands it its store.
class PosPrintFailureToasts final : public QObject {
    Q_OBJECT
public:
    PosPrintFailureToasts(QWidget* host, client::PosStore* store);
    /// Follows another store (a new subscription only when it is another object).
    void setStore(client::PosStore* store);
    [[nodiscard]] client::PosStore* store() const;

    /// The toast text of a failure.
    [[nodiscard]] static QString textOf(const PosHubPrintFailedEvent& event);

private:
    void onFailure(const PosHubPrintFailedEvent& event);
    QPointer<QWidget> m_host;
    QPointer<client::PosStore> m_store;
    QMetaObject::Connection m_subscription;
};

} // namespace pos::kit
