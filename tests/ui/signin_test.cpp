// The road into the application: the root view restores the session or shows the sign-in screen,
// which signs in, resets a password, accepts an invitation and opens the sign-up wizard for an
// invite link; signing out returns to it.

#include "ui_fixture.h"

#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "domain/invite_links.h"
#include "features/signin/password_reset_view.h"
#include "features/signin/registration_hook.h"
#include "features/signin/signin_view.h"
#include "pos/client/pos_connection.h"
#include "shell/restaurant_app.h"
#include "shell/shell_frame.h"
#include "ui/buttons.h"
#include "ui/status.h"

#include "support/app_window.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

using namespace testing_support;
using features::signin::LoginView;
using shell::RestaurantApp;

namespace {

// The text the sign-in screen falls back to for a rejected membership when the server's answer
// brings no message of its own worth showing.
const QString kRejected = QStringLiteral("Divavuda başvurunuz takip merkezi tarafından onaylanmadı. Ayrıntı için merkezinizle görüşün.");

// Parses the recorded body so that tests compare JSON values, which makes key order and spacing
// irrelevant.
Json bodyOf(const RecordedRequest& request)
{
    return core::parseJson(request.body);
}

// Tests prepare the cloud's answers first, then call start(), and from there act on widgets
// through their object names. A test that hands start() a local Api must reset the window before
// that Api goes out of scope, since the fixture's window would otherwise outlive it.
class SignInScreen : public testing::Test {
protected:
    // The maker is set through a free function and not on the fixture, so it would stay for the
    // next test. One maker here also captures a local vector by reference, which must not be
    // called after its test has ended.
    void TearDown() override { features::signin::setRegistrationViewMaker({}); }

    // Puts the application into a fresh window and returns once it has booted, with the session
    // restored or the sign-in shown. A failed ASSERT leaves only this helper, not the calling
    // test.
    void start(cloud::Api& api, QSize size = {1100, 760})
    {
        uitest::ensureTheme();
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The shell behind the sign-in stands still: no workspace start, no hub search.
        RestaurantApp::Options options;
        options.shell.startWorkspace = false;
        options.shell.posConnection = [](core::Preferences&, pos::client::PosWorkspace*, QObject* parent) {
            return new pos::client::FixedPosConnectionView(parent);
        };
        app = new RestaurantApp(api, links, std::move(options));
        // Adding the app to the layout makes the window its parent. The window therefore deletes
        // it, and the app pointer is good only until the window is reset.
        column->addWidget(app);
        window->resize(size);
        window->show();
        ASSERT_TRUE(waitUntil([this] { return app->booted(); }));
        settle();
    }

    void settle() const { testing_support::flushEvents(); }

    // Finds a widget whether or not it is visible, unlike shown(), so a test can read a field of a
    // hidden stage. It needs a window to search.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window->findChild<T*>(key);
    }

    /// A widget of that key that a user can see now.
    QWidget* shown(const QString& key) const { return testing_support::shownIn(window.get(), key); }

    // A missing field is reported here as a test failure and returned as null, which type() and
    // enter() check before they go on.
    QLineEdit* field(const QString& key) const
    {
        auto* line = find<QLineEdit>(key);
        EXPECT_NE(line, nullptr) << key.toStdString();
        return line;
    }

    // Replaces the field's content as a user would. An empty text sends no keys and so leaves the
    // old content in place.
    void type(const QString& key, const QString& text) const
    {
        QLineEdit* line = field(key);
        if (!line)
            return;
        line->setFocus();
        // With everything selected, the new text replaces the old. Without this, typing 12345 and
        // then 1234567 into the same field would join the two.
        line->selectAll();
        // QTest types only ASCII keys; other letters go in as an input method would put them.
        bool ascii = true;
        // One letter outside ASCII sends the whole text through insert(): the ı in "kısa" is
        // U+0131, above 0x80. insert() also replaces the selection.
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(line, text);
        else
            line->insert(text);
    }

