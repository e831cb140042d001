// The order-site page against the fake cloud: loading and its failure, the one write at a time,
// the write body and its version, newer records and unsaved forms, pictures, lists and links.

#include "board_fixture.h"
#include "support/answering_dialogs.h"
#include "support/app_window.h"
#include "support/fake_platform.h"
#include "support/utf8.h"

#include "domain/order_site.h"
#include "domain/order_site/order_site_model.h"
#include "features/order_site/order_site_page.h"
#include "features/order_site/order_site_sections.h"
#include "platform/desktop_launcher.h"
#include "platform/open_file_dialog.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/toasts.h"
#include "widgets/model_switch.h"
#include "widgets/working_hours_editor.h"

#include "ui/ui_fixture.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QCheckBox>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <atomic>

using namespace board_testing;

namespace {

// Builds the record that the fake cloud serves unless a test puts another in its place. Tests copy
// it and change single keys before setSite, so a changed value here shifts the expected texts and
// bodies of several tests at once. Its updatedAt "t1" is the version that comes back as
// expectedUpdatedAt in the first write.
Json baseSite()
{
    // Some values are chosen for one test: p1 has no hidden key and must read as visible, the id
    // "b 1" holds a space that has to be encoded in a path, and "dün" is no date and must show as
    // a dash. Money is in kuruş, 100 to the lira, so the fee of 2500 is 25 ₺. There are five
    // categories although the two products use just two of them.
    return {{"exists", true},
            {"updatedAt", "t1"},
            {"enabled", true},
            {"acceptingOrders", true},
            {"pausedUntil", nullptr},
            {"openState", {{"open", true}, {"text", "Açık"}}},
            {"url", "https://velmora.app/siparis/kofte-evi"},
            {"qrPngUrl", ""},
            {"tableCardUrl", "https://velmora.app/siparis/kofte-evi/masa-karti"},
            {"hours", Json::array()},
            {"displayName", "Köfte Evi"},
            {"description", "Izgara"},
            {"slug", "kofte-evi"},
            {"accentColor", "VIOLET"},
            {"showPhone", false},
            {"minOrderKurus", 15000},
            {"customerDeliveryFeeKurus", 2500},
            {"maxDeliveryMeters", 4000},
            {"preparationMinutes", 25},
            {"discount", {{"active", false}, {"type", "PERCENT"}}},
            {"products",
             {{{"productId", "p1"}, {"name", "Izgara Köfte"}, {"category", "Izgaralar"}, {"priceKurus", 28000}, {"description", "Menü"}},
              {{"productId", "p2"}, {"name", "Ayran"}, {"category", "İçecekler"}, {"priceKurus", 3500}, {"hidden", true}}}},
            {"categories", {"Izgaralar", "Çorbalar", "Pideler", "Tatlılar", "İçecekler"}},
            {"blockedPhones",
             {{{"id", "b 1"}, {"maskedPhone", "+90 555 *** ** 33"}, {"blockedAt", "2025-03-01T10:00:00Z"}},
              {{"id", "b2"}, {"maskedPhone", "+90 532 *** ** 11"}, {"blockedAt", "dün"}}}}};
}

// Makes a real, decodable picture in memory. It is encoded as PNG on purpose: the upload test
// expects a JPEG to leave the page, which shows that the page encodes the picture anew instead of
// passing the bytes on.
QByteArray pngPhoto(int width, int height)
{
    // A QImage made from a size has undefined pixels until it is filled, so the fill is what makes
    // the picture the same on each run.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// Keeps the cloud's side of the order site in site and version, and serves it through routes that
// a test can override with readHandler or writeHandler. The handlers run while the test thread
// goes on, so both sides take the mutex to touch this state. A test prepares the state, calls
// open(), waits for loaded(), and then acts through widget names.
class OrderSitePageTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        previousLauncher = nullptr;
        // An override is copied under the lock and called after the lock is released. This order
        // is needed because overrides lock the same mutex themselves and may wait at a gate;
        // calling one with the lock held would block it and also any setSite on the test thread.
        cloud.on("GET", "/restaurants/rest-1/order-site", [this](const RecordedRequest&) {
            std::function<FakeResponse()> handler;
            {
                std::lock_guard lock(mutex);
                handler = readHandler;
            }
            if (handler)
                return handler();
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(site));
        });
        // The default write merges the body's top-level keys into the stored record and answers
        // with the result. It does not interpret them: a "pause" is stored as "pause" and leaves
        // pausedUntil alone, and "productOverrides" leaves the products list alone. A test that
        // needs the cloud to react to such a key must set the site or a writeHandler itself.
        const auto write = [this](const RecordedRequest& request) {
            std::function<FakeResponse(const RecordedRequest&)> handler;
            {
                std::lock_guard lock(mutex);
                handler = writeHandler;
            }
            if (handler)
                return handler(request);
            // The lock is taken again for the whole change, from reading site to storing it, so
            // two requests cannot both start from the same record and lose one of the changes.
            std::lock_guard lock(mutex);
            Json next = site;
            const Json body = request.json();
            // expectedUpdatedAt is the version the sender last saw, not part of the record, so it
            // is kept out of the merge. This default does not compare it with the stored version;
            // a conflict has to be played by a writeHandler.
            for (const auto& [key, value] : body.items()) {
                if (key != "expectedUpdatedAt")
                    next[key] = value;
            }
            // The counter is raised before use: version starts at 1, so the first write answers
            // "t2", the next "t3". A test that writes twice without a reload in between must
            // expect the second body to carry "t2".
            next["updatedAt"] = "t" + std::to_string(++version);
            site = next;
            return FakeResponse::json(wrap(site));
        };
        // Saves, picture changes and unblocking share one handler, so each of them raises the
        // version. An unblock has an empty body and therefore changes nothing but the version: the
        // blocked number stays in the served list.
        cloud.on("PATCH", "/restaurants/rest-1/order-site", write);
        cloud.on("PUT", "/restaurants/rest-1/order-site/images", write);
        cloud.on("DELETE", "/restaurants/rest-1/order-site/blocked-phones/*", write);
    }

    // The page belongs to the window's widget tree, so the raw pointer is dropped first and the
    // window then deletes the page. This comes before the base class is torn down because the page
    // was built on the fixture's workspace and must not outlive it.
    void TearDown() override
    {
        page = nullptr;
        window.reset();
        BoardFixture::TearDown();
    }

    // Changes what the next read will answer. An open page does not notice by itself: the test has
    // to call load() or send an event afterwards.
    void setSite(Json value)
    {
        std::lock_guard lock(mutex);
        site = std::move(value);
    }

    // Builds workspace, window and page in that order, as each needs the one before. The first
    // read starts from here, so setSite and the handlers have to be in place before the call. It
    // does not wait for the answer; use loaded() for that. Tests that send through events pass
    // live = true.
    void open(bool live = false, QSize size = {1200, 900})
    {
        makeWorkspace(live);
        window = std::make_unique<uitest::Window>(size);
        page = new features::order_site::OrderSitePage(*workspace);
        // The page is created without a parent; adding it to the layout gives it one, and with it
        // an owner that deletes it.
        window->page->layout()->addWidget(page);
        window->settle();
    }

    // Waits until the content is both there and visible. The null check comes first because the
    // widget may not exist yet on the early rounds.
    bool loaded()
    {
        return waitUntil([&] { return find(QStringLiteral("order-site-content")) && find(QStringLiteral("order-site-content"))->isVisible(); });
    }

    // Looks a widget up by object name through the whole tree below the window's root, which is
    // why dialogs opened inside the window are found too. The result is null when the name is
    // absent or when the widget is not a T, so callers that need it should assert before use.
    template <typename T = QWidget>
    T* find(const QString& key) const
    {
        return window->root->findChild<T*>(key);
    }

    QLineEdit* line(const QString& key) const { return find<QLineEdit>(key); }

    // The old text is selected first, so the insert replaces it; inserting an empty string
    // therefore empties the field. A failed ASSERT leaves this helper but not the test that called
    // it.
    void type(const QString& key, const QString& text)
    {
        QLineEdit* edit = line(key);
        ASSERT_NE(edit, nullptr) << key.toStdString();
        // Typed as the user would (QTest's key clicks know ASCII only): the edit's own insert.
        edit->setFocus();
        edit->selectAll();
        edit->insert(text);
        window->settle();
    }

    // Asserts that the widget is enabled, because a click on a disabled one would do nothing and
    // the test would fail much later, in some wait, with no hint of the cause.
    void click(const QString& key)
    {
        QWidget* widget = find(key);
        ASSERT_NE(widget, nullptr) << key.toStdString();
        ASSERT_TRUE(widget->isEnabled()) << key.toStdString();
        uitest::click(widget);
        window->settle();
    }

    // Gives the body of the newest matching request, or a null Json when there is none. Wait for
    // the request before calling it, or the answer may be the body of an earlier write. The path
    // is the short one, without FakeCloud::full.
    Json lastWrite(const std::string& method, const std::string& path) const
    {
        const auto all = cloud.requests(method, path);
        return all.empty() ? Json() : all.back().json();
    }

    // Answers "missing" when the section has no error widget, so that a test expecting an empty
    // text fails if the widget is gone instead of passing by accident.
    QString errorOf(const QString& section) const
    {
        auto* text = find<ui::WrappedText>(QStringLiteral("order-site-error-") + section);
        return text ? text->text() : QStringLiteral("missing");
    }

    // site, version and the two handlers below are shared with the request handlers: once the page
    // is open, touch them with the mutex held.
    Json site = baseSite();
    int version = 1;
    // An empty function means the default behaviour. Setting it back to nullptr in the middle of a
    // test returns the route to the stored site, as the retry test does.
    std::function<FakeResponse()> readHandler;
    std::function<FakeResponse(const RecordedRequest&)> writeHandler;
    std::unique_ptr<uitest::Window> window;
    // Not owned: the window's widget tree deletes it. It stays null in a test that does not go
    // through open().
    features::order_site::OrderSitePage* page = nullptr;
    platform::DesktopLauncher* previousLauncher = nullptr;
};

} // namespace

