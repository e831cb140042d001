/*
 * Stacks two pages, a scrolling list built once by the constructor and a form handed over later
 * through setForm, and lets showRecord pick the one in front. The key last opened is remembered,
 * so that a call without a key can tell which card the user is coming back to. setForm has to run
 * before a record is opened, or the list stays in front.
 */
#include "pos/widgets/config_list_form.h"

#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace pos::kit {

namespace {

QVBoxLayout* bareColumn(int spacing = 0)
{
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The first control of `card` a user can tab to (its first button).
QWidget* firstControlOf(QWidget* card)
{
    // isVisibleTo asks about visibility relative to the card, so a control still counts when the
    // page around the card is not on screen, while one hidden inside the card is skipped.
    for (QWidget* child : card->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(card))
            return child;
    }
    return nullptr;
}

} // namespace

ConfigListForm::ConfigListForm(Options options, QWidget* parent)
    : QStackedWidget(parent)
    , m_onAdd(std::move(options.onAdd))
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 16);
    column->setSpacing(12);
    m_top = bareColumn();
    column->addLayout(m_top);
    auto* head = new QHBoxLayout();
    m_count = new ui::WrappedText();
    m_count->setFont(ui::appFont(13, QFont::DemiBold));
    m_count->setColour(ui::palette::ink);
    m_count->setObjectName(options.countKey);
    head->addWidget(m_count, 1);
    m_add = new ui::AppButton(options.addText, {});
    m_add->setObjectName(options.addKey);
    m_add->setLeadingIcon(ui::Icon::add);
    head->addWidget(m_add);
    column->addLayout(head);
    m_lines = bareColumn();
    column->addLayout(m_lines);
    auto* cards = new QWidget();
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(10);
    m_cards.emplace(cardColumn);
    column->addWidget(cards);
    column->addStretch(1);
    m_listView = new ui::KeyboardSafeScroll(content, {}, 208);
    addWidget(m_listView);
}

void ConfigListForm::addLine(QWidget* line, bool aboveCount)
{
    (aboveCount ? m_top : m_lines)->addWidget(line);
}

void ConfigListForm::setForm(QWidget* form)
{
    m_form = form;
    addWidget(form);
}

void ConfigListForm::setCount(const QString& text)
{
    m_count->setText(text);
}

void ConfigListForm::showRecord(const std::optional<QString>& openKey, bool busy)
{
    m_add->setOnPressed(busy ? std::function<void()>() : m_onAdd);
    // Read before m_openKey and the current page change, as it depends on both. With the form open
    // on "a", a call without a key yields "a" here; the next such call finds the list in front and
    // yields none, so later refreshes leave the focus alone.
    const std::optional<QString> closed = !openKey && currentWidget() == m_form ? m_openKey : std::nullopt;
    if (openKey)
        m_openKey = openKey;
    setCurrentWidget(openKey && m_form ? m_form : m_listView);
    if (!closed)
        return;
    // Back from the form: the record just edited stays the current one, for the keyboard too.
    if (QWidget* card = m_cards->row(*closed)) {
        static_cast<ui::KeyboardSafeScroll*>(m_listView)->ensureWidgetVisible(card);
        if (QWidget* control = firstControlOf(card))
            control->setFocus(Qt::OtherFocusReason);
    }
}

void styleConfigCard(QFrame* card, const QString& key, const QString& name)
{
    card->setObjectName(key);
    card->setAccessibleName(name);
    // The id selector keeps this border off frames nested in the card. It matches the object name
    // set above, so both must use the same key.
    card->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:8px;}")
                            .arg(key, ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
}

} // namespace pos::kit