    // Presses Return and does not settle, so callers wait for the outcome themselves.
    void enter(const QString& key) const
    {
        if (QLineEdit* line = field(key))
            QTest::keyClick(line, Qt::Key_Return);
    }

    // Clicks only what a user could click: the button must be visible and enabled, or the test
    // records a failure and no click is sent. It settles afterwards, so callers can look at the
    // result at once.
    void press(const QString& key) const
    {
        QWidget* button = shown(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        uitest::click(button);
        settle();
    }

    // Gives an empty text for a banner that is missing or hidden as well as for one without words.
    // Tests use this to wait until a message appears.
    [[nodiscard]] QString bannerText(const QString& key) const
    {
        auto* banner = qobject_cast<ui::InlineBanner*>(shown(key));
        return banner ? banner->text() : QString();
    }

    // Null as long as the first screen is something other than the sign-in page, which is how
    // tests wait for the return to it. It goes through app, so start() must have run.
    [[nodiscard]] LoginView* loginView() const { return qobject_cast<LoginView*>(app->firstScreen()); }
    [[nodiscard]] bool signedInShown() const { return app->shell() != nullptr && app->shell()->isVisible(); }
    /// The error under a field, as the user reads it.
    [[nodiscard]] QString fieldError(const QString& editorKey) const
    {
        QWidget* editor = find<QWidget>(editorKey);
        for (QWidget* up = editor; up; up = up->parentWidget()) {
            if (auto* decoration = qobject_cast<ui::InputDecoration*>(up))
                return decoration->errorText();
        }
        return {};
    }

    // Destruction runs from the bottom up: the window with its app goes first, then the links and
    // the cloud that the app was built with. Keep this order.
    FakeCloud cloud;
    domain::InviteLinks links;
    std::unique_ptr<QWidget> window;
    RestaurantApp* app = nullptr;
};

} // namespace

TEST_F(SignInScreen, EnterInThePasswordSignsInWithTheTrimmedEmailAndShowsTheSignedInSide)
{
    cloud.onJson("POST", "/auth/login", FakeCloud::session());
    start(*cloud.api);
    ASSERT_NE(loginView(), nullptr);

    type("login-email", " a@b.co ");
    type("login-password", " gizli parola ");
    enter("login-password");

    ASSERT_TRUE(waitUntil([this] { return signedInShown(); }));
    const auto sent = cloud.requests("POST", "/auth/login");
    ASSERT_EQ(sent.size(), 1u);
    const Json expected = {{"email", "a@b.co"}, {"password", " gizli parola "}, {"role", "RESTAURANT_STAFF"}};
    EXPECT_EQ(bodyOf(sent[0]), expected);
    settle();
    // The shell's rail carries the signed-in user's name.
    auto* rail = find<shell::NavRail>("nav-rail");
    ASSERT_NE(rail, nullptr);
    EXPECT_EQ(rail->input().userName, QStringLiteral("Ayşe Yılmaz"));
    EXPECT_TRUE(cloud.storedSession().has_value());
}

