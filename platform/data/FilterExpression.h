#pragma once
// The dataset filter language: a compiled condition over one record.
//
//   condition := term { OR term }          term := factor { AND factor }
//   factor    := NOT factor | ( condition ) | operand predicate | boolean-field
//   predicate := (= | <> | != | < | <= | > | >=) operand | IS [NOT] NULL
//              | [NOT] LIKE 'pattern' (% any run, _ one character)
//              | [NOT] IN ( operand {, operand} )
//   operand   := field | [field name] | number | 'text' ('' is a quote) | TRUE | FALSE
//
// Keywords and field names ignore letter case. A quoted text compared with a date
// field is read as yyyy-mm-dd [hh:nn[:ss[.zzz]]] or in the workstation's date format.
// Comparisons with a Null value are false (so is <>). Nothing is evaluated but these.
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldDefs.h"

#include <QString>
#include <memory>
#include <vector>

namespace zafiro::data {

struct TFilterNode;

class TFilterExpression {
public:
    // EDatabaseError "Error en el filtro '<text>': <reason>" when the text does not parse.
    static std::unique_ptr<TFilterExpression> Parse(const QString& pStText);
    ~TFilterExpression();

    // Resolves field names and converts literals to the types of the fields they meet.
    // EDatabaseError naming the filter text when a field is unknown or a literal does
    // not fit. Must succeed before Evaluate.
    void Bind(const TFieldDefs& pDefs, TFilterOptions pOptions);
    // True iff the record (values in field-definition order) passes.
    bool Evaluate(const std::vector<core::Variant>& pValues) const;
    const QString& Text() const { return FText; }

private:
    TFilterExpression(QString pStText, std::unique_ptr<TFilterNode> pRoot);
    QString FText;
    std::unique_ptr<TFilterNode> FRoot;
};

} // namespace zafiro::data
