/*
 * Turns receipt lines and their enums into short readable texts. describe hands the variant to a
 * visitor with one overload per line kind, which spells out the fields and appends markers such as
 * bold or keep only when they are set.
 */
#include "printing/receipt_line.h"

namespace printing {

QString enumText(ReceiptAlign align)
{
    return align == ReceiptAlign::center ? QStringLiteral("ReceiptAlign.center") : QStringLiteral("ReceiptAlign.left");
}

QString enumText(ReceiptSize size)
{
    switch (size) {
    case ReceiptSize::small:
        return QStringLiteral("ReceiptSize.small");
    case ReceiptSize::body:
        return QStringLiteral("ReceiptSize.body");
    case ReceiptSize::large:
        return QStringLiteral("ReceiptSize.large");
    case ReceiptSize::title:
        return QStringLiteral("ReceiptSize.title");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

namespace {
// Needs an overload for every alternative of ReceiptLine; a new line kind without one stops
// std::visit from compiling.
struct Describer {
    QString operator()(const ReceiptText& t) const
    {
        // A bold left-aligned body text "Toplam" gives "text(Toplam, ReceiptAlign.left,
        // ReceiptSize.body, bold, indent 0)". The optional parts carry their own leading comma, so
        // nothing is left behind when they are empty.
        return QStringLiteral("text(%1, %2, %3%4, indent %5%6)")
            .arg(t.text, enumText(t.align), enumText(t.size), t.bold ? QStringLiteral(", bold") : QString())
            .arg(t.indentMm)
            .arg(t.keepWithPrevious ? QStringLiteral(", keep") : QString());
    }
    QString operator()(const ReceiptRow& r) const
    {
        return QStringLiteral("row(%1 | %2, %3%4, indent %5%6)")
            .arg(r.label, r.amount, enumText(r.size), r.bold ? QStringLiteral(", bold") : QString())
            .arg(r.indentMm)
            .arg(r.keepWithPrevious ? QStringLiteral(", keep") : QString());
    }
    QString operator()(const ReceiptRule& r) const { return r.solid ? QStringLiteral("rule(solid)") : QStringLiteral("rule(dashed)"); }
    QString operator()(const ReceiptGap& g) const
    {
        return QStringLiteral("gap(%1 mm%2)").arg(g.heightMm).arg(g.keepWithPrevious ? QStringLiteral(", keep") : QString());
    }
    // Uses the band's own one-line form, so the amount appears only if there is one.
    QString operator()(const ReceiptBand& b) const { return QStringLiteral("band(%1)").arg(b.oneLine()); }
};
} // namespace

QString describe(const ReceiptLine& line)
{
    return std::visit(Describer {}, line);
}

} // namespace printing
