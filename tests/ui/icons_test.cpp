// Every icon of the kit's set drawn on its own: each one inks its box and nothing outside it, and
// no two draw (nearly) the same picture.

#include "ui/icons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui::Icon;

/// The last icon of the set: an icon added after it moves this (the test below fails until then).
constexpr Icon kLastIcon = Icon::person;

constexpr int kCanvas = 80;
const QRectF kBox(16, 16, 48, 48);

QImage drawn(Icon icon)
{
    QImage image(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ui::paintIcon(painter, icon, kBox, Qt::black);
    return image;
}

struct Ink {
    int inside = 0;
    int outside = 0;
};

Ink inkOf(const QImage& image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) <= 96)
                continue;
            if (kBox.contains(QPointF(x + 0.5, y + 0.5)))
                ++ink.inside;
            else
                ++ink.outside;
        }
    }
    return ink;
}

std::vector<Icon> everyIcon()
{
    std::vector<Icon> icons;
    for (int id = static_cast<int>(Icon::none) + 1; id <= static_cast<int>(kLastIcon); ++id)
        icons.push_back(static_cast<Icon>(id));
    return icons;
}

TEST(IconSet, EveryIconInksItsBoxAndNothingOutsideIt)
{
    for (Icon icon : everyIcon()) {
        SCOPED_TRACE(static_cast<int>(icon));
        const Ink ink = inkOf(drawn(icon));
        EXPECT_GT(ink.inside, 40);
        EXPECT_LT(ink.inside, 48 * 48 * 3 / 5);
        EXPECT_EQ(ink.outside, 0);
    }
    // Nothing and anything past the last icon draw nothing: the list above is the whole set.
    EXPECT_EQ(inkOf(drawn(Icon::none)).inside, 0);
    EXPECT_EQ(inkOf(drawn(static_cast<Icon>(static_cast<int>(kLastIcon) + 1))).inside, 0);
}

/// How many pixels one picture inks and the other does not.
int differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < kCanvas; ++y)
        for (int x = 0; x < kCanvas; ++x)
            count += (qAlpha(a.pixel(x, y)) > 96) != (qAlpha(b.pixel(x, y)) > 96) ? 1 : 0;
    return count;
}

// Each icon is a picture of its own, told apart from every other by more than a speck (the
// closest real pair in the set, the error mark against info, an exclamation against an "i" in the
// same circle, differ by about thirty pixels here); an icon that only stands in for another is
// caught here.
TEST(IconSet, EveryIconIsAPictureOfItsOwn)
{
    std::vector<std::pair<Icon, QImage>> pictures;
    for (Icon icon : everyIcon())
        pictures.emplace_back(icon, drawn(icon));
    for (std::size_t a = 0; a < pictures.size(); ++a) {
        for (std::size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_GT(differing(pictures[a].second, pictures[b].second), 20)
                << static_cast<int>(pictures[a].first) << " draws almost as " << static_cast<int>(pictures[b].first);
    }
}

} // namespace
