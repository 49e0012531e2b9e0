#pragma once
// Dynamic properties of the main form through which a batch job, which knows the module
// only by its exports, steers and reads the run.
//   HilosLote: the thread maximum it asks for (an int taking the place of the program's
//     own; 0 or unset: the program's).
//   ConciliacionCorrida: the reconciliation text that the last run's batches left in
//     the session's progress row ("" when there was none).
//   SimularLote: a dry run (a bool): the batches are settled and rolled back by the
//     server's "SimularService", and the reconciliation is the sum of what they return.
//   ConciliacionLineas: the last run's reconciliation as the progress tab shows it,
//     one text per line (a QStringList; empty when there was none).
//   LotesTerminados: the batches of the last run whose answer came back (an int),
//     also when the run ended in an error.
//   HilosCorrida, SondeosCorrida: the worker threads the last run started and the
//     tracker's remote polls during its wait (ints), each with its pause; what a
//     benchmark needs to tell those pauses from the rest of the run's time.
//   FilasRecorridas, RecorridoMs: the list's rows the last run's walk went over, and the
//     walk's own time in milliseconds (a double; the thread starts inside it left out).
inline constexpr char kPropHilosLote[] = "HilosLote";
inline constexpr char kPropConciliacion[] = "ConciliacionCorrida";
inline constexpr char kPropHilosCorrida[] = "HilosCorrida";
inline constexpr char kPropSondeosCorrida[] = "SondeosCorrida";
inline constexpr char kPropSimularLote[] = "SimularLote";
inline constexpr char kPropConciliacionLineas[] = "ConciliacionLineas";
inline constexpr char kPropLotesTerminados[] = "LotesTerminados";
inline constexpr char kPropFilasRecorridas[] = "FilasRecorridas";
inline constexpr char kPropRecorridoMs[] = "RecorridoMs";