// Tests the login view alone, without the app around it. Each case gets its own cloud, so no
// stored session or answer carries over from the case before.
TEST_F(SignInScreen, FailedSignInShowsItsTextAndTheInvitationHint)
{
    struct Case {
        int status;
        Json body;
        QString shown;
    };
    // The first two cases expect the same text: a rejection without a message and one with only a
    // general "not allowed" message both fall back to kRejected. A more specific message is shown
    // as sent. The 500 with an empty body gets the client's own text.
    const std::vector<Case> cases = {
        {403, {{"code", "MEMBERSHIP_REJECTED"}}, kRejected},
        {403, {{"code", "MEMBERSHIP_REJECTED"}, {"message", "Bu işlem için yetkiniz yok."}}, kRejected},
        {403, {{"code", "MEMBERSHIP_REJECTED"}, {"message", "Merkeziniz başvurunuzu geri çevirdi."}}, "Merkeziniz başvurunuzu geri çevirdi."},
        {401, {{"message", "E-posta veya parola hatalı."}}, "E-posta veya parola hatalı."},
        {500, Json::object(), "Sunucu şu an yanıt veremiyor."},
    };
    for (const Case& c : cases) {
        FakeCloud failing;
        failing.onJson("POST", "/auth/login", c.body, c.status);
        domain::InviteLinks ownLinks;
        uitest::ensureTheme();
        auto holder = std::make_unique<QWidget>();
        auto* view = new LoginView(*failing.api, std::nullopt, ownLinks, holder.get());
        holder->resize(900, 760);
        view->resize(900, 760);
        holder->show();
        // Hands the holder to the fixture's window so that type(), press() and bannerText() search
        // this view. The app pointer stays null in this test, so loginView() cannot be used.
        window.reset(holder.release());

        type("login-email", "kasa@lokanta.com");
        type("login-password", "parola");
        press("login-submit");
        ASSERT_TRUE(waitUntil([view] { return !view->busy(); })) << c.status;
        settle();
        EXPECT_EQ(bannerText("login-error"), c.shown) << c.body.dump();
        EXPECT_NE(shown("login-invitation-hint"), nullptr) << c.body.dump();
        EXPECT_FALSE(failing.storedSession().has_value());
    }
}

TEST_F(SignInScreen, StoredSessionRestoresStraightIntoTheSignedInSideAfterARestart)
{
    // Written straight into the secret store under the session key, before the new client exists,
    // so the session can reach that client only through its vault.
    cloud.store->setValue(cloud::kSessionKey, QString::fromStdString(FakeCloud::session().dump()));
    // A fresh client over the same secret store, as after starting the program again.
    cloud::Api::Options options;
    options.baseUrl = cloud.apiBase();
    options.client = cloud.client;
    options.vault = cloud::createVault(cloud::kSessionKey, cloud.store);
    cloud::Api restarted(options);
    start(restarted);

    EXPECT_TRUE(signedInShown());
    // The session came from the store, so no sign-in request may have been sent.
    EXPECT_EQ(cloud.count("POST", "/auth/login"), 0);
    // The client is local to this test, so the window that uses it has to go first.
    window.reset();
}

TEST_F(SignInScreen, FailedRestoreShowsItsMessageUntilASignInFails)
{
    // Reading the secret store now fails, so the restore at start ends in an error and the sign-in
    // page opens with a message.
    cloud.store->failReads = true;
    start(*cloud.api);
    ASSERT_NE(loginView(), nullptr);
    EXPECT_EQ(app->restoreError(), RestaurantApp::kRestoreFailed);
    EXPECT_EQ(bannerText("login-error"), QStringLiteral("Kaydedilmiş oturum açılamadı. Yeniden giriş yapabilirsiniz."));
    // The invitation hint belongs to a refused sign-in. A failed restore uses the same banner but
    // must not bring up the hint.
    EXPECT_EQ(shown("login-invitation-hint"), nullptr);

    cloud.onJson("POST", "/auth/login", {{"message", "E-posta veya parola hatalı."}}, 401);
    type("login-email", "kasa@lokanta.com");
    type("login-password", "parola");
    enter("login-password");
    ASSERT_TRUE(waitUntil([this] { return !loginView()->busy(); }));
    settle();
    // Both messages share one banner, and the newer sign-in error takes the place of the start-up
    // message.
    EXPECT_EQ(bannerText("login-error"), QStringLiteral("E-posta veya parola hatalı."));

    // Opening another mode and coming back clears the error: the start-up message returns.
    press("login-forgot");
    press("reset-back");
    EXPECT_EQ(bannerText("login-error"), RestaurantApp::kRestoreFailed);
}

