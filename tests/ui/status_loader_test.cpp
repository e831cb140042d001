/*
 * Exercises the small status widgets, text wrapping, the asynchronous resource view, the periodic
 * rebuild and the animated loader. Child widgets are looked up by object name, so those names are
 * part of what the widgets promise. Tests that depend on time hold a TestClock: delays end when
 * the test advances it, and settling the window afterwards lets the result reach the widgets
 * before they are checked. The loader tests call the wave, pose and path functions directly with
 * numbers, then paint into images and compare pixels.
 */
#include "ui_fixture.h"

#include "base/timer.h"
#include "ui/buttons.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"

#include "support/log_capture.h"
#include "support/test_clock.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

using namespace ui;
using testing_support::TestClock;

TEST(StatusMarks, CountBadgeCapsAtNinetyNine)
{
    // 99 is the last count written out in full; 100 already becomes "99+".
    const std::pair<int, QString> cases[] = {{0, QStringLiteral("0")}, {99, QStringLiteral("99")}, {100, QStringLiteral("99+")}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(CountBadge(count, palette::brand).text(), text);
    CountBadge badge(5, palette::danger);
    badge.setTextColour(Qt::yellow);
    EXPECT_EQ(badge.shownBackground(), palette::danger);
    // Muting wins over both colours given earlier: the danger background and the yellow text set
    // above are replaced while the badge is muted.
    badge.setMuted(true);
    EXPECT_EQ(badge.shownBackground(), QColor(0xE3, 0xE8, 0xE5));
    EXPECT_EQ(badge.shownTextColour(), palette::muted);
    EXPECT_EQ(badge.sizeHint().height(), 18);
    // The width is at least the height of 18, so a single digit never makes a badge narrower than
    // it is tall.
    EXPECT_GE(badge.sizeHint().width(), 18);
}

TEST(StatusMarks, BannerIconAndTextColourFollowTheTone)
{
    struct Case {
        StatusTone tone;
        Icon icon;
        QColor text;
    };
    // Danger is the one tone here whose text leaves the ink colour, and brand borrows the info
    // icon. The icon's colour is checked apart from the text's, because it comes from the tone's
    // foreground.
    const Case cases[] = {
        {StatusTone::warning, Icon::warning, palette::ink},     {StatusTone::danger, Icon::error, QColor(0xB4, 0x2E, 0x2E)},
        {StatusTone::success, Icon::checkCircle, palette::ink}, {StatusTone::info, Icon::info, palette::ink},
        {StatusTone::brand, Icon::info, palette::ink},
    };
    for (const Case& c : cases) {
        InlineBanner banner(QStringLiteral("Metin"), c.tone);
        EXPECT_EQ(banner.shownIcon(), c.icon);
        EXPECT_EQ(banner.textColour(), c.text);
        EXPECT_EQ(banner.findChild<IconView*>(QStringLiteral("banner-icon"))->colour(), toneColours(c.tone).foreground);
    }
    InlineBanner closable(QStringLiteral("Kapatılabilir"), StatusTone::info);
    // The close button does not exist until a handler is set, so a banner that cannot be closed
    // has no dead button in it.
    EXPECT_EQ(closable.findChild<AppIconButton*>(), nullptr);
    int closes = 0;
    closable.setOnClose([&] { ++closes; });
    auto* close = closable.findChild<AppIconButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Kapat"));
    close->click();
    EXPECT_EQ(closes, 1);
}

// A new status or text reaches the widgets already shown, so a list that updates a row keeps it.
TEST(StatusMarks, SettersChangeTheShownWidgetsInPlace)
{
    StatusPill pill(QStringLiteral("Bekliyor"), StatusTone::neutral);
    // Taken before the change, so the later comparison shows that the size hint follows the new
    // text and icon instead of keeping the first measurement.
    const int narrow = pill.sizeHint().width();
    pill.setStatus(QStringLiteral("Ana bilgisayara bağlı"), StatusTone::success, Icon::localNetwork);
    EXPECT_EQ(pill.label(), QStringLiteral("Ana bilgisayara bağlı"));
    EXPECT_EQ(pill.tone(), StatusTone::success);
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("Ana bilgisayara bağlı"));
    EXPECT_GT(pill.sizeHint().width(), narrow);

    InlineBanner banner(QStringLiteral("İki adisyon açık."), StatusTone::warning);
    auto* text = banner.findChild<WrappedText*>(QStringLiteral("banner-text"));
    ASSERT_NE(text, nullptr);
    banner.setText(QStringLiteral("Bir adisyon açık."));
    // The same pointer must come back: setText changes the existing child. If it built a new one,
    // the pointer held here would be stale on the next line.
    EXPECT_EQ(banner.findChild<WrappedText*>(QStringLiteral("banner-text")), text);
    EXPECT_EQ(text->text(), QStringLiteral("Bir adisyon açık."));
    EXPECT_EQ(banner.text(), QStringLiteral("Bir adisyon açık."));

    EmptyState empty(Icon::inbox, QStringLiteral("Ana bilgisayar aranıyor…"));
    auto* title = empty.findChild<WrappedText*>(QStringLiteral("empty-title"));
    ASSERT_NE(title, nullptr);
    empty.setTitle(QStringLiteral("Eşleştiriliyor"));
    // The title is held to the same rule as the banner's text: one child for the widget's life,
    // with new words in it.
    EXPECT_EQ(empty.findChild<WrappedText*>(QStringLiteral("empty-title")), title);
    EXPECT_EQ(title->text(), QStringLiteral("Eşleştiriliyor"));
    EXPECT_EQ(empty.title(), QStringLiteral("Eşleştiriliyor"));
}

