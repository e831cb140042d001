#include "pos/widgets/hub_state_texts.h"

namespace pos {

QString posHubStateTitle(PosConnectionState state)
{
    switch (state) {
    case PosConnectionState::notApplicable:
        return QStringLiteral("Salon ekranları bu hesapta kapalı.");
    case PosConnectionState::discovering:
        return QStringLiteral("Ana bilgisayar aranıyor…");
    case PosConnectionState::setupRequired:
        return QStringLiteral("Ana bilgisayar kurulmamış.");
    case PosConnectionState::pairingRequired:
        return QStringLiteral("Bu cihaz ana bilgisayarla eşleştiriliyor.");
    case PosConnectionState::hub:
        return QString();
    case PosConnectionState::cloudReadOnly:
        return QStringLiteral("Ana bilgisayara bağlanılamıyor. Bu ekran ana bilgisayar bağlantısı gelince açılır.");
    case PosConnectionState::offline:
        return QStringLiteral("Bağlantı yok. Ana bilgisayara ve internete ulaşılamıyor.");
    }
    return QString();
}

} // namespace pos