TEST_F(SignInScreen, SignOutReturnsToSignInLeavesNoStoredSessionAndTheNextSessionGetsANewPage)
{
    cloud.onJson("POST", "/auth/logout", {{"data", {{"ok", true}}}});
    cloud.onJson("POST", "/auth/login", FakeCloud::session());
    cloud.signIn();
    start(*cloud.api);
    ASSERT_TRUE(signedInShown());
    // A QPointer turns null when its widget is deleted, so the check further down proves that the
    // old page was destroyed and not merely hidden.
    QPointer<QWidget> firstPage = app->firstScreen();

    // A dialog left open over the page does not outlive the session.
    auto* dialog = new QLabel("açık pencere");
    app->navigator()->push(dialog, {ui::RouteKind::dialog, "dialog"});
    settle();
    // Depth 2 is the page plus the open dialog. After the sign-out the depth must be back at 1,
    // with just the sign-in page left.
    ASSERT_EQ(app->navigator()->depth(), 2);

    // The shell's sign-out (as the palette runs it) asks first, above the open dialog.
    app->shell()->logout();
    ASSERT_TRUE(waitUntil([this] { return shown("confirm-action") != nullptr; }));
    press("confirm-action");
    ASSERT_TRUE(waitUntil([this] { return loginView() != nullptr; }));
    settle();
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_FALSE(cloud.storedSession().has_value());
    EXPECT_FALSE(cloud.api->signedIn());
    EXPECT_TRUE(firstPage.isNull());
    // The request has its own wait, because the sign-in page can show before the server has
    // counted the logout.
    ASSERT_TRUE(waitUntil([this] { return cloud.count("POST", "/auth/logout") == 1; }));

    type("login-email", "kasa@lokanta.com");
    type("login-password", "parola");
    enter("login-password");
    ASSERT_TRUE(waitUntil([this] { return signedInShown(); }));
    // The page carries the generation of the session it was built for. Matching the client's
    // current one shows that it belongs to the second sign-in.
    EXPECT_EQ(app->firstScreen()->property("sessionGeneration").toULongLong(), cloud.api->generation());

    // The rail's user menu signs out of the new session the same way.
    uitest::click(find<QWidget>("user-menu"));
    settle();
    auto* menu = find<QMenu>("user-menu-popup");
    ASSERT_NE(menu, nullptr);
    QAction* logout = nullptr;
    // Looks for the entry by object name, so the test does not depend on its wording or its place
    // in the menu.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QStringLiteral("user-menu-logout"))
            logout = action;
    }
    ASSERT_NE(logout, nullptr);
    logout->trigger();
    ASSERT_TRUE(waitUntil([this] { return shown("confirm-action") != nullptr; }));
    press("confirm-action");
    ASSERT_TRUE(waitUntil([this] { return loginView() != nullptr; }));
    EXPECT_EQ(app->shell(), nullptr);
}