TEST(StatusMarks, ToneColoursAreTheVocabulary)
{
    // The colours are written out as numbers on purpose. Comparing against the palette alone would
    // let a changed shade pass unnoticed.
    EXPECT_EQ(toneColours(StatusTone::neutral).foreground, QColor(0x5F, 0x6F, 0x69));
    EXPECT_EQ(toneColours(StatusTone::info).background, QColor(0xEA, 0xF0, 0xFB));
    EXPECT_EQ(toneColours(StatusTone::warning).foreground, QColor(0xA3, 0x5F, 0x00));
    EXPECT_EQ(toneColours(StatusTone::success).background, QColor(0xE5, 0xF4, 0xEC));
    EXPECT_EQ(toneColours(StatusTone::brand).foreground, palette::brand);
}

TEST(PageElements, ErrorLineEmptyStateInfoLine)
{
    ErrorLine plain(QStringLiteral("Yüklenemedi"));
    // Without a retry callback there is no button at all, so retryButton() can be null and callers
    // have to check it.
    EXPECT_EQ(plain.retryButton(), nullptr);
    EXPECT_TRUE(plain.findChildren<AppButton*>().isEmpty());
    int retries = 0;
    ErrorLine withRetry(QStringLiteral("Yüklenemedi"), [&] { ++retries; });
    ASSERT_NE(withRetry.retryButton(), nullptr);
    EXPECT_EQ(withRetry.retryButton()->label(), QStringLiteral("Tekrar dene"));
    EXPECT_EQ(withRetry.retryButton()->tone(), ButtonTone::ghost);
    withRetry.retryButton()->click();
    EXPECT_EQ(retries, 1);

    // At most two lines, the last one cut.
    WrappedText text(QStringLiteral("uzun ").repeated(60), 2);
    // Line breaks depend on the font's metrics, so the font is set before the lines are asked for.
    // The 300 characters are far more than two lines of 200 pixels can hold, which forces the cut
    // marked by the ellipsis U+2026.
    text.setFont(appFont(13));
    const QStringList lines = text.linesAt(200);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));

    EmptyState titleOnly(QStringLiteral("Kayıt yok."));
    EXPECT_FALSE(titleOnly.hasDescription());
    EXPECT_EQ(titleOnly.findChild<WrappedText*>(QStringLiteral("empty-description")), nullptr);
    EmptyState described(QStringLiteral("Kayıt yok."), QStringLiteral("Filtreyi değiştirin."));
    EXPECT_NE(described.findChild<WrappedText*>(QStringLiteral("empty-description")), nullptr);

    // An empty value is shown as a dash, so the line never looks as if its value failed to load.
    EXPECT_EQ(InfoLine(QStringLiteral("Not"), {}).shownValue(), QStringLiteral("—"));
    // Outside text is shown literally, never as markup.
    InfoLine markup(QStringLiteral("Ad"), QStringLiteral("<b>Ali</b>"));
    EXPECT_EQ(markup.shownValue(), QStringLiteral("<b>Ali</b>"));
    // The format has to be set explicitly: a QLabel left on its default detects tags such as <b>
    // and renders them as rich text.
    EXPECT_EQ(markup.findChild<QLabel*>(QStringLiteral("info-line-value"))->textFormat(), Qt::PlainText);
}

