/*
 * Returns the upgrade file's SHA-256 digest followed by its length as a u32, or nothing when the
 * configured version is not above the client's, no file is named, or it cannot be opened or read.
 */
#include "sim/station/Upgrade.h"

#include "comm/BvComm.h"
#include "comm/BvWire.h"

#include <QCryptographicHash>
#include <QFile>

namespace sim {

std::string UpgradeDigestTail(const StationConfig& cfg)
{
    if (cfg.dwServerVersion <= BV_CLIENT_VERSION || cfg.strUpgradeFile.empty())
        return {};
    QFile f(QString::fromStdString(cfg.strUpgradeFile));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return {};
    const QByteArray d = h.result();
    std::string tail(d.constData(), static_cast<std::size_t>(d.size()));
    bvwire::AppendU32(tail, static_cast<DWORD>(f.size()));
    return tail;
}

} // namespace sim