TEST_F(SignInScreen, ASessionTheServerNoLongerKnowsEndsOnTheSignInPageThatSaysWhy)
{
    // The server started afresh: it knows neither the access token nor the refresh token.
    cloud.onJson("GET", "/auth/me", {{"message", "Yetkisiz."}}, 401);
    // The refresh has to fail too. If it succeeded, the client could renew the access token and
    // the session would go on.
    cloud.onJson("POST", "/auth/refresh", {{"message", "Yetkisiz."}}, 401);
    cloud.onJson("POST", "/auth/logout", {{"data", {{"ok", true}}}});
    cloud.onJson("POST", "/auth/login", FakeCloud::session());
    cloud.signIn();
    start(*cloud.api);
    ASSERT_TRUE(signedInShown());
    // The caller still gets the error as an exception. The end of the session is a second effect,
    // seen when the sign-in page comes back.
    EXPECT_THROW(testing_support::runTask(cloud.api->get(QStringLiteral("/auth/me"))), core::ApiException);
    ASSERT_TRUE(waitUntil([this] { return loginView() != nullptr; }));
    settle();
    EXPECT_EQ(bannerText("login-error"), QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın."));
    EXPECT_FALSE(cloud.storedSession().has_value());

    // Signed in again, then out by the user's own choice: nothing to explain then.
    type("login-email", "kasa@lokanta.com");
    type("login-password", "parola");
    enter("login-password");
    ASSERT_TRUE(waitUntil([this] { return signedInShown(); }));
    // A new sign-in clears the notice of the lost session, or it would turn up again after the
    // next ordinary sign-out.
    EXPECT_FALSE(cloud.api->endedNotice().has_value());
    app->shell()->logout();
    ASSERT_TRUE(waitUntil([this] { return shown("confirm-action") != nullptr; }));
    press("confirm-action");
    ASSERT_TRUE(waitUntil([this] { return loginView() != nullptr; }));
    settle();
    // After a sign-out by choice the banner is absent altogether, not just empty.
    EXPECT_EQ(shown("login-error"), nullptr);
}

TEST_F(SignInScreen, ChangeWithoutANewSessionKeepsThePage)
{
    cloud.signIn();
    start(*cloud.api);
    QWidget* page = app->firstScreen();
    Q_EMIT cloud.api->sessionChanged(); // a token refresh notifies without a new generation
    settle();
    // The page is rebuilt for a new session only. If the bare signal were enough, a token refresh
    // would throw away the page the user is working on.
    EXPECT_EQ(app->firstScreen(), page);
}

TEST_F(SignInScreen, PasswordResetSendsTheCodeWithoutItsSpace)
{
    cloud.onJson("POST", "/auth/password-reset/request", {{"data", {{"message", "Kod gönderildi."}}}});
    cloud.onJson("POST", "/auth/password-reset/confirm", {{"data", {{"ok", true}}}});
    start(*cloud.api);
    type("login-email", "  kasa@lokanta.com ");
    type("login-password", "eski");
    press("login-forgot");
    // The address typed on the sign-in form is carried over, already without its outer spaces.
    EXPECT_EQ(field("reset-email")->text(), QStringLiteral("kasa@lokanta.com"));

    enter("reset-email");
    ASSERT_TRUE(waitUntil([this] { return cloud.count("POST", "/auth/password-reset/request") == 1; }));
    ASSERT_TRUE(waitUntil([this] { return shown("reset-code") != nullptr; }));
    settle();
    EXPECT_EQ(bodyOf(cloud.requests("POST", "/auth/password-reset/request")[0]), Json({{"email", "kasa@lokanta.com"}, {"role", "RESTAURANT_STAFF"}}));
    EXPECT_EQ(bannerText("reset-notice"), QStringLiteral("E-postanıza gelen 6 haneli kodu yazın."));
    // The code belongs to the address it was sent to, so the address is locked during the second
    // stage. "Kodu yeniden iste" unlocks it.
    EXPECT_FALSE(field("reset-email")->isEnabled());
    // Enter in the e-mail field sends no second code now.
    enter("reset-email");

    // Codes of the wrong length are refused under the field and send nothing.
    type("reset-password", "yeni parola 1");
    type("reset-repeat", "yeni parola 1");
    // The third code shows that digits are counted and not characters: "12 34 5" is seven
    // characters long but holds five digits, so it is refused like 12345.
    for (const QString& wrong : {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12 34 5")}) {
        type("reset-code", wrong);
        enter("reset-repeat");
        settle();
        EXPECT_EQ(fieldError("reset-code"), QStringLiteral("Kod 6 haneli olmalı.")) << wrong.toStdString();
    }
    // A count of zero says little while a request might still be on its way, so the marker goes
    // through before counting.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/auth/password-reset/confirm"), 0);
    EXPECT_EQ(cloud.count("POST", "/auth/password-reset/request"), 1);

    // The same seven characters' length as the refused "12 34 5", but with six digits: the space
    // is dropped and 123456 is sent.
    type("reset-code", "123 456");
    enter("reset-repeat");
    ASSERT_TRUE(waitUntil([this] { return loginView() && loginView()->mode() == LoginView::Mode::signIn; }));
    settle();
    const auto confirm = cloud.requests("POST", "/auth/password-reset/confirm");
    ASSERT_EQ(confirm.size(), 1u);
    const Json expected = {{"email", "kasa@lokanta.com"}, {"role", "RESTAURANT_STAFF"}, {"code", "123456"}, {"newPassword", "yeni parola 1"}};
    EXPECT_EQ(bodyOf(confirm[0]), expected);
    EXPECT_EQ(field("login-email")->text(), QStringLiteral("kasa@lokanta.com"));
    // The old password typed before the reset must not wait in the form, since it no longer works.
    EXPECT_EQ(field("login-password")->text(), QString());
    EXPECT_EQ(bannerText("login-notice"), QStringLiteral("Şifreniz yenilendi."));
}

TEST_F(SignInScreen, PasswordResetLimitsAndFailures)
{
    // An answer without data still counts as success and leads to the second stage.
    cloud.onJson("POST", "/auth/password-reset/request", {{"data", nullptr}});
    cloud.onJson("POST", "/auth/password-reset/confirm", {{"message", "Kodun süresi dolmuş."}}, 400);
    start(*cloud.api);
    press("login-forgot");
    type("reset-email", "kasa@lokanta.com");
    press("reset-submit");
    ASSERT_TRUE(waitUntil([this] { return shown("reset-code") != nullptr; }));
    settle();
    // Seven leaves room for six digits and one space, as in "123 456".
    EXPECT_EQ(field("reset-code")->maxLength(), 7);
    EXPECT_EQ(field("reset-password")->maxLength(), 128);
    EXPECT_EQ(field("reset-repeat")->maxLength(), 128);

    struct Case {
        QString password;
        QString repeat;
        QString passwordError;
        QString repeatError;
    };
    // Each case breaks one rule, so the error must appear under one field and the other must stay
    // empty. "kısa" is repeated correctly but has 4 characters of the needed 8; the second
    // password is long enough but its repeat differs.
    const std::vector<Case> refused = {
        {"kısa", "kısa", "Yeni şifre en az 8 karakter olmalı.", ""},
        {"yeterince uzun", "başka bir metin", "", "Yeni şifreler aynı değil."},
    };
    // A valid code, so that a refusal below can only come from the passwords.
    type("reset-code", "654321");
    for (const Case& c : refused) {
        type("reset-password", c.password);
        type("reset-repeat", c.repeat);
        enter("reset-repeat");
        settle();
        EXPECT_EQ(fieldError("reset-password"), c.passwordError) << c.password.toStdString();
        EXPECT_EQ(fieldError("reset-repeat"), c.repeatError) << c.repeat.toStdString();
    }
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/auth/password-reset/confirm"), 0);

    // A failed confirmation keeps the notice, adds the error and stays in the second stage.
    type("reset-password", "yeni parola 1");
    type("reset-repeat", "yeni parola 1");
    enter("reset-repeat");
    ASSERT_TRUE(waitUntil([this] { return !bannerText("reset-error").isEmpty(); }));
    EXPECT_EQ(bannerText("reset-error"), QStringLiteral("Kodun süresi dolmuş."));
    EXPECT_EQ(bannerText("reset-notice"), QStringLiteral("E-postanıza gelen 6 haneli kodu yazın."));
    EXPECT_NE(shown("reset-code"), nullptr);

    // "Kodu yeniden iste" goes back to the first stage with an empty code field.
    press("reset-again");
    EXPECT_EQ(shown("reset-code"), nullptr);
    EXPECT_TRUE(field("reset-email")->isEnabled());
    // The code field is hidden in the first stage but still exists, and field() finds it there.
    // Its old code must be gone, since a new one will be sent.
    EXPECT_EQ(field("reset-code")->text(), QString());
    EXPECT_TRUE(bannerText("reset-notice").isEmpty());
}

TEST_F(SignInScreen, InvitationSignsInWithTheCodeWithoutItsSpace)
{
    // Accepting an invitation is answered with a full session, so the user is signed in without a
    // separate login request.
    cloud.onJson("POST", "/auth/staff-invitation/accept", FakeCloud::session());
    start(*cloud.api);
    type("login-email", "garson@lokanta.com");
    press("login-invitation");
    ASSERT_NE(shown("staff-invitation-form"), nullptr);
    EXPECT_EQ(field("invitation-email")->text(), QStringLiteral("garson@lokanta.com"));

    // A password of 129 characters can be typed and is refused.
    type("invitation-code", "123 456");
    type("invitation-password", QString(129, QLatin1Char('a')));
    type("invitation-repeat", QString(129, QLatin1Char('a')));
    enter("invitation-repeat");
    settle();
    // The reset form stops at 128 characters, but this field takes the 129th. A cut would go
    // unnoticed and set a password other than the one typed, whereas a refusal tells the user.
    EXPECT_EQ(field("invitation-password")->text().size(), 129);
    EXPECT_EQ(fieldError("invitation-password"), QStringLiteral("Yeni şifre en fazla 128 karakter olabilir."));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/auth/staff-invitation/accept"), 0);

    type("invitation-password", "ilk parolam 1");
    type("invitation-repeat", "ilk parolam 1");
    enter("invitation-repeat");
    ASSERT_TRUE(waitUntil([this] { return signedInShown(); }));
    const auto sent = cloud.requests("POST", "/auth/staff-invitation/accept");
    ASSERT_EQ(sent.size(), 1u);
    // Unlike the sign-in and reset requests, this one carries no role.
    const Json expected = {{"email", "garson@lokanta.com"}, {"code", "123456"}, {"newPassword", "ilk parolam 1"}};
    EXPECT_EQ(bodyOf(sent[0]), expected);
}

// The server accepts the code and returns a session, but that session has no restaurant. The
// client must refuse it before storing anything and stay on the sign-in page.
TEST_F(SignInScreen, InvitationForAnAccountWithoutRestaurantAccessStoresNothing)
{
    SessionFields noRestaurant;
    noRestaurant.restaurantId = "";
    cloud.onJson("POST", "/auth/staff-invitation/accept", FakeCloud::session(noRestaurant));
    start(*cloud.api);
    press("login-invitation");
    type("invitation-email", "garson@lokanta.com");
    type("invitation-code", "123456");
    type("invitation-password", "ilk parolam 1");
    type("invitation-repeat", "ilk parolam 1");
    press("invitation-submit");
    ASSERT_TRUE(waitUntil([this] { return !bannerText("invitation-error").isEmpty(); }));
    EXPECT_EQ(bannerText("invitation-error"), QStringLiteral("Bu hesabın restoran erişimi yok."));
    EXPECT_FALSE(cloud.storedSession().has_value());
    EXPECT_NE(loginView(), nullptr);
}

TEST_F(SignInScreen, WithoutAServerAddressNothingCanBeSent)
{
    cloud::Api::Options options;
    options.baseUrl = QString();
    options.client = cloud.client;
    options.vault = cloud::createVault(cloud::kSessionKey, cloud.store);
    cloud::Api unconfigured(options);
    // With a wizard maker set, the sign-up button is disabled because of the missing address and
    // not for want of a wizard.
    features::signin::setRegistrationViewMaker(
        [](cloud::Api&, features::signin::RegistrationClose, std::optional<QString>) { return new QWidget(); });
    start(unconfigured);

    EXPECT_EQ(bannerText("login-api-base-missing"), QStringLiteral("Sunucu adresi ayarlanmamış (VELMORA_API_BASE)."));
    for (const char* key : {"login-submit", "login-invitation", "login-forgot", "open-registration"}) {
        QWidget* button = shown(key);
        ASSERT_NE(button, nullptr) << key;
        EXPECT_FALSE(button->isEnabled()) << key;
    }
    type("login-email", "kasa@lokanta.com");
    type("login-password", "parola");
    // Enter in the password field does not go through the disabled button, so sending has to be
    // refused on this path as well.
    enter("login-password");
    settle();
    EXPECT_FALSE(loginView()->busy());
    EXPECT_EQ(cloud.count("POST", "/auth/login"), 0);
    // Takes the app down while the local client it was started with still exists.
    window.reset();
}

TEST_F(SignInScreen, InviteLinkOpensTheWizardWithItsCodeFromAnyMode)
{
    // Holds one entry for each wizard made, with the code it was given, or none. Its size shows
    // whether a link opened exactly one wizard.
    std::vector<std::optional<QString>> opened;
    features::signin::setRegistrationViewMaker([&opened](cloud::Api&, features::signin::RegistrationClose close, std::optional<QString> code) {
        opened.push_back(code);
        auto* wizard = new QWidget();
        // Stands in for the end of a sign-up: calling close with an address is what brings that
        // address and the notice to the sign-in form.
        auto* finish = new ui::AppButton("Bitir", [close] { close(QStringLiteral("yeni@lokanta.com")); });
        finish->setObjectName("wizard-finish");
        (new QVBoxLayout(wizard))->addWidget(finish);
        return wizard;
    });
    // A code waiting before the screen exists opens the wizard as soon as it shows.
    links.receive("velmora-restaurant://uye-ol?kod=1234");
    start(*cloud.api);
    ASSERT_EQ(opened.size(), 1u);
    // The code is the value of kod in the link, here 1234.
    EXPECT_EQ(opened[0], std::optional<QString>("1234"));
    EXPECT_EQ(loginView()->mode(), LoginView::Mode::registration);
    EXPECT_NE(shown("registration-1234"), nullptr);
    // The code is used up once the wizard opens. If it stayed pending, the same link could open
    // the wizard again.
    EXPECT_FALSE(links.pending().has_value());

    // Finishing the wizard returns to the form with the e-mail address and the notice.
    press("wizard-finish");
    EXPECT_EQ(loginView()->mode(), LoginView::Mode::signIn);
    EXPECT_EQ(field("login-email")->text(), QStringLiteral("yeni@lokanta.com"));
    EXPECT_EQ(bannerText("login-notice"), QStringLiteral("Başvurunuz merkezinize iletildi."));

    // A link that arrives while the password reset is shown switches straight to the wizard.
    press("login-forgot");
    ASSERT_NE(shown("password-reset"), nullptr);
    // Links passed on by another start of the program come as a list, while the first one above
    // came as a single text.
    links.receiveForwarded({"velmora-restaurant://uye-ol?kod=5678"});
    settle();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::optional<QString>("5678"));
    EXPECT_EQ(shown("password-reset"), nullptr);
    EXPECT_NE(shown("registration-5678"), nullptr);

    // The sign-up line opens it without a code.
    loginView()->closeRegistration();
    settle();
    press("open-registration");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_FALSE(opened[2].has_value());
}

// Pictures of the screens for a person to look at: VELMORA_SCREENSHOTS names the folder.
TEST_F(SignInScreen, Screenshots)
{
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    // Without the folder the test counts as skipped, so ordinary runs write no pictures.
    if (folder.isEmpty())
        GTEST_SKIP() << "set VELMORA_SCREENSHOTS to a folder to take the pictures";
    // The failed read puts the start-up message on the first picture.
    cloud.store->failReads = true;
    start(*cloud.api);
    // save() does not create folders, so a folder that does not exist makes this fail.
    EXPECT_TRUE(window->grab().save(folder + "/signin-startup-message.png"));
    type("login-email", "kasa@lokanta.com");
    press("login-forgot");
    EXPECT_TRUE(window->grab().save(folder + "/signin-password-reset.png"));
    press("reset-back");
    press("login-invitation");
    EXPECT_TRUE(window->grab().save(folder + "/signin-invitation.png"));
    // The window is narrowed while the invitation form is open, and the way back then gives a
    // sign-in form at 420 px for the last picture.
    window->resize(420, 760);
    settle();
    press("invitation-back");
    EXPECT_TRUE(window->grab().save(folder + "/signin-compact.png"));
}