TEST_F(OrderSitePageTest, AFailedFirstLoadShowsItsMessageAndRetryShowsTheSections)
{
    {
        // The failing answer has to be set before open(), since opening the page starts the read
        // that should fail.
        std::lock_guard lock(mutex);
        readHandler = [] {
            return FakeResponse::json({{"statusCode", 503}, {"code", "UNAVAILABLE"}, {"message", "Sipariş sitesi şu an okunamıyor."}}, 503);
        };
    }
    open();
    ASSERT_TRUE(waitUntil([&] { return find<ui::ErrorLine>(QStringLiteral("order-site-error")) != nullptr; }));
    auto* error = find<ui::ErrorLine>(QStringLiteral("order-site-error"));
    EXPECT_EQ(error->message(), q("Sipariş sitesi şu an okunamıyor."));
    {
        // The cloud recovers before the button is pressed, so the retry is answered with the
        // stored site and the same page can go on to show its sections.
        std::lock_guard lock(mutex);
        readHandler = nullptr;
    }
    uitest::click(error->retryButton());
    ASSERT_TRUE(loaded());
    for (const char* card : {"status", "look", "products", "delivery", "hours", "discount", "blocked"})
        EXPECT_NE(find(QStringLiteral("order-site-section-") + QString::fromLatin1(card)), nullptr) << card;
    // The pill shows the record's own openState text, and the address below it is the record's url
    // unchanged.
    EXPECT_EQ(find<ui::StatusPill>(QStringLiteral("order-site-status-pill"))->label(), q("Açık"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("order-site-url"))->text(), q("https://velmora.app/siparis/kofte-evi"));
}

TEST_F(OrderSitePageTest, PausingAnExistingSiteSendsThePauseAndItsVersion)
{
    open();
    ASSERT_TRUE(loaded());
    click(QStringLiteral("order-site-pause"));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 1));
    const auto request = cloud.requests("PATCH", "/restaurants/rest-1/order-site").back();
    // The whole body is compared as text, so the order of keys counts: the changed fields come
    // first and the version last. An extra field would fail here as well, which a check of single
    // keys would miss.
    EXPECT_EQ(request.json().dump(), R"({"pause":"UNTIL_DAY_END","expectedUpdatedAt":"t1"})");
    EXPECT_FALSE(request.header("Idempotency-Key").empty());
    // The write's own answer (the site as it was) lands first, so the reload below is the last word.
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));

    // The answer carries "pausedUntil": the resume button replaces the pause button.
    setSite([&] {
        Json paused = baseSite();
        paused["pausedUntil"] = "2025-03-05T20:59:59Z";
        paused["updatedAt"] = "t9";
        return paused;
    }());
    // This page was opened without live events, so the test has to ask for the reload itself.
    runTask(page->model().load());
    window->settle();
    EXPECT_TRUE(find(QStringLiteral("order-site-resume"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("order-site-pause"))->isVisible());
    click(QStringLiteral("order-site-resume"));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 2));
    // Resuming is the same field with an explicit null, not a body without the field.
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site").dump(), R"({"pause":null,"expectedUpdatedAt":"t9"})");
}

TEST_F(OrderSitePageTest, ASiteNotCreatedYetIsWrittenWithoutVersionOrKey)
{
    Json fresh = baseSite();
    // The record still carries an updatedAt, "t0", so a page that merely sent whatever version it
    // holds would fail here. It is exists = false that must keep both the version and the
    // idempotency key out of the request.
    fresh["exists"] = false;
    fresh["updatedAt"] = "t0";
    setSite(fresh);
    open();
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(find(QStringLiteral("order-site-open"))->isEnabled()) << "no site to open yet";
    EXPECT_FALSE(find(QStringLiteral("order-site-qr"))->isEnabled());
    auto* enabled = find<widgets::ModelSwitch>(QStringLiteral("order-site-enabled"));
    // The base record is enabled, so one click sends false. The switch saves at once, with no save
    // button in between.
    uitest::click(enabled);
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 1));
    const auto request = cloud.requests("PATCH", "/restaurants/rest-1/order-site").back();
    EXPECT_EQ(request.json().dump(), R"({"enabled":false})");
    EXPECT_TRUE(request.header("Idempotency-Key").empty());
}

