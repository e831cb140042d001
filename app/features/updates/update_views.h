#pragma once

// What the user sees of the desktop update after start-up: the banner above the shell's pages
// when a new version is ready, the dialog with the version change, the release notes and the
// progress, and the panel of the settings hub. They read the update controller and call its
// operations; they keep no state of their own and follow every change in place.

#include <QCoro/QCoroTask>

#include <QFrame>
#include <QPointer>
#include <QWidget>

namespace domain {
class DesktopUpdates;
}

namespace ui {
class AppButton;
class ElidedLabel;
class WrappedText;
} // namespace ui

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace features::updates {

class UpdateBar;
class UpdateGlyph;
class UpdateProgress;
class UpdateTile;
class VersionChip;

/// Installs the offered version: the dialog where the feed's installer is used (it waits until
/// the dialog closes), else the controller's install at once.
QCoro::Task<> startUpdate(QWidget* context, QPointer<domain::DesktopUpdates> updates);
/// Opens the update dialog as a modal dialog that a tap outside does not close; completes when it closes.
QCoro::Task<> showUpdateDialog(QWidget* context, QPointer<domain::DesktopUpdates> updates);

/// The strip above the page body: "Yeni sürüm hazır" with "Sonra" and "Güncelle", or the
/// progress while an update runs. Hidden unless the controller shows its banner.
class UpdateBanner final : public QFrame {
    Q_OBJECT
public:
    explicit UpdateBanner(domain::DesktopUpdates& updates, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;

private:
    void refresh();

    QPointer<domain::DesktopUpdates> m_updates;
    ui::ElidedLabel* m_text;
    UpdateProgress* m_progress;
    ui::AppButton* m_later;
    ui::AppButton* m_install;
};

/// The dialog's content: title, version change, notes, progress or failure, and the actions.
class UpdateDialog final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateDialog(domain::DesktopUpdates& updates, QWidget* parent = nullptr);
    [[nodiscard]] QString title() const;
    /// Whether Escape or the back gesture may close it now.
    [[nodiscard]] bool closable() const;

private:
    void refresh();
    void closeDialog();

    QPointer<domain::DesktopUpdates> m_updates;
    UpdateTile* m_tile;
    QLabel* m_title;
    QWidget* m_versions;
    VersionChip* m_installed;
    VersionChip* m_offered;
    QWidget* m_notesBlock;
    QLabel* m_notes;
    QScrollArea* m_notesScroll;
    UpdateProgress* m_progress;
    QFrame* m_statusBox;
    QVBoxLayout* m_statusMargins;
    ui::WrappedText* m_status;
    bool m_statusStyled = false;
    bool m_statusFailed = false;
    ui::WrappedText* m_info;
    ui::AppButton* m_cancel;
    ui::AppButton* m_later;
    ui::AppButton* m_install;
};

/// The settings hub's update row: the installed version, the state of the last check and a
/// button to check or to update.
class UpdatePanel final : public QFrame {
    Q_OBJECT
public:
    explicit UpdatePanel(domain::DesktopUpdates& updates, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<domain::DesktopUpdates> m_updates;
    UpdateTile* m_tile;
    QLabel* m_version;
    ui::WrappedText* m_status;
    QLabel* m_checked;
    ui::AppButton* m_button;
    UpdateProgress* m_progress;
};

} // namespace features::updates
