// The demo companies' logos, written as PNG by hand so that the server needs neither
// QtGui nor a display: an emblem and three bars in the company's colours.
#include "server/SeedDemo_p.h"

#include <QtEndian>
#include <array>

namespace zafiro::server::semilla {

namespace {

constexpr int kAncho = 200;
constexpr int kAlto = 125;

struct TColor {
    quint8 R, G, B;
};

constexpr std::array<std::pair<TColor, TColor>, 6> kPaletas{{
    {{0x0B, 0x4F, 0x8A}, {0xF2, 0xA9, 0x00}},
    {{0x1B, 0x7A, 0x3E}, {0xC8, 0xE6, 0x5A}},
    {{0x8E, 0x1F, 0x2F}, {0xE8, 0xB4, 0x9B}},
    {{0x2D, 0x3E, 0x50}, {0x1A, 0xBC, 0x9C}},
    {{0x6A, 0x1B, 0x9A}, {0xFF, 0xC1, 0x07}},
    {{0xD3, 0x54, 0x00}, {0x34, 0x49, 0x5E}},
}};

// The CRC-32 that PNG requires, with all bits set at the start and inverted at the end. The table
// is built once, on the first call.
quint32 Crc32(const QByteArray& pDatos)
{
    static const std::array<quint32, 256> tabla = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : pDatos)
        c = tabla[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its integers with the high byte first: 200 becomes 00 00 00 C8.
void Entero32(QByteArray& pDestino, quint32 pValor)
{
    char b[4];
    qToBigEndian(pValor, b);
    pDestino.append(b, 4);
}

// The length counts the data alone, while the checksum covers the type and the data. Readers
// reject a chunk that mixes these up. pTipo must have four characters.
void Fragmento(QByteArray& pPng, const char* pTipo, const QByteArray& pDatos)
{
    Entero32(pPng, quint32(pDatos.size()));
    QByteArray cuerpo(pTipo, 4);
    cuerpo += pDatos;
    pPng += cuerpo;
    Entero32(pPng, Crc32(cuerpo));
}

} // namespace

QByteArray LogoPng(int pInEmpresa)
{
    // Colours repeat after six companies: 7 gives (7 - 1) % 6 = 0, the same pair as company 1.
    // Zero and negatives also take the first pair.
    const auto& [principal, acento] = kPaletas[size_t((pInEmpresa > 0 ? pInEmpresa - 1 : 0) % int(kPaletas.size()))];
    const TColor blanco{0xFF, 0xFF, 0xFF};
    // Each scan line starts with its filter byte (0: none).
    QByteArray crudo;
    // Each line is 200 × 3 + 1 = 601 bytes, 75125 in all.
    crudo.reserve((kAncho * 3 + 1) * kAlto);
    const int cx = 52, cy = kAlto / 2, radio = 40;
    for (int y = 0; y < kAlto; ++y) {
        crudo.append('\0');
        for (int x = 0; x < kAncho; ++x) {
            TColor c = blanco;
            const int dx = x - cx, dy = y - cy;
            const int d2 = dx * dx + dy * dy;
            // Squared distances avoid a root. The accent fills the disc of radius 28 except its
            // upper left: at dx = dy = -14 the sum is -28, not above -20, so the main colour
            // shows.
            if (d2 <= radio * radio)
                c = (d2 <= (radio - 12) * (radio - 12) && dx + dy > -radio / 2) ? acento : principal;
            else if (x >= 104 && x < 188 && ((y >= 34 && y < 48) || (y >= 56 && y < 68 && x < 170) || (y >= 76 && y < 86 && x < 150)))
                c = y < 48 ? principal : acento;
            else if (y < 6 || y >= kAlto - 6)
                c = principal;
            crudo.append(char(c.R)).append(char(c.G)).append(char(c.B));
        }
    }
    QByteArray cabecera;
    Entero32(cabecera, kAncho);
    Entero32(cabecera, kAlto);
    cabecera.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    // The signature comes first, and the format wants IHDR as the first chunk and IEND as the
    // last.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    Fragmento(png, "IHDR", cabecera);
    // qCompress gives a zlib stream behind a 4-byte length of its own.
    Fragmento(png, "IDAT", qCompress(crudo, 9).mid(4));
    Fragmento(png, "IEND", QByteArray());
    return png;
}

} // namespace zafiro::server::semilla