TEST_F(OrderSitePageTest, OneWriteAtATime)
{
    auto gate = cloud.server.gate();
    {
        std::lock_guard lock(mutex);
        // The wait comes before the lock: holding the mutex at the gate would block the test
        // thread as soon as it touched the shared state. The answer is the site as it was, so the
        // name that was sent is not stored by this cloud.
        writeHandler = [this, gate](const RecordedRequest&) {
            gate->wait();
            std::lock_guard inner(mutex);
            return FakeResponse::json(wrap(site));
        };
    }
    open();
    ASSERT_TRUE(loaded());
    type(QStringLiteral("order-site-name"), q("Yeni Köfte Evi"));
    click(QStringLiteral("order-site-save-look"));
    // One waiter at the gate means that the request has arrived and is unanswered. From here until
    // gate->open() the write is certainly running, and the checks between need no timing.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_EQ(page->model().busySection(), q("look"));
    EXPECT_FALSE(find(QStringLiteral("order-site-enabled"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("order-site-visible-p1"))->isEnabled());
    EXPECT_TRUE(find(QStringLiteral("order-site-name"))->isEnabled()) << "text fields stay editable";
    // A second write of any section is refused at once, without a request.
    EXPECT_FALSE(runTask(page->model().save(q("discount"), Json {{"discount", Json::object()}})));
    EXPECT_EQ(cloud.count("PATCH", "/restaurants/rest-1/order-site"), 1);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();
    EXPECT_TRUE(find(QStringLiteral("order-site-enabled"))->isEnabled());
    // Just the edited field travels. The other fields of the look section are left out, because
    // their values equal the held record.
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site").dump(), R"({"displayName":"Yeni Köfte Evi","expectedUpdatedAt":"t1"})");
}

TEST_F(OrderSitePageTest, ARefusedSaveKeepsTheDraftAndShowsTheServersText)
{
    {
        std::lock_guard lock(mutex);
        writeHandler = [](const RecordedRequest&) {
            return FakeResponse::json(
                {{"statusCode", 409}, {"code", "ORDER_SITE_VERSION_CONFLICT"}, {"message", "Sipariş sitesi başka bir yerde değişti."}}, 409);
        };
    }
    open();
    ASSERT_TRUE(loaded());
    type(QStringLiteral("order-site-name"), q("Benim Adım"));
    click(QStringLiteral("order-site-save-look"));
    ASSERT_TRUE(waitUntil([&] { return errorOf(q("look")) == q("Sipariş sitesi başka bir yerde değişti."); }));
    // Three things must hold after a refusal: the field keeps what the user typed, the button can
    // be pressed again, and the model keeps the last record the cloud confirmed.
    EXPECT_EQ(line(QStringLiteral("order-site-name"))->text(), q("Benim Adım"));
    EXPECT_TRUE(find(QStringLiteral("order-site-save-look"))->isEnabled()) << "the draft can be sent again";
    EXPECT_EQ(core::textAt(*page->model().site(), "displayName"), q("Köfte Evi")) << "the held record stays";

    // A taken slug reads as the page's own sentence.
    {
        // Same status 409 as before, but another code. For this code the page shows its own
        // sentence and not the server's "Slug taken", while the version conflict above was shown
        // in the server's words.
        std::lock_guard lock(mutex);
        writeHandler = [](const RecordedRequest&) {
            return FakeResponse::json({{"statusCode", 409}, {"code", "ORDER_SITE_SLUG_TAKEN"}, {"message", "Slug taken"}}, 409);
        };
    }
    type(QStringLiteral("order-site-slug"), q("Yeni Adres!"));
    // Characters that do not fit are dropped, not converted: "Yeni Adres!" loses "Y", the space,
    // "A" and "!", which leaves "enidres". A capital letter does not become a small one.
    EXPECT_EQ(line(QStringLiteral("order-site-slug"))->text(), q("enidres"));
    click(QStringLiteral("order-site-save-look"));
    ASSERT_TRUE(waitUntil([&] { return errorOf(q("look")) == q("Bu adres kullanılıyor."); }));
}

TEST_F(OrderSitePageTest, LocalProblemsBlockTheLookSave)
{
    open();
    ASSERT_TRUE(loaded());
    // Two characters, one below the minimum of three, and both allowed, so it is the length rule
    // that is tested and not the filter.
    type(QStringLiteral("order-site-slug"), q("ab"));
    ui::AppTextField* slugField = nullptr;
    // The object name sits on the inner line edit, but the error text belongs to the field around
    // it. The loop finds that outer field by comparing its line edit.
    for (auto* field : window->root->findChildren<ui::AppTextField*>()) {
        if (field->lineEdit() == line(QStringLiteral("order-site-slug")))
            slugField = field;
    }
    ASSERT_NE(slugField, nullptr);
    click(QStringLiteral("order-site-save-look"));
    // A request that should not happen cannot be waited for, so the marker is passed before
    // counting; the zero is then not merely a count taken too early.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PATCH", "/restaurants/rest-1/order-site"), 0);
    EXPECT_EQ(slugField->decoration()->errorText(), q("Site adresi 3–40 karakter olmalı."));
    // The address preview follows the typed draft, even one that is too short to be saved.
    EXPECT_EQ(find<QLabel>(QStringLiteral("order-site-public-address"))->text(), q("velmora.app/siparis/ab"));
}

TEST_F(OrderSitePageTest, TheSlugFieldSaysWhatItDropped)
{
    open();
    ASSERT_TRUE(loaded());
    auto* note = find<QLabel>(QStringLiteral("order-site-slug-dropped"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisibleTo(window->root.get()));
    // Dropped are "K", "ö", the space, "E", both "!" and the second space, leaving "fte", "vi" and
    // "abc". The note names each character once, in the order it first appeared, and writes the
    // space as a word because it could not be seen between quotation marks.
    type(QStringLiteral("order-site-slug"), q("Köfte Evi!! abc"));
    EXPECT_EQ(line(QStringLiteral("order-site-slug"))->text(), q("fteviabc"));
    EXPECT_TRUE(note->isVisibleTo(window->root.get()));
    EXPECT_EQ(note->text(), q("Site adresi yalnız küçük harf (a–z), rakam ve tire alır; alınmayan karakterler: “K”, “ö”, boşluk, “E”, “!”."));
    // Emptying the field starts afresh.
    type(QStringLiteral("order-site-slug"), QString());
    EXPECT_FALSE(note->isVisibleTo(window->root.get()));
    // A text made of allowed characters, the hyphen included, must not bring the note back.
    type(QStringLiteral("order-site-slug"), q("kofte-evi"));
    EXPECT_FALSE(note->isVisibleTo(window->root.get()));
}

TEST_F(OrderSitePageTest, ANewerRecordReplacesAFormOnlyWhileItHasNoUnsavedChanges)
{
    open(true);
    ASSERT_TRUE(loaded());
    // Plays a save made on another device: the stored record changes first, then the event makes
    // the page read it. In the other order the page could fetch the old record and the wait for
    // the new stamp would run out.
    const auto announce = [&](const char* name, const char* stamp) {
        Json next = baseSite();
        next["displayName"] = name;
        next["updatedAt"] = stamp;
        setSite(next);
        // The number of reads is taken before the event goes out. Taken afterwards, it could
        // already include the reload, and the wait for a higher count would not end.
        const int before = cloud.count("GET", "/restaurants/rest-1/order-site");
        events->send(R"({"id":"e1","type":"restaurant.order-site.updated","payload":{"restaurantId":"rest-1"}})", "restaurant.order-site.updated");
        ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/order-site") > before; }));
        // The read arriving at the cloud does not mean that the page has the answer, so the
        // model's version is awaited too before the form is looked at.
        ASSERT_TRUE(waitUntil([&] { return core::textAt(*page->model().site(), "updatedAt") == QString::fromLatin1(stamp); }));
        window->settle();
    };
    announce("Uzaktan Değişti", "t2");
    EXPECT_EQ(line(QStringLiteral("order-site-name"))->text(), q("Uzaktan Değişti"));
    type(QStringLiteral("order-site-name"), q("Benim Taslağım"));
    announce("Yine Uzaktan", "t3");
    // The form and the model part here: the typed draft stays in the field, while the held record
    // below already has the newer name and version.
    EXPECT_EQ(line(QStringLiteral("order-site-name"))->text(), q("Benim Taslağım"));
    // Sections without edits still follow.
    EXPECT_EQ(core::textAt(*page->model().site(), "displayName"), q("Yine Uzaktan"));
}

// Hours being edited are the user's until saved or dropped: a week another device saves in the
// meantime waits, and is taken once "Vazgeç" drops the edits; the editor's own save comes back
// as the stored week.
TEST_F(OrderSitePageTest, HoursBeingEditedAreNeverReplacedByAnArrivingWeek)
{
    open(true);
    ASSERT_TRUE(loaded());
    auto* editor = find<widgets::MarketplaceWorkingHoursEditor>(QStringLiteral("order-site-hours"));
    ASSERT_NE(editor, nullptr);
    editor->setOpen(0, true); // Monday opened here, not saved yet

    // The arriving week differs from the edit in both days: it opens Tuesday, index 1, and leaves
    // Monday, index 0, unnamed. A replaced draft, a merged one and a kept one would each look
    // different below.
    Json elsewhere = baseSite();
    elsewhere["updatedAt"] = "t9";
    elsewhere["hours"] = Json::array({{{"day", "TUESDAY"}, {"open", true}, {"slots", {{{"opensAt", "09:00"}, {"closesAt", "17:00"}}}}}});
    setSite(elsewhere);
    const int before = cloud.count("GET", "/restaurants/rest-1/order-site");
    events->send(R"({"id":"e1","type":"restaurant.order-site.updated","payload":{"restaurantId":"rest-1"}})", "restaurant.order-site.updated");
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/order-site") > before; }));
    ASSERT_TRUE(waitUntil([&] { return core::textAt(*page->model().site(), "updatedAt") == q("t9"); }));
    window->settle();
    EXPECT_TRUE(editor->draft()[0].open) << "the edit stays";
    EXPECT_FALSE(editor->draft()[1].open);
    EXPECT_TRUE(editor->changed());

    // Dropping the edits shows the week saved elsewhere.
    click(QStringLiteral("working-cancel"));
    window->settle();
    EXPECT_FALSE(editor->draft()[0].open);
    ASSERT_TRUE(editor->draft()[1].open);
    EXPECT_EQ(editor->draft()[1].timeSlots.at(0).opensAt, q("09:00"));
    EXPECT_FALSE(editor->changed());

    // An edit saved here comes back as the stored week: nothing is left unsaved.
    editor->setOpen(2, true);
    click(QStringLiteral("working-save"));
    // Both conditions are needed: writing() alone could be false because the save has not begun
    // yet, and the count alone is reached before the answer is back.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PATCH", "/restaurants/rest-1/order-site") == 1 && !page->model().writing(); }));
    window->settle();
    // The version is that of the record that arrived during the edit, so the save is based on the
    // week the user saw after cancelling.
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site")["expectedUpdatedAt"], "t9");
    EXPECT_TRUE(editor->draft()[1].open);
    EXPECT_TRUE(editor->draft()[2].open);
    EXPECT_FALSE(editor->changed());
}

// The colour swatches are kept by accent code: contracts that name other accents and labels
// keep the swatch of every accent still named (its focus too) with its new label, drop the one
// no longer named and add the new one where the contracts put it.
TEST_F(OrderSitePageTest, AccentSwatchesAreKeptByCodeWhenTheContractsChange)
{
    // The contracts are set through a static call and outlive the test. The destructor puts empty
    // ones back even when an ASSERT leaves the test early; otherwise later tests would run with
    // these accents.
    struct ContractsBack {
        ~ContractsBack() { domain::OrderSiteContracts::use(Json::object()); }
    } contractsBack;
    domain::OrderSiteContracts::use({{"orderSite", {{"ORDER_SITE_ACCENTS", {"VIOLET", "MINT", "CORAL"}}}}});
    open(true);
    ASSERT_TRUE(loaded());
    // Reads the swatches in layout order, starting from the parent of the violet one, so VIOLET
    // must be among the accents named. Hidden widgets are skipped because a dropped swatch may
    // still be in the layout, and layout items without a widget are passed over.
    const auto swatchKeys = [&] {
        QStringList keys;
        QWidget* row = find(QStringLiteral("order-site-accent-VIOLET"))->parentWidget();
        for (int i = 0; i < row->layout()->count(); ++i) {
            QWidget* widget = row->layout()->itemAt(i)->widget();
            if (widget && widget->isVisibleTo(row))
                keys.append(widget->objectName());
        }
        return keys;
    };
    ASSERT_EQ(swatchKeys(), (QStringList {q("order-site-accent-VIOLET"), q("order-site-accent-MINT"), q("order-site-accent-CORAL")}));
    // A QPointer turns null when its widget is deleted. Comparing it with a later lookup therefore
    // proves that the same widget survived, which a plain pointer could not do if a new widget got
    // the old address.
    const QPointer<QAbstractButton> violet = find<QAbstractButton>(QStringLiteral("order-site-accent-VIOLET"));
    const QPointer<QAbstractButton> mint = find<QAbstractButton>(QStringLiteral("order-site-accent-MINT"));
    const QPointer<QAbstractButton> coral = find<QAbstractButton>(QStringLiteral("order-site-accent-CORAL"));
    ASSERT_TRUE(violet && mint && coral);
    EXPECT_TRUE(violet->isChecked());
    mint->setFocus();
    ASSERT_TRUE(waitUntil([&] { return mint->hasFocus(); }));

    // Against the first list, CORAL is gone, BLUE is new and stands between the two that stay, and
    // the labels are new. The contracts change before the event is sent, so the reload it causes
    // already finds them.
    domain::OrderSiteContracts::use(
        {{"orderSite", {{"ORDER_SITE_ACCENTS", {"VIOLET", "BLUE", "MINT"}}, {"ORDER_SITE_ACCENT_LABELS", {{"MINT", "Nane"}, {"BLUE", "Mavi"}}}}}});
    Json next = baseSite();
    next["updatedAt"] = "t2";
    setSite(next);
    const int before = cloud.count("GET", "/restaurants/rest-1/order-site");
    events->send(R"({"id":"e1","type":"restaurant.order-site.updated","payload":{"restaurantId":"rest-1"}})", "restaurant.order-site.updated");
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/order-site") > before; }));
    ASSERT_TRUE(waitUntil([&] { return core::textAt(*page->model().site(), "updatedAt") == q("t2"); }));
    window->settle();

    EXPECT_EQ(swatchKeys(), (QStringList {q("order-site-accent-VIOLET"), q("order-site-accent-BLUE"), q("order-site-accent-MINT")}));
    EXPECT_EQ(find(QStringLiteral("order-site-accent-VIOLET")), violet.data());
    EXPECT_EQ(find(QStringLiteral("order-site-accent-MINT")), mint.data());
    // The dropped swatch may be deleted later and not at once, so a hidden one counts as gone too.
    EXPECT_TRUE(coral.isNull() || coral->isHidden()) << "the swatch of an accent no longer named goes";
    ASSERT_TRUE(violet && mint);
    EXPECT_TRUE(violet->isChecked());
    EXPECT_TRUE(mint->hasFocus());
    EXPECT_EQ(mint->accessibleName(), q("Nane"));
    auto* blue = find<QAbstractButton>(QStringLiteral("order-site-accent-BLUE"));
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->accessibleName(), q("Mavi"));
    // The swatch added later must belong to the same choice as the old ones: checking it has to
    // uncheck violet, which was there from the start.
    click(QStringLiteral("order-site-accent-BLUE"));
    EXPECT_TRUE(blue->isChecked());
    EXPECT_FALSE(violet->isChecked());
}

TEST_F(OrderSitePageTest, AnEventDuringAWriteDoesNotReloadOneAfterItDoes)
{
    auto gate = cloud.server.gate();
    {
        std::lock_guard lock(mutex);
        writeHandler = [this, gate](const RecordedRequest&) {
            gate->wait();
            std::lock_guard inner(mutex);
            return FakeResponse::json(wrap(site));
        };
    }
    open(true);
    ASSERT_TRUE(loaded());
    // Taken after loading, so the first read is part of the base and the later counts speak of
    // reloads alone.
    const int reads = cloud.count("GET", "/restaurants/rest-1/order-site");
    click(QStringLiteral("order-site-pause"));
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    events->send(R"({"id":"e1","type":"restaurant.order-site.updated","payload":{"restaurantId":"rest-1"}})", "restaurant.order-site.updated");
    // First the event has to get through to the page, then any request it caused has to reach the
    // cloud. With both markers passed, an unchanged count means that the event was ignored and not
    // just slow.
    passEventMarker();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("GET", "/restaurants/rest-1/order-site"), reads);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    // The second event shows that reloading was held back only for the length of the write. The
    // count is compared with exactly reads + 1, so a delayed reload for the first event would show
    // up here.
    events->send(R"({"id":"e2","type":"restaurant.order-site.updated","payload":{"restaurantId":"rest-1"}})", "restaurant.order-site.updated");
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants/rest-1/order-site") == reads + 1; }));
}

