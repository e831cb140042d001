/*
 * Builds the page of an open session: the user's name above a button that signs out. A press puts
 * the button into its loading state and starts a detached coroutine that awaits the API's logout.
 * The button's handler and the coroutine hold guarded pointers, since the page or the API object
 * may be gone before the request ends.
 */
#include "ui/root/signed_in_root.h"

#include "core/api.h"
#include "core/async.h"
#include "core/json.h"
#include "ui/buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace ui {

namespace {

QString userName(const Json& user)
{
    // The order is the preference: a fullName made only of spaces is empty once trimmed, so name
    // is tried next, then email.
    for (const char* key : {"fullName", "name", "email"}) {
        const QString text = core::textAt(user, key).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QCoro::Task<void> signOut(QPointer<core::Api> api, QPointer<AppButton> button)
{
    if (!api)
        co_return;
    auto task = api->logout();
    co_await std::move(task);
    // The root view replaces this page once the session is gone; a button that survived (the
    // sign-out did not go through) takes presses again.
    if (button)
        button->setLoading(false);
}

} // namespace

QWidget* makeSignedInRoot(core::Api& api)
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("signed-in-root"));
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, palette::page);
    page->setPalette(background);

    auto* column = new QVBoxLayout(page);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(16);
    auto* name = plainLabel(userName(api.user()), appFont(TextStyle::headlineSmall), palette::ink);
    name->setObjectName(QStringLiteral("signed-in-user"));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);

    auto* button = new AppButton(QStringLiteral("Çıkış yap"), {}, ButtonTone::secondary);
    button->setObjectName(QStringLiteral("sign-out"));
    QPointer<core::Api> client(&api);
    QPointer<AppButton> guard(button);
    button->setOnPressed([client, guard] {
        // Set before the coroutine starts, so that its setLoading(false) comes last even when the
        // logout finishes at once.
        if (guard)
            guard->setLoading(true);
        core::fireAndForget(signOut(client, guard), QStringLiteral("sign-out"));
    });
    column->addWidget(button, 0, Qt::AlignCenter);
    return page;
}

} // namespace ui