namespace {
// Stands in for a request that takes 1000 ms. A QCoro task runs at once up to its first
// suspension, so the call is counted before the caller gets the task back. `fail` is copied at the
// call, so changing the caller's flag later does not affect a load already under way. `calls` is a
// pointer and must outlive the task.
QCoro::Task<std::any> delayedLoad(int* calls, bool fail)
{
    ++*calls;
    co_await core::delay(1000);
    if (fail)
        throw std::runtime_error("connection reset");
    co_return std::any(QStringLiteral("Menü"));
}
} // namespace

TEST(PageElements, WrappedTextStartsANewLineAtEachLineBreak)
{
    // A confirmation's body: the customer, the address, the amount, one to a line.
    const QString name = QStringLiteral("Ayşe Yılmaz");
    const QString address = QStringLiteral("Caferağa Mah. Moda Cad. No: 12 Daire 4 Kadıköy İstanbul");
    const QString amount = QStringLiteral("₺250,00 · Nakit");
    WrappedText body(name + QLatin1Char('\n') + address + QLatin1Char('\n') + amount);
    body.setFont(appFont(13));
    const int lineSpacing = body.fontMetrics().lineSpacing();

    // 2000 pixels is wider than any of the three parts, so only the explicit breaks split the text
    // here.
    const QStringList wide = body.linesAt(2000);
    EXPECT_EQ(wide, (QStringList {name, address, amount}));
    EXPECT_EQ(body.heightForWidth(2000), 3 * lineSpacing);
    EXPECT_EQ(body.sizeHint().width(), body.fontMetrics().horizontalAdvance(address) + 2) << "the widest line, not the whole text";

    // Narrower, the address wraps on its own lines; no line holds a break or another's text.
    const QStringList narrow = body.linesAt(220);
    // Three lines would mean the address had not wrapped, and the checks below would then prove
    // nothing about wrapping.
    ASSERT_GT(narrow.size(), 3);
    EXPECT_EQ(narrow.first(), name);
    EXPECT_EQ(narrow.last(), amount);
    for (const QString& line : narrow)
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
    // Height is always the number of lines times the line spacing, so a layout asking for the
    // height agrees with what linesAt() returns.
    EXPECT_EQ(body.heightForWidth(220), static_cast<int>(narrow.size()) * lineSpacing);

    // With a line limit the last line takes the rest of every later line, cut.
    WrappedText twoLines(name + QLatin1Char('\n') + address + QLatin1Char('\n') + amount, 2);
    twoLines.setFont(appFont(13));
    const QStringList cut = twoLines.linesAt(2000);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut.first(), name);
    // The break between the joined lines becomes a space. At 2000 pixels the joined line still
    // fits and gets no ellipsis; at 200 it is cut.
    EXPECT_EQ(cut.last(), address + QLatin1Char(' ') + amount);
    EXPECT_TRUE(twoLines.linesAt(200).last().endsWith(QChar(0x2026)));
}