TEST_F(OrderSitePageTest, AnOlderLoadAnsweringLateNeverReplacesANewerRecord)
{
    auto gate = cloud.server.gate();
    // Atomic because the read handler counts in it while the test thread runs on, and one load may
    // be hanging when the next is counted.
    std::atomic<int> reads {0};
    {
        std::lock_guard lock(mutex);
        readHandler = [this, gate, &reads] {
            // Each read gets its own number, which goes into the answer: 1 is the page's first
            // load, 2 the one that hangs, 3 the newer one. The name shown then tells which answer
            // the model kept.
            const int n = ++reads;
            if (n == 2)
                gate->wait(); // the second load hangs
            Json answer = baseSite();
            answer["updatedAt"] = "t" + std::to_string(n);
            answer["displayName"] = "Okuma " + std::to_string(n);
            return FakeResponse::json(wrap(answer));
        };
    }
    open();
    ASSERT_TRUE(loaded());
    domain::OrderSiteModel& model = page->model();
    // Started without waiting for its result, since it will hang. The test waits for it at the
    // gate before it starts the next load, so that the older load is sure to be number 2.
    auto older = core::SharedResult<void>::start(model.load());
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    runTask(model.load());
    EXPECT_EQ(core::textAt(*model.site(), "displayName"), q("Okuma 3"));
    gate->open();
    // The older load has to run to its end before the last check; only then has the model had the
    // chance to put answer 2 over answer 3.
    runTask(older.task());
    EXPECT_EQ(core::textAt(*model.site(), "displayName"), q("Okuma 3"));
}

