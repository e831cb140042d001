// The sign-up wizard behind the sign-in screen: an invite link opens it, the center is looked up
// 350 ms after the last keystroke, the address is chosen from the catalogue, the application is
// sent with its exact body, and a lost answer keeps the user from sending twice for a minute.

#include "cloud/api.h"
#include "domain/address/address_draft.h"
#include "domain/invite_links.h"
#include "features/registration/restaurant_registration_view.h"
#include "features/signin/registration_hook.h"
#include "features/signin/signin_view.h"
#include "platform/desktop_launcher.h"
#include "pos/client/pos_connection.h"
#include "shell/restaurant_app.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include "support/app_window.h"
#include "support/fake_cloud.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <mutex>

using namespace testing_support;
using features::registration::RestaurantRegistrationView;

namespace {

// Builds one option in the shape the catalogue answers with. It serves the fake cloud as well as
// the tests that choose on the draft directly. Without a position the "point" key is left out
// altogether, not set to null.
Json catalogueOption(const std::string& label, std::optional<std::pair<double, double>> at = std::nullopt)
{
    Json o = {{"label", label}};
    if (at)
        o["point"] = {{"latitude", at->first}, {"longitude", at->second}};
    return o;
}

// Runs the whole app in a window against the fake cloud and the test clock. A typical test gives
// the link to links before start(), moves the clock to let a look-up go out, and waits for the
// answer to reach the widgets. Widgets are found by object name, so renaming one in the app breaks
// the helpers here.
class RegistrationWizard : public testing::Test {
protected:
    void SetUp() override
    {
        // The root view installs the real wizard behind the hook.
        features::signin::setRegistrationViewMaker({});
        // The code is the last part of the path. "1234" is the one center this handler knows and
        // other codes get a 404, which the not-found checks depend on. A test that needs another
        // center adds its own handler for that path.
        cloud.on("GET", "/registration/centers/*", [](const RecordedRequest& request) {
            const std::string code = request.path.substr(request.path.rfind('/') + 1);
            if (code == "1234")
                return FakeResponse::json(wrap({{"code", "1234"}, {"name", "Kadıköy Takip Merkezi"}}));
            return FakeResponse::json({{"message", "Merkez bulunamadı."}}, 404);
        });
        // The answer depends on the level alone and not on the choices above it. The neighbourhood
        // has no point while the building number has one, and that last point is what the sent
        // application must carry. An unknown level gets an empty list.
        cloud.on("GET", "/registration/address-options", [](const RecordedRequest& request) {
            const std::string level = request.queryValue("level");
            Json options = Json::array();
            if (level == "PROVINCE")
                options = Json::array({catalogueOption("Ankara"), catalogueOption("İstanbul", {{41.0082, 28.9784}})});
            else if (level == "DISTRICT")
                options = Json::array({catalogueOption("Kadıköy", {{40.99, 29.03}})});
            else if (level == "NEIGHBORHOOD")
                options = Json::array({catalogueOption("Caferağa")});
            else if (level == "STREET")
                options = Json::array({catalogueOption("Moda Caddesi", {{40.984, 29.0262}})});
            else if (level == "BUILDING_NUMBER")
                options = Json::array({catalogueOption("12", {{40.98395, 29.02632}})});
            return FakeResponse::json(wrap({{"status", "AVAILABLE"}, {"options", options}}));
        });
    }

    void TearDown() override
    {
        // The window goes first because it owns the app, whose views work with the cloud and the
        // links of this fixture. After that the maker is cleared, so the wizard installed by this
        // test does not stay behind for the next one.
        window.reset();
        features::signin::setRegistrationViewMaker({});
    }

