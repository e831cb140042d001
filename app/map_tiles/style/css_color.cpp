/*
 * Reads CSS colour texts: hexadecimal forms, rgb and hsl functions, and colour names.
 * parseCssColor asks one shared cache, which calls readCssColor for a text it does not hold; that
 * function normalises the text and picks a parser by its first characters. The function parsers
 * split their arguments with args, read each with number, and round through channelByte from the
 * conversions. An unreadable text travels back through every step as an empty optional, and the
 * cache remembers that outcome too.
 */
#include "map_tiles/style/css_color.h"

#include "map_tiles/style/conversions.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace maps {

namespace {

// One table row: a lower-case name and its colour packed as 0xRRGGBB, without alpha. Names must be
// lower case because readCssColor lowers the text before the lookup.
struct NamedColor {
    const char* name;
    quint32 rgb;
};

// The named colours of CSS Color Module Level 4.
constexpr NamedColor kNamedColors[] = {{"aliceblue", 0xf0f8ff},
                                       {"antiquewhite", 0xfaebd7},
                                       {"aqua", 0x00ffff},
                                       {"aquamarine", 0x7fffd4},
                                       {"azure", 0xf0ffff},
                                       {"beige", 0xf5f5dc},
                                       {"bisque", 0xffe4c4},
                                       {"black", 0x000000},
                                       {"blanchedalmond", 0xffebcd},
                                       {"blue", 0x0000ff},
                                       {"blueviolet", 0x8a2be2},
                                       {"brown", 0xa52a2a},
                                       {"burlywood", 0xdeb887},
                                       {"cadetblue", 0x5f9ea0},
                                       {"chartreuse", 0x7fff00},
                                       {"chocolate", 0xd2691e},
                                       {"coral", 0xff7f50},
                                       {"cornflowerblue", 0x6495ed},
                                       {"cornsilk", 0xfff8dc},
                                       {"crimson", 0xdc143c},
                                       {"cyan", 0x00ffff},
                                       {"darkblue", 0x00008b},
                                       {"darkcyan", 0x008b8b},
                                       {"darkgoldenrod", 0xb8860b},
                                       {"darkgray", 0xa9a9a9},
                                       {"darkgreen", 0x006400},
                                       {"darkgrey", 0xa9a9a9},
                                       {"darkkhaki", 0xbdb76b},
                                       {"darkmagenta", 0x8b008b},
                                       {"darkolivegreen", 0x556b2f},
                                       {"darkorange", 0xff8c00},
                                       {"darkorchid", 0x9932cc},
                                       {"darkred", 0x8b0000},
                                       {"darksalmon", 0xe9967a},
                                       {"darkseagreen", 0x8fbc8f},
                                       {"darkslateblue", 0x483d8b},
                                       {"darkslategray", 0x2f4f4f},
                                       {"darkslategrey", 0x2f4f4f},
                                       {"darkturquoise", 0x00ced1},
                                       {"darkviolet", 0x9400d3},
                                       {"deeppink", 0xff1493},
                                       {"deepskyblue", 0x00bfff},
                                       {"dimgray", 0x696969},
                                       {"dimgrey", 0x696969},
                                       {"dodgerblue", 0x1e90ff},
                                       {"firebrick", 0xb22222},
                                       {"floralwhite", 0xfffaf0},
                                       {"forestgreen", 0x228b22},
                                       {"fuchsia", 0xff00ff},
                                       {"gainsboro", 0xdcdcdc},
                                       {"ghostwhite", 0xf8f8ff},
                                       {"gold", 0xffd700},
                                       {"goldenrod", 0xdaa520},
                                       {"gray", 0x808080},
                                       {"green", 0x008000},
                                       {"greenyellow", 0xadff2f},
                                       {"grey", 0x808080},
                                       {"honeydew", 0xf0fff0},
                                       {"hotpink", 0xff69b4},
                                       {"indianred", 0xcd5c5c},
                                       {"indigo", 0x4b0082},
                                       {"ivory", 0xfffff0},
                                       {"khaki", 0xf0e68c},
                                       {"lavender", 0xe6e6fa},
                                       {"lavenderblush", 0xfff0f5},
                                       {"lawngreen", 0x7cfc00},
                                       {"lemonchiffon", 0xfffacd},
                                       {"lightblue", 0xadd8e6},
                                       {"lightcoral", 0xf08080},
                                       {"lightcyan", 0xe0ffff},
                                       {"lightgoldenrodyellow", 0xfafad2},
                                       {"lightgray", 0xd3d3d3},
                                       {"lightgreen", 0x90ee90},
                                       {"lightgrey", 0xd3d3d3},
                                       {"lightpink", 0xffb6c1},
                                       {"lightsalmon", 0xffa07a},
                                       {"lightseagreen", 0x20b2aa},
                                       {"lightskyblue", 0x87cefa},
                                       {"lightslategray", 0x778899},
                                       {"lightslategrey", 0x778899},
                                       {"lightsteelblue", 0xb0c4de},
                                       {"lightyellow", 0xffffe0},
                                       {"lime", 0x00ff00},
                                       {"limegreen", 0x32cd32},
                                       {"linen", 0xfaf0e6},
                                       {"magenta", 0xff00ff},
                                       {"maroon", 0x800000},
                                       {"mediumaquamarine", 0x66cdaa},
                                       {"mediumblue", 0x0000cd},
                                       {"mediumorchid", 0xba55d3},
                                       {"mediumpurple", 0x9370db},
                                       {"mediumseagreen", 0x3cb371},
                                       {"mediumslateblue", 0x7b68ee},
                                       {"mediumspringgreen", 0x00fa9a},
                                       {"mediumturquoise", 0x48d1cc},
                                       {"mediumvioletred", 0xc71585},
                                       {"midnightblue", 0x191970},
                                       {"mintcream", 0xf5fffa},
                                       {"mistyrose", 0xffe4e1},
                                       {"moccasin", 0xffe4b5},
                                       {"navajowhite", 0xffdead},
                                       {"navy", 0x000080},
                                       {"oldlace", 0xfdf5e6},
                                       {"olive", 0x808000},
                                       {"olivedrab", 0x6b8e23},
                                       {"orange", 0xffa500},
                                       {"orangered", 0xff4500},
                                       {"orchid", 0xda70d6},
                                       {"palegoldenrod", 0xeee8aa},
                                       {"palegreen", 0x98fb98},
                                       {"paleturquoise", 0xafeeee},
                                       {"palevioletred", 0xdb7093},
                                       {"papayawhip", 0xffefd5},
                                       {"peachpuff", 0xffdab9},
                                       {"peru", 0xcd853f},
                                       {"pink", 0xffc0cb},
                                       {"plum", 0xdda0dd},
                                       {"powderblue", 0xb0e0e6},
                                       {"purple", 0x800080},
                                       {"rebeccapurple", 0x663399},
                                       {"red", 0xff0000},
                                       {"rosybrown", 0xbc8f8f},
                                       {"royalblue", 0x4169e1},
                                       {"saddlebrown", 0x8b4513},
                                       {"salmon", 0xfa8072},
                                       {"sandybrown", 0xf4a460},
                                       {"seagreen", 0x2e8b57},
                                       {"seashell", 0xfff5ee},
                                       {"sienna", 0xa0522d},
                                       {"silver", 0xc0c0c0},
                                       {"skyblue", 0x87ceeb},
                                       {"slateblue", 0x6a5acd},
                                       {"slategray", 0x708090},
                                       {"slategrey", 0x708090},
                                       {"snow", 0xfffafa},
                                       {"springgreen", 0x00ff7f},
                                       {"steelblue", 0x4682b4},
                                       {"tan", 0xd2b48c},
                                       {"teal", 0x008080},
                                       {"thistle", 0xd8bfd8},
                                       {"tomato", 0xff6347},
                                       {"turquoise", 0x40e0d0},
                                       {"violet", 0xee82ee},
                                       {"wheat", 0xf5deb3},
                                       {"white", 0xffffff},
                                       {"whitesmoke", 0xf5f5f5},
                                       {"yellow", 0xffff00},
                                       {"yellowgreen", 0x9acd32}};

// Expects an already trimmed, lower-case name. "transparent" is answered before the table, whose
// entries carry no alpha and come out opaque.
std::optional<Color> named(const QString& name)
{
    if (name == QLatin1String("transparent"))
        return Color::transparent();
    // The hash is built on the first lookup that gets this far and then reused, so later lookups
    // do not scan the array.
    static const QHash<QString, quint32> table = [] {
        QHash<QString, quint32> built;
        for (const auto& entry : kNamedColors)
            built.insert(QString::fromLatin1(entry.name), entry.rgb);
        return built;
    }();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    // Unpacks the bytes from the top: tomato, 0xff6347, gives 255, 99, 71. fromBytes takes alpha
    // first.
    return Color::fromBytes(255, (*it >> 16) & 0xff, (*it >> 8) & 0xff, *it & 0xff);
}

// Reads two hexadecimal digits as 0..255, or gives none if either character is something else.
std::optional<int> hexPair(QStringView pair)
{
    bool ok = false;
    const int value = pair.toString().toInt(&ok, 16);
    // toInt would accept a sign or blanks; only two hexadecimal digits are a channel.
    for (QChar c : pair) {
        // toLatin1 gives 0 for characters outside Latin-1, which is no hexadecimal digit; the
        // second test refuses the upper half of Latin-1 whatever the locale says about it.
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f)
            return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return value;
}

// Takes the digits after the # sign in lengths 3, 4, 6 or 8; any other length is no colour. The
// short forms are widened first, so a single loop reads them all.
std::optional<Color> parseHex(QStringView digits)
{
    QString expanded;
    if (digits.size() == 3 || digits.size() == 4) {
        for (QChar c : digits) {
            // Each short digit is doubled: f80 becomes ff8800, that is 255, 136, 0.
            expanded += c;
            expanded += c;
        }
    } else if (digits.size() == 6 || digits.size() == 8) {
        expanded = digits.toString();
    } else {
        return std::nullopt;
    }
    // Kept in the order of the text: red, green, blue, alpha. Alpha starts at 255, so forms
    // without alpha digits come out opaque.
    int channels[4] = {0, 0, 0, 255};
    // The expanded text has six or eight characters here, so the loop fills three or four channels
    // and never runs past the array.
    for (qsizetype i = 0; i * 2 < expanded.size(); ++i) {
        const auto value = hexPair(QStringView(expanded).mid(i * 2, 2));
        if (!value)
            return std::nullopt;
        channels[i] = *value;
    }
    // The text puts alpha last but fromBytes wants it first, hence the reordering.
    return Color::fromBytes(channels[3], channels[0], channels[1], channels[2]);
}

// Gives the pieces between the first opening and the last closing parenthesis. The function name
// before them and text after them are not looked at, and the number of pieces is left for the
// caller to check.
std::optional<QStringList> args(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    // A missing closing parenthesis gives close = -1, so the second comparison catches it along
    // with parentheses in the wrong order.
    if (open < 0 || open >= close)
        return std::nullopt;
    // Commas, slashes and blanks count alike and in runs, so the comma form and the form rgb(1 2 3
    // / 50%) both split into plain pieces, here 1, 2, 3 and 50%.
    static const QRegularExpression separators(QStringLiteral("[,/\\s]+"));
    // Skipping empty parts matters when a blank follows the opening parenthesis; it would
    // otherwise yield an empty first piece and shift the channels.
    return text.mid(open + 1, close - open - 1).split(separators, Qt::SkipEmptyParts);
}

// Reads one argument. A percentage becomes its fraction times percentScale: 50% gives 0.5, or
// 127.5 with a scale of 255. A plain number is returned as written and ignores the scale.
std::optional<double> number(const QString& piece, double percentScale = 1)
{
    if (piece.endsWith(QLatin1Char('%'))) {
        // Words are not allowed, so NaN cannot come out of here. A number too large for a double
        // still reads as infinity, and callers have to allow for that.
        const auto value = readDecimal(QStringView(piece).chopped(1), false);
        if (!value)
            return std::nullopt;
        return *value / 100 * percentScale;
    }
    return readDecimal(piece, false);
}

// Needs three channels and takes an optional alpha as the fourth piece; further pieces are
// ignored. Unlike colorFromList, an alpha that cannot be read rejects the colour.
std::optional<Color> parseRgb(const QString& text)
{
    const auto pieces = args(text);
    if (!pieces || pieces->size() < 3)
        return std::nullopt;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        const QString& piece = pieces->at(i);
        // Percentages and plain numbers may be mixed, since each piece chooses its own scale: 50%
        // gives 127.5, which channelByte rounds to 128, the same as a plain 128.
        const auto value = number(piece, piece.endsWith(QLatin1Char('%')) ? 255 : 1);
        if (!value)
            return std::nullopt;
        rgb[i] = *value;
    }
    double alpha = 1;
    if (pieces->size() > 3) {
        const auto value = number(pieces->at(3));
        if (!value)
            return std::nullopt;
        alpha = *value;
    }
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Out-of-range channels are not errors: channelByte turns 300 into 255 and -5 into 0.
    return Color::fromBytes(channelByte(alpha * 255), channelByte(rgb[0]), channelByte(rgb[1]), channelByte(rgb[2]));
}