TEST_F(OrderSitePageTest, APickedPhotoIsPreparedConfirmedAndUploaded)
{
    open();
    ASSERT_TRUE(loaded());
    int picks = 0;
    QByteArray file = pngPhoto(300, 200);
    // Stands in for the system's file dialog. It captures the two locals by reference, so they
    // have to live as long as the page may still pick.
    page->setPicker([&picks, &file]() -> QCoro::Task<std::optional<domain::PickedImageFile>> {
        ++picks;
        co_return domain::PickedImageFile {QStringLiteral("logo.png"), file};
    });
    click(QStringLiteral("order-site-pick-logo"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("order-site-image-dialog")) != nullptr; }));
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(page->model().writing()) << "the question is asked with no write running";
    // The 300×200 picture becomes a 200×200 logo: square, with the shorter side as its measure.
    // Only the first eight characters of the caption are compared, as the rest is not part of this
    // check.
    EXPECT_EQ(find<QLabel>(QStringLiteral("order-site-image-caption"))->text().left(8), q("200×200 "));
    click(QStringLiteral("order-site-image-save"));
    ASSERT_TRUE(cloud.server.waitForRequests("PUT", FakeCloud::full("/restaurants/rest-1/order-site/images"), 1));
    const Json body = lastWrite("PUT", "/restaurants/rest-1/order-site/images");
    EXPECT_EQ(body["kind"], "LOGO");
    EXPECT_FALSE(body.contains("productId"));
    EXPECT_EQ(body["contentType"], "image/jpeg");
    EXPECT_EQ(body["expectedUpdatedAt"], "t1");
    // The sent bytes are decoded explicitly as JPEG, so the declared content type, the real format
    // and the size are all checked against what was uploaded.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(body["base64"].get<std::string>())), "JPEG");
    EXPECT_EQ(sent.size(), QSize(200, 200));
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));

    // Declining the question sends nothing and shows nothing.
    click(QStringLiteral("order-site-pick-cover"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("order-site-image-cancel")) != nullptr; }));
    click(QStringLiteral("order-site-image-cancel"));
    passPostedMarker();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PUT", "/restaurants/rest-1/order-site/images"), 1);
    EXPECT_EQ(errorOf(q("look")), QString());
}

