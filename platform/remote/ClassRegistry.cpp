#include "ClassRegistry.h"

#include "RemoteError.h"

#include "platform/core/IniFile.h"
#include "platform/core/Settings.h"

#include <mutex>
#include <vector>

namespace zafiro::remote {

namespace {

struct TEntry {
    QString ProgId;
    QString Guid; // normalised
    QString DefaultEndpoint;
    TSessionFactory Factory;
    QString Override;
};

QString ClassesFile()
{
    return core::SettingsFile(QStringLiteral("Clases.ini"));
}

} // namespace

struct TClassRegistry::Private {
    mutable std::mutex Mutex; // guards Entries
    std::vector<TEntry> Entries;

    // Call with Mutex held. The pointer goes into the vector, so a later push_back or erase can
    // invalidate it; use it before releasing the lock.
    TEntry* Find(const QString& pStProgId)
    {
        for (auto& e : Entries)
            if (e.ProgId.compare(pStProgId, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }
    const TEntry* Find(const QString& pStProgId) const { return const_cast<Private*>(this)->Find(pStProgId); }
    // The comparison is exact, so the argument must already have gone through NormalizeGuid.
    // Entries without an identifier never match, and of two with the same one the earlier wins.
    const TEntry* FindGuid(const QString& pStGuid) const
    {
        for (const auto& e : Entries)
            if (!e.Guid.isEmpty() && e.Guid == pStGuid)
                return &e;
        return nullptr;
    }
};

TClassRegistry& TClassRegistry::Instance()
{
    static TClassRegistry registry;
    return registry;
}

TClassRegistry::TClassRegistry() : d(std::make_unique<Private>()) {}

TClassRegistry::~TClassRegistry() = default;

QString TClassRegistry::NormalizeGuid(const QString& pStGuid)
{
    // For example, " ab-12 " becomes "{AB-12}". Empty input stays empty instead of becoming "{}",
    // which callers rely on to tell that no identifier was given. The form of the identifier is
    // not checked.
    QString g = pStGuid.trimmed().toUpper();
    if (g.isEmpty())
        return g;
    if (!g.startsWith(u'{'))
        g.prepend(u'{');
    if (!g.endsWith(u'}'))
        g.append(u'}');
    return g;
}

void TClassRegistry::RegisterClass(const QString& pStProgId, const QString& pStGuid, const QString& pStDefaultEndpoint)
{
    TRemoteEndpoint::Parse(pStDefaultEndpoint, QString()); // refuse a bad default now, not at first use
    std::lock_guard lock(d->Mutex);
    TEntry* e = d->Find(pStProgId);
    if (!e) {
        d->Entries.push_back({pStProgId, {}, {}, {}, {}});
        e = &d->Entries.back();
    }
    e->Guid = NormalizeGuid(pStGuid);
    e->DefaultEndpoint = pStDefaultEndpoint;
}

void TClassRegistry::RegisterInProcess(const QString& pStProgId, TSessionFactory pFactory)
{
    std::lock_guard lock(d->Mutex);
    TEntry* e = d->Find(pStProgId);
    if (!e) {
        d->Entries.push_back({pStProgId, {}, QStringLiteral("inproc"), {}, {}});
        e = &d->Entries.back();
    }
    e->Factory = std::move(pFactory);
}

void TClassRegistry::Unregister(const QString& pStProgId)
{
    std::lock_guard lock(d->Mutex);
    for (auto it = d->Entries.begin(); it != d->Entries.end(); ++it) {
        if (it->ProgId.compare(pStProgId, Qt::CaseInsensitive) != 0)
            continue;
        d->Entries.erase(it);
        return;
    }
}

void TClassRegistry::SetEndpointOverride(const QString& pStProgId, const QString& pStEndpoint)
{
    if (!pStEndpoint.isEmpty())
        TRemoteEndpoint::Parse(pStEndpoint, QString());
    std::lock_guard lock(d->Mutex);
    TEntry* e = d->Find(pStProgId);
    if (!e) {
        if (pStEndpoint.isEmpty())
            return;
        d->Entries.push_back({pStProgId, {}, QStringLiteral("inproc"), {}, {}});
        e = &d->Entries.back();
    }
    e->Override = pStEndpoint;
}

TRemoteEndpoint TClassRegistry::Resolve(const QString& pStComputerName, const QString& pStGuid,
                                        const QString& pStProgId) const
{
    // The file is read before the mutex is taken, so other threads do not wait on disk access.
    const core::TIniFile ini(ClassesFile());
    const QString guid = NormalizeGuid(pStGuid);
    const QString progIdIn = pStProgId.trimmed();

    std::unique_lock lock(d->Mutex);
    // 1. The class.
    QString progId;
    // A known identifier decides the class even if pStProgId names another one; an unknown
    // identifier falls through to the name.
    if (!guid.isEmpty())
        if (const TEntry* e = d->FindGuid(guid))
            progId = e->ProgId;
    if (progId.isEmpty() && !progIdIn.isEmpty()) {
        if (const TEntry* e = d->Find(progIdIn))
            progId = e->ProgId;
        else if (ini.SectionExists(progIdIn)) // a class that only the settings file knows
            progId = progIdIn;
    }
    if (progId.isEmpty()) {
        if (guid.isEmpty() && progIdIn.isEmpty())
            throw ERemoteError(QStringLiteral("No se indicó la clase del servidor remoto."));
        QStringList ids;
        if (!progIdIn.isEmpty())
            ids << progIdIn;
        if (!guid.isEmpty())
            ids << guid;
        throw ERemoteError(QStringLiteral("Clase no registrada: %1.").arg(ids.join(QStringLiteral(" "))));
    }

    // 2. The endpoint text.
    const TEntry* entry = d->Find(progId);
    QString text;
    if (entry && !entry->Override.isEmpty())
        text = entry->Override;
    else if (ini.ValueExists(progId, QStringLiteral("Endpoint")))
        text = ini.ReadString(progId, QStringLiteral("Endpoint"), QString());
    else if (entry)
        text = entry->DefaultEndpoint;
    else
        text = QStringLiteral("inproc");
    // Copied while the lock is held, since entry may dangle once another thread changes the table.
    TSessionFactory factory = entry ? entry->Factory : TSessionFactory();
    lock.unlock();

    // 3. The endpoint.
    TRemoteEndpoint endpoint = TRemoteEndpoint::Parse(text, pStComputerName);
    // Carries the registered spelling when the class is in the table, not the letter case the
    // caller used.
    endpoint.ProgId = progId;
    if (endpoint.Kind == TRemoteEndpoint::TKind::InProcess) {
        // Reached also when a class known only from the settings file has no Endpoint key, since
        // its text then falls back to "inproc" and it has no entry to supply a factory.
        if (!factory)
            throw ERemoteError(QStringLiteral("La clase %1 no tiene un servidor en este proceso.").arg(progId));
        endpoint.Factory = std::move(factory);
    }
    return endpoint;
}

} // namespace zafiro::remote
