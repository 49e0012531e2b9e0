#pragma once
// Client settings of remote connections. Read from the main settings file (zafiro.ini),
// section [Remoto]; a class's own section in Clases.ini (named by its programmatic
// identifier) may repeat any key to override it for that class:
//
//   [Remoto]
//   ConnectTimeoutMs=10000        ; time to connect (and finish the TLS handshake); 0 = none
//   CallTimeoutMs=3600000         ; time for one call's reply; 0 = none
//   Tls=auto                      ; auto: TLS unless the host is loopback; always; never
//   CaFile=                       ; PEM file of trusted CAs (instead of the system's)
//   PinnedCertificateFile=        ; PEM: the server must present exactly this certificate
//   MaxFrameBytes=67108864        ; largest message accepted or sent
//   MaxValuesPerFrame=4194304     ; largest number of values in one message
//
// Relative file names are taken from the settings folder. "Tls=never" sends plain TCP
// to any host; a non-loopback server accepts that only with AllowPlainRemote.
#include "RemoteFrame.h"
#include "VariantCodec.h"

#include <QString>

namespace zafiro::remote {

enum class TTlsMode { Auto, Always, Never };

struct TRemoteSettings {
    int ConnectTimeoutMs = 10000;
    int CallTimeoutMs = 3600000;
    TTlsMode Tls = TTlsMode::Auto;
    QString CaFile;
    QString PinnedCertificateFile;
    qint64 MaxFrameBytes = kDefaultMaxFrameBytes;
    qint64 MaxValuesPerFrame = TVariantCodec::kDefaultMaxValues;

    // Defaults, then zafiro.ini [Remoto], then Clases.ini [pStProgId] (when not empty).
    // ERemoteError for a value that is not valid (a negative time, an unknown Tls mode).
    static TRemoteSettings Load(const QString& pStProgId);

    static inline const char* kSection = "Remoto";
};

} // namespace zafiro::remote
