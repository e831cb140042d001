/*
 * Checks how window width, touch density and focus state turn into layout classes, insets, fonts
 * and border colours. The layout override and the theme live outside any window, so a test that
 * changes one puts it back before it ends. The focus tests add their widgets to the page of a
 * uitest::Window and settle it before they read what a focus change did.
 */
#include "ui_fixture.h"

#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/theme.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QFontMetrics>
#include <QLineEdit>

#include <cmath>

using namespace ui;

TEST(LayoutClass, FollowsTheBreakpoints)
{
    struct Case {
        double width;
        LayoutClass expected;
    };
    // Each limit belongs to the class above it: 599.5 is still compact, 600 is medium and 1024 is
    // expanded. NaN compares false with any limit and is expected to come out as expanded.
    const Case cases[] = {
        {320, LayoutClass::compact}, {599, LayoutClass::compact},   {599.5, LayoutClass::compact}, {600, LayoutClass::medium},
        {1023, LayoutClass::medium}, {1024, LayoutClass::expanded}, {2560, LayoutClass::expanded}, {std::nan(""), LayoutClass::expanded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutClassForWidth(c.width), c.expected) << c.width;
}

TEST(LayoutClass, WindowWidthDecidesUnlessOverridden)
{
    uitest::Window window({599, 700});
    EXPECT_EQ(layoutClassOf(window.page), LayoutClass::compact);
    window.root->resize(600, 700);
    EXPECT_EQ(layoutClassOf(window.page), LayoutClass::medium);
    EXPECT_EQ(minimumWindowSize(), QSize(1000, 680));

    // The override is read without regard to case, wins over the 600 px width and lowers the
    // minimum window size too.
    setLayoutOverrideText(QStringLiteral("EXPANDED"));
    EXPECT_EQ(layoutClassOf(window.page), LayoutClass::expanded);
    EXPECT_EQ(minimumWindowSize(), QSize(360, 640));
    setLayoutOverrideText(QStringLiteral("tablet")); // names no class: ignored
    EXPECT_EQ(layoutClassOf(window.page), LayoutClass::medium);
    EXPECT_EQ(minimumWindowSize(), QSize(1000, 680));
    // The override is not tied to this window, so it is taken back for later tests. The checks
    // above are EXPECTs, so a failed one still gets here.
    setLayoutOverrideText({});
}

TEST(TabBarInset, InactiveInsetInsideActiveOneCancelsIt)
{
    TabBarInset outer(true);
    auto* inner = new TabBarInset(false);
    outer.setChild(inner);
    auto* deep = new QWidget();
    inner->setChild(deep);
    auto* direct = new QWidget();
    // This one hangs directly under outer and gets 80 + 12 = 92. The widget deep has the inactive
    // inner between itself and outer, which brings it to 0.
    auto* beside = new QWidget(&outer);
    Q_UNUSED(direct);
    EXPECT_EQ(TabBarInset::of(deep), 0);
    EXPECT_EQ(TabBarInset::of(beside), 80 + 12);
    QWidget loose;
    EXPECT_EQ(TabBarInset::of(&loose), 0);
    delete direct;

    int notified = 0;
    QObject::connect(&outer, &TabBarInset::activeChanged, [&] { ++notified; });
    // outer was built active, so setting the same state again must not notify.
    outer.setActive(true);
    EXPECT_EQ(notified, 0);
    outer.setActive(false);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(TabBarInset::of(beside), 0);
}

TEST(EditingText, QuestionMarkTypedIntoSearchFieldIsText)
{
    uitest::Window window;
    auto* search = new AppSearchField(QStringLiteral("Ara"));
    auto* plain = new QWidget();
    plain->setFocusPolicy(Qt::StrongFocus);
    window.page->layout()->addWidget(search);
    window.page->layout()->addWidget(plain);
    window.settle();
    search->lineEdit()->setFocus();
    window.settle();
    EXPECT_TRUE(editingText());
    QTest::keyClick(search->lineEdit(), Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_EQ(search->text(), QStringLiteral("?"));
    plain->setFocus();
    window.settle();
    EXPECT_FALSE(editingText());
    // Focus alone is not enough: a read-only field takes no typed text, so it does not count as
    // editing.
    search->lineEdit()->setReadOnly(true);
    search->lineEdit()->setFocus();
    window.settle();
    EXPECT_FALSE(editingText());
}

TEST(Theme, DesktopIsCompactAndTouchIsPadded)
{
    uitest::ensureTheme(false);
    EXPECT_FALSE(isTouchDensity());
    uitest::ensureTheme(true);
    EXPECT_TRUE(isTouchDensity());
    EXPECT_EQ(currentTheme().iconButtonSize, 48);
    EXPECT_EQ(currentTheme().inputPadV, 15);
    // Leaves the desktop theme in place for the tests that follow.
    uitest::ensureTheme(false);
    EXPECT_EQ(currentTheme().iconButtonSize, 32);
    EXPECT_EQ(&appTheme(false), &desktopTheme());
    EXPECT_EQ(&appTheme(true), &touchTheme());
}

TEST(Theme, ManropeIsLoadedAndDrawsTurkishLetters)
{
    ASSERT_TRUE(loadAppFonts());
    const QFont f = appFont(TextStyle::bodyMedium);
    // QFontInfo describes the font really in use, so a fallback would show here, where
    // QFont::family() only repeats the request.
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("Manrope"));
    const QFontMetrics metrics(appFont(40, QFont::Bold));
    // Dotless and dotted i must be different glyphs, also in capitals.
    EXPECT_TRUE(metrics.inFont(QChar(0x0131)));
    EXPECT_TRUE(metrics.inFont(QChar(0x0130)));
    QImage a(80, 80, QImage::Format_ARGB32), b(80, 80, QImage::Format_ARGB32);
    for (auto [image, text] : {std::pair {&a, QStringLiteral("ı")}, std::pair {&b, QStringLiteral("i")}}) {
        // A new QImage has undefined pixels; without the fill the two could differ even if both
        // letters shared a glyph.
        image->fill(Qt::white);
        QPainter p(image);
        p.setFont(appFont(40, QFont::Bold));
        p.setPen(Qt::black);
        p.drawText(image->rect(), Qt::AlignCenter, text);
    }
    EXPECT_NE(a, b);
}

TEST(Theme, TypeScaleSizes)
{
    struct Case {
        TextStyle style;
        double px;
        int weight;
    };
    const Case cases[] = {
        {TextStyle::headlineMedium, 24, QFont::Bold}, {TextStyle::titleLarge, 18, QFont::Bold},    {TextStyle::titleMedium, 15, QFont::Bold},
        {TextStyle::bodyMedium, 13, QFont::Medium},   {TextStyle::bodySmall, 11.5, QFont::Medium}, {TextStyle::labelLarge, 12, QFont::DemiBold},
    };
    for (const Case& c : cases) {
        const QFont f = appFont(c.style);
        EXPECT_EQ(f.weight(), c.weight);
        // QFontInfo gives whole pixels, so 11.5 may come out as 11 or 12, each 0.5 off. For the
        // whole-number sizes 0.6 still lets only the exact size pass.
        EXPECT_NEAR(QFontInfo(f).pixelSize(), c.px, 0.6) << static_cast<int>(c.style);
    }
    EXPECT_EQ(textColour(TextStyle::bodySmall), palette::muted);
    EXPECT_EQ(textColour(TextStyle::bodyMedium), palette::ink);
}

TEST(Theme, InputBordersFollowState)
{
    uitest::Window window;
    AppTextField::Options options;
    options.label = QStringLiteral("Ad");
    auto* field = new AppTextField(options);
    auto* other = new QLineEdit();
    window.page->layout()->addWidget(field);
    window.page->layout()->addWidget(other);
    window.settle();
    InputDecoration* decoration = field->decoration();
    EXPECT_EQ(decoration->borderColour(), palette::strongLine);
    EXPECT_EQ(decoration->borderWidth(), 1.0);

    field->lineEdit()->setFocus();
    window.settle();
    EXPECT_EQ(decoration->borderColour(), palette::brand);
    EXPECT_EQ(decoration->borderWidth(), 1.5);

    field->setErrorText(QStringLiteral("Hatalı"));
    // The error outranks the focus in colour, while the width keeps following the focus: 1.5 here,
    // 1.0 once the other field has it.
    EXPECT_EQ(decoration->borderColour(), palette::danger);
    EXPECT_EQ(decoration->borderWidth(), 1.5);
    other->setFocus();
    window.settle();
    EXPECT_EQ(decoration->borderWidth(), 1.0);

    field->setErrorText({});
    // With the error cleared, the disabled look is all that is left to see, and asking for the
    // focus does not change it.
    field->setFieldEnabled(false);
    field->lineEdit()->setFocus();
    EXPECT_EQ(decoration->borderColour(), palette::hairline);
    EXPECT_EQ(decoration->borderWidth(), 1.0);
    EXPECT_EQ(decoration->fillColour(), palette::hover);
}