TEST_F(OrderSitePageTest, RemovingAPictureSendsTheRemovalWithoutAQuestionAndAFailureStaysOnItsSection)
{
    Json withPictures = baseSite();
    withPictures["logoPath"] = "/media/sites/rest-1/logo.jpg";
    withPictures["coverPath"] = "/media/sites/rest-1/cover.jpg";
    withPictures["products"][0]["imagePath"] = "/media/sites/rest-1/p1.jpg";
    setSite(withPictures);
    std::atomic<int> removals = 0;
    {
        std::lock_guard lock(mutex);
        // The cloud drops the picture it was asked to remove; the first product removal is refused.
        writeHandler = [this, &removals](const RecordedRequest& request) {
            const Json body = request.json();
            std::lock_guard held(mutex);
            // The order in the condition matters: removals is raised for product requests alone,
            // so the logo's removal does not use up the one refusal. The refusal returns before
            // the version is raised, and the second try must therefore send the same version
            // again.
            if (body.value("kind", "") == "PRODUCT" && ++removals == 1)
                return FakeResponse::json({{"statusCode", 422}, {"code", "IMAGE_LOCKED"}, {"message", "Fotoğraf şu an kaldırılamıyor."}}, 422);
            Json next = site;
            if (body.value("kind", "") == "LOGO")
                next.erase("logoPath");
            if (body.value("kind", "") == "PRODUCT")
                next["products"][0].erase("imagePath");
            next["updatedAt"] = "t" + std::to_string(++version);
            site = next;
            return FakeResponse::json(wrap(site));
        };
    }
    open();
    ASSERT_TRUE(loaded());
    // It would answer yes to a question and note it in asked. The removal would thus go through
    // even with a question, and it is the empty list that proves none was put.
    AnsweringDialogs dialogs(true);
    auto* pick = find<ui::AppButton>(QStringLiteral("order-site-pick-logo"));
    auto* remove = find<ui::AppButton>(QStringLiteral("order-site-remove-logo"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(pick->label(), q("Değiştir"));
    EXPECT_EQ(remove->label(), q("Kaldır"));
    EXPECT_TRUE(remove->isVisibleTo(window->root.get()));

    click(QStringLiteral("order-site-remove-logo"));
    ASSERT_TRUE(cloud.server.waitForRequests("PUT", FakeCloud::full("/restaurants/rest-1/order-site/images"), 1));
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();
    EXPECT_TRUE(dialogs.asked.empty()) << "a removal asks nothing";
    // A removal uses the same address as an upload, with "remove" in place of the picture data.
    // The handler answers "t2", which the product removal below has to carry.
    EXPECT_EQ(lastWrite("PUT", "/restaurants/rest-1/order-site/images").dump(), R"({"kind":"LOGO","remove":true,"expectedUpdatedAt":"t1"})");
    EXPECT_FALSE(remove->isVisibleTo(window->root.get())) << "no picture, nothing to remove";
    EXPECT_EQ(pick->label(), q("Fotoğraf seç"));
    EXPECT_TRUE(find(QStringLiteral("order-site-remove-cover"))->isVisibleTo(window->root.get())) << "the cover keeps its picture";
    EXPECT_EQ(errorOf(q("look")), QString());

    // The product photo goes from the product dialog, with the product's id; the cloud refuses
    // the first try, which keeps the picture and shows the cloud's text in the dialog.
    click(QStringLiteral("order-site-product-p1"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("order-site-remove-product")) != nullptr; }));
    window->settle();
    // Treats an error line that is absent or hidden like one without text, so the same check works
    // before, during and after the refusal.
    const auto productError = [&] {
        auto* error = find<ui::WrappedText>(QStringLiteral("order-site-product-error"));
        return error && error->isVisibleTo(window->root.get()) ? error->text() : QString();
    };
    click(QStringLiteral("order-site-remove-product"));
    ASSERT_TRUE(cloud.server.waitForRequests("PUT", FakeCloud::full("/restaurants/rest-1/order-site/images"), 2));
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing() && productError() == q("Fotoğraf şu an kaldırılamıyor."); }));
    window->settle();
    EXPECT_EQ(lastWrite("PUT", "/restaurants/rest-1/order-site/images").dump(),
              R"({"kind":"PRODUCT","productId":"p1","remove":true,"expectedUpdatedAt":"t2"})");
    EXPECT_TRUE(find(QStringLiteral("order-site-remove-product"))->isVisibleTo(window->root.get())) << "the picture stays";
    EXPECT_EQ(page->model().site()->value("updatedAt", ""), "t2") << "the held record is unchanged";

    click(QStringLiteral("order-site-remove-product"));
    ASSERT_TRUE(cloud.server.waitForRequests("PUT", FakeCloud::full("/restaurants/rest-1/order-site/images"), 3));
    // The dialog stays open after the removal, so the button is still found; it is merely hidden
    // once the record has no picture for the product.
    ASSERT_TRUE(
        waitUntil([&] { return !page->model().writing() && !find(QStringLiteral("order-site-remove-product"))->isVisibleTo(window->root.get()); }));
    window->settle();
    EXPECT_EQ(productError(), QString()) << "a new try clears the old text";
    EXPECT_EQ(find<ui::AppButton>(QStringLiteral("order-site-pick-product"))->label(), q("Fotoğraf seç"));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(page->model().site()->value("updatedAt", ""), "t3");
    // The handler refers to the local counter, so it is taken out before the test's locals go
    // away.
    std::lock_guard lock(mutex);
    writeHandler = nullptr;
}

TEST_F(OrderSitePageTest, AnOversizedOrUnreadableFileShowsItsText)
{
    open();
    ASSERT_TRUE(loaded());
    // One byte over the limit. The content is no picture either, so the message about the size
    // shows that the size is checked before any decoding.
    QByteArray file(int(domain::kSiteImageMaxInputBytes + 1), 'x');
    page->setPicker([&file]() -> QCoro::Task<std::optional<domain::PickedImageFile>> {
        co_return domain::PickedImageFile {QStringLiteral("huge.jpg"), file};
    });
    click(QStringLiteral("order-site-pick-cover"));
    ASSERT_TRUE(waitUntil([&] { return errorOf(q("look")) == q("Fotoğraf çok büyük. En fazla 25 MB."); }));
    // The picker holds file by reference, so this new content is what the next pick returns. It is
    // small enough and fails at the decoding instead.
    file = QByteArray("plain text");
    click(QStringLiteral("order-site-pick-logo"));
    ASSERT_TRUE(waitUntil([&] { return errorOf(q("look")) == q("Fotoğraf açılamadı. JPEG ya da PNG seçin."); }));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PUT", "/restaurants/rest-1/order-site/images"), 0);
    // A cancelled pick clears the old text and shows nothing new.
    page->setPicker([]() -> QCoro::Task<std::optional<domain::PickedImageFile>> { co_return std::nullopt; });
    click(QStringLiteral("order-site-pick-logo"));
    ASSERT_TRUE(waitUntil([&] { return errorOf(q("look")).isEmpty(); }));
}

