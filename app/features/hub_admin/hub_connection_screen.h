#pragma once

// "Ana bilgisayar bağlantısı": how this device is connected to the restaurant's hub, with three
// levers: reconnect, a hub address typed by hand when discovery cannot find the hub, and
// disconnecting this device from the hub. The page reads the shell's connection and calls it;
// the connection does the discovery, pairing and reconnecting.

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace core {
class Preferences;
}

namespace ui {
class AppButton;
class AppTextField;
class InlineBanner;
class WrappedText;
} // namespace ui

namespace pos::client {
class PosConnection;
class PosConnectionView;
} // namespace pos::client

namespace features::hub_admin {

class HubConnectionScreen final : public QWidget {
    Q_OBJECT
public:
    /// `preferences` is written directly only when no shell connection is above the page.
    explicit HubConnectionScreen(core::Preferences* preferences = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& savedAddress() const { return m_savedAddress; }
    [[nodiscard]] const std::optional<QString>& addressError() const { return m_addressError; }
    [[nodiscard]] bool savingAddress() const { return m_savingAddress; }
    [[nodiscard]] bool unpairing() const { return m_unpairing; }
    [[nodiscard]] bool retrying() const { return m_retrying; }

    void retry();
    void saveAddress(bool clearing);
    void unpair();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runRetry(QPointer<HubConnectionScreen> self, QPointer<pos::client::PosConnectionView> view);
    static QCoro::Task<void> runUnpair(QPointer<HubConnectionScreen> self);
    void follow();
    void readStoredAddressOnce();
    void refresh();

    core::Preferences* m_preferences;
    QPointer<pos::client::PosConnectionView> m_view;
    QPointer<pos::client::PosConnection> m_connection;
    QMetaObject::Connection m_viewLink;
    std::optional<QString> m_addressError;
    std::optional<QString> m_savedAddress;
    bool m_readOnce = false;
    bool m_savingAddress = false;
    bool m_unpairing = false;
    bool m_retrying = false;

    QWidget* m_empty = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_chipHolder = nullptr;
    ui::WrappedText* m_address = nullptr;
    ui::WrappedText* m_cloud = nullptr;
    ui::WrappedText* m_pending = nullptr;
    ui::WrappedText* m_error = nullptr;
    ui::AppButton* m_retry = nullptr;
    QWidget* m_manualCard = nullptr;
    ui::AppTextField* m_field = nullptr;
    ui::WrappedText* m_note = nullptr;
    ui::InlineBanner* m_memoryOnly = nullptr;
    ui::AppButton* m_save = nullptr;
    ui::AppButton* m_clear = nullptr;
    QWidget* m_deviceCard = nullptr;
    ui::AppButton* m_unpair = nullptr;
};

} // namespace features::hub_admin
