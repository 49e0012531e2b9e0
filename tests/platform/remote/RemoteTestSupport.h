#pragma once
// Helpers shared by the remote transport tests: fake sessions, random variants, log
// capture, this machine's own non-loopback address and throwaway certificates.
#include "platform/core/Exceptions.h"
#include "platform/core/Thread.h"
#include "platform/remote/ServerSession.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace zafiro::remote::test {

// Methods: "Echo" returns its first argument; "Procesar" rewrites its arguments (text
// argument 0 upper-cased, argument 1 becomes [elapsed, count], argument 2 a message) and
// returns 2; "Fail" raises core::Exception with argument 0 as message; "Boom" raises a
// non-platform exception; "Sleep" sleeps argument 0 ms; "Peer" returns
// [address, loopback, encrypted]; "Calls" returns how many calls this session ran.
class TFakeSession : public IServerSession {
public:
    explicit TFakeSession(TPeerInfo pPeer) : FPeer(std::move(pPeer)) { ++Live; }
    ~TFakeSession() override { --Live; }

    // Results leave in two ways: as the return value and, for Procesar, through the argument
    // vector itself, which is passed by reference. A name that matches no branch reaches the throw
    // at the end.
    core::Variant Invoke(const QString& m, std::vector<core::Variant>& a) override
    {
        // Counted before the dispatch, so failing and unknown methods count too and Calls includes
        // itself: one Echo followed by Calls returns 2.
        ++FCalls;
        if (m == u"Echo")
            return a.empty() ? core::Variant() : a[0];
        if (m == u"Procesar") {
            // Indexes 0 to 2 are used below without a further check, so exactly three arguments
            // must be there. The count stored in argument 1 is therefore 3.
            if (a.size() != 3)
                throw core::Exception(QStringLiteral("Procesar: faltan argumentos"));
            a[0] = core::Variant(a[0].ToString().toUpper());
            a[1] = core::Variant::ArrayOf({core::Variant(QStringLiteral("00:00:01")), core::Variant(int32_t(a.size()))});
            a[2] = core::Variant(QStringLiteral("Lote procesado"));
            return core::Variant(int32_t(2));
        }
        if (m == u"Fail")
            throw core::EDatabaseError(a.empty() ? QStringLiteral("falla") : a[0].ToString());
        if (m == u"Boom")
            throw std::runtime_error("boom");
        if (m == u"Sleep") {
            // at() turns a missing argument into std::out_of_range, where a[0] would read past the
            // end of an empty vector.
            core::Sleep(uint32_t(a.at(0).ToInt()));
            return core::Variant(true);
        }
        if (m == u"Peer")
            return core::Variant::ArrayOf({core::Variant(FPeer.Address), core::Variant(FPeer.Loopback),
                                           core::Variant(FPeer.Encrypted)});
        if (m == u"Calls")
            return core::Variant(int32_t(FCalls));
        throw core::Exception(QStringLiteral("Método desconocido: %1").arg(m));
    }

    // Sessions alive now in the whole process. Atomic, so that sessions can come and go on
    // different threads while a test reads it.
    static inline std::atomic<int> Live{0};

private:
    TPeerInfo FPeer;
    int FCalls = 0;
};

// A session that counts as authenticated once "Login" ran; every call echoes argument 0.
class TSesionConIngreso : public IServerSession {
public:
    core::Variant Invoke(const QString& m, std::vector<core::Variant>& a) override
    {
        if (m == u"Login")
            FBoDentro = true;
        return a.empty() ? core::Variant() : a[0];
    }
    bool Authenticated() const override { return FBoDentro; }

private:
    bool FBoDentro = false;
};

// Each call of the factory makes a separate session, so FCalls starts at zero for each one while
// Live is shared by them.
inline TSessionFactory FakeFactory()
{
    return [](const TPeerInfo& p) { return std::make_unique<TFakeSession>(p); };
}

// Captures every Qt log message while alive (thread-safe).
class TLogCapture {
public:
    TLogCapture()
    {
        // Held while the handler is installed: a message from another thread waits in Handler
        // until FPrevious is set.
        std::lock_guard lock(Mutex());
        Current() = this;
        FPrevious = qInstallMessageHandler(&Handler);
    }
    ~TLogCapture()
    {
        // Uninstalled before Current() is cleared. A Handler call that already started either
        // finishes its append before the lock below is granted, or gets the lock later, finds a
        // null pointer and drops the message.
        qInstallMessageHandler(FPrevious);
        std::lock_guard lock(Mutex());
        Current() = nullptr;
    }
    QStringList Messages() const
    {
        std::lock_guard lock(Mutex());
        return FMessages;
    }
    // Must not take the lock itself: Messages() locks the same non-recursive mutex and hands back
    // a copy, which is searched unlocked.
    bool Contains(const QString& pStText) const
    {
        for (const QString& m : Messages())
            if (m.contains(pStText))
                return true;
        return false;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    // Qt's message handler is a plain function pointer without a context argument, so the static
    // Handler finds its instance here. Read and written under Mutex().
    static TLogCapture*& Current()
    {
        static TLogCapture* c = nullptr;
        return c;
    }
    // Messages are stored and not passed on to FPrevious, so they stay out of the usual output
    // while a capture is alive.
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& pStMessage)
    {
        std::lock_guard lock(Mutex());
        if (Current())
            Current()->FMessages << pStMessage;
    }
    QtMessageHandler FPrevious = nullptr;
    QStringList FMessages;
};

