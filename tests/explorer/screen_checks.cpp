#include "screen_checks.h"

#include "shell/alert_host.h"
#include "support/accessible_tree.h"
#include "support/alert_cover.h"
#include "support/shown_texts.h"
#include "support/text_fits.h"
#include "ui/text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace explorer {

namespace {

bool shownOnScreen(const QWidget* widget, const QWidget* root)
{
    return widget->isVisible() && widget->isVisibleTo(root) && widget->width() > 0 && widget->height() > 0;
}

/// A dialog opened from a screen is its child but a window of its own: its controls are pressed
/// when the dialog is explored, not as the screen's.
bool inRootsWindow(const QWidget* widget, const QWidget* root)
{
    return widget->window() == root->window();
}

/// A part of another control that names itself through its owner (a spin box's line editor, a
/// scroll area's bars, a tab bar's scroll arrows).
bool innerPart(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget))
        return true;
    const QWidget* parent = widget->parentWidget();
    if (!parent)
        return false;
    return qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QTabBar*>(parent)
           || qobject_cast<const QScrollBar*>(parent);
}

bool interactive(const QWidget* widget)
{
    if (innerPart(widget))
        return false;
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
           || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
           || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget);
}

bool insideScrollArea(const QWidget* widget, const QWidget* root)
{
    for (const QWidget* w = widget->parentWidget(); w && w != root; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    }
    return false;
}

QString plainTextOf(const QLabel* label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString shownTextOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return plainTextOf(label);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->echoMode() == QLineEdit::Normal ? line->text() : QString();
    if (const auto* elided = qobject_cast<const ui::ElidedLabel*>(widget))
        return elided->shownText();
    return {};
}

/// A name given by the program (a row read as one unit) that no longer says what the widget
/// shows: a number in it that is drawn nowhere on the widget ("1 × Ayran, 35,00 TL" over a row
/// that shows "6× Ayran 210,00 TL"). Empty when the name agrees.
QString staleName(QWidget* widget)
{
    const QString name = widget->accessibleName();
    const QStringList named = testing_support::numbersIn(name);
    if (named.isEmpty() || widget->isWindow())
        return {};
    const QStringList texts = testing_support::drawnTexts(widget);
    if (texts.isEmpty())
        return {}; // an icon or a drawing: nothing to hold the name against
    const QString shown = texts.join(u' ');
    // A text cut to its room offers the whole of it as its name: that name says what it shows.
    for (const QString& text : texts) {
        const qsizetype cut = text.indexOf(QChar(0x2026));
        if (cut > 0 && name.startsWith(text.left(cut)))
            return {};
    }
    // Amounts ("35,00") and counts ("6") are held apart. A name may add what the widget does not
    // show at all (a quick chip reads its price); where the widget shows amounts (or counts), the
    // name's must be among them.
    const QStringList drawn = testing_support::numbersIn(shown);
    const auto isAmount = [](const QString& number) { return number.contains(u','); };
    for (const QString& number : named) {
        const bool shownOfItsKind = std::any_of(drawn.begin(), drawn.end(), [&](const QString& d) { return isAmount(d) == isAmount(number); });
        if (shownOfItsKind && !drawn.contains(number))
            return QStringLiteral("reads \"%1\" while it shows \"%2\"").arg(name, shown.simplified().left(120));
    }
    return {};
}

} // namespace

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QString text = shownTextOf(widget);
    if (text.isEmpty())
        text = widget->accessibleName();
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("…");
    text.replace(u'\n', u' ');
    return QStringLiteral("%1#%2 \"%3\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text);
}

