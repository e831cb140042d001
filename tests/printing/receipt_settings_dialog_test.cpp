/*
 * Checks the receipt settings from two sides: the pure functions that turn connections, layouts
 * and printer lists into the form's texts, and the dialog itself, driven against a fake cloud and
 * a recording spooler. The fixture builds a signed-in workspace. A dialog test then sets
 * preferences, optionally creates the printing service, opens the dialog, and acts on controls
 * found by object name. Listing, previews, test prints and saves finish asynchronously, so results
 * are awaited with a timeout or settled with markers before they are read. Outcomes are read from
 * the dialog, the preferences, the spooler's documents and the requests the cloud received.
 */
#include "features/receipt_settings/receipt_settings_dialog.h"
#include "features/receipt_settings/receipt_settings_model.h"

#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/restaurant_help.h"
#include "support/recording_spooler.h"
#include "printing/receipt_printing.h"
#include "support/app_window.h"
#include "support/fake_cloud.h"
#include "support/fake_http_server.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "ui/buttons.h"
#include "ui/status.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMutexLocker>
#include <QScrollArea>

using namespace testing_support;
using namespace printing;
using features::receipt_settings::ReceiptSettingsDialog;
using testing_support::RecordingSpooler;

namespace {

// Sets just the fields the label and warning functions are tested on; the rest keep their
// defaults. An empty paperMm stands for a printer that reported no paper width.
ReceiptLayout layoutWith(std::optional<double> paperMm, ReceiptPaper paper, bool thermalWide = false)
{
    ReceiptLayout layout;
    layout.paperMm = paperMm;
    layout.paper = paper;
    layout.thermalWide = thermalWide;
    return layout;
}

// The packaged guide, read as the program reads it at start, for one test.
struct PackagedGuide {
    // Loading and clearing are tied to the object's lifetime, so the global entries are cleared
    // even when an ASSERT leaves the test body early.
    PackagedGuide() { domain::RestaurantHelp::load(); }
    ~PackagedGuide() { domain::RestaurantHelp::clear(); }
};

// Brings up an online workspace for one restaurant, with two printers in the spooler. The printing
// service and the dialog are left null, so a test can set preferences and spooler state first and
// choose whether printing exists at all.
class ReceiptSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The returned state is shared with the installed spooler: what a test changes in it later
        // is what the printing code sees.
        spooler = RecordingSpooler::install();
        // Pairs of printer name and driver name. Kasa is made the default below, which is why its
        // label later carries "(varsayılan)".
        spooler->printers = {{QStringLiteral("Mutfak"), QStringLiteral("Generic / Text Only")},
                             {QStringLiteral("Kasa"), QStringLiteral("EPSON TM-T20")}};
        spooler->defaultName = QStringLiteral("Kasa");
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        // Serves the fixture's own record. A test that changes the restaurant must register this
        // route again, or a reload brings the old record back.
        cloud.onJson("GET", "/restaurants", wrap(Json::array({restaurant})));
        cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Merkez"}}})));
        cloud.onJson(
            "GET", "/integrations/restaurants/rest-1/connections",
            wrap(Json::array({{{"id", "k1"}, {"provider", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"externalStoreName", " Köfte Evi Kadıköy "}},
                              {{"id", "k2"}, {"provider", "GETIR_YEMEK"}, {"status", "PASSIVE"}, {"externalStoreName", "Kapalı"}}})));
        // The routes have to be in place before the refresh, which fetches from them. A failed
        // ASSERT here keeps the test body from running, so tests may take an online workspace for
        // granted.
        workspace = std::make_unique<cloud::Workspace>(*cloud.api);
        runTask(workspace->refresh(), 20000);
        ASSERT_TRUE(workspace->online());
    }

    // Tears down in reverse order of building: the dialog was given the service and the workspace,
    // and the service was given the workspace, so each goes before what it was built on.
    void TearDown() override
    {
        spooler->release(); // no worker stays parked in the spooler past the test
        dialog.reset();
        service.reset();
        workspace.reset();
        // The factory is global; emptying it keeps this test's recording spooler from being handed
        // to later tests.
        platform::setSpoolerFactory({});
    }

    // Call it before open(), which passes the service pointer on as it is at that moment.
    // Preferences that should count from the start are set before both.
    void withPrinting()
    {
        service = std::make_unique<ReceiptPrinting>(*workspace, prefs, [](const QString&) {});
    }

    // Without an earlier withPrinting() the service pointer is null, and the dialog shows its form
    // for a program that cannot print.
    void open()
    {
        dialog = std::make_unique<ReceiptSettingsDialog>(*workspace, service.get(), false);
        dialog->resize(760, 1100);
        dialog->show();
    }

    // The control of the form shown now (replaced forms lose their key at once).
    template <typename T = QWidget>
    T* control(const QString& key) const
    {
        // Searches afresh on each call, because a change can rebuild the form; a control pointer
        // kept across such a change may belong to the replaced form. The result is null when the
        // form or the control is absent, which tests use to check that something is not shown.
        QWidget* form = dialog->findChild<QWidget*>(QStringLiteral("receipt-settings-form"));
        return form ? form->findChild<T*>(key) : nullptr;
    }

    // Gives the entries in display order, or an empty list when the form has no printer box.
    QStringList printerLabels() const
    {
        QStringList labels;
        if (auto* combo = control<QComboBox>(QStringLiteral("receipt-printer")))
            for (int i = 0; i < combo->count(); ++i)
                labels.append(combo->itemText(i));
        return labels;
    }

    // The starting record: changing to 2 copies or to the RESTAURANT_NAME header is no change, and
    // updatedAt is the time a write must send back as expectedUpdatedAt.
    Json restaurant = {{"id", "rest-1"},
                       {"centerId", "center-1"},
                       {"status", "ACTIVE"},
                       {"name", "Köfte Evi"},
                       {"updatedAt", "2025-03-01T10:00:00Z"},
                       {"receiptSettings", {{"autoPrint", true}, {"copies", 2}, {"header", "RESTAURANT_NAME"}}}};
    TestClock clock;
    // Declared before the service and the dialog, so it is destroyed after them.
    core::MemoryPreferences prefs;
    std::shared_ptr<RecordingSpooler::State> spooler;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::unique_ptr<cloud::Workspace> workspace;
    std::unique_ptr<ReceiptPrinting> service;
    std::unique_ptr<ReceiptSettingsDialog> dialog;
};

} // namespace

