#pragma once
// The suite's help-information link: a small label that names the form's help topic.
// It has no settings of its own; the topic is the form's caption unless one is given.
#include <QLabel>

namespace zafiro::suite {

class TZInfoAyuda : public QLabel {
    Q_OBJECT
public:
    explicit TZInfoAyuda(QWidget* pParent = nullptr);
    ~TZInfoAyuda() override;

    QString Tema() const;
    void SetTema(const QString& pStTema);

private:
    QString FStTema;
};

} // namespace zafiro::suite
