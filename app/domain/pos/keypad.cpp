/*
 * Computes a candidate amount for one key press and keeps the old amount if the candidate
 * overflows or exceeds the limit.
 */
#include "domain/pos/keypad.h"

namespace domain {

qint64 keypadPress(qint64 value, const QString& key, qint64 largest)
{
    qint64 next = value;
    if (key == QLatin1String("C")) {
        next = 0;
    } else if (key == kKeypadBackspace) {
        next = value / 10;
    } else if (key == QLatin1String("00")) {
        // On overflow the builtin leaves the wrapped product in next, so value is returned
        // instead.
        if (__builtin_mul_overflow(value, qint64(100), &next))
            return value;
    } else if (key.size() == 1 && key[0] >= u'0' && key[0] <= u'9') {
        const qint64 digit = key[0].unicode() - u'0';
        if (__builtin_mul_overflow(value, qint64(10), &next) || __builtin_add_overflow(next, digit, &next))
            return value;
    }
    return next > largest ? value : next;
}

} // namespace domain