// Covers the choice of text: a store name is trimmed and shown after the platform, a connection
// with just a displayName says the branch name is still awaited, an unknown provider becomes
// "Diğer", and a PASSIVE connection is left out even though it has a store name.
TEST(ReceiptSettingsModel, PlatformNames)
{
    const Json connections = Json::array({
        {{"provider", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"externalStoreName", "  Şube 1 "}},
        {{"provider", "YEMEKSEPETI"}, {"status", "ACTIVE"}, {"displayName", "Merkez"}},
        {{"provider", "SOMETHING_NEW"}, {"status", "ACTIVE"}},
        {{"provider", "GETIR_YEMEK"}, {"status", "PASSIVE"}, {"externalStoreName", "Kapalı"}},
    });
    EXPECT_EQ(
        features::receipt_settings::receiptPlatformNames(connections),
        (QStringList {QStringLiteral("Yemeksepeti: Şube 1"), QStringLiteral("Yemeksepeti · Merkez: şube adı henüz alınamadı, uygulamadaki ad yazar."),
                      QStringLiteral("Diğer: şube adı henüz alınamadı, uygulamadaki ad yazar.")}));
    EXPECT_TRUE(features::receipt_settings::receiptPlatformNames(Json::array()).isEmpty());
}

// A fixed mode gives its own width and needs no layout. In automatic mode the label names the
// chosen paper class, not the measured width: 72 and 76 both read "yazıcıdan 80 mm" and 48 reads
// 58 mm. A width of 210 is told as not being a roll, and with no reported width the label falls
// back to plain 80 mm.
TEST(ReceiptSettingsModel, PaperLabels)
{
    struct Case {
        ReceiptPaperMode mode;
        std::optional<ReceiptLayout> layout;
        QString label;
    };
    const Case cases[] = {
        {ReceiptPaperMode::mm58, std::nullopt, QStringLiteral("58 mm")},
        {ReceiptPaperMode::mm80, std::nullopt, QStringLiteral("80 mm")},
        {ReceiptPaperMode::automatic, std::nullopt, QStringLiteral("Otomatik · 80 mm")},
        {ReceiptPaperMode::automatic, layoutWith(std::nullopt, ReceiptPaper::mm80), QStringLiteral("Otomatik · 80 mm")},
        {ReceiptPaperMode::automatic, layoutWith(72, ReceiptPaper::mm80), QStringLiteral("Otomatik · yazıcıdan 80 mm")},
        {ReceiptPaperMode::automatic, layoutWith(48, ReceiptPaper::mm58), QStringLiteral("Otomatik · yazıcıdan 58 mm")},
        {ReceiptPaperMode::automatic, layoutWith(76, ReceiptPaper::mm80), QStringLiteral("Otomatik · yazıcıdan 80 mm")},
        {ReceiptPaperMode::automatic, layoutWith(210, ReceiptPaper::mm80), QStringLiteral("Otomatik · rulo değil, 80 mm")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(features::receipt_settings::receiptPaperLabel(c.mode, c.layout), c.label) << c.label.toStdString();
}

TEST(ReceiptSettingsModel, PrinterChoicesAndWarnings)
{
    const QList<ReceiptPrinterInfo> printers {{QStringLiteral("Kasa"), true, QStringLiteral("EPSON")},
                                              {QStringLiteral("Mutfak"), false, std::nullopt}};
    using Choices = std::vector<features::receipt_settings::ReceiptPrinterChoice>;
    // The first choice in every list below. Its stored name is empty, which is how "no printer"
    // differs from a real one.
    const features::receipt_settings::ReceiptPrinterChoice none {QString(), QStringLiteral("Yazıcı seçilmedi")};
    // A missing list and an empty list mean different things: here the listing has not answered
    // yet, so the stored name is not offered at all, while the empty list further down is an
    // answer and marks the name as not found.
    EXPECT_EQ(features::receipt_settings::receiptPrinterChoices(std::nullopt, QStringLiteral("Gitti")), Choices {none})
        << "not listed yet: nothing is marked gone";
    EXPECT_EQ(features::receipt_settings::receiptPrinterChoices(printers, QStringLiteral("Gitti")),
              (Choices {none,
                        {QStringLiteral("Kasa"), QStringLiteral("Kasa (varsayılan)")},
                        {QStringLiteral("Mutfak"), QStringLiteral("Mutfak")},
                        {QStringLiteral("Gitti"), QStringLiteral("Gitti (bulunamadı)")}}));
    EXPECT_EQ(features::receipt_settings::receiptPrinterChoices(QList<ReceiptPrinterInfo> {}, QStringLiteral("Gitti")).back().label,
              QStringLiteral("Gitti (bulunamadı)"));
    // The stored printer is in the list, so no extra entry is added: the empty choice plus two
    // printers makes 3.
    EXPECT_EQ(features::receipt_settings::receiptPrinterChoices(printers, QStringLiteral("Mutfak")).size(), 3u);

    const QString a4 = QStringLiteral("Bu yazıcı A4 kağıt bildiriyor. Yazdırma Tercihleri'nde rulo kağıt (80 × 3276 mm) seçin.");
    const QString blank = QStringLiteral("Bu sürücü resim basmaz, fiş boş çıkar. Yöntemi Otomatik ya da Doğrudan yapın.");
    const auto generic = std::optional<QString>(QStringLiteral("Generic / Text Only"));
    const auto wide = std::optional<ReceiptLayout>(layoutWith(210, ReceiptPaper::mm80, true));
    // Both conditions hold, and the paper warning comes first. The blank-receipt warning depends
    // on the method: with the same driver set to automatic, just the paper warning remains.
    EXPECT_EQ(features::receipt_settings::receiptPrinterWarnings(true, QStringLiteral("POS-80"), wide, generic, ReceiptMethod::driver),
              (QStringList {a4, blank}));
    EXPECT_EQ(features::receipt_settings::receiptPrinterWarnings(true, QStringLiteral("POS-80"), wide, generic, ReceiptMethod::automatic),
              QStringList {a4});
    // With no printer chosen there is nothing to warn about, even though layout, driver and method
    // would each give cause.
    EXPECT_TRUE(features::receipt_settings::receiptPrinterWarnings(true, std::nullopt, wide, generic, ReceiptMethod::driver).isEmpty());
    EXPECT_TRUE(features::receipt_settings::receiptPrinterWarnings(false, QStringLiteral("POS-80"), wide, generic, ReceiptMethod::driver).isEmpty());
    // With no driver given as the first argument, it is taken from the listed printer of that
    // name.
    EXPECT_EQ(features::receipt_settings::receiptDriverOf(std::nullopt, printers, QStringLiteral("Kasa")), QStringLiteral("EPSON"));

    // A CUPS raw queue has no driver to draw pages with: printed through the driver nothing comes out.
    const auto raw = std::optional<QString>(QStringLiteral("Local Raw Printer"));
    // No layout is passed, so this warning rests on the driver name and the method alone. The
    // automatic and direct methods below clear it.
    EXPECT_EQ(features::receipt_settings::receiptPrinterWarnings(true, QStringLiteral("velmora-raw"), std::nullopt, raw, ReceiptMethod::driver),
              QStringList {features::receipt_settings::kRawQueueWarning});
    EXPECT_TRUE(features::receipt_settings::receiptPrinterWarnings(true, QStringLiteral("velmora-raw"), std::nullopt, raw, ReceiptMethod::automatic)
                    .isEmpty());
    EXPECT_TRUE(
        features::receipt_settings::receiptPrinterWarnings(true, QStringLiteral("velmora-raw"), std::nullopt, raw, ReceiptMethod::raw).isEmpty());
    // The text has to quote the method's name so that the user can find it among the choices.
    EXPECT_TRUE(features::receipt_settings::kRawQueueWarning.contains(QStringLiteral("\"Doğrudan (ESC/POS)\"")));
}

// Follows the proposal through: the stored driver method brings up the warning and a button, and
// pressing the button stores the direct method, after which the button is gone.
TEST_F(ReceiptSettingsDialogTest, ARawQueueSetToTheDriverIsToldAndOffersDirectPrinting)
{
    spooler->printers.append({QStringLiteral("velmora-raw"), QStringLiteral("Local Raw Printer")});
    prefs.setValue(ReceiptPreferences::kPrinter, QStringLiteral("velmora-raw"));
    prefs.setValue(ReceiptPreferences::kMethod, printing::storedText(ReceiptMethod::driver));
    withPrinting();
    open();
    // The form first appears before the printer's driver is known, so the button is waited for.
    // Finding it also proves that the form looked up below exists.
    ASSERT_TRUE(waitUntil([&] { return control<ui::AppButton>(QStringLiteral("receipt-use-raw")) != nullptr; }, 20000));
    bool told = false;
    for (QLabel* label : dialog->findChild<QWidget*>(QStringLiteral("receipt-settings-form"))->findChildren<QLabel*>())
        told = told
               || (label->objectName().startsWith(QStringLiteral("receipt-warning-"))
                   && label->text() == features::receipt_settings::kRawQueueWarning);
    EXPECT_TRUE(told);
    control<ui::AppButton>(QStringLiteral("receipt-use-raw"))->click();
    // Waits for the button to disappear, which shows that the form followed the new method and not
    // just that the click was taken.
    ASSERT_TRUE(waitUntil([&] { return control<ui::AppButton>(QStringLiteral("receipt-use-raw")) == nullptr; }, 20000));
    EXPECT_EQ(prefs.value(ReceiptPreferences::kMethod).toString(), printing::storedText(ReceiptMethod::raw));
}

TEST_F(ReceiptSettingsDialogTest, TheDefaultMethodPrintsARawQueueDirectly)
{
    // A CUPS raw queue: its driver names it raw, and it reports no paper at all.
    spooler->printers.append({QStringLiteral("velmora-raw"), QStringLiteral("Local Raw Printer")});
    spooler->horzRes = 0;
    spooler->dpiX = 0;
    // Leaves the method unset on purpose, so the default decides.
    prefs.setValue(ReceiptPreferences::kPrinter, QStringLiteral("velmora-raw"));
    withPrinting();
    open();
    // A layout alone is not enough: its driver is optional, and the choice checked below depends
    // on knowing that driver.
    ASSERT_TRUE(waitUntil([&] { return dialog->previewLayout().has_value() && dialog->previewLayout()->driver.has_value(); }, 20000));
    EXPECT_TRUE(dialog->previewLayout()->raw) << "the automatic method takes ESC/POS for a raw queue";
    EXPECT_EQ(control<ui::AppButton>(QStringLiteral("receipt-use-raw")), nullptr) << "nothing to propose: it already prints directly";

    control<ui::AppButton>(QStringLiteral("receipt-test-print"))->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->testing(); }, 20000));
    EXPECT_FALSE(dialog->error().has_value()) << dialog->error().value_or(QString()).toStdString();
    // The documents are shared with the printing worker, so they are read under the lock. It is
    // let go when the body ends, before TearDown uses the spooler again.
    QMutexLocker lock(&spooler->lock);
    ASSERT_FALSE(spooler->documents.isEmpty());
    // Being raw shows which path was taken; being ended shows that the job was closed and not just
    // started.
    EXPECT_TRUE(spooler->documents.back().raw);
    EXPECT_TRUE(spooler->documents.back().ended);
}

