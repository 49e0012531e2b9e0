#pragma once
// The suite's dataset provider component. The module only creates it; it holds the
// dataset it would provide (not owned: the dataset's own parent owns it).
#include "platform/data/DataSet.h"

#include <QObject>
#include <QPointer>

namespace zafiro::suite {

class SProvider : public QObject {
    Q_OBJECT
public:
    explicit SProvider(QObject* pOwner = nullptr);

    data::TDataSet* DataSet() const { return FDataSet.data(); }
    void SetDataSet(data::TDataSet* pDataSet) { FDataSet = pDataSet; }

private:
    QPointer<data::TDataSet> FDataSet;
};

} // namespace zafiro::suite
