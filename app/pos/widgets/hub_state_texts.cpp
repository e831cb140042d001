/*
 * Maps a connection state to one fixed Turkish sentence; the answer depends on the argument alone.
 */
#include "pos/widgets/hub_state_texts.h"

namespace pos::kit {

QString posHubStateTitle(client::PosConnectionState state)
{
    // The switch has no default branch, so a compiler that warns about unhandled enumerators can
    // point out a state added later.
    switch (state) {
    case client::PosConnectionState::notApplicable:
        return QStringLiteral("Salon ekranları bu hesapta kapalı.");
    case client::PosConnectionState::discovering:
        return QStringLiteral("Ana bilgisayar aranıyor…");
    case client::PosConnectionState::setupRequired:
        return QStringLiteral("Ana bilgisayar kurulmamış.");
    case client::PosConnectionState::pairingRequired:
        return QStringLiteral("Bu cihaz ana bilgisayarla eşleştiriliyor.");
    case client::PosConnectionState::hub:
        return QString();
    case client::PosConnectionState::cloudReadOnly:
        return QStringLiteral("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır.");
    case client::PosConnectionState::offline:
        return QStringLiteral("Bağlantı yok. Ana bilgisayara ve internete ulaşılamıyor.");
    }
    // Reached only by a value outside the cases above, which then reads like `hub`: no text.
    return QString();
}

} // namespace pos::kit