TEST_F(ReceiptSettingsDialogTest, AFailedTestPrintShowsItsErrorUnderTheButtonsWithTheWayThatWorks)
{
    spooler->printers.append({QStringLiteral("velmora-raw"), QStringLiteral("Local Raw Printer")});
    // Zero width and resolution leave the driver method without page facts, and that is what makes
    // this test print fail with the message checked below.
    spooler->horzRes = 0;
    spooler->dpiX = 0;
    prefs.setValue(ReceiptPreferences::kPrinter, QStringLiteral("velmora-raw"));
    prefs.setValue(ReceiptPreferences::kMethod, printing::storedText(ReceiptMethod::driver));
    withPrinting();
    open();
    // Has to come after open(), which sets a height of 1100 where everything would fit without
    // scrolling.
    dialog->resize(760, 600); // the test buttons and what is under them are below the fold
    ASSERT_TRUE(waitUntil([&] { return dialog->previewLayout().has_value(); }, 20000));
    control<ui::AppButton>(QStringLiteral("receipt-test-print"))->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->testing(); }, 20000));
    EXPECT_EQ(*dialog->error(), QStringLiteral("Yazıcı sürücüsü kağıt bilgisini vermedi."));
    passPostedMarker();
    // The form the failure rebuilt is laid out, and brought into view after that, before its
    // places are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    flushEvents();

    // Right under the buttons that were pressed, before the compatibility section, and in view.
    QWidget* form = dialog->findChild<QWidget*>(QStringLiteral("receipt-settings-form"));
    auto* error = control(QStringLiteral("receipt-error"));
    auto* buttons = control(QStringLiteral("receipt-test-print"));
    auto* compat = control(QStringLiteral("receipt-compat"));
    ASSERT_TRUE(error && buttons && compat);
    // The widgets may have different parents, so their positions are mapped into the form before
    // they are compared.
    const int errorY = error->mapTo(form, QPoint(0, 0)).y();
    // Mapping the point at the button's height gives its lower edge, so the error must start below
    // the whole button and not just below its top.
    EXPECT_GT(errorY, buttons->mapTo(form, QPoint(0, buttons->height())).y());
    EXPECT_LT(errorY, compat->mapTo(form, QPoint(0, 0)).y());
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QRect seen(QPoint(0, 0), scroll->viewport()->size());
    // Containing the whole rectangle is stricter than overlapping it: an error cut off at the edge
    // of the viewport fails.
    EXPECT_TRUE(seen.contains(QRect(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size())))
        << "the error is brought to where the user looks";

    // The way that works, beside it: the raw queue takes ESC/POS.
    auto* useRaw = control<ui::AppButton>(QStringLiteral("receipt-test-use-raw"));
    ASSERT_NE(useRaw, nullptr);
    useRaw->click();
    ASSERT_TRUE(waitUntil([&] { return prefs.value(ReceiptPreferences::kMethod).toString() == printing::storedText(ReceiptMethod::raw); }, 20000));
    // The failure is also reported to the cloud. The request goes out on its own time, so it is
    // awaited, and the count must be exactly one.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/restaurants/rest-1/receipt-print-failures") == 1; }, 20000));
}

