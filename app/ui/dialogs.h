#pragma once

// Dialogs that ask the user. They open in the window's modal layer and are awaited; callers
// reach them through `DialogService`, which tests of other screens replace to answer them.

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariant>
#include <QWidget>

#include "base/json_fwd.h"

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace ui {

struct FieldsRequest;
class AppButton;

/// The frame of a dialog: a title row, the content and a row of actions at the end.
class DialogFrame final : public QWidget {
    Q_OBJECT
public:
    explicit DialogFrame(const QString& title, QWidget* parent = nullptr);

    void setTitleTrailing(QWidget* trailing);
    void setContent(QWidget* content);
    /// Adds a button to the action row; `leading` puts it at the row's start.
    void addAction(QWidget* action, bool leading = false);
    [[nodiscard]] QString title() const { return m_title; }

private:
    QString m_title;
    QHBoxLayout* m_titleRow;
    QVBoxLayout* m_contentSlot;
    QHBoxLayout* m_actions;
    int m_leadingCount = 0;
};

/// The object names of a confirmation's route and parts. A screen whose question has to be told
/// apart from any other on it (the kitchen's) gives its own.
struct ConfirmKeys {
    QString route = QStringLiteral("confirm");
    QString dialog = QStringLiteral("confirm-dialog");
    QString body = QStringLiteral("confirm-body");
    QString cancel = QStringLiteral("confirm-cancel");
    QString action = QStringLiteral("confirm-action");
};

struct ConfirmRequest {
    QString title;
    QString body;
    QString action = QStringLiteral("Onayla");
    bool danger = false;
    ConfirmKeys keys;
    /// The least height of both buttons; 0 keeps the buttons' own. Touch screens ask for more.
    int buttonHeight = 0;
};

/// Opens the dialogs that ask the user. The application uses the in-window service; a test may
/// install its own for the life of a scope.
class DialogService {
public:
    virtual ~DialogService() = default;
    /// True only when the action button was pressed; dismissal is false.
    virtual QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) = 0;
    /// None when cancelled; else the save operation's value, or true when it gave none.
    virtual QCoro::Task<std::optional<Json>> editFields(QWidget* context, FieldsRequest request) = 0;

    [[nodiscard]] static DialogService& current();
    /// Installs `service` (null restores the in-window one); answers the previous one.
    static DialogService* setCurrent(DialogService* service);
};

/// The real dialogs, in the modal layer of the context's window.
class InWindowDialogs final : public DialogService {
public:
    QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request) override;
    QCoro::Task<std::optional<Json>> editFields(QWidget* context, FieldsRequest request) override;
};

/// Asks a yes/no question; destructive callers pass `danger`.
QCoro::Task<bool> confirm(QWidget* context, QString title, QString body, QString action = QStringLiteral("Onayla"), bool danger = false);

} // namespace ui