// Gives one channel of an HSL colour, where p is the lowest and q the highest channel value and t
// is the hue in turns, shifted by a third for red and blue. Over one turn the channel rises from p
// to q in the first sixth, stays at q up to one half, falls back to p by two thirds, and rests
// there.
double hueToRgb(double p, double q, double t)
{
    // The caller passes a turn in 0..1 moved by at most a third, so one step in either direction
    // brings t back into range.
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    // The factor 6 stretches a sixth of a turn to 0..1, so the ramp meets q at its end: with p = 0
    // and q = 1, t = 1/12 gives 0.5.
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Reads hue, saturation, lightness and an optional alpha, then derives the three channels from p
// and q. hsl(120, 100%, 50%) has q = 1 and p = 0; red and blue come out 0 and green 1, giving 0,
// 255, 0.
std::optional<Color> parseHsl(const QString& text)
{
    const auto pieces = args(text);
    if (!pieces || pieces->size() < 3)
        return std::nullopt;
    QString huePiece = pieces->at(0);
    // Degrees are the unit understood here. Another unit, such as turn, leaves letters in the
    // piece, and readDecimal refuses it.
    huePiece.remove(QStringLiteral("deg"));
    const auto hue = number(huePiece);
    const auto saturation = number(pieces->at(1));
    const auto lightness = number(pieces->at(2));
    // Starts as a present value so that the shared check below fails on alpha only when a fourth
    // piece was given and could not be read.
    std::optional<double> alpha = 1.0;
    if (pieces->size() > 3)
        alpha = number(pieces->at(3));
    if (!hue || !saturation || !lightness || !alpha)
        return std::nullopt;
    const double s = std::clamp(*saturation, 0.0, 1.0);
    const double l = std::clamp(*lightness, 0.0, 1.0);
    const double a = std::clamp(*alpha, 0.0, 1.0);
    // fmod keeps the sign of its first operand, so a hue of -120 stays negative and needs the
    // added turn to become 240.
    double h = std::fmod(*hue, 360.0);
    if (h < 0)
        h += 360;
    // A hue that overflowed to infinity turns into NaN in fmod. Saturation, lightness and alpha
    // need no such test because clamp has already bounded them.
    if (!std::isfinite(h))
        return std::nullopt;
    // CSS Color 4: hue in turns, then the two-sector conversion.
    const double turn = h / 360;
    // With zero saturation the colour is a grey of the given lightness and the hue has no effect,
    // though it must still be readable.
    double r = l;
    double g = l;
    double b = l;
    if (s > 0) {
        // Full saturation at lightness 0.75 gives q = 0.75 + 1 - 0.75 = 1 and p = 1.5 - 1 = 0.5.
        // Lightness is always midway between the two.
        const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = hueToRgb(p, q, turn + 1.0 / 3);
        g = hueToRgb(p, q, turn);
        b = hueToRgb(p, q, turn - 1.0 / 3);
    }
    return Color::fromBytes(channelByte(a * 255), channelByte(r * 255), channelByte(g * 255), channelByte(b * 255));
}

} // namespace