    void start()
    {
        ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(false));
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        shell::RestaurantApp::Options options;
        options.shell.startWorkspace = false;
        options.shell.posConnection = [](core::Preferences&, pos::client::PosWorkspace*, QObject* parent) {
            return new pos::client::FixedPosConnectionView(parent);
        };
        // No parent is passed, but adding the app to the layout makes the window its owner. The
        // app member is therefore a plain pointer that must not be deleted or used after the
        // window is reset.
        app = new shell::RestaurantApp(*cloud.api, links, std::move(options));
        column->addWidget(app);
        window->resize(1100, 900);
        window->show();
        ASSERT_TRUE(waitUntil([this] { return app->booted(); }));
        settle();
    }

    void settle() const { testing_support::flushEvents(); }

    [[nodiscard]] QWidget* shown(const QString& key) const { return testing_support::shownIn(window.get(), key); }

    // The search goes by type and object name and ignores visibility, so it can return a field
    // that is hidden at the moment. Checks about what the user sees go through shown() instead. A
    // missing field gives null.
    [[nodiscard]] QLineEdit* field(const QString& key) const { return window->findChild<QLineEdit*>(key); }

    // Selecting the old text first makes the new text replace it on both paths. Plain ASCII is
    // sent as key presses. A text with a letter such as "ö" is inserted in one go, because QTest
    // passes characters on as single-byte codes and Turkish letters such as "ş" would not survive
    // that.
    void type(const QString& key, const QString& text) const
    {
        QLineEdit* line = field(key);
        ASSERT_NE(line, nullptr) << key.toStdString();
        line->setFocus();
        line->selectAll();
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(line, text);
        else
            line->insert(text);
    }

    void press(const QString& key) const { testing_support::pressIn(window.get(), key); }

    [[nodiscard]] RestaurantRegistrationView* wizard() const { return window->findChild<RestaurantRegistrationView*>(); }
    [[nodiscard]] ui::AppButton* button(const QString& key) const { return window->findChild<ui::AppButton*>(key); }
    [[nodiscard]] QString banner() const
    {
        // A banner that is not shown gives an empty string, because qobject_cast passes null
        // through. Comparing with QString() is therefore how the tests state that no error is
        // visible.
        auto* error = qobject_cast<ui::InlineBanner*>(shown(QStringLiteral("registration-error")));
        return error ? error->text() : QString();
    }
    [[nodiscard]] QString labelText(const QString& key) const
    {
        // A label that is missing or hidden gives an empty string, so a test reports a differing
        // text instead of following a null pointer.
        auto* label = qobject_cast<QLabel*>(shown(key));
        return label ? label->text() : QString();
    }

    /// Opens the wizard with a looked-up center and walks to the account step, the address
    /// chosen straight on the draft.
    void reachAccountStep()
    {
        // The link has to arrive before start(), since the app opens the wizard for it with the
        // code filled in.
        links.receive(QStringLiteral("velmora-restaurant://uye-ol?kod=1234"));
        start();
        ASSERT_NE(wizard(), nullptr);
        // A code taken from a link is looked up with no typing delay. Moving the clock by zero is
        // enough to let that request go, but the answer still comes over HTTP and has to be waited
        // for.
        clock.advance(0);
        ASSERT_TRUE(waitUntil([this] { return wizard()->center().has_value(); }));
        press("registration-next");
        // The phone number stays empty here and the wizard still moves on to step 2, so that field
        // is optional.
        type("registration-restaurant-name", "Köfteci Ramiz");
        type("registration-full-name", "Ramiz Usta");
        press("registration-next");
        ASSERT_EQ(wizard()->step(), 2);
        domain::AddressDraft* draft = wizard()->draft();
        // Choosing on the draft skips the lists and their requests. The number is the level, from
        // 0 for the province to 4 for the building number, and the levels are filled from the top
        // down. The building's point settles the position, so the step can be left without a pin.
        draft->choose(0, catalogueOption("İstanbul"));
        draft->choose(1, catalogueOption("Kadıköy"));
        draft->choose(2, catalogueOption("Caferağa"));
        draft->choose(3, catalogueOption("Moda Caddesi", {{40.984, 29.0262}}));
        draft->choose(4, catalogueOption("12", {{40.98395, 29.02632}}));
        press("registration-next");
        ASSERT_EQ(wizard()->step(), 3);
        type("registration-email", "ramiz@kofteci.com");
        type("registration-password", "gizli-parola");
        type("registration-password-repeat", "gizli-parola");
    }

