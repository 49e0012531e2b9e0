#pragma once
// Statement text preprocessing: conditional text and :NAME parameters.
//
// Conditional text: "{IF <id>}…{fi}" keeps what lies between the markers only when
// <id> equals the connection's driver identifier (letter case ignored); several
// identifiers may be given separated by commas. Blocks do not nest. Markers, like
// parameters, are not recognised inside quotes ('…', "…") or comments (-- to the end
// of the line, /* … */).
//
// Parameters: ':' followed by a letter, digit or '_' starts a name made of those
// characters; "::" (a cast) is not a parameter. Names compare as parameter lists
// compare them (letter case of a-z ignored); a name used several times is one
// parameter bound at every place it appears.
//
// Errors: core::EDatabaseError for an unclosed block, a stray "{fi}" or an unclosed
// quote or comment.
#include <QString>
#include <QStringList>
#include <vector>

namespace zafiro::dac {

struct TSqlCommand {
    QString Text;          // after conditional text, parameters still written as :NAME
    QString Native;        // sent to the driver: comments removed, parameters as '?'
    QStringList Names;     // distinct parameter names in order of first appearance
    std::vector<int> Uses; // for every '?' of Native, the index into Names
    QString FirstKeyword;  // upper case, e.g. "SELECT"; empty for an empty text
};

// Keeps or drops the conditional blocks of pStText for the driver pStDriver.
QString ResolveConditionalText(const QString& pStText, const QString& pStDriver);

// Conditional text, then parameters and the native form.
TSqlCommand PrepareCommand(const QString& pStText, const QString& pStDriver);
// Parameters and the native form of a text taken as it is (no conditional text).
TSqlCommand ScanParameters(const QString& pStText);

} // namespace zafiro::dac
