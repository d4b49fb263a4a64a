#pragma once

// The standard message window, and the call that shows it from any thread.
#include "Rotinas.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The standard message window: a large red message the operator must acknowledge, optionally
// with the error sound.
class TF_MensagemPadrao : public QDialog
{
    Q_OBJECT
public:
    // Modal results of the three buttons.
    enum Resultado { mrOk = 1, mrYes = 6, mrNo = 7 };

    explicit TF_MensagemPadrao(QWidget *parent = nullptr);

    QLabel *lblMsg;
    QPushButton *btnOk;
    QPushButton *btnSim;
    QPushButton *btnNao;
    // Play the error sound when the window is shown.
    bool DisparaSomErro = false;

    // The window as the standard message shows it: text trimmed, font size, only "Ok".
    void prepara(const QString &mensagem, int tamanhoFonte, bool som);
    // Creates, shows modally and releases one window (user-interface thread).
    static void exibe(const QString &mensagem, int tamanhoFonte, bool som);

    // The error sound file: TRUMO_SOM_ERRO, else /work/Erro.wav.
    static QString arquivoSomErro();
    static void setArquivoSomErro(const QString &caminho);

    // Plays the sound file, or beeps when it does not exist; never fails.
    void TocaSomErro();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};

namespace trumo {

// Shows the standard message modally with only "Ok" and returns when the operator closes it.
// Any thread: a worker's message is shown by the user-interface thread while the worker waits
// (headless runs print it and go on).
void ExibeMensagemPadrao(const QString &mensagem, int tamanhoFonte, bool som);

// Text without leading and trailing blanks and control characters.

} // namespace trumo