    // A click toggles a box, so a second call in the same test would clear both consents again.
    void tickConsents()
    {
        for (const char* key : {"registration-privacy", "registration-terms"}) {
            auto* box = window->findChild<QCheckBox*>(key);
            ASSERT_NE(box, nullptr) << key;
            box->click();
        }
        settle();
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    domain::InviteLinks links;
    std::unique_ptr<QWidget> window;
    shell::RestaurantApp* app = nullptr;
};

} // namespace

TEST_F(RegistrationWizard, InviteLinkOpensTheWizardAndTypingLooksUpOnce350MsAfterTheLastKey)
{
    links.receive(QStringLiteral("velmora-restaurant://uye-ol?kod=5678"));
    start();
    ASSERT_NE(wizard(), nullptr) << "the invite link opened the wizard";
    EXPECT_NE(shown("registration-5678"), nullptr);
    EXPECT_EQ(field("registration-center-code")->text(), QStringLiteral("5678"));
    EXPECT_EQ(labelText("registration-step"), QStringLiteral("Merkez Kodu"));
    EXPECT_NE(shown("registration-center-checking"), nullptr);
    clock.advance(0);
    // Paths given to the server carry the "/v1" prefix, while the helpers of the cloud take the
    // same path without it. A path in the wrong form would match no request.
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/registration/centers/5678", 1));
    ASSERT_TRUE(waitUntil([this] { return shown("registration-center-not-found") != nullptr; }));
    EXPECT_EQ(labelText("registration-center-not-found"), QStringLiteral("Bu kodla bir merkez bulunamadı. Kodu merkezinizden kontrol edin."));

    // "Devam" after a not-found answer does nothing; the field says why.
    press("registration-next");
    // The step stays at 0 without a banner, because the text next to the field already gives the
    // reason.
    EXPECT_EQ(wizard()->step(), 0);
    EXPECT_EQ(banner(), QString());

    // Typing a new code key by key: one look-up, 350 ms after the last change.
    QLineEdit* code = field("registration-center-code");
    code->setFocus();
    code->selectAll();
    // The keys fall at 0, 200, 400 and 600 ms. Each gap is shorter than 350 ms, so each key
    // restarts the wait and the partial codes "1", "12" and "123" are not looked up. The loop ends
    // 200 ms after the last key.
    for (const QChar digit : QStringLiteral("1234")) {
        QTest::keyClick(code, digit.toLatin1());
        clock.advance(200);
    }
    EXPECT_EQ(code->text(), QStringLiteral("1234"));
    // 200 ms from the loop and 149 here make 349, one short of the limit. The single millisecond
    // further down completes 350 and sends the look-up.
    clock.advance(149);
    settle();
    // A count of zero says little while a request might still be on its way, so the marker is
    // passed before the counts are read.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/registration/centers/1234"), 0);
    EXPECT_EQ(cloud.count("GET", "/registration/centers/1"), 0);
    clock.advance(1);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/registration/centers/1234", 1));
    ASSERT_TRUE(waitUntil([this] { return shown("registration-center-found") != nullptr; }));
    EXPECT_EQ(labelText("registration-center-name"), QStringLiteral("Kadıköy Takip Merkezi merkezine başvuruyorsunuz."));
    // A further second with no typing must not repeat the look-up. The total of two below is the
    // one for "5678" from the link and the one for "1234".
    clock.advance(1000);
    settle();
    EXPECT_EQ(cloud.count("GET", "/registration/centers/1234"), 1);
    EXPECT_EQ(cloud.server.requests().size(), 2u) << "nothing but the two look-ups";
}