TEST(ResourceView, NonApiFailureShowsFixedTextAndRetryLoadsAgain)
{
    // The delay inside the load waits on this clock, so the view stays in its loading phase until
    // the test advances it, however long the test really takes.
    TestClock clock;
    uitest::Window window;
    int calls = 0;
    bool fail = true;
    // The loader captures `fail` by reference and reads it anew for each load, which lets the same
    // view fail first and succeed on retry.
    auto* view = new ResourceView([&] { return delayedLoad(&calls, fail); },
                                  [](const std::any& value, ResourceView::Reload) {
                                      // The cast must name exactly the type the load put into the
                                      // std::any; any other type throws std::bad_any_cast.
                                      auto* label = new QLabel(std::any_cast<QString>(value));
                                      label->setObjectName(QStringLiteral("loaded"));
                                      return label;
                                  });
    window.page->layout()->addWidget(view);
    window.settle();
    EXPECT_EQ(view->phase(), ResourceView::Phase::loading);
    EXPECT_NE(view->findChild<VelmoraLoadingView*>(), nullptr);
    // Started before the clock moves, because the failure is logged when the delay ends.
    testing_support::LogCapture log;
    clock.advance(1000);
    window.settle();
    ASSERT_EQ(view->phase(), ResourceView::Phase::failed);
    auto* error = view->findChild<ErrorLine*>();
    ASSERT_NE(error, nullptr);
    // The exception's own text, "connection reset", stays out of the page; the user sees only the
    // fixed sentence.
    EXPECT_EQ(error->message(), QStringLiteral("Bir sorun oluştu."));
    // The fault behind the generic text is in the log, once.
    EXPECT_EQ(log.messagesOf(QStringLiteral("velmora.failure")), QStringList {QStringLiteral("resource view load failed: connection reset")});
    // Must come before the click: the retry starts the next load at once, and that load copies the
    // flag as it starts.
    fail = false;
    uitest::click(error->retryButton());
    window.settle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view->phase(), ResourceView::Phase::loading);
    clock.advance(1000);
    window.settle();
    ASSERT_EQ(view->phase(), ResourceView::Phase::done);
    EXPECT_EQ(window.find<QLabel>(QStringLiteral("loaded"))->text(), QStringLiteral("Menü"));

    // An equal key keeps the result; another key loads at once.
    view->update([&] { return delayedLoad(&calls, false); }, QVariant());
    // The view was made without a key, which equals the invalid QVariant passed here, so the new
    // loader is not run and the count stays at 2.
    EXPECT_EQ(calls, 2);
    view->update([&] { return delayedLoad(&calls, false); }, QVariant(7));
    // Checked without settling first: a changed key starts the load inside update() itself.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(view->phase(), ResourceView::Phase::loading);
    clock.advance(1000); // the last load ends with the test, not parked on its clock
    window.settle();
    EXPECT_EQ(view->phase(), ResourceView::Phase::done);
}

TEST(ResourceView, LateAnswerOfAnOlderLoadIsDropped)
{
    TestClock clock;
    uitest::Window window;
    int calls = 0;
    auto* view = ResourceView::create<QString>(
        [&]() -> QCoro::Task<QString> {
            // The number is passed as a parameter because a coroutine copies its parameters into
            // its frame. A capture would live in this temporary lambda, which is gone by the time
            // the delay ends.
            return [](int n) -> QCoro::Task<QString> {
                // The first load takes 3000 ms and the second 1000 ms, so the answers arrive in
                // the opposite order to the requests.
                co_await core::delay(n == 1 ? 3000 : 1000);
                co_return QStringLiteral("yanıt %1").arg(n);
            }(++calls);
        },
        [](const QString& value, ResourceView::Reload) { return new QLabel(value); });
    window.page->layout()->addWidget(view);
    // Starts load 2 while load 1 is still waiting. At 1000 ms load 2 answers and is shown; at 3000
    // ms load 1 answers and must not replace it.
    view->reload();
    clock.advance(1000);
    window.settle();
    ASSERT_EQ(view->phase(), ResourceView::Phase::done);
    EXPECT_EQ(static_cast<QLabel*>(view->content())->text(), QStringLiteral("yanıt 2"));
    clock.advance(2000); // the first load answers late
    window.settle();
    EXPECT_EQ(static_cast<QLabel*>(view->content())->text(), QStringLiteral("yanıt 2"));
}