QStringList rawTexts(const QString& text)
{
    // An upper-case word joined by underscores is a code of the wire, never a text for people.
    static const QRegularExpression code(QStringLiteral("\\b[A-Z][A-Z0-9]+(?:_[A-Z0-9]+)+\\b"));
    static const QRegularExpression portZero(QStringLiteral("(?:\\d{1,3}(?:\\.\\d{1,3}){3}|localhost|\\[[0-9a-fA-F:]+\\]):0(?!\\d)"));
    QStringList found;
    for (auto it = code.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    for (auto it = portZero.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

std::vector<Finding> checkScreen(QWidget* window, const QString& where)
{
    // Read the screen as it is next drawn: layouts first. An answer that arrived during the last
    // turn may have filled a page whose layout request is still queued, and its new rows still
    // have the sizes they were made with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<Finding> findings;
    const auto add = [&](const char* kind, const QWidget* widget, const QString& detail) {
        findings.push_back({QString::fromLatin1(kind), where, describe(widget) + QStringLiteral(": ") + detail});
    };
    // Names as a screen reader reads them, from the accessible tree.
    for (const QString& problem : testing_support::accessibleProblems(window)) {
        const QString kind = problem.startsWith(QLatin1String("unnamed"))              ? QStringLiteral("unnamed")
                             : problem.startsWith(QLatin1String("named by its value")) ? QStringLiteral("value-named")
                                                                                       : QStringLiteral("duplicate");
        findings.push_back({kind, where, problem});
    }
    // What the floating alert cards lie over: in their own corner that is by design (accepted
    // with its reason), anywhere else a fault.
    for (const shell::AlertHost* host : window->findChildren<shell::AlertHost*>()) {
        const QString place = testing_support::stackInItsCorner(*host) ? QStringLiteral("in the stack's corner")
                                                                       : QStringLiteral("out of the stack's corner");
        for (const QString& covered : testing_support::controlsUnderTheCards(*host, host))
            findings.push_back({QStringLiteral("covered"), where, covered + QStringLiteral(": lies under an alert card ") + place});
    }
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!shownOnScreen(widget, window))
            continue;
        if (!testing_support::textOffered(widget))
            add("clipped", widget, QStringLiteral("its text does not fit its room and is offered nowhere else"));
        if (const QString stale = staleName(widget); !stale.isEmpty())
            add("stale-name", widget, stale);
        for (const QString& raw : rawTexts(shownTextOf(widget)))
            add(raw.contains(u':') ? "port-0" : "raw-code", widget, QStringLiteral("shows \"%1\"").arg(raw));
        // A dialog of its own (a file dialog) is a window of its own: its controls keep within it.
        QWidget* own = widget->window() == widget ? window : widget->window();
        if (interactive(widget) && !insideScrollArea(widget, own)) {
            const QRect whole(widget->mapTo(own, QPoint(0, 0)), widget->size());
            const QRect inWindow = whole.intersected(own->rect());
            if (inWindow.width() * inWindow.height() < whole.width() * whole.height() * 9 / 10)
                add("cut-off", widget, QStringLiteral("lies partly outside the window"));
        }
    }
    return findings;
}

std::vector<QWidget*> pressableControls(QWidget* root)
{
    std::vector<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!shownOnScreen(widget, root) || !inRootsWindow(widget, root) || !widget->isEnabled() || innerPart(widget))
            continue;
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) || qobject_cast<QTabBar*>(widget))
            controls.push_back(widget);
    }
    // Reading order: top to bottom, then left to right.
    std::stable_sort(controls.begin(), controls.end(), [root](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(root, QPoint(0, 0));
        const QPoint pb = b->mapTo(root, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return controls;
}

std::vector<QWidget*> editableFields(QWidget* root)
{
    std::vector<QWidget*> fields;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!shownOnScreen(widget, root) || !inRootsWindow(widget, root) || !widget->isEnabled())
            continue;
        if (auto* line = qobject_cast<QLineEdit*>(widget); line && !line->isReadOnly() && !innerPart(line))
            fields.push_back(widget);
        else if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
            fields.push_back(widget);
    }
    return fields;
}

bool endsTheRun(const QWidget* control)
{
    static const QStringList keys = {QStringLiteral("logout"), QStringLiteral("sign-out"), QStringLiteral("signout"),
                                     QStringLiteral("quit"),   QStringLiteral("install"),  QStringLiteral("delete-account")};
    static const QStringList texts = {QStringLiteral("Çıkış yap"), QStringLiteral("Oturumu kapat"),  QStringLiteral("Güncellemeyi kur"),
                                      QStringLiteral("Şimdi kur"), QStringLiteral("Yeniden başlat"), QStringLiteral("Hesabı sil")};
    const QString key = control->objectName().toLower();
    for (const QString& k : keys) {
        if (key.contains(k))
            return true;
    }
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    const QString text = button ? button->text() : QString();
    const QString name = control->accessibleName();
    for (const QString& t : texts) {
        if (text.contains(t) || name.contains(t))
            return true;
    }
    return false;
}

} // namespace explorer