TEST_F(RegistrationWizard, AnswerForAnOlderCodeIsNeverShownAndPastedLinksLeaveTheirCode)
{
    // The gate holds back the answer for "2345" until the field already holds another code. That
    // makes the late answer certain instead of a matter of timing.
    auto gate = cloud.server.gate();
    cloud.on("GET", "/registration/centers/2345", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap({{"code", "2345"}, {"name", "Eski Merkez"}}));
    });
    start();
    press("open-registration");
    ASSERT_NE(wizard(), nullptr);
    type("registration-center-code", "2345");
    clock.advance(350);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/registration/centers/2345", 1));
    // A pasted invite link leaves only its code, and starts a new look-up.
    QLineEdit* code = field("registration-center-code");
    code->selectAll();
    // The extra "&x=1" shows that the value of kod alone is taken, not the rest of the link after
    // it.
    code->insert(QStringLiteral("velmora-restaurant://uye-ol?kod=1234&x=1"));
    EXPECT_EQ(code->text(), QStringLiteral("1234"));
    // The old answer is let go before the wait for the new code has run out. If it were accepted,
    // the center would be "Eski Merkez", so the name checked below proves that an answer for a
    // code no longer in the field is dropped.
    gate->open();
    clock.advance(350);
    ASSERT_TRUE(waitUntil([this] { return wizard()->center().has_value(); }));
    EXPECT_EQ(wizard()->center()->name, QStringLiteral("Kadıköy Takip Merkezi"));
    settle();
    EXPECT_EQ(labelText("registration-center-name"), QStringLiteral("Kadıköy Takip Merkezi merkezine başvuruyorsunuz."));
}

TEST_F(RegistrationWizard, ACodeSetByAnAssistiveToolIsLookedUpAsIfTyped)
{
    start();
    press("open-registration");
    ASSERT_NE(wizard(), nullptr);
    QLineEdit* code = field("registration-center-code");
    ASSERT_NE(code, nullptr);
    // A screen reader or an automation tool sets the value over the accessibility interface: no key
    // is pressed, the text simply changes (a pasted link is still cut down to its code).
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(code);
    ASSERT_NE(access, nullptr);
    // QLineEdit reports a text set by a program through textChanged and not through textEdited. A
    // look-up tied to textEdited alone would miss this change and leave the user stuck at the
    // first step.
    access->setText(QAccessible::Value, QStringLiteral("velmora-restaurant://uye-ol?kod=1234"));
    EXPECT_EQ(code->text(), QStringLiteral("1234"));
    clock.advance(350);
    ASSERT_TRUE(cloud.server.waitForRequests("GET", "/v1/registration/centers/1234", 1));
    ASSERT_TRUE(waitUntil([this] { return wizard()->center().has_value(); }));
    press("registration-next");
    EXPECT_EQ(wizard()->step(), 1) << "the found center lets the user go on";
    EXPECT_EQ(banner(), QString());
}