TEST(Ticking, RebuildsEveryPeriodUntilRemoved)
{
    TestClock clock;
    int builds = 0;
    // The first build happens in the constructor, so the content is there before any time passes.
    // The widget has no parent here and is deleted by the test.
    auto* ticking = new Ticking(20'000, [&] {
        ++builds;
        return new QLabel(QString::number(builds));
    });
    EXPECT_EQ(builds, 1);
    clock.advance(19'999);
    EXPECT_EQ(builds, 1);
    clock.advance(1);
    EXPECT_EQ(builds, 2);
    // One advance across two whole periods gives two builds, 2 to 4, not a single combined one.
    clock.advance(40'000);
    EXPECT_EQ(builds, 4);
    delete ticking;
    // The builder refers to a local counter, so a tick that outlived the widget would show up here
    // as a fifth build.
    clock.advance(60'000);
    EXPECT_EQ(builds, 4);
}

TEST(Loader, WaveAndPoses)
{
    struct Case {
        double t;
        double phase;
        double wave;
    };
    // The time minus the phase is wrapped into 0 to 1. The wave rises from 0 to its peak at 0.31,
    // falls back to 0 at 0.62 and rests for the remainder. For example −0.69 wraps to 0.31 and
    // gives 1, as does 1.31.
    const Case cases[] = {
        {0, 0, 0},
        {0.31, 0, 1},
        {0.62, 0, 0},
        {0.9, 0, 0},
        {1.0 / 3, 1.0 / 3, 0},
        {1.0 / 3 + 0.31, 1.0 / 3, 1},
        {2.0 / 3, 2.0 / 3, 0},
        {2.0 / 3 + 0.155, 2.0 / 3, 0.5},
        {0.3, 2.0 / 3, 0}, // 0.62 of the inner cycle has passed: at rest again
        {-0.69, 0, 1},
        {1.31, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(loaderWave(c.t, c.phase), c.wave, 1e-9) << c.t << " " << c.phase;
    // Each part is sampled at its own peak, its phase plus 0.31, where the wave is 1 and the pose
    // shows its full offset, turn or scale.
    const MarkPose outer = loaderPose(QStringLiteral("outer"), 0.31);
    EXPECT_NEAR(outer.dx, -2.6, 1e-9);
    EXPECT_NEAR(outer.dy, -2.6, 1e-9);
    EXPECT_NEAR(outer.rotation, -7, 1e-9);
    const MarkPose middle = loaderPose(QStringLiteral("middle"), 1.0 / 3 + 0.31);
    EXPECT_NEAR(middle.dx, 2.6, 1e-9);
    const MarkPose inner = loaderPose(QStringLiteral("inner"), 2.0 / 3 + 0.31);
    EXPECT_NEAR(inner.rotation, 9, 1e-9);
    EXPECT_NEAR(inner.scale, 0.84, 1e-9);
    const MarkPose rest = loaderPose(QStringLiteral("inner"), 2.0 / 3);
    // Compared exactly, without a tolerance: at its phase the wave is 0, and the part must return
    // to its true size.
    EXPECT_EQ(rest.scale, 1);
}

TEST(Loader, MarkPathLanguage)
{
    const QPainterPath square = parseMarkPath(QStringLiteral("M0 0 H10 V10 H0 Z"));
    EXPECT_EQ(square.boundingRect(), QRectF(0, 0, 10, 10));
    // Numbers without a new letter repeat the command; other letters only separate.
    const QPainterPath repeated = parseMarkPath(QStringLiteral("M0 0 H10 20 L 30"));
    // H goes to 10, then 20. The L does not draw a line; it only separates, so 30 is one more H
    // and y stays 0.
    EXPECT_EQ(repeated.currentPosition(), QPointF(30, 0));
    const QPainterPath lower = parseMarkPath(QStringLiteral("M0 0 V5 m 9"));
    // Lowercase m is a separator as well: the 9 continues V, giving y = 9.
    EXPECT_EQ(lower.currentPosition(), QPointF(0, 9));
    const QPainterPath curve = parseMarkPath(QStringLiteral("M0,0C0,10,10,10,10,0"));
    // C takes six numbers, two control points and the end point, and commas or letters may stand
    // between numbers without spaces.
    EXPECT_EQ(curve.currentPosition(), QPointF(10, 0));
    // A minus sign starts a new number and a leading zero may be left out: −1.5, −2.5 and then .5
    // for H, which keeps y at −2.5.
    EXPECT_EQ(parseMarkPath(QStringLiteral("M-1.5-2.5H.5")).currentPosition(), QPointF(0.5, -2.5));
    // Caught by hand because the message matters too: the quotes in it are empty since no command
    // had been read yet.
    try {
        (void)parseMarkPath(QStringLiteral("10 20 M0 0"));
        FAIL() << "numbers before a command must fail";
    } catch (const MarkPathError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unsupported path command \"\""));
    }
    // L is no command, so the 1 after it is again a number without one.
    EXPECT_THROW((void)parseMarkPath(QStringLiteral("L 1 2")), MarkPathError);
}

TEST(Loader, ColourAndCanvasAndReducedMotion)
{
    // A given colour paints every shape in it.
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory; without the fill, the pixel scan would read noise.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        paintMark(painter, image.size(), std::nullopt, QColor(Qt::red));
    }
    // Only fully opaque pixels count, because smoothed edges are partly transparent. Demanding
    // exactly one colour also fails if nothing was painted at all.
    QSet<QRgb> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y));
    EXPECT_EQ(colours, QSet<QRgb> {QColor(Qt::red).rgba()});

    // A rectangular canvas draws at its shorter side from the top-left corner.
    QImage wide(200, 50, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    {
        QPainter painter(&wide);
        paintMark(painter, wide.size(), std::nullopt);
    }
    // The mark is 50 pixels wide here, so the scan from x = 60 leaves a small margin at its edge.
    bool beyond = false;
    for (int y = 0; y < 50; ++y)
        for (int x = 60; x < 200; ++x)
            beyond = beyond || qAlpha(wide.pixel(x, y)) > 0;
    EXPECT_FALSE(beyond);

    uitest::Window window;
    auto* loader = new VelmoraLoader(32);
    window.page->layout()->addWidget(loader);
    window.settle();
    EXPECT_TRUE(loader->isAnimating());
    EXPECT_EQ(loader->accessibleName(), QStringLiteral("Yükleniyor"));
    // The preference is one object shared by the whole process, and a running loader reacts to it
    // at once. It is switched back below so that later tests still animate.
    MotionPreference::instance().setReduced(true);
    EXPECT_FALSE(loader->isAnimating());
    EXPECT_EQ(loader->loopValue(), 0);
    MotionPreference::instance().setReduced(false);
    EXPECT_TRUE(loader->isAnimating());
    // The loader does not bring this line with it; a page that wants it adds the widget itself.
    EXPECT_EQ(window.find<QLabel>(QStringLiteral("powered-by-velmora")), nullptr);
    PoweredByVelmora line;
    EXPECT_EQ(line.objectName(), QStringLiteral("powered-by-velmora"));
    EXPECT_EQ(line.text(), QStringLiteral("Velmora altyapısıyla"));
}
