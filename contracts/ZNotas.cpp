#include "contracts/ZNotas.h"

// The notes component has no behaviour of its own; this unit carries its meta object.