TEST_F(RegistrationWizard, WalksEveryStepAndSendsTheExactBody)
{
    // The name in this answer, "Kadıköy Takip", differs on purpose of the check from the looked-up
    // "Kadıköy Takip Merkezi". The success text can then show which of the two is used: the one
    // from the answer.
    cloud.onJson("POST", "/registration/restaurants",
                 wrap({{"id", "app-1"}, {"status", "PENDING_APPROVAL"}, {"center", {{"id", "center-1"}, {"name", "Kadıköy Takip"}}}}));
    links.receive(QStringLiteral("velmora-restaurant://uye-ol?kod=1234"));
    start();
    clock.advance(0);
    ASSERT_TRUE(waitUntil([this] { return shown("registration-center-found") != nullptr; }));
    press("registration-next");
    EXPECT_EQ(labelText("registration-step"), QStringLiteral("Divavuda Bilgileri"));

    // Field rules keep the step.
    press("registration-next");
    // Restaurant name and full name are still empty, so the press is refused and the step stays at
    // 1.
    EXPECT_EQ(wizard()->step(), 1);
    type("registration-restaurant-name", "Köfteci Ramiz");
    type("registration-full-name", "Ramiz Usta");
    type("registration-phone", "0532 000 00 00");
    press("registration-next");
    EXPECT_EQ(labelText("registration-step"), QStringLiteral("Divavuda Adresi"));

    // The address, level by level from the catalogue.
    press("registration-next");
    EXPECT_EQ(wizard()->step(), 2) << "İl, İlçe, Mahalle and Cadde / Sokak are missing";
    const std::pair<const char*, const char*> choices[] = {{"select-province", "address-option-İstanbul"},
                                                           {"select-district", "address-option-Kadıköy"},
                                                           {"select-neighborhood", "address-option-Caferağa"},
                                                           {"select-street", "address-option-Moda Caddesi"},
                                                           {"select-buildingNumber", "address-option-12"}};
    // The levels have to be chosen in this order, as each list belongs to the choice above it. The
    // options arrive from the cloud, so the option is waited for before it is pressed, and the
    // list has to be gone before the next selector is used.
    for (const auto& [selector, choice] : choices) {
        press(QString::fromUtf8(selector));
        ASSERT_TRUE(waitUntil([&] { return shown(QString::fromUtf8(choice)) != nullptr; })) << choice;
        press(QString::fromUtf8(choice));
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("address-options")) == nullptr; }));
    }
    EXPECT_EQ(labelText("address-pin-state"), QStringLiteral("Konum adres listesinden alındı."));
    EXPECT_EQ(shown("address-pin"), nullptr) << "an exact catalogue point needs no pin";
    // The picture is written next to the test program. The test fails if that folder cannot be
    // written to.
    EXPECT_TRUE(window->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-registration.png"))));
    type("extra-apartmentNumber", "3");
    press("registration-next");
    ASSERT_EQ(wizard()->step(), 3);
    EXPECT_EQ(labelText("registration-step"), QStringLiteral("Giriş Bilgileri"));

    // The blanks and capitals are there for the body below: the address is sent without its outer
    // blanks but with its capitals kept.
    type("registration-email", " Ramiz@Kofteci.com ");
    type("registration-password", "gizli-parola");
    type("registration-password-repeat", "gizli-parola");
    EXPECT_EQ(button("registration-next")->label(), QStringLiteral("Başvuruyu gönder"));
    // Without the consents nothing is sent.
    press("registration-next");
    // Both consents are missing at this point, and the privacy notice is the one named first.
    EXPECT_EQ(banner(), QStringLiteral("KVKK aydınlatma metnini okuduğunuzu işaretleyin."));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/registration/restaurants"), 0);

    tickConsents();
    press("registration-next");
    ASSERT_TRUE(waitUntil([this] { return shown("registration-success") != nullptr; }));
    const auto sent = cloud.requests("POST", "/registration/restaurants");
    ASSERT_EQ(sent.size(), 1u);
    // The body is compared as text, so the order of the keys and the way numbers are written count
    // as well as the values. The full text is put together from neighbourhood, street, "No: 12",
    // "Daire: 3" and district/province. A point taken from the catalogue gives RESOLVED and
    // AUTOMATIC.
    EXPECT_EQ(sent[0].body,
              R"({"centerCode":"1234","restaurantName":"Köfteci Ramiz","phone":"0532 000 00 00","fullName":"Ramiz Usta",)"
              R"("email":"Ramiz@Kofteci.com","password":"gizli-parola","pickupAddress":{"label":"Divavuda",)"
              R"("fullText":"Caferağa, Moda Caddesi, No: 12, Daire: 3, Kadıköy/İstanbul","point":{"latitude":40.98395,"longitude":29.02632},)"
              R"("resolutionStatus":"RESOLVED","pinSource":"AUTOMATIC","components":{"province":"İstanbul","district":"Kadıköy",)"
              R"("neighborhood":"Caferağa","street":"Moda Caddesi","buildingNumber":"12","apartmentNumber":"3"}},)"
              R"("acknowledgement":{"version":"2026-09-09","privacyNoticeAcknowledged":true,"termsAccepted":true}})");
    // An applicant has no account yet, so the request must go out without a session.
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    EXPECT_EQ(field("registration-password")->text(), QString()) << "the passwords are emptied after success";

    auto* text = window->findChild<ui::WrappedText*>(QStringLiteral("registration-success-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Kadıköy Takip onaylayınca giriş yapabilirsiniz."));
    press("registration-done");
    // Leaving the success view gives back the sign-in form with the address as it was sent,
    // already trimmed, and a notice about the application.
    auto* login = qobject_cast<features::signin::LoginView*>(app->firstScreen());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->mode(), features::signin::LoginView::Mode::signIn);
    EXPECT_EQ(field("login-email")->text(), QStringLiteral("Ramiz@Kofteci.com"));
    EXPECT_EQ(login->notice(), std::optional<QString>(QStringLiteral("Başvurunuz merkezinize iletildi.")));
}