// The two test prints sit side by side while they fit and one under the other on a narrow page,
// both whole and in sight (the page never scrolls sideways).
TEST_F(ReceiptSettingsDialogTest, TheTestButtonsGoUnderOneAnotherWhenThePageIsNarrow)
{
    prefs.setValue(ReceiptPreferences::kPrinter, QStringLiteral("Kasa"));
    withPrinting();
    struct Case {
        const char* name;
        int width;
        bool stacked;
    };
    const Case cases[] = {{"wide", 760, false}, {"narrow", 300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built here and not through open(), because the width has to be set before the dialog is
        // first shown and open() fixes it at 760.
        dialog = std::make_unique<ReceiptSettingsDialog>(*workspace, service.get(), true);
        dialog->resize(c.width, 1100);
        dialog->show();
        ASSERT_TRUE(waitUntil([&] { return dialog->previewLayout().has_value(); }, 20000));
        // Delivers pending layout requests first; without this the positions read below could be
        // from before the last layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        flushEvents();
        auto* normal = control(QStringLiteral("receipt-test-print"));
        auto* longer = control(QStringLiteral("receipt-test-long"));
        auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_TRUE(normal && longer && scroll);
        QWidget* viewport = scroll->viewport();
        const QRect normalRect(normal->mapTo(viewport, QPoint(0, 0)), normal->size());
        const QRect longRect(longer->mapTo(viewport, QPoint(0, 0)), longer->size());
        if (c.stacked) {
            // QRect::bottom() is the last row inside the rectangle, so a strictly greater top
            // means that the buttons do not overlap.
            EXPECT_GT(longRect.top(), normalRect.bottom()) << "the long test goes under the normal one";
        } else {
            EXPECT_EQ(longRect.top(), normalRect.top());
            EXPECT_GT(longRect.left(), normalRect.right());
        }
        for (const QRect& button : {normalRect, longRect}) {
            EXPECT_GE(button.left(), 0);
            // QRect::right() is the last column inside: in a viewport 290 pixels wide the greatest
            // allowed value is 289.
            EXPECT_LE(button.right(), viewport->width() - 1) << "whole and in sight";
        }
        EXPECT_EQ(normal->width(), normal->sizeHint().width()) << "no label is squeezed";
        EXPECT_EQ(longer->width(), longer->sizeHint().width());
        // Ends this dialog before the next width is tried.
        dialog.reset();
    }
}

// withPrinting() is not called, so the service is null: the restaurant's settings stay, a banner
// takes the place of the printer controls, the summary names no printer, and a preview is still
// drawn.
TEST_F(ReceiptSettingsDialogTest, WithoutPrintingTheFormEndsWithTheBanner)
{
    open();
    EXPECT_TRUE(control(QStringLiteral("receipt-copies")));
    EXPECT_TRUE(control<ui::InlineBanner>(QStringLiteral("receipt-no-printing")));
    EXPECT_FALSE(control(QStringLiteral("receipt-printer")));
    EXPECT_EQ(features::receipt_settings::receiptSettingsSummary(*workspace, service.get()), QStringLiteral("Otomatik yazdırma açık"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->preview().isNull(); }, 20000));
    EXPECT_EQ(dialog->previewLayout()->widthPx, 591); // no printer: the 80 mm layout at 203 dpi
}