TEST_F(OrderSitePageTest, ThePhotoPickerOffersTheTypesItsRefusalNames)
{
    open();
    ASSERT_TRUE(loaded());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name says JPEG and the content is plain text: the file fits the types offered, and yet
    // it must be refused for what is in it.
    const QString notAPhoto = dir.filePath(QStringLiteral("menu.jpg"));
    QFile file(notAPhoto);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    // Here the page keeps its own picker, and the fake sits one level lower, at the platform's
    // file dialog. That is the way to see which types the page really asks for.
    testing_support::FakeOpenFileDialogs dialogs;
    dialogs.answers = {notAPhoto};
    click(QStringLiteral("order-site-pick-logo"));
    ASSERT_TRUE(waitUntil([&] { return !errorOf(q("look")).isEmpty(); }));
    EXPECT_EQ(errorOf(q("look")), q("Fotoğraf açılamadı. JPEG ya da PNG seçin."));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const platform::OpenFileRequest& request = dialogs.requests[0];
    EXPECT_EQ(request.typeLabel, q("Fotoğraf"));
    // The same two formats are named in three ways, by extension, MIME type and Apple type. A
    // format added to one list has to go into the others and into the refusal text as well.
    EXPECT_EQ(request.extensions, (QStringList {q("jpg"), q("jpeg"), q("png")}));
    EXPECT_EQ(request.mimeTypes, (QStringList {q("image/jpeg"), q("image/png")}));
    EXPECT_EQ(request.appleTypes, (QStringList {q("public.jpeg"), q("public.png")}));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PUT", "/restaurants/rest-1/order-site/images"), 0);
}

TEST_F(OrderSitePageTest, ProductsVisibilityOrderAndSiteDescription)
{
    open();
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(find<widgets::ModelSwitch>(QStringLiteral("order-site-visible-p1"))->isChecked());
    EXPECT_FALSE(find<widgets::ModelSwitch>(QStringLiteral("order-site-visible-p2"))->isChecked());
    uitest::click(find(QStringLiteral("order-site-visible-p1")));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 1));
    // The change is an override keyed by the product's id and names just the changed setting, so
    // nothing else about the product is sent.
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site").dump(), R"({"productOverrides":{"p1":{"hidden":true}},"expectedUpdatedAt":"t1"})");
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();

    // The first category cannot go up and the last, index 4 of five, cannot go down.
    EXPECT_FALSE(find(QStringLiteral("order-site-category-up-0"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("order-site-category-down-4"))->isEnabled());
    const QPointer<QWidget> product = find(QStringLiteral("order-site-product-p1"));
    const QPointer<QWidget> visible = find(QStringLiteral("order-site-visible-p1"));
    const QPointer<QWidget> third = find(QStringLiteral("order-site-category-2"));
    const QPointer<QWidget> up = find(QStringLiteral("order-site-category-up-2"));
    ASSERT_TRUE(product && visible && third && up);
    // "Pideler" at index 2 changes places with "Çorbalar" at index 1. The request carries the
    // complete new order and not just the move.
    click(QStringLiteral("order-site-category-up-2"));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 2));
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site")["categoryOrder"].dump(),
              R"(["Izgaralar","Pideler","Çorbalar","Tatlılar","İçecekler"])");
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();
    // The writes and their answers keep the rows: products by id, categories by their place.
    EXPECT_EQ(find(QStringLiteral("order-site-product-p1")), product.data());
    EXPECT_EQ(find(QStringLiteral("order-site-visible-p1")), visible.data());
    EXPECT_EQ(find(QStringLiteral("order-site-category-2")), third.data());
    EXPECT_EQ(find(QStringLiteral("order-site-category-up-2")), up.data());

    // The product dialog: an emptied site description is sent as null and the dialog closes.
    uitest::click(find(QStringLiteral("order-site-product-p1")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("order-site-product-save")) != nullptr; }));
    auto* description = find<QPlainTextEdit>(QStringLiteral("order-site-product-description"));
    ASSERT_NE(description, nullptr);
    // The menu's own description is shown as a placeholder and not as text. The field counts as
    // empty although "Menü" can be read in it, which is why saving it untouched sends null.
    EXPECT_EQ(description->placeholderText(), q("Menü"));
    click(QStringLiteral("order-site-product-save"));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 3));
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site")["productOverrides"].dump(), R"({"p1":{"siteDescription":null}})");
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("order-site-product-save")) == nullptr; }));
}

TEST_F(OrderSitePageTest, ANoProductsSiteShowsTheEmptyTextAndNoCategoryOrder)
{
    Json empty = baseSite();
    // The five categories stay in the record. Without products there is nothing to sort, so the
    // category rows must be missing all the same.
    empty["products"] = Json::array();
    setSite(empty);
    open();
    ASSERT_TRUE(loaded());
    EXPECT_NE(find(QStringLiteral("order-site-products-empty")), nullptr);
    EXPECT_EQ(find(QStringLiteral("order-site-category-0")), nullptr);
}

TEST_F(OrderSitePageTest, UnblockingSendsTheEncodedIdWithAnEmptyBody)
{
    open();
    ASSERT_TRUE(loaded());
    // The stored time "dün" cannot be read as a date; the row shows a dash in its place and is not
    // left out.
    EXPECT_EQ(find<QLabel>(QStringLiteral("order-site-blocked-at-b2"))->text(), q("—"));
    const QPointer<QWidget> other = find(QStringLiteral("order-site-blocked-b2"));
    ASSERT_TRUE(other);
    // The widget's name uses the raw id with its space; encoding belongs to the request path
    // alone.
    click(QStringLiteral("order-site-unblock-b 1"));
    // The server reads the path decoded: the id travelled URI-encoded ("b%201").
    const std::string path = FakeCloud::full("/restaurants/rest-1/order-site/blocked-phones/b 1");
    ASSERT_TRUE(cloud.server.waitForRequests("DELETE", path, 1));
    const auto request = cloud.server.requests("DELETE", path).back();
    EXPECT_EQ(request.json().dump(), "{}");
    EXPECT_FALSE(request.header("Idempotency-Key").empty());
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();
    EXPECT_EQ(find(QStringLiteral("order-site-blocked-b2")), other.data()) << "the other number keeps its row";
}

TEST_F(OrderSitePageTest, OnlyHttpAddressesOnTheExpectedHostsAreOpened)
{
    testing_support::FakeDesktopLauncher launcher;
    Json hostile = baseSite();
    // Two different reasons to refuse: a scheme that is not a web address, and a web address on a
    // host the page does not expect. Both buttons stay enabled, as click() asserts, so the refusal
    // happens at the press and is told by a toast.
    hostile["url"] = "file:///etc/passwd";
    hostile["tableCardUrl"] = "https://evil.test/kart";
    setSite(hostile);
    open();
    ASSERT_TRUE(loaded());
    click(QStringLiteral("order-site-open"));
    click(QStringLiteral("order-site-table-card"));
    EXPECT_TRUE(launcher.opened.empty());
    ASSERT_FALSE(window->toasts->visibleIds().empty());
    EXPECT_EQ(window->toasts->cardOf(window->toasts->visibleIds().back())->text(), q("Bağlantı açılamadı."));

    setSite(baseSite());
    runTask(page->model().load());
    window->settle();
    click(QStringLiteral("order-site-open"));
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].toString(), q("https://velmora.app/siparis/kofte-evi"));
}