TEST_F(RegistrationWizard, TimedOutSubmissionDisablesSendingForAMinute)
{
    // The gate keeps the server from answering, so the application has arrived but the app cannot
    // know it. That is the case in which sending again could create a second application.
    auto gate = cloud.server.gate();
    cloud.on("POST", "/registration/restaurants", [gate](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap({{"center", {{"name", "Geç Merkez"}}}}));
    });
    reachAccountStep();
    tickConsents();
    press("registration-next");
    ASSERT_TRUE(cloud.server.waitForRequests("POST", "/v1/registration/restaurants", 1));
    EXPECT_TRUE(button("registration-next")->isLoading());
    EXPECT_FALSE(shown("registration-back")->isEnabled()) << "no way back while sending";
    // The request has been seen by the server before the clock moves, so its time limit is already
    // running. 20 s on the test clock use it up without any real waiting.
    clock.advance(20000);
    ASSERT_TRUE(waitUntil([this] { return !wizard()->submitting(); }));
    settle();
    EXPECT_EQ(banner(), QStringLiteral("Başvurunuz merkeze ulaşmış olabilir. Tekrar göndermeden önce bir dakika bekleyin ve durumu "
                                       "merkezinize sorun."));
    ui::AppButton* send = button("registration-next");
    EXPECT_EQ(send->label(), QStringLiteral("Bir dakika bekleyin"));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(field("registration-password")->text(), QStringLiteral("gizli-parola")) << "inputs stay after a failure";

    // Going back and forth does not end the wait.
    press("registration-back");
    EXPECT_EQ(wizard()->step(), 2);
    press("registration-next");
    EXPECT_EQ(wizard()->step(), 3);
    EXPECT_FALSE(button("registration-next")->isEnabled());
    // Calling submit() directly goes past the disabled button. The count stays at 1, so the wait
    // is kept by the wizard itself and not just by the button.
    wizard()->submit();
    settle();
    EXPECT_EQ(cloud.count("POST", "/registration/restaurants"), 1);

    // The clock has stood still since the time-out, so the minute is measured from there: 59999 ms
    // leave the button disabled, and one more makes 60000 and enables it.
    clock.advance(59999 - 0);
    settle();
    EXPECT_FALSE(button("registration-next")->isEnabled());
    clock.advance(1);
    settle();
    EXPECT_TRUE(button("registration-next")->isEnabled());
    EXPECT_EQ(button("registration-next")->label(), QStringLiteral("Başvuruyu gönder"));
    // The handler is still waiting at the gate. Opening it lets that request finish before the
    // fixture and its server are taken down.
    gate->open();
}

TEST_F(RegistrationWizard, NotFoundOnSendingReturnsToTheCenterStep)
{
    // The look-up of "1234" still succeeds, so the 404 comes from the sending alone, as if the
    // center had disappeared in between.
    cloud.onJson("POST", "/registration/restaurants", {{"message", "Merkez bulunamadı."}}, 404);
    reachAccountStep();
    tickConsents();
    press("registration-next");
    ASSERT_TRUE(waitUntil([this] { return wizard()->step() == 0 && !wizard()->submitting(); }));
    settle();
    // The refusal shows in two places, in the banner and at the code field, because the user is
    // taken back from the last step to the one where the code can be corrected.
    EXPECT_EQ(banner(), QStringLiteral("Bu kodla bir merkez bulunamadı. Kodu merkezinizden kontrol edin."));
    EXPECT_EQ(labelText("registration-center-not-found"), QStringLiteral("Bu kodla bir merkez bulunamadı. Kodu merkezinizden kontrol edin."));
    EXPECT_EQ(button("registration-back")->label(), QStringLiteral("Girişe dön"));
}