TEST_F(ReceiptSettingsDialogTest, StoredPrinterThatIsGoneIsMarkedAfterListing)
{
    prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Gitti"));
    withPrinting();
    // The summary names the stored printer from the preferences, without asking whether it is
    // still there.
    EXPECT_EQ(features::receipt_settings::receiptSettingsSummary(*workspace, service.get()), QStringLiteral("Otomatik yazdırma açık · Gitti"));
    // The listing is held in the spooler, so the form is seen before its answer, however fast it is.
    spooler->hold(QStringLiteral("EnumPrinters"));
    open();
    // One held call proves that the listing has started and is waiting, so the checks that follow
    // see the form in that state.
    ASSERT_TRUE(waitUntil([&] { return spooler->heldCalls() == 1; }, 20000));
    EXPECT_FALSE(dialog->printers().has_value());
    EXPECT_EQ(printerLabels(), QStringList {QStringLiteral("Yazıcı seçilmedi")}) << "nothing is marked gone before the first listing";
    EXPECT_EQ(control<QComboBox>(QStringLiteral("receipt-printer"))->currentIndex(), 0) << "no value before the first listing";
    spooler->release();
    ASSERT_TRUE(waitUntil([&] { return dialog->printers().has_value(); }, 20000));
    EXPECT_EQ(printerLabels(), (QStringList {QStringLiteral("Yazıcı seçilmedi"), QStringLiteral("Kasa (varsayılan)"), QStringLiteral("Mutfak"),
                                             QStringLiteral("Gitti (bulunamadı)")}));
    EXPECT_EQ(control<QComboBox>(QStringLiteral("receipt-printer"))->currentText(), QStringLiteral("Gitti (bulunamadı)"));
    // A printer that was not found can still be tested, because a name is stored; it is the empty
    // choice below that disables both buttons.
    EXPECT_TRUE(control<ui::AppButton>(QStringLiteral("receipt-test-print"))->isEnabled());

    // "Yazıcı seçilmedi" removes the stored printer and disables the test prints.
    control<QComboBox>(QStringLiteral("receipt-printer"))->setCurrentIndex(0);
    // The key itself is gone, not stored as an empty name.
    EXPECT_FALSE(prefs.contains(QStringLiteral("receipt.printer")));
    EXPECT_FALSE(control<ui::AppButton>(QStringLiteral("receipt-test-print"))->isEnabled());
    EXPECT_FALSE(control<ui::AppButton>(QStringLiteral("receipt-test-long"))->isEnabled());
}

