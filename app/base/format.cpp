/*
 * Turns codes, field names and instants into Turkish text, and moves map points in and out of
 * JSON. label() looks a code up in one table and falls back to splitting the code itself, so an
 * unlisted code is still shown. instantLabel() wraps its text as JSON and goes through
 * dateLabel(), which moves the instant to Istanbul time before writing it. point() reads the two
 * keys that pointJson() writes and refuses coordinates off the globe. Apart from the table and the
 * locale, both constant once built, nothing is kept between calls.
 */
#include "base/format.h"

#include "base/day_input.h"
#include "base/instant.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace core {

namespace {

// Makes a QString from a u"..." literal for the table below. The compiler passes the length in
// UTF-16 units without the closing zero, so u"Ad"_s arrives with size 2.
QString operator""_s(const char16_t* text, std::size_t size)
{
    // A QChar holds one 16-bit unit, which is what lets the literal be read as an array of them.
    // This constructor copies the characters, so the string owns its text.
    return QString(reinterpret_cast<const QChar*>(text), static_cast<qsizetype>(size));
}

// Code (status or enumeration code, or a field name) → Turkish label. One code has one label
// across every cloud record that uses it.
const QHash<QString, QString>& labels()
{
    // Built on the first call and never changed afterwards; C++ runs that build once even if
    // several threads arrive together. Lookups are exact and case-sensitive, so upper-case codes
    // and camel-case field names can share the table: "PICKUP" is found, "pickup" is not. Labels
    // are not unique: "PENDING" and "WAITING" both give "Bekliyor", so a label cannot be turned
    // back into its code.
    static const QHash<QString, QString> table {
        {u"NOT_CONNECTED"_s, u"Bağlı değil"_s},
        {u"APPROVAL_REQUIRED"_s, u"Onay bekliyor"_s},
        {u"CONFIRMED"_s, u"Doğrulandı"_s},
        {u"FAILED"_s, u"Başarısız"_s},
        {u"CREATED"_s, u"Atama bekliyor"_s},
        {u"SCHEDULED"_s, u"Planlandı"_s},
        {u"OFFERED"_s, u"Kurye aranıyor"_s},
        {u"ASSIGNED"_s, u"Atandı"_s},
        {u"EN_ROUTE_TO_PICKUP"_s, u"Divavudaa gidiyor"_s},
        {u"AT_PICKUP"_s, u"Divavudada"_s},
        {u"PICKED_UP"_s, u"Teslimata çıktı"_s},
        {u"EN_ROUTE_TO_DROPOFF"_s, u"Teslimata gidiyor"_s},
        {u"DELIVERED"_s, u"Teslim edildi"_s},
        {u"CANCELLED"_s, u"İptal"_s},
        {u"ONLINE"_s, u"Çevrimiçi"_s},
        {u"BUSY"_s, u"Meşgul"_s},
        {u"OFFLINE"_s, u"Çevrimdışı"_s},
        {u"ACTIVE"_s, u"Aktif"_s},
        {u"PENDING"_s, u"Bekliyor"_s},
        {u"SUSPENDED"_s, u"Askıya alındı"_s},
        {u"ARCHIVED"_s, u"Arşivlendi"_s},
        {u"NONE"_s, u"Tahsilat yok"_s},
        {u"CASH"_s, u"Nakit"_s},
        {u"POS"_s, u"POS"_s},
        {u"MANUAL"_s, u"Manuel"_s},
        {u"CENTER_STAFF"_s, u"Operasyon"_s},
        {u"GLOBAL_ADMIN"_s, u"Yönetici"_s},
        {u"COURIER"_s, u"Kurye"_s},
        {u"RESTAURANT_STAFF"_s, u"Divavuda"_s},
        {u"RESTAURANT"_s, u"Divavuda"_s},
        {u"ALL"_s, u"Tümü"_s},
        {u"TODAY"_s, u"Bugün"_s},
        {u"YESTERDAY"_s, u"Dün"_s},
        {u"LAST_7_DAYS"_s, u"Son 7 gün"_s},
        {u"CUSTOM"_s, u"Tarih aralığı"_s},
        {u"OPEN"_s, u"Açık"_s},
        {u"ACKNOWLEDGED"_s, u"Üstlenildi"_s},
        {u"SNOOZED"_s, u"Ertelendi"_s},
        {u"ESCALATED"_s, u"Üst öncelik"_s},
        {u"RESOLVED"_s, u"Çözüldü"_s},
        {u"CRITICAL"_s, u"Kritik"_s},
        {u"HIGH"_s, u"Yüksek"_s},
        {u"NORMAL"_s, u"Normal"_s},
        {u"MAIN_SERVICE_AREA"_s, u"Ana çalışma alanı"_s},
        {u"SUBZONE"_s, u"Alt bölge"_s},
        {u"ESTIMATED_DURATION"_s, u"Tahmini süre (dakika)"_s},
        {u"ROAD_DISTANCE"_s, u"Yol mesafesi (metre)"_s},
        {u"PICKUP_AND_DROPOFF"_s, u"Alım ve teslimat"_s},
        {u"PICKUP_ONLY"_s, u"Yalnız alım"_s},
        {u"DROPOFF_ONLY"_s, u"Yalnız teslimat"_s},
        {u"FASTEST_DELIVERY"_s, u"En hızlı teslimat"_s},
        {u"BALANCED"_s, u"Dengeli"_s},
        {u"LONGEST_IDLE"_s, u"En uzun bekleyen"_s},
        {u"ALLOW_ROUTE_FIT"_s, u"Rotaya uygunsa meşgul kurye"_s},
        {u"PREFER_IDLE"_s, u"Boş kuryeye öncelik"_s},
        {u"IDLE_ONLY"_s, u"Yalnız boş kurye"_s},
        {u"NEARBY_DROPOFFS"_s, u"Yakın teslimatlar"_s},
        {u"SAME_RESTAURANT"_s, u"Aynı restoran"_s},
        {u"DISABLED"_s, u"Kapalı"_s},
        {u"WAIT_FOR_CAPACITY"_s, u"Kapasite bekle"_s},
        {u"PUBLISH_TO_POOL"_s, u"Kurye havuzuna gönder"_s},
        {u"OPERATOR_REVIEW"_s, u"Operatöre bildir"_s},
        {u"STRICT"_s, u"Kendi alt bölgesinde kalsın"_s},
        {u"ALLOW_OVERFLOW"_s, u"Çıkma payı kadar dışarı çıkabilir"_s},
        {u"ADVISORY"_s, u"Serbest (yalnız uyarı)"_s},
        {u"OFF"_s, u"Kapalı"_s},
        {u"LIVE"_s, u"Canlı"_s},
        {u"OFFER"_s, u"Teklif"_s},
        {u"FORCE_ASSIGN"_s, u"Zorunlu atama"_s},
        {u"PICKUP"_s, u"Alım"_s},
        {u"DROPOFF"_s, u"Teslimat"_s},
        {u"PRE_DELIVERY"_s, u"Teslimat öncesi"_s},
        {u"POST_DELIVERY"_s, u"Teslimat sonrası"_s},
        {u"CENTER_RECEIVED_PAYMENT"_s, u"Divavudadan tahsilat"_s},
        {u"CENTER_SENT_PAYMENT"_s, u"Divavudaa ödeme"_s},
        {u"COURIER_PAYOUT"_s, u"Kuryeye ödeme"_s},
        {u"COURIER_CASH_HANDOVER"_s, u"Kuryeden nakit teslim"_s},
        {u"COURIER_EARNING"_s, u"Kurye kazancı"_s},
        {u"COURIER_CASH_COLLECTION"_s, u"Nakit tahsilat"_s},
        {u"DEBIT"_s, u"Borç"_s},
        {u"CREDIT"_s, u"Alacak"_s},
        {u"ACKNOWLEDGE"_s, u"Üstlen"_s},
        {u"SNOOZE"_s, u"Ertele"_s},
        {u"RESOLVE"_s, u"Çöz"_s},
        {u"ESCALATE"_s, u"Önceliği yükselt"_s},
        {u"REQUEST_RETURN"_s, u"İade talep et"_s},
        {u"START_RETURN"_s, u"İadeyi başlat"_s},
        {u"COMPLETE_RETURN"_s, u"İadeyi tamamla"_s},
        {u"CLOSE_WITHOUT_RETURN"_s, u"İadesiz kapat"_s},
        {u"WAITING"_s, u"Bekliyor"_s},
        {u"COMPLETED"_s, u"Tamamlandı"_s},
        {u"REQUIRED"_s, u"Kurulum gerekli"_s},
        {u"AUTOMATIC"_s, u"Otomatik"_s},
        {u"ORDER_FEE"_s, u"Sipariş teslimat ücretinin katı"_s},
        {u"FIXED"_s, u"Sabit tutar"_s},
        {u"OPERATIONAL_SAFETY"_s, u"Operasyon güvenliği"_s},
        {u"CAPACITY_CONSTRAINT"_s, u"Kapasite kısıtı"_s},
        {u"SHIFT_CHANGE"_s, u"Vardiya değişimi"_s},
        {u"RESTAURANT_REQUEST"_s, u"Divavuda talebi"_s},
        {u"COURIER_REQUEST"_s, u"Kurye talebi"_s},
        {u"ZONE_INCIDENT"_s, u"Bölgesel durum"_s},
        {u"SLA_RECOVERY"_s, u"Teslimat süresini kurtarma"_s},
        {u"MANUAL_REBALANCE"_s, u"Elle dengeleme"_s},
        {u"OTHER"_s, u"Diğer"_s},
        {u"COURIERS"_s, u"Kuryeler"_s},
        {u"RESTAURANTS"_s, u"Divavudalar"_s},
        {u"HOLD"_s, u"Beklet"_s},
        {u"RELEASE"_s, u"Bekletmeyi kaldır"_s},
        {u"OFFER_SEND"_s, u"Teklif gönder"_s},
        {u"CENTER_OWES_RESTAURANT"_s, u"Merkez restorana borçlu"_s},
        {u"RESTAURANT_OWES_CENTER"_s, u"Divavuda merkeze borçlu"_s},
        {u"CENTER_OWES_COURIER"_s, u"Merkez kuryeye borçlu"_s},
        {u"COURIER_OWES_CENTER"_s, u"Kurye merkeze borçlu"_s},
        {u"MATCHED"_s, u"Aynı kurye"_s},
        {u"DIFFERENT_COURIER"_s, u"Farklı kurye"_s},
        {u"NO_RECOMMENDATION_ACTIONED"_s, u"Operatör müdahalesi"_s},
        {u"RECOMMENDED"_s, u"Öneri hazır"_s},
        {u"NO_ELIGIBLE_COURIER"_s, u"Uygun kurye yok"_s},
        {u"NO_DOORSTEP_COLLECTION"_s, u"Kapıda tahsilat yok"_s},
        {u"CLOSED"_s, u"Kapalı"_s},
        {u"ACCEPTED"_s, u"Kabul edildi"_s},
        {u"REJECTED"_s, u"Reddedildi"_s},
        {u"EXPIRED"_s, u"Süresi doldu"_s},
        {u"COURIER_CANCELLATION_PAY"_s, u"İptal kurye kazancı"_s},
        {u"CASH_CORRECTION"_s, u"Nakit düzeltmesi"_s},
        {u"COURIER_COLLECTION"_s, u"Kurye tahsilatı"_s},
        {u"DELIVERY_SERVICE"_s, u"Teslimat hizmeti"_s},
        {u"ORDER_CREATED"_s, u"Sipariş oluşturuldu"_s},
        {u"ORDER_STATUS_CHANGED"_s, u"Durum değişti"_s},
        {u"ORDER_ASSIGNED"_s, u"Kurye atandı"_s},
        {u"ORDER_CANCELLED"_s, u"Sipariş iptal edildi"_s},
        {u"ORDER_REOPENED"_s, u"Sipariş yeniden açıldı"_s},
        {u"ORDER_DELIVERED"_s, u"Sipariş teslim edildi"_s},
        {u"AWAITING_CENTER_DECISION"_s, u"Merkez kararı bekleniyor"_s},
        {u"RETURN_REQUESTED"_s, u"İade talep edildi"_s},
        {u"EN_ROUTE_TO_RESTAURANT"_s, u"Divavudaa dönüyor"_s},
        {u"RETURNED_TO_RESTAURANT"_s, u"Divavudaa iade edildi"_s},
        {u"CLOSED_WITHOUT_RETURN"_s, u"İadesiz kapatıldı"_s},
        {u"name"_s, u"Ad"_s},
        {u"fullName"_s, u"Ad soyad"_s},
        {u"accountFullName"_s, u"Hesap sahibinin adı"_s},
        {u"restaurantName"_s, u"Divavuda adı"_s},
        {u"phone"_s, u"Telefon"_s},
        {u"email"_s, u"E-posta"_s},
        {u"password"_s, u"Parola"_s},
        {u"reason"_s, u"İşlem gerekçesi"_s},
        {u"note"_s, u"Not"_s},
        {u"notes"_s, u"Notlar"_s},
        {u"title"_s, u"Başlık"_s},
        {u"body"_s, u"Mesaj"_s},
        {u"description"_s, u"Açıklama"_s},
        {u"enabled"_s, u"Etkin"_s},
        {u"status"_s, u"Durum"_s},
        {u"type"_s, u"İşlem türü"_s},
        {u"action"_s, u"İşlem"_s},
        {u"amountKurus"_s, u"Tutar"_s},
        {u"deliveryFeeKurus"_s, u"Hizmet bedeli"_s},
        {u"courierEarningKurus"_s, u"Kurye kazancı"_s},
        {u"orderAmountKurus"_s, u"Sipariş tutarı"_s},
        {u"collectionMethod"_s, u"Tahsilat yöntemi"_s},
        {u"collectionAmountKurus"_s, u"Tahsilat tutarı"_s},
        {u"courierPayKurus"_s, u"İptal kurye ödemesi"_s},
        {u"courierId"_s, u"Kurye"_s},
        {u"courierIds"_s, u"Kuryeler"_s},
        {u"restaurantId"_s, u"Divavuda"_s},
        {u"orderIds"_s, u"Siparişler"_s},
        {u"zoneIds"_s, u"Bölgeler"_s},
        {u"kind"_s, u"Bölge türü"_s},
        {u"parentZoneId"_s, u"Ana çalışma alanı"_s},
        {u"overflowEnabled"_s, u"Alan dışına çıkabilir"_s},
        {u"overflowMetric"_s, u"Çıkma payı ölçütü"_s},
        {u"overflowLimit"_s, u"Alan dışına çıkma payı"_s},
        {u"automaticOfferEnabled"_s, u"Otomatik atama"_s},
        {u"automaticAction"_s, u"Otomatik işlem"_s},
        {u"courierPriorityMode"_s, u"Kurye önceliği"_s},
        {u"busyCourierMode"_s, u"Meşgul kurye tercihi"_s},
        {u"batchingMode"_s, u"Paket birleştirme"_s},
        {u"allCouriersBusyMode"_s, u"Tüm kuryeler doluyken"_s},
        {u"maxPickupEtaSeconds"_s, u"En fazla alıma ulaşma süresi (sn)"_s},
        {u"maxRouteDetourSeconds"_s, u"En fazla rota sapması (sn)"_s},
        {u"maxRouteDetourMeters"_s, u"En fazla rota sapması (m)"_s},
        {u"maxPackagesPerCourier"_s, u"Kurye başına paket"_s},
        {u"zoneTolerance"_s, u"Alt bölge sınırı"_s},
        {u"scheduledLeadTimeMinutes"_s, u"Planlı sipariş ön hazırlığı (dk)"_s},
        {u"rejectionsBeforeCourierPool"_s, u"Havuza göndermeden önce ret sayısı"_s},
        {u"idleWeight"_s, u"Bekleme önceliği"_s},
        {u"fairnessWeight"_s, u"Adil dağıtım ağırlığı"_s},
        {u"allowSinglePackageOffers"_s, u"Tekli paket teklifleri"_s},
        {u"allowMultiPackageOffers"_s, u"Çoklu paket teklifleri"_s},
        {u"maxActivePackagesPerCourier"_s, u"Otomatik atama kapasitesi"_s},
        {u"maxManualActivePackagesPerCourier"_s, u"Elle atama kapasitesi"_s},
        {u"courierOfferExpirySeconds"_s, u"Teklif süresi (sn)"_s},
        {u"courierPoolAutoPublishEnabled"_s, u"Otomatik kurye havuzu"_s},
        {u"courierPoolAutoPublishDelayMinutes"_s, u"Havuza geçiş gecikmesi (dk)"_s},
        {u"cashOrdersEnabled"_s, u"Nakit siparişler"_s},
        {u"posOrdersEnabled"_s, u"POS siparişler"_s},
        {u"tariff"_s, u"Kurye tarifesi"_s},
        {u"baseFeeKurus"_s, u"Taban ücret"_s},
        {u"perKilometerKurus"_s, u"Kilometre ücreti"_s},
        {u"multiPackageExtraKurus"_s, u"Ek paket ücreti"_s},
        {u"outOfZoneExtraKurus"_s, u"Bölge dışı ek ücret"_s},
        {u"nightExtraKurus"_s, u"Gece ek ücreti"_s},
        {u"returnFeeKurus"_s, u"İade ücreti"_s},
        {u"minimumEarningKurus"_s, u"Asgari kazanç"_s},
        {u"launchMode"_s, u"Otomatik gönderim modu"_s},
        {u"zoneMatchMode"_s, u"Bölge eşleştirme"_s},
        {u"paused"_s, u"Duraklat"_s},
        {u"pauseMinutes"_s, u"Duraklatma süresi (dk)"_s},
        {u"snoozeMinutes"_s, u"Erteleme süresi (dk)"_s},
        {u"code"_s, u"Gerekçe"_s},
        {u"additionalMinutes"_s, u"Eklenecek dakika"_s},
        {u"preparationMinutes"_s, u"Hazırlık süresi (dk)"_s},
        {u"courierCount"_s, u"Kurye sayısı"_s},
        {u"expiresInSeconds"_s, u"Teklif süresi (sn)"_s},
        {u"audience"_s, u"Alıcılar"_s},
        {u"priority"_s, u"Öncelik"_s},
        {u"returnUndeliverableToRestaurant"_s, u"Teslim edilemeyen paketi restorana iade et"_s},
        {u"manualDispatchActionSettings"_s, u"Elle atama seçenekleri"_s},
        {u"automaticOfferSettings"_s, u"Otomatik atama ayarları"_s},
        {u"resumePausedCenter"_s, u"Merkez duraklatmasını kaldır"_s},
        {u"singleOfferEnabled"_s, u"Tekli teklif"_s},
        {u"multiOfferEnabled"_s, u"Çoklu teklif"_s},
        {u"singleForceAssignEnabled"_s, u"Tekli zorunlu atama"_s},
        {u"multiForceAssignEnabled"_s, u"Çoklu zorunlu atama"_s},
        {u"quantity"_s, u"Adet"_s},
        {u"fullText"_s, u"Açık adres"_s},
        {u"label"_s, u"Adres adı"_s},
        {u"latitude"_s, u"Enlem"_s},
        {u"longitude"_s, u"Boylam"_s},
        {u"pickupAddress"_s, u"Divavuda adresi"_s},
        {u"point"_s, u"Konum"_s},
        {u"components"_s, u"Adres ayrıntıları"_s},
        {u"province"_s, u"İl"_s},
        {u"district"_s, u"İlçe"_s},
        {u"neighborhood"_s, u"Mahalle"_s},
        {u"street"_s, u"Sokak"_s},
        {u"buildingNo"_s, u"Bina no"_s},
        {u"apartmentNo"_s, u"Daire no"_s},
        {u"floor"_s, u"Kat"_s},
        {u"deliveryNote"_s, u"Adres tarifi"_s},
        {u"pinSource"_s, u"Konum kaynağı"_s},
        {u"buildingNumber"_s, u"Bina numarası"_s},
        {u"buildingName"_s, u"Bina adı"_s},
        {u"apartmentNumber"_s, u"Daire numarası"_s},
        {u"additionalText"_s, u"Adres tarifi"_s},
        {u"returnPricing"_s, u"İade fiyatlaması"_s},
        {u"withoutReturn"_s, u"İadesiz kapatılan paket"_s},
        {u"withReturn"_s, u"Divavudaa iade edilen paket"_s},
        {u"mode"_s, u"Ücretlendirme"_s},
        {u"multiplier"_s, u"Ücret çarpanı"_s},
        {u"distancePricing"_s, u"Mesafeye göre kademeli ücret"_s},
        {u"thresholdMeters"_s, u"Mesafe eşiği (metre)"_s},
        {u"upToThresholdFeeKurus"_s, u"Eşiğe kadar kilometre ücreti"_s},
        {u"beyondThresholdFeeKurus"_s, u"Eşik sonrası kilometre ücreti"_s},
        {u"durationMinutes"_s, u"Süre (dakika)"_s},
        {u"overrideCollectionMethodRestriction"_s, u"Tahsilat kısıtını bu atama için aş"_s},
        {u"targetCourierId"_s, u"Yeni kurye"_s},
        {u"restartPickup"_s, u"Paketi yeniden alım aşamasına getir"_s},
        {u"automaticHoldMinutes"_s, u"Otomatik atamayı beklet (dakika)"_s},
        {u"minutes"_s, u"Dakika"_s},
        {u"offerEnabled"_s, u"Kurye teklifi"_s},
        {u"forceAssignmentEnabled"_s, u"Zorunlu atama"_s},
        {u"courierPoolEnabled"_s, u"Kurye havuzu"_s},
        {u"assignableCourierOpacity"_s, u"Uygun kurye görünürlüğü"_s},
        {u"fullCourierOpacity"_s, u"Dolu kurye görünürlüğü"_s},
        {u"assignableCourierIconColorRgb"_s, u"Uygun kurye simge rengi"_s},
        {u"fullCourierIconColorRgb"_s, u"Dolu kurye simge rengi"_s},
        {u"red"_s, u"Kırmızı (0–255)"_s},
        {u"green"_s, u"Yeşil (0–255)"_s},
        {u"blue"_s, u"Mavi (0–255)"_s},
    };
    return table;
}

// Makes an unlisted field name easier to read by putting a blank where a lower-case ASCII letter
// meets an upper-case one: "orderCount" becomes "order Count". A run of capitals stays whole, so
// "mapURLText" becomes "map URLText", and a code such as "NEW_STATE" comes back unchanged. Empty
// text stays empty.
QString splitCamelCase(const QString& code)
{
    QString result;
    // Room for four added blanks, as an estimate and not a limit: with more of them the string
    // simply grows.
    result.reserve(code.size() + 4);
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        result += c;
        // The current character is already appended, so the blank lands between it and the next
        // one. The length test must come before the reads of code[i + 1], because the last
        // character has no successor. Digits count for neither side: "day7Total" gets no blank.
        if (c >= u'a' && c <= u'z' && i + 1 < code.size() && code[i + 1] >= u'A' && code[i + 1] <= u'Z')
            result += u' ';
    }
    return result;
}

} // namespace