TEST_F(RegistrationWizard, RefusalsAndDocumentsShowTheirTexts)
{
    cloud.onJson("POST", "/registration/restaurants", {{"message", "E-posta zaten kayıtlı."}}, 409);
    reachAccountStep();
    tickConsents();
    press("registration-next");
    ASSERT_TRUE(waitUntil([this] { return !banner().isEmpty(); }));
    // The text is the wizard's own for status 409. The message sent by the cloud, "E-posta zaten
    // kayıtlı.", is not passed on to the user.
    EXPECT_EQ(banner(), QStringLiteral("Bu e-posta adresiyle daha önce kayıt olunmuş. Şifrenizi unuttuysanız giriş ekranındaki "
                                       "“Şifremi unuttum” seçeneğine basın."));
    EXPECT_TRUE(button("registration-next")->isEnabled()) << "a refusal is no reason to wait";

    // The launcher has to exist before the links are pressed, since it records what they open.
    testing_support::FakeDesktopLauncher launcher;
    press("registration-privacy-read");
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].toString(), features::registration::privacyNoticeUrl());
    EXPECT_TRUE(launcher.opened[0].scheme().startsWith(QLatin1String("http")));
    // When the document cannot be opened, the banner spells out its address so that the user can
    // still reach it by hand.
    launcher.succeed = false;
    press("registration-terms-read");
    EXPECT_EQ(banner(), QStringLiteral("Metin açılamadı. ") + features::registration::termsOfUseUrl() + QStringLiteral(" adresini tarayıcıda açın."));
}

TEST_F(RegistrationWizard, SentViewNamesTheLookedUpCenterWhenTheAnswerHasNone)
{
    // The name in the answer consists of two blanks, which counts as no name. The wizard then
    // falls back to the name found by the look-up, so the success text does not end up without a
    // center.
    cloud.onJson("POST", "/registration/restaurants", wrap({{"id", "app-2"}, {"center", {{"name", "  "}}}}));
    reachAccountStep();
    tickConsents();
    press("registration-next");
    ASSERT_TRUE(waitUntil([this] { return shown("registration-success") != nullptr; }));
    EXPECT_EQ(wizard()->approverName(), QStringLiteral("Kadıköy Takip Merkezi"));
}

TEST_F(RegistrationWizard, LeavingFromTheFirstStepKeepsTheSignInForm)
{
    start();
    // Typed before the wizard opens, so that its presence after going back shows that the form was
    // kept and not built anew.
    type("login-email", "kasa@lokanta.com");
    press("open-registration");
    ASSERT_NE(wizard(), nullptr);
    press("registration-back");
    auto* login = qobject_cast<features::signin::LoginView*>(app->firstScreen());
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->mode(), features::signin::LoginView::Mode::signIn);
    EXPECT_EQ(field("login-email")->text(), QStringLiteral("kasa@lokanta.com"));
    // A notice belongs to a sent application. Going back without sending must not leave one.
    EXPECT_FALSE(login->notice());
}

