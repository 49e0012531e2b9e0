// The fixed lists of the demo. Companies are invented; the political divisions are the
// real departments, municipalities and localities with their official codes.
#include "server/SeedDemo_p.h"

#include <array>

namespace zafiro::server::semilla {

// The state advances by an odd constant and wraps modulo 2^64, so it passes through every 64-bit
// value before repeating and any seed will do, zero included. The shifts and multiplications
// scramble a copy, not the state. Results depend on the order of calls: one extra draw changes
// everything drawn after it for the same seed.
quint64 TAleatorio::Siguiente()
{
    quint64 z = (FEstado += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int TAleatorio::Entero(int pInDesde, int pInHasta)
{
    // An empty or reversed range gives its lower end and uses up no draw, so the sequence for
    // later calls does not move.
    if (pInHasta <= pInDesde)
        return pInDesde;
    // The width is computed in 64 bits because the full int range has 2^32 values, which overflows
    // an int. For Entero(1, 6) the width is 6, and a draw of 20 gives 20 % 6 = 2, hence 3.
    const quint64 ancho = quint64(qint64(pInHasta) - qint64(pInDesde) + 1);
    return int(qint64(pInDesde) + qint64(Siguiente() % ancho));
}

double TAleatorio::Real()
{
    // Dropping 11 bits leaves 53, the precision of a double, and the factor is 1 / 2^53. The
    // largest result is (2^53 - 1) / 2^53, still below 1, so Probabilidad(1.0) is true on every
    // draw and Probabilidad(0.0) on none.
    return double(Siguiente() >> 11) * (1.0 / 9007199254740992.0);
}

namespace {

// The position is the company number less one, so reordering the rows renames existing demo
// companies. A row added at the end takes the place of the numbered name that company 7 gets
// otherwise.
constexpr std::array kEmpresas{
    TEmpresaDemo{"Industrias Andinas S.A.S.", "INDANDINAS", 900123457},
    TEmpresaDemo{"Comercializadora del Valle S.A.", "COMVALLE", 900246801},
    TEmpresaDemo{"Textiles de la Sabana Ltda.", "TEXSABANA", 890312654},
    TEmpresaDemo{"Transportes del Caribe S.A.S.", "TRACARIBE", 901087342},
    TEmpresaDemo{"Alimentos del Eje Cafetero S.A.", "ALIMEJE", 816004219},
    TEmpresaDemo{"Servicios Integrales de Santander S.A.S.", "SERVISAN", 804015783},
};

// Night work, two day shifts and office hours; the night shift runs every day.
constexpr std::array kTurnos{
    TTurnoDemo{1, "Mañana", 6 * 60, 14 * 60, 8, 1, "Grupo Turno Mañana", 35, false},
    TTurnoDemo{2, "Tarde", 14 * 60, 22 * 60, 8, 2, "Grupo Turno Tarde", 30, false},
    TTurnoDemo{3, "Noche", 22 * 60, 6 * 60, 8, 3, "Grupo Turno Noche", 15, true},
    TTurnoDemo{4, "Administrativo", 8 * 60, 17 * 60, 9, 4, "Grupo Administrativo", 20, false},
};

// The codes are what identifies a centre, and they go up in tens, which leaves room to put one
// between two others without renumbering.
constexpr std::array kCentros{
    TCentroCostoDemo{10, "Administración", true},
    TCentroCostoDemo{20, "Producción", false},
    TCentroCostoDemo{30, "Mantenimiento", false},
    TCentroCostoDemo{40, "Logística", false},
    TCentroCostoDemo{50, "Ventas", true},
    TCentroCostoDemo{60, "Control de Calidad", false},
};

// ISO 3166 numeric codes, dialling codes and ISO 4217 numeric currencies.
constexpr std::array kPaises{
    TPaisDemo{170, "Colombia", "COL", 57, 170},
    TPaisDemo{218, "Ecuador", "ECU", 593, 840},
    TPaisDemo{484, "México", "MEX", 52, 484},
    TPaisDemo{591, "Panamá", "PAN", 507, 590},
    TPaisDemo{604, "Perú", "PER", 51, 604},
    TPaisDemo{724, "España", "ESP", 34, 978},
    TPaisDemo{840, "Estados Unidos", "USA", 1, 840},
    TPaisDemo{862, "Venezuela", "VEN", 58, 928},
};

// The three numbers together are the key; names repeat, as "La Candelaria" does in Medellín and in
// Bogotá. Each department comes before its municipalities and each municipality before its
// localities, so inserting in list order puts parents first. For example {5, 1, 14} is El Poblado,
// within {5, 1, 0} Medellín, within {5, 0, 0} Antioquia. Bogotá needs two rows, as department 11
// and as its municipality 1.
constexpr std::array kDivisiones{
    TDivisionDemo{5, 0, 0, "Antioquia"},
    TDivisionDemo{5, 1, 0, "Medellín"},
    TDivisionDemo{5, 1, 1, "Popular"},
    TDivisionDemo{5, 1, 2, "Santa Cruz"},
    TDivisionDemo{5, 1, 3, "Manrique"},
    TDivisionDemo{5, 1, 4, "Aranjuez"},
    TDivisionDemo{5, 1, 5, "Castilla"},
    TDivisionDemo{5, 1, 6, "Doce de Octubre"},
    TDivisionDemo{5, 1, 7, "Robledo"},
    TDivisionDemo{5, 1, 8, "Villa Hermosa"},
    TDivisionDemo{5, 1, 9, "Buenos Aires"},
    TDivisionDemo{5, 1, 10, "La Candelaria"},
    TDivisionDemo{5, 1, 11, "Laureles-Estadio"},
    TDivisionDemo{5, 1, 12, "La América"},
    TDivisionDemo{5, 1, 13, "San Javier"},
    TDivisionDemo{5, 1, 14, "El Poblado"},
    TDivisionDemo{5, 1, 15, "Guayabal"},
    TDivisionDemo{5, 1, 16, "Belén"},
    TDivisionDemo{5, 88, 0, "Bello"},
    TDivisionDemo{5, 266, 0, "Envigado"},
    TDivisionDemo{5, 360, 0, "Itagüí"},
    TDivisionDemo{5, 615, 0, "Rionegro"},
    TDivisionDemo{8, 0, 0, "Atlántico"},
    TDivisionDemo{8, 1, 0, "Barranquilla"},
    TDivisionDemo{8, 573, 0, "Puerto Colombia"},
    TDivisionDemo{8, 758, 0, "Soledad"},
    TDivisionDemo{11, 0, 0, "Bogotá, D.C."},
    TDivisionDemo{11, 1, 0, "Bogotá, D.C."},
    TDivisionDemo{11, 1, 1, "Usaquén"},
    TDivisionDemo{11, 1, 2, "Chapinero"},
    TDivisionDemo{11, 1, 3, "Santa Fe"},
    TDivisionDemo{11, 1, 4, "San Cristóbal"},
    TDivisionDemo{11, 1, 5, "Usme"},
    TDivisionDemo{11, 1, 6, "Tunjuelito"},
    TDivisionDemo{11, 1, 7, "Bosa"},
    TDivisionDemo{11, 1, 8, "Kennedy"},
    TDivisionDemo{11, 1, 9, "Fontibón"},
    TDivisionDemo{11, 1, 10, "Engativá"},
    TDivisionDemo{11, 1, 11, "Suba"},
    TDivisionDemo{11, 1, 12, "Barrios Unidos"},
    TDivisionDemo{11, 1, 13, "Teusaquillo"},
    TDivisionDemo{11, 1, 14, "Los Mártires"},
    TDivisionDemo{11, 1, 15, "Antonio Nariño"},
    TDivisionDemo{11, 1, 16, "Puente Aranda"},
    TDivisionDemo{11, 1, 17, "La Candelaria"},
    TDivisionDemo{11, 1, 18, "Rafael Uribe Uribe"},
    TDivisionDemo{11, 1, 19, "Ciudad Bolívar"},
    TDivisionDemo{11, 1, 20, "Sumapaz"},
    TDivisionDemo{13, 0, 0, "Bolívar"},
    TDivisionDemo{13, 1, 0, "Cartagena de Indias"},
    TDivisionDemo{13, 430, 0, "Magangué"},
    TDivisionDemo{15, 0, 0, "Boyacá"},
    TDivisionDemo{15, 1, 0, "Tunja"},
    TDivisionDemo{15, 238, 0, "Duitama"},
    TDivisionDemo{15, 759, 0, "Sogamoso"},
    TDivisionDemo{17, 0, 0, "Caldas"},
    TDivisionDemo{17, 1, 0, "Manizales"},
    TDivisionDemo{25, 0, 0, "Cundinamarca"},
    TDivisionDemo{25, 175, 0, "Chía"},
    TDivisionDemo{25, 269, 0, "Facatativá"},
    TDivisionDemo{25, 286, 0, "Funza"},
    TDivisionDemo{25, 754, 0, "Soacha"},
    TDivisionDemo{25, 899, 0, "Zipaquirá"},
    TDivisionDemo{54, 0, 0, "Norte de Santander"},
    TDivisionDemo{54, 1, 0, "San José de Cúcuta"},
    TDivisionDemo{66, 0, 0, "Risaralda"},
    TDivisionDemo{66, 1, 0, "Pereira"},
    TDivisionDemo{66, 170, 0, "Dosquebradas"},
    TDivisionDemo{68, 0, 0, "Santander"},
    TDivisionDemo{68, 1, 0, "Bucaramanga"},
    TDivisionDemo{68, 276, 0, "Floridablanca"},
    TDivisionDemo{68, 307, 0, "Girón"},
    TDivisionDemo{73, 0, 0, "Tolima"},
    TDivisionDemo{73, 1, 0, "Ibagué"},
    TDivisionDemo{76, 0, 0, "Valle del Cauca"},
    TDivisionDemo{76, 1, 0, "Cali"},
    TDivisionDemo{76, 109, 0, "Buenaventura"},
    TDivisionDemo{76, 111, 0, "Guadalajara de Buga"},
    TDivisionDemo{76, 520, 0, "Palmira"},
    TDivisionDemo{76, 892, 0, "Yumbo"},
};

// The texts are UTF-8 and need QString::fromUtf8 for their accents. Elegir gives each entry the
// same chance, so a repeated name would come up twice as often, and a change in the length changes
// what a given seed picks.
constexpr std::array kNombresHombre{
    "Juan",     "Carlos",  "Andrés",    "Luis",    "Jorge",   "José",     "Alejandro", "Diego",    "Santiago",
    "Felipe",   "Camilo",  "Julián",    "Sebastián", "David", "Mauricio", "Fernando",  "Ricardo",  "Óscar",
    "Jaime",    "Hernán",  "Gustavo",   "Álvaro",  "Germán",  "Fabio",    "Édgar",     "Nicolás",  "Esteban",
    "Mateo",    "Daniel",  "Miguel",    "Pedro",   "Rafael",  "Iván",     "William",   "John",     "Wilson",
};

// Elegir takes the length from the span, so this list and the men's may grow separately.
constexpr std::array kNombresMujer{
    "María",    "Luz",     "Ana",       "Carolina", "Paola",  "Diana",    "Sandra",    "Claudia",  "Natalia",
    "Andrea",   "Juliana", "Valentina", "Daniela",  "Laura",  "Marcela",  "Adriana",   "Patricia", "Ángela",
    "Gloria",   "Liliana", "Catalina",  "Alejandra", "Lina",  "Mónica",   "Yolanda",   "Sofía",    "Isabel",
    "Camila",   "Paula",   "Lorena",    "Viviana",  "Beatriz", "Martha",  "Luisa",     "Ximena",   "Yaneth",
};

// There are 72 surnames, so two independent draws give 72 × 72 = 5184 pairs, among them the same
// surname twice.
constexpr std::array kApellidos{
    "Rodríguez", "Gómez",    "González", "Martínez", "García",   "López",     "Hernández", "Sánchez",  "Ramírez",
    "Pérez",     "Díaz",     "Muñoz",    "Rojas",    "Moreno",   "Jiménez",   "Vargas",    "Castro",   "Gutiérrez",
    "Álvarez",   "Ruiz",     "Romero",   "Suárez",   "Ortiz",    "Torres",    "Restrepo",  "Valencia", "Cárdenas",
    "Ospina",    "Quintero", "Salazar",  "Arango",   "Giraldo",  "Mejía",     "Zapata",    "Cardona",  "Londoño",
    "Betancur",  "Henao",    "Montoya",  "Correa",   "Osorio",   "Marín",     "Vélez",     "Agudelo",  "Ríos",
    "Mosquera",  "Palacios", "Murillo",  "Guerrero", "Medina",   "Cruz",      "Herrera",   "Aguilar",  "Parra",
    "Bermúdez",  "Cifuentes", "Duarte",  "Escobar",  "Forero",   "Galvis",    "Ibarra",    "Lozano",   "Niño",
    "Pineda",    "Rincón",   "Sierra",   "Toro",     "Uribe",    "Villamizar", "Acosta",   "Benítez",  "Caicedo",
};

// Holidays that move with Easter or shift to a Monday cannot be written as a fixed month and day,
// so they are not listed. No entry falls on 29 February, so each one is a valid date in any year.
constexpr TFestivoDemo kFestivosFijos[] = {
    {1, 1, "Año Nuevo"},          {5, 1, "Día del Trabajo"},        {7, 20, "Día de la Independencia"},
    {8, 7, "Batalla de Boyacá"}, {12, 8, "Inmaculada Concepción"}, {12, 25, "Navidad"},
};

} // namespace

// The spans in this group point at constant arrays that last as long as the program, so a caller
// may keep them without copying.
std::span<const TFestivoDemo> FestivosFijosDemo() { return kFestivosFijos; }
std::span<const TEmpresaDemo> EmpresasDemo() { return kEmpresas; }
// The weights add up to 100 (35 + 30 + 15 + 20), so each reads as a percentage. The night shift
// runs from minute 1320 to minute 360 of the next day: 1440 - 1320 + 360 = 480 minutes, its 8
// hours. Code that subtracts start from end must allow for that wrap.
std::span<const TTurnoDemo> TurnosDemo() { return kTurnos; }
std::span<const TCentroCostoDemo> CentrosCostoDemo() { return kCentros; }
// Country and currency codes are separate columns and often differ: Ecuador is 218 with currency
// 840, Spain 724 with 978.
std::span<const TPaisDemo> PaisesDemo() { return kPaises; }
std::span<const TDivisionDemo> DivisionesDemo() { return kDivisiones; }
std::span<const char* const> NombresHombre() { return kNombresHombre; }
std::span<const char* const> NombresMujer() { return kNombresMujer; }
std::span<const char* const> Apellidos() { return kApellidos; }

// Company 1 is at index 0. Numbers outside the list, zero and negatives included, get the numbered
// form instead of reading past the array: 7 gives "Empresa de Demostración 7 S.A.S.".
QString NombreEmpresa(int pInNumero)
{
    if (pInNumero >= 1 && pInNumero <= int(kEmpresas.size()))
        return QString::fromUtf8(kEmpresas[size_t(pInNumero - 1)].Nombre);
    return QStringLiteral("Empresa de Demostración %1 S.A.S.").arg(pInNumero);
}

// Uses the same bounds as NombreEmpresa, so a listed company gets name and initials from one row;
// 8 gives "EMPDEMO8".
QString InicialesEmpresa(int pInNumero)
{
    if (pInNumero >= 1 && pInNumero <= int(kEmpresas.size()))
        return QString::fromUtf8(kEmpresas[size_t(pInNumero - 1)].Iniciales);
    return QStringLiteral("EMPDEMO%1").arg(pInNumero);
}

// Company 7 gets 900900007. The made-up numbers stay clear of the listed ones until company
// 187342, which would reach 901087342. Whole numbers of this size are exact in a double.
double NitEmpresa(int pInNumero)
{
    if (pInNumero >= 1 && pInNumero <= int(kEmpresas.size()))
        return kEmpresas[size_t(pInNumero - 1)].Nit;
    return 900900000.0 + pInNumero;
}

} // namespace zafiro::server::semilla