// Parses without the cache. Blanks around the text and letter case do not matter, as each parser
// below receives the trimmed, lower-case form.
std::optional<Color> readCssColor(const QString& text)
{
    const QString cleaned = text.trimmed().toLower();
    if (cleaned.isEmpty())
        return std::nullopt;
    if (cleaned.startsWith(QLatin1Char('#')))
        return parseHex(QStringView(cleaned).mid(1));
    // The prefix test also admits rgba, and the one below hsla; the number of pieces, not the
    // name, decides whether alpha is read. No name in the table starts with either prefix, so none
    // is shadowed.
    if (cleaned.startsWith(QLatin1String("rgb")))
        return parseRgb(cleaned);
    if (cleaned.startsWith(QLatin1String("hsl")))
        return parseHsl(cleaned);
    return named(cleaned);
}

// The key is the text exactly as given, so spellings that differ in case or blanks take separate
// entries even when they mean the same colour.
std::optional<Color> CssColorCache::read(const QString& text)
{
    // Single entries are not evicted: at the limit the whole map is dropped, and texts still in
    // use are parsed again at their next read. The lookup follows this step, so its iterator is
    // not invalidated by the clearing.
    if (size() >= m_limit)
        m_entries.clear();
    const auto it = m_entries.constFind(text);
    if (it != m_entries.constEnd())
        return *it;
    const auto parsed = readCssColor(text);
    // Failures are stored as empty optionals, so a text that is no colour is not parsed again
    // while its entry lasts.
    m_entries.insert(text, parsed);
    return parsed;
}

std::optional<Color> parseCssColor(const QString& text)
{
    // One cache serves all callers for the life of the program. Reading changes its map and takes
    // no lock, so calls must not run on several threads at once.
    static CssColorCache cache;
    return cache.read(text);
}

} // namespace maps
