#include "base/text.h"

namespace core {

namespace {

constexpr char16_t kDottedCapitalI = u'\u0130'; // İ
constexpr char16_t kDotlessSmallI = u'\u0131'; // ı

} // namespace

QString searchKey(const QString& text)
{
    // The dotted and dotless i are settled one character at a time before lower-casing:
    // a plain lower-casing turns "İ" into "i" followed by a combining dot.
    QString folded = text;
    for (QChar& c : folded) {
        if (c == kDottedCapitalI)
            c = u'i';
        else if (c == u'I')
            c = kDotlessSmallI;
    }
    folded = folded.toLower();
    for (QChar& c : folded) {
        switch (c.unicode()) {
        case kDotlessSmallI:
            c = u'i';
            break;
        case u'\u015F':
            c = u's';
            break; // ş
        case u'\u011F':
            c = u'g';
            break; // ğ
        case u'\u00FC':
            c = u'u';
            break; // ü
        case u'\u00F6':
            c = u'o';
            break; // ö
        case u'\u00E7':
            c = u'c';
            break; // ç
        default:
            break;
        }
    }
    return folded;
}

QString trUpper(const QString& text)
{
    QString prepared = text;
    for (QChar& c : prepared) {
        if (c == u'i')
            c = kDottedCapitalI;
        else if (c == kDotlessSmallI)
            c = u'I';
    }
    return prepared.toUpper();
}

QString trFold(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded) {
        if (c == u'I')
            c = kDotlessSmallI;
        else if (c == kDottedCapitalI)
            c = u'i';
    }
    return folded.toLower();
}

} // namespace core
