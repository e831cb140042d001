/*
 * Reads the whole file into memory and parses it, giving a null document when the file cannot be
 * opened.
 */
#include "domain/contracts_asset.h"

#include "base/json.h"

#include <QFile>

namespace domain {

Json readContractsAsset(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = file.readAll();
    return core::parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace domain
