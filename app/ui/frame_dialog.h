#pragma once

// The run of a plain dialog frame whose only actions are Vazgeç and one more: pickers and
// one-field questions that close with their value.

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace ui {

class AppButton;
class DialogFrame;

/// How `runFrameDialog` opens a frame.
struct FrameDialogOptions {
    QString name; // the route's name
    int maxWidth = 560;
    QString cancelKey; // the key of Vazgeç (none: no key)
    AppButton* action = nullptr; // after Vazgeç, when the dialog has one
};

/// Adds Vazgeç (which closes with no result) and the action to `frame`, opens it as a dialog over
/// `context` and completes with the value the dialog was closed with; none when it was
/// cancelled or dismissed.
QCoro::Task<std::optional<QVariant>> runFrameDialog(QWidget* context, DialogFrame* frame, FrameDialogOptions options);

} // namespace ui