TEST_F(ReceiptSettingsDialogTest, OnlyTheNewestPreviewIsShown)
{
    prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Kasa"));
    withPrinting();
    open();
    // The opening's own previews (first sight, the listing, the marketplace names) all end first.
    ASSERT_TRUE(waitUntil([&] { return dialog->printers().has_value() && dialog->previewLayout().has_value(); }, 20000));
    // Lets requests and workers of the opening finish, so that none of their previews can be
    // counted or shown during the part under test.
    waitUntilQuiet(*cloud.client);
    passWorkerMarker();
    // The opening may have dropped previews of its own, so later checks compare with this count
    // and not with zero.
    const int droppedBefore = dialog->droppedPreviews();

    // The 58 mm preview is held at the printer's page facts until the 80 mm one has been shown.
    spooler->hold(QStringLiteral("CreateDC"));
    control<QComboBox>(QStringLiteral("receipt-paper"))->setCurrentIndex(2); // 58 mm
    ASSERT_TRUE(waitUntil([&] { return spooler->heldCalls() == 1; }, 20000));
    // The cache key identifies an image's contents, so a changed key means that another image has
    // been put in place.
    const qint64 opening = dialog->preview().cacheKey();
    // Read after the 58 mm change has taken its number, so the 80 mm change must raise the
    // generation by exactly one, at once and without waiting for a worker.
    const quint64 newest = dialog->previewGeneration() + 1;
    control<QComboBox>(QStringLiteral("receipt-paper"))->setCurrentIndex(1); // then 80 mm
    ASSERT_EQ(dialog->previewGeneration(), newest);
    // Only the 80 mm preview can land while the 58 mm one is held: a new image is that one.
    ASSERT_TRUE(waitUntil([&] { return dialog->preview().cacheKey() != opening; }, 20000));
    EXPECT_EQ(dialog->previewLayout()->paper, ReceiptPaper::mm80);
    EXPECT_EQ(dialog->droppedPreviews(), droppedBefore);
    // The 58 mm preview comes back last, once its worker has ended and its answer is handed over.
    spooler->release();
    passWorkerMarker();
    EXPECT_EQ(dialog->droppedPreviews(), droppedBefore + 1) << "the late 58 mm preview is dropped";
    EXPECT_EQ(dialog->previewLayout()->paper, ReceiptPaper::mm80);
    EXPECT_EQ(prefs.value(QStringLiteral("receipt.paper")).toString(), QStringLiteral("80"));
}