TEST_F(OrderSitePageTest, DeliveryProblemsAreShownAndOnlyChangesSent)
{
    open();
    ASSERT_TRUE(loaded());
    // The decimal comma is read as lira and kuruş: "500,01" is 50001 kuruş, one above the limit of
    // 50000. The problem is known locally, so its text is there right after the click and no
    // request goes out.
    type(QStringLiteral("order-site-fee"), q("500,01"));
    click(QStringLiteral("order-site-save-delivery"));
    auto* problem = find<ui::WrappedText>(QStringLiteral("order-site-delivery-problem"));
    EXPECT_EQ(problem->text(), q("Teslimat ücreti en fazla 500 ₺ olabilir."));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PATCH", "/restaurants/rest-1/order-site"), 0);
    type(QStringLiteral("order-site-fee"), q("30"));
    EXPECT_TRUE(problem->text().isEmpty()) << "typing clears the problem";
    // The base record says nothing about payment methods, and the body below shows that both then
    // count as accepted. One click turns the card off, and the pair is sent complete, with cash
    // still true.
    uitest::click(find(QStringLiteral("order-site-pay-card")));
    window->settle();
    click(QStringLiteral("order-site-save-delivery"));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 1));
    // "30" has become 3000 kuruş. The minimum order, the distance and the preparation time belong
    // to the same record but were not touched, so they stay out of the body.
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site").dump(),
              R"({"customerDeliveryFeeKurus":3000,"paymentMethods":{"cash":true,"card":false},"expectedUpdatedAt":"t1"})");
}

TEST_F(OrderSitePageTest, DiscountTypeSwitchEmptiesTheValueAndTheExampleFollows)
{
    Json withDiscount = baseSite();
    withDiscount["discount"] = {{"active", true}, {"type", "PERCENT"}, {"percent", 10}};
    setSite(withDiscount);
    open();
    ASSERT_TRUE(loaded());
    // The example is worked out on a basket of 200 ₺: ten percent is 20 ₺, which leaves 180 ₺.
    EXPECT_EQ(find<ui::WrappedText>(QStringLiteral("order-site-discount-example"))->text(), q("200 ₺ sepette müşteri 180 ₺ öder"));
    EXPECT_EQ(line(QStringLiteral("order-site-discount-value"))->text(), q("10"));
    // A 10 that meant percent must not turn into 10 ₺ by itself, so the value is emptied and
    // saving asks for a new one.
    click(QStringLiteral("order-site-discount-type-AMOUNT"));
    EXPECT_EQ(line(QStringLiteral("order-site-discount-value"))->text(), QString());
    click(QStringLiteral("order-site-save-discount"));
    EXPECT_EQ(find<ui::WrappedText>(QStringLiteral("order-site-discount-problem"))->text(), q("İndirim tutarını girin."));
    type(QStringLiteral("order-site-discount-value"), q("12,5"));
    click(QStringLiteral("order-site-save-discount"));
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 1));
    // "12,5" is 12 lira 50, hence 1250 kuruş. The old percent is not sent along with the new type.
    EXPECT_EQ(lastWrite("PATCH", "/restaurants/rest-1/order-site").dump(),
              R"({"discount":{"active":true,"type":"AMOUNT","amountKurus":1250},"expectedUpdatedAt":"t1"})");
}

TEST_F(OrderSitePageTest, AHoursSaveRefusedWithoutATextReportsKaydedilemedi)
{
    open();
    ASSERT_TRUE(loaded());
    auto* editor = find<widgets::MarketplaceWorkingHoursEditor>(QStringLiteral("order-site-hours"));
    ASSERT_NE(editor, nullptr);
    editor->setOpen(0, true);
    // Another write runs: the page refuses the hours save without a text of its own.
    auto gate = cloud.server.gate();
    {
        std::lock_guard lock(mutex);
        writeHandler = [this, gate](const RecordedRequest&) {
            gate->wait();
            std::lock_guard inner(mutex);
            return FakeResponse::json(wrap(site));
        };
    }
    click(QStringLiteral("order-site-pause"));
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_FALSE(editor->enabledForEditing()) << "the hours cannot be edited while another section writes";
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();
    {
        std::lock_guard lock(mutex);
        writeHandler = nullptr;
    }
    editor->save();
    ASSERT_TRUE(cloud.server.waitForRequests("PATCH", FakeCloud::full("/restaurants/rest-1/order-site"), 2));
    const Json hours = lastWrite("PATCH", "/restaurants/rest-1/order-site")["hours"];
    // All seven days are sent although one was changed. Monday had no slot in the record, so
    // opening it supplied 10:00 to 22:00.
    ASSERT_EQ(hours.size(), 7u);
    EXPECT_EQ(hours[0].dump(), R"({"day":"MONDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"22:00"}]})");

    // Refused without a section error of its own (a write already ran): "Kaydedilemedi.".
    auto busy = cloud.server.gate();
    {
        std::lock_guard lock(mutex);
        writeHandler = [this, busy](const RecordedRequest&) {
            busy->wait();
            std::lock_guard inner(mutex);
            return FakeResponse::json(wrap(site));
        };
    }
    ASSERT_TRUE(waitUntil([&] { return !page->model().writing(); }));
    window->settle();
    editor->setOpen(1, true);
    // The pause is started straight on the model and left running, so that the editor's save meets
    // a write that is certainly under way once the gate has its waiter.
    auto pause = core::SharedResult<bool>::start(page->model().save(q("status"), Json {{"pause", "UNTIL_DAY_END"}}));
    ASSERT_TRUE(waitUntil([&] { return busy->waiting() == 1; }));
    // save() is called directly because the editor is disabled during another section's write and
    // a click would not get through.
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return editor->error() == q("Kaydedilemedi."); }));
    // The gate has to open before the pause is awaited, or the test would wait for itself. The
    // final true shows that the refused hours save did not disturb the write that was running.
    busy->open();
    EXPECT_TRUE(runTask(pause.task()));
}

TEST_F(OrderSitePageTest, ReviewImageOfTheDialog)
{
    makeWorkspace();
    window = std::make_unique<uitest::Window>(QSize(1280, 1000));
    // Opens the site through its public entry, so the real dialog with its frame and size is
    // tested. The task is kept in a variable because it lasts as long as the dialog, and page
    // stays null here.
    auto task = features::order_site::showOrderSite(window->page, *workspace);
    ASSERT_TRUE(waitUntil([&] {
        auto* content = find(QStringLiteral("order-site-content"));
        return content && content->isVisible();
    }));
    window->settle();
    // The pictures are written next to the test program, whatever the working directory is. They
    // are for looking at: the test checks that they can be saved, not what they show.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-order-site.png"));
    EXPECT_TRUE(window->root->grab().toImage().save(path));
    // Further down: delivery, hours and discount.
    auto* scroll = find<QScrollArea>(QStringLiteral("order-site-content"));
    // Scrolling changes what grab() sees only after the layout has caught up, so the window is
    // settled before each picture.
    scroll->ensureWidgetVisible(find(QStringLiteral("order-site-section-delivery")), 0, 0);
    window->settle();
    EXPECT_TRUE(
        window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-order-site-delivery.png"))));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    window->settle();
    EXPECT_TRUE(window->root->grab().toImage().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ui-order-site-end.png"))));
    auto* dialog = find(QStringLiteral("order-site-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 880);
    EXPECT_GE(dialog->height(), 880);
    click(QStringLiteral("order-site-close"));
    // Closing may not be finished when the click returns, so the dialog's disappearance is awaited
    // and not checked at once.
    EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("order-site-dialog")) == nullptr; }));
}
