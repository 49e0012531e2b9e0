#include "AddressRotation.h"

#include <QElapsedTimer>
#include <QHash>
#include <mutex>

namespace zafiro::remote {

namespace {

QString Key(const std::vector<TTcpAddress>& pAddresses)
{
    QString key;
    for (const TTcpAddress& a : pAddresses)
        key += a.Host.toLower() + QLatin1Char(':') + QString::number(a.Port) + QLatin1Char(',');
    return key;
}

QString Key(const TTcpAddress& pAddress)
{
    return Key(std::vector<TTcpAddress>{pAddress});
}

qint64 NowMs()
{
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

} // namespace

struct TAddressRotation::Private {
    std::mutex Mutex; // guards the two tables
    QHash<QString, quint64> Turns;        // list -> connections opened through it
    QHash<QString, qint64> RefusedUntil;  // address -> end of its skip
};

TAddressRotation& TAddressRotation::Instance()
{
    static TAddressRotation rotation;
    return rotation;
}

TAddressRotation::Private& TAddressRotation::d()
{
    static Private p;
    return p;
}

std::vector<TTcpAddress> TAddressRotation::Order(const std::vector<TTcpAddress>& pAddresses)
{
    return Order(pAddresses, NowMs());
}

std::vector<TTcpAddress> TAddressRotation::Order(const std::vector<TTcpAddress>& pAddresses, qint64 pInNowMs)
{
    if (pAddresses.size() <= 1)
        return pAddresses;
    std::lock_guard lock(d().Mutex);
    const size_t n = pAddresses.size();
    const size_t first = size_t(d().Turns[Key(pAddresses)]++ % n);
    std::vector<TTcpAddress> ready, skipped;
    for (size_t i = 0; i < n; ++i) {
        const TTcpAddress& a = pAddresses[(first + i) % n];
        const auto until = d().RefusedUntil.constFind(Key(a));
        (until != d().RefusedUntil.constEnd() && *until > pInNowMs ? skipped : ready).push_back(a);
    }
    // The skipped ones last: a server that was down may be back.
    ready.insert(ready.end(), skipped.begin(), skipped.end());
    return ready;
}

void TAddressRotation::MarkRefused(const TTcpAddress& pAddress)
{
    MarkRefused(pAddress, NowMs());
}

void TAddressRotation::MarkRefused(const TTcpAddress& pAddress, qint64 pInNowMs)
{
    std::lock_guard lock(d().Mutex);
    d().RefusedUntil.insert(Key(pAddress), pInNowMs + kSkipMs);
}

void TAddressRotation::MarkAccepted(const TTcpAddress& pAddress)
{
    std::lock_guard lock(d().Mutex);
    d().RefusedUntil.remove(Key(pAddress));
}

void TAddressRotation::Reset()
{
    std::lock_guard lock(d().Mutex);
    d().Turns.clear();
    d().RefusedUntil.clear();
}

} // namespace zafiro::remote