// At phone width the wizard's card keeps within the window (at most 560 px wide): every step's
// fields, its "Devam" and the consents' "Metni oku" are seen whole, none runs past the right
// edge. Both a 420 px window and the 372 px one a 420 px screen opens (its work area less the
// margin) are tried, and the window really is that narrow: nothing widens it behind the test.
TEST_F(RegistrationWizard, AtPhoneWidthTheCardAndItsButtonsKeepWithinTheWindow)
{
    links.receive(QStringLiteral("velmora-restaurant://uye-ol?kod=1234"));
    start();
    ASSERT_NE(wizard(), nullptr);
    window->resize(420, 860);
    settle();
    clock.advance(0);
    ASSERT_TRUE(waitUntil([this] { return wizard()->center().has_value(); }));
    // The step number picks the controls to check and labels a failure; it does not move the
    // wizard, which has to be on that step already. The consents and their links exist on step 3
    // alone, so they are added there.
    const auto keepsWithin = [this](int step) {
        for (const QSize size : {QSize(420, 860), QSize(372, 812)}) {
            window->resize(size);
            settle();
            SCOPED_TRACE("step " + std::to_string(step) + " at " + std::to_string(size.width()));
            // Qt widens a top-level window whose layout needs more room. Without this check a card
            // too wide for 372 px would stretch the window, and the comparisons below, which use
            // the window's width, would still pass.
            ASSERT_EQ(window->width(), size.width()) << "the window was widened to hold the card";
            QWidget* card = shown(QStringLiteral("login-card"));
            ASSERT_NE(card, nullptr);
            const QRect inWindow(card->mapTo(window.get(), QPoint(0, 0)), card->size());
            EXPECT_LE(card->width(), 560);
            EXPECT_GE(inWindow.left(), 0);
            // QRect::right() is the last column inside the rectangle, left + width - 1. In a
            // window 372 px wide the last usable column is therefore 371.
            EXPECT_LE(inWindow.right(), window->width() - 1) << "card " << inWindow.left() << ".." << inWindow.right();
            QStringList keys {QStringLiteral("registration-next"), QStringLiteral("registration-back")};
            if (step == 3)
                keys << QStringLiteral("registration-privacy-read") << QStringLiteral("registration-terms-read")
                     << QStringLiteral("registration-privacy") << QStringLiteral("registration-terms");
            for (const QString& key : keys) {
                QWidget* control = shown(key);
                ASSERT_NE(control, nullptr) << key.toStdString();
                // Control and card are both mapped to the window, so their edges can be compared
                // although they have different parents.
                const QRect place(control->mapTo(window.get(), QPoint(0, 0)), control->size());
                EXPECT_LE(place.right(), inWindow.right()) << key.toStdString() << " " << place.left() << ".." << place.right();
                // Staying inside the card is not enough, since a layout may also squeeze a
                // control. A width below the size hint means that its text no longer fits.
                EXPECT_GE(control->width(), control->sizeHint().width()) << key.toStdString() << " is cut";
            }
        }
    };
    keepsWithin(0);
    press("registration-next");
    keepsWithin(1);
    type("registration-restaurant-name", "Köfteci Ramiz");
    type("registration-full-name", "Ramiz Usta");
    press("registration-next");
    ASSERT_EQ(wizard()->step(), 2);
    keepsWithin(2);
    domain::AddressDraft* draft = wizard()->draft();
    draft->choose(0, catalogueOption("İstanbul"));
    draft->choose(1, catalogueOption("Kadıköy"));
    draft->choose(2, catalogueOption("Caferağa"));
    draft->choose(3, catalogueOption("Moda Caddesi", {{40.984, 29.0262}}));
    draft->choose(4, catalogueOption("12", {{40.98395, 29.02632}}));
    press("registration-next");
    ASSERT_EQ(wizard()->step(), 3);
    keepsWithin(3);

    // The consent's text ticks its box as the box's own text did.
    auto* terms = window->findChild<QCheckBox*>(QStringLiteral("registration-terms"));
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->accessibleName(), QStringLiteral("Kullanım koşullarını okudum, kabul ediyorum."));
    QLabel* text = nullptr;
    for (QLabel* label : terms->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() == terms->accessibleName())
            text = label;
    }
    ASSERT_NE(text, nullptr);
    // The click lands 4 px from the left at half height, on the words and not on blank space to
    // their right. The box has not been touched in this test, so one click has to leave it ticked.
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, text->height() / 2));
    EXPECT_TRUE(terms->isChecked());
}