// The printer is missing, so the long test fails. The dialog must show the reason, open the
// troubleshooting steps by itself, enable both buttons again and report the failure once.
TEST_F(ReceiptSettingsDialogTest, FailedLongTestPrintShowsTheErrorAndOpensTheSteps)
{
    prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Gitti"));
    withPrinting();
    open();
    EXPECT_FALSE(dialog->troubleOpen());
    control<ui::AppButton>(QStringLiteral("receipt-test-long"))->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->testingLong(); }, 20000));
    EXPECT_EQ(*dialog->error(), QStringLiteral("Yazıcı bulunamadı: Gitti. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin."));
    EXPECT_TRUE(dialog->troubleOpen());
    // Step names count from 0 while their texts count from 1: receipt-trouble-1 starts with "2.",
    // so receipt-trouble-5 is the sixth step.
    EXPECT_TRUE(control(QStringLiteral("receipt-trouble-5")));
    EXPECT_EQ(control<QLabel>(QStringLiteral("receipt-trouble-1"))->text(),
              QStringLiteral("2. \"Uzun deneme fişi\" yazdırın. Tamamı çıkıyorsa yazıcınız uzun fişleri de basabiliyor demektir."));
    EXPECT_TRUE(control(QStringLiteral("receipt-error")));
    EXPECT_TRUE(control<ui::AppButton>(QStringLiteral("receipt-test-print"))->isEnabled());
    EXPECT_TRUE(control<ui::AppButton>(QStringLiteral("receipt-test-long"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/restaurants/rest-1/receipt-print-failures") == 1; }, 20000));
}

TEST_F(ReceiptSettingsDialogTest, RestaurantChangesWriteOneKeyWithTheRecordsTime)
{
    // The record as the server holds it after the write. It answers the PATCH and later the
    // reload, with a new updatedAt.
    Json updated = restaurant;
    updated["receiptSettings"]["copies"] = 3;
    updated["updatedAt"] = "2025-03-05T09:00:00Z";
    cloud.onJson("PATCH", "/restaurants/rest-1/receipt-settings", wrap(updated));
    open();
    // The copies already set, and the header already chosen, write nothing.
    control<QComboBox>(QStringLiteral("receipt-copies"))->setCurrentIndex(1);
    control<QAbstractButton>(QStringLiteral("receipt-header-RESTAURANT_NAME"))->click();
    // Nothing can be awaited when nothing should happen. The markers let work already queued in
    // the program and the cloud go through first, so a stray request would be counted by now.
    passPostedMarker();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("PATCH", "/restaurants/rest-1/receipt-settings"), 0);

    cloud.onJson("GET", "/restaurants", wrap(Json::array({updated}))); // the reload after the write
    control<QComboBox>(QStringLiteral("receipt-copies"))->setCurrentIndex(2);
    // Waits for saving to end as well as for the request, because the reload follows the write and
    // the checks below read its result.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("PATCH", "/restaurants/rest-1/receipt-settings") == 1 && !dialog->saving(); }, 20000));
    const Json body = Json::parse(cloud.requests("PATCH", "/restaurants/rest-1/receipt-settings").front().body);
    // The whole body is compared: the changed key alone, with the time of the record the change
    // was based on, not the time the server then returns.
    EXPECT_EQ(body, Json({{"copies", 3}, {"expectedUpdatedAt", "2025-03-01T10:00:00Z"}}));
    EXPECT_EQ(ReceiptSettings::of(workspace->restaurant().raw).copies, 3);
    EXPECT_EQ(control<QComboBox>(QStringLiteral("receipt-copies"))->currentText(), QStringLiteral("3"));

    // From here the same route answers with a conflict, so the next change is refused.
    cloud.onJson("PATCH", "/restaurants/rest-1/receipt-settings", Json({{"message", "Ayarlar başka bir yerde değişti."}, {"code", "CONFLICT"}}), 409);
    control<QWidget>(QStringLiteral("receipt-show-timing"))->setProperty("checked", true);
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value() && !dialog->saving(); }, 20000));
    EXPECT_EQ(*dialog->error(), QStringLiteral("Ayarlar başka bir yerde değişti."));
    // The refused change never reaches the workspace's record, which has no such key and therefore
    // reads as false.
    EXPECT_FALSE(ReceiptSettings::of(workspace->restaurant().raw).showTiming) << "the switch springs back";
}