// Gives the Turkish label of a code, or the split code when the table has none: "DELIVERED" gives
// "Teslim edildi", "orderCount" gives "order Count". The code is neither trimmed nor changed in
// case first, so " DELIVERED" with a leading blank would miss the table and come back as it is.
QString label(const QString& code)
{
    const auto& table = labels();
    const auto it = table.constFind(code);
    // One search serves both the test and the read; the iterator may be dereferenced only after
    // the comparison with the end. The caller gets a string of its own, and changing it leaves the
    // table as it was.
    return it != table.constEnd() ? *it : splitCamelCase(code);
}

// Writes an instant as Istanbul wall-clock text. 06:05 UTC on 5 March 2025 becomes "05 Mar 2025 ·
// 09:05", or "09:05:00" with `timeOnly`: the short form has seconds but no date, the long form a
// date but no seconds.
QString dateLabel(const Json& value, bool timeOnly)
{
    const auto instant = parseInstant(value);
    // Has to come before `instant` is dereferenced below; the dash shows that there is no time to
    // give, where an empty text would show nothing.
    if (!instant)
        return QStringLiteral("—");
    // Supplies the Turkish month names for "MMM"; the date's own toString would not take them from
    // this locale.
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // The zone can change the day as well as the hour: 22:30 UTC on 5 March is 01:30 on 6 March in
    // Istanbul. Without this step the text would follow whatever zone the instant carries.
    const QDateTime local = instant->toTimeZone(istanbulZone());
    return turkish.toString(local, timeOnly ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd MMM yyyy · HH:mm"));
}

// Wraps the text as a JSON string so that it is parsed and formatted by the same rules as a value
// taken from a record, with the same dash when no instant comes out.
QString instantLabel(const QString& text, bool timeOnly)
{
    return dateLabel(Json(toStd(text)), timeOnly);
}

// Reads a map point in degrees, and gives one only when both coordinates are usable: latitude 41
// with longitude 29 is accepted, latitude 91 with longitude 29 is not. The point 0, 0 is accepted
// too, so callers must test the optional and not the numbers to learn whether there is a point.
std::optional<MapPoint> point(const Json& value)
{
    // Stands for a coordinate that could not be read. Zero would not do as the fallback, since 0
    // is a real latitude and longitude and would pass the checks below.
    const double nan = std::nan("");
    const double latitude = number(field(value, "latitude"), nan);
    const double longitude = number(field(value, "longitude"), nan);
    // The finite tests are needed beside the range tests: a comparison with NaN is false, so
    // `abs(nan) > 90` would not refuse it. The limits themselves are inside, so -180 is kept and
    // -180.5 refused; nothing is clamped or wrapped round.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 || std::abs(longitude) > 180)
        return std::nullopt;
    // The values go in by position and are both doubles, so a swapped pair would still compile.
    return MapPoint {latitude, longitude};
}

// The counterpart of point(): a point within range survives being written here and read there.
// Nothing is checked on the way out, so a latitude of 95 is written as it stands and refused when
// read back.
Json pointJson(const MapPoint& p)
{
    // The outer braces become a JSON object and not an array because each inner list is a pair
    // that starts with a string.
    return Json {{"latitude", p.latitude}, {"longitude", p.longitude}};
}

} // namespace core