// This machine's own IPv4 address outside loopback, or a null address.
inline QHostAddress OwnNonLoopbackAddress()
{
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            return a;
    return {};
}

// A self-signed certificate (EC P-256) for the given IP addresses, made with the openssl
// command line. Ok() is false when openssl is not installed.
class TThrowawayCertificate {
public:
    // Blocks until openssl ends. A missing program, a timeout or a failed run leaves FOk false
    // instead of throwing, so callers must check Ok() before using the files.
    explicit TThrowawayCertificate(const QStringList& pSlIps, const QString& pStName = QStringLiteral("zafiro-test"))
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            return;
        QStringList san;
        for (const QString& ip : pSlIps)
            san << QStringLiteral("IP:") + ip;
        QProcess p;
        // -nodes leaves the private key unencrypted, so it can be loaded without a passphrase.
        p.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                          QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + pStName,
                          QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + san.join(u','),
                          QStringLiteral("-keyout"), KeyFile(), QStringLiteral("-out"), CertificateFile()});
        // waitForFinished also returns false when the program could not start; the exit status and
        // code mean something only after it has returned true.
        FOk = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    bool Ok() const { return FOk; }
    QString CertificateFile() const { return FDir.filePath(QStringLiteral("cert.pem")); }
    QString KeyFile() const { return FDir.filePath(QStringLiteral("key.pem")); }

private:
    // Removes the directory with both files on destruction, so the paths from CertificateFile()
    // and KeyFile() must not outlive this object.
    QTemporaryDir FDir;
    bool FOk = false;
};

// Random values of every kind, nested up to pInDepth levels.
class TVariantGenerator {
public:
    explicit TVariantGenerator(uint32_t pSeed) : FRandom(pSeed) {}

    // Length counts UTF-16 code units and may be 0. Draws 3 and 4 share the default branch, so
    // about two units in five come from the whole 16-bit range.
    QString RandomText(int pInMaxUnits)
    {
        const int n = Int(0, pInMaxUnits);
        QString s(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i) {
            switch (Int(0, 4)) {
            case 0: s[i] = QChar(char16_t(Int(0, 0x7F))); break;            // ASCII and NUL
            case 1: s[i] = QChar(char16_t(Int(0xD800, 0xDFFF))); break;     // surrogates, paired or lone
            case 2: s[i] = QChar(char16_t(Int(0xFFF0, 0xFFFF))); break;     // specials, non-characters
            default: s[i] = QChar(char16_t(Int(0, 0xFFFF))); break;
            }
        }
        return s;
    }

    core::Variant Random(int pInDepth)
    {
        // Draw 19, the nested array, is possible only while depth remains, which ends the
        // recursion. With pInDepth 2 an array may hold arrays, and those hold plain values.
        switch (Int(0, pInDepth > 0 ? 19 : 18)) {
        case 0: return core::Variant();
        case 1: return core::Variant::Null();
        case 2: return core::Variant(int8_t(Int(-128, 127)));
        case 3: return core::Variant(uint8_t(Int(0, 255)));
        case 4: return core::Variant(int16_t(Int(-32768, 32767)));
        case 5: return core::Variant(uint16_t(Int(0, 65535)));
        case 6: return core::Variant(int32_t(FRandom()));
        case 7: return core::Variant(uint32_t(FRandom()));
        // The engine yields 32 bits a draw, so two draws fill the high and the low half.
        case 8: return core::Variant(static_cast<long long>((uint64_t(FRandom()) << 32) | FRandom()));
        case 9: return core::Variant(static_cast<unsigned long long>((uint64_t(FRandom()) << 32) | FRandom()));
        case 10: return core::Variant(float(Real()));
        case 11: return core::Variant(Real());
        case 12: return core::Variant::Currency(Real());
        case 13: return core::Variant(core::TDateTime(Real()));
        case 14: return core::Variant(Int(0, 1) == 1);
        case 15: return core::Variant(RandomText(40));
        case 16: return core::Variant::OleStr(RandomText(40));
        case 17: {
            QByteArray b(Int(0, 40), Qt::Uninitialized);
            for (char& c : b)
                c = char(Int(0, 255));
            return core::Variant::Bytes(b);
        }
        case 18: return core::Variant(QString());
        default: {
            std::vector<core::Variant> e;
            const int n = Int(0, 6);
            for (int i = 0; i < n; ++i)
                e.push_back(Random(pInDepth - 1));
            return core::Variant::Array(std::move(e));
        }
        }
    }

    // Both bounds are included, and pInLow must not exceed pInHigh.
    int Int(int pInLow, int pInHigh) { return std::uniform_int_distribution<int>(pInLow, pInHigh)(FRandom); }
    // Mixes ordinary values, quarters that a double holds exactly (7 gives 1.75), both infinities
    // and magnitudes from tiny up to 2^300. NaN is not among them.
    double Real()
    {
        switch (Int(0, 3)) {
        case 0: return std::uniform_real_distribution<double>(-1e6, 1e6)(FRandom);
        case 1: return double(Int(-100000, 100000)) / 4.0;
        case 2: return std::numeric_limits<double>::infinity() * (Int(0, 1) ? 1 : -1);
        default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(FRandom), Int(-300, 300));
        }
    }
    std::mt19937& Engine() { return FRandom; }

private:
    std::mt19937 FRandom;
};

} // namespace zafiro::remote::test
