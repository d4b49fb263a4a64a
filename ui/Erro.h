#pragma once

// The error window, where every exception escaping the module ends.
#include <QDialog>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The module's exception handler: shows the user's wording of an exception's message and keeps
// the message itself for copying. Failures of the host's online accounting integration list the
// recorded inconsistencies instead.
class TF_Erro : public QDialog
{
    Q_OBJECT
public:
    explicit TF_Erro(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
    QPushButton *SpeedButton1;
    QMenu *PopupMenu1;
    QAction *Copiarinformaestcnicas1;
    QAction *Fechar1;
    // The exception's own message, as raised.
    QString sMensagemTecnica;

    // Handles one exception's message; returns when the operator has closed the window shown.
    // Any thread: the work is done on the user-interface thread.
    void Translate(QObject *sender, const QString &mensagem);
    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    // Fills the window: the wording (its line breaks become lines) and the technical message.
    void preenche(const QString &texto, const QString &tecnica);
    // What "Copiar informações técnicas" puts on the clipboard.
    QString informacoesTecnicas() const;

    // Shows the error window modally with these texts: the module's F_Erro when it is free,
    // otherwise a window of its own.
    static void exibe(const QString &texto, const QString &tecnica);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void TraduzMensagem(const QString &mensagem);
    void ProcessaInconsistenciaContabil();
};

// The module-wide error window, created when the module loads and released by LibExit.
extern QPointer<TF_Erro> F_Erro;