// Each section of the form carries the "?" of its own guide entry beside its title, and pressing
// it opens that entry over the dialog.
TEST_F(ReceiptSettingsDialogTest, EachSectionOpensItsOwnGuideEntry)
{
    struct Case {
        const char* key;
        QString beside; // the section's title on the button's row
    };
    const Case cases[] = {
        {"receiptHeader", QStringLiteral("Fişin başında")},      {"receiptAutoPrint", QStringLiteral("Otomatik Yazdır")},
        {"receiptLines", QStringLiteral("Fişte göster")},        {"receiptCompat", QStringLiteral("Baskı uyumluluğu")},
        {"receiptPrintMode", QStringLiteral("Sayfa ve yöntem")},
    };
    // Loaded before the dialog is built, since the help buttons are checked against its entries.
    const PackagedGuide guide;
    ASSERT_FALSE(domain::RestaurantHelp::entries().empty());
    withPrinting();
    open();
    pressIn(dialog.get(), QStringLiteral("receipt-compat")); // the print mode's heading is inside the section
    ASSERT_TRUE(waitUntil([&] { return control(QStringLiteral("receipt-page-mode")) != nullptr; }, 20000));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        const auto entry = domain::RestaurantHelp::of(key);
        ASSERT_TRUE(entry.has_value());
        auto* help = control<QAbstractButton>(QStringLiteral("help-") + key);
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(help->isVisibleTo(dialog.get()));
        EXPECT_EQ(help->toolTip(), entry->title);
        // A section's title may be a plain label or the caption of a button that opens the
        // section, so both kinds are collected from the help button's row.
        QStringList row;
        for (auto* label : help->parentWidget()->findChildren<QLabel*>())
            row << label->text();
        for (auto* button : help->parentWidget()->findChildren<ui::AppButton*>())
            row << button->label();
        EXPECT_TRUE(row.contains(c.beside)) << row.join(QStringLiteral(" | ")).toStdString();

        click(help);
        flushEvents();
        auto* shown = shownAnywhere(QStringLiteral("help-dialog-") + key);
        ASSERT_NE(shown, nullptr);
        // The same window means that the guide is drawn as a layer inside the dialog, not opened
        // as a separate window.
        EXPECT_TRUE(shown->window() == dialog.get()) << "the guide opens over the settings";
        // Closed before the next case, so one entry never lies over the next help button to be
        // clicked.
        click(shownAnywhere(QStringLiteral("help-dialog-close")));
        flushEvents();
        EXPECT_EQ(shownAnywhere(QStringLiteral("help-dialog-") + key), nullptr);
    }
}

// Compares no pixels: it passes when the dialog can be grabbed and written. The image goes to the
// temporary directory under a fixed name, so a later run replaces it.
TEST_F(ReceiptSettingsDialogTest, Screenshot)
{
    prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Kasa"));
    prefs.setValue(QStringLiteral("receipt.dark"), true);
    withPrinting();
    open();
    ASSERT_TRUE(waitUntil([&] { return dialog->printers().has_value() && !dialog->preview().isNull(); }, 20000));
    flushEvents();
    const QImage shot = dialog->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QDir::temp().filePath(QStringLiteral("receipt_settings_dialog.png"))));
}
