#pragma once
// Dynamic properties of the main form through which a batch job, which knows the module
// only by its exports, steers and reads the run.
//   HilosLote: the thread maximum it asks for (an int taking the place of the program's
//     own; 0 or unset: the program's).
//   ConciliacionCorrida: the reconciliation text that the last run's batches left in
//     the session's progress row ("" when there was none).
//   HilosCorrida, SondeosCorrida: the worker threads the last run started and the
//     tracker's remote polls during its wait (ints), each with its pause; what a
//     benchmark needs to tell those pauses from the rest of the run's time.
inline constexpr char kPropHilosLote[] = "HilosLote";
inline constexpr char kPropConciliacion[] = "ConciliacionCorrida";
inline constexpr char kPropHilosCorrida[] = "HilosCorrida";
inline constexpr char kPropSondeosCorrida[] = "SondeosCorrida";
