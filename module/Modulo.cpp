// The module's lifetime: the regional format and shared objects at load, the host's connection, the
// station window's opening and the release at exit.
#include "Modulo.h"

#include "DataModule_Library.h"
#include "Dialogs.h"
#include "Erro.h"
#include "Errors.h"
#include "ExceptionGuard.h"
#include "GeraEtiquetaProducao.h"
#include "LabelsLogging.h"
#include "Numeracao.h"
#include "ProducaoAutomatizada.h"
#include "Rotinas.h"

#include <QApplication>
#include <QLocale>
#include <QPointer>

namespace modulo {

namespace {
QPointer<TDataModule_Library> g_dataModule;
bool g_carregado = false;
} // namespace

void carregar()
{
    if (g_carregado || !QCoreApplication::instance())
        return;
    // Brazilian Portuguese: decimal comma, group point and the short date "dd/mm/yyyy".
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    g_dataModule = new TDataModule_Library(QCoreApplication::instance());
    // Label jobs number their boxes as the station does.
    labels::TGeraEtiquetaTesteira::setNumeradorCaixa([](qint64 linha, const QString &alias, QString *codigoFabrica) {
        return GeraNumeroCaixa(linha, alias, codigoFabrica);
    });
    // The error window needs widgets; a console host gets the printed dialogs instead.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        F_Erro = new TF_Erro;
    g_carregado = true;
}

bool carregado()
{
    return g_carregado;
}

TDataModule_Library *dataModule()
{
    return g_dataModule.data();
}

void DBSync(QSqlDatabase *handle)
{
    carregar();
    if (!g_dataModule)
        throw trumo::Error(QStringLiteral("O módulo não foi carregado por uma aplicação"));
    ui::setExceptionHandler([](const QString &mensagem) {
        if (F_Erro)
            F_Erro->Translate(nullptr, mensagem);
        else
            ui::Dialogs::instance().error(mensagem, mensagem);
    });
    g_dataModule->DBSync(handle);
}

bool relogiosDivergem(const QDateTime &servidor, const QDateTime &local)
{
    constexpr qint64 tresHoras = 3 * 3600 * 1000;
    const qint64 diferenca = local.msecsTo(servidor);
    return diferenca > tresHoras || diferenca < -tresHoras;
}

void Ex_F_ProducaoAutomatizada(bool modal)
{
    auto *janela = new TF_ProducaoAutomatizada(nullptr);
    const QDateTime servidor = trumo::DataHoraServidor();
    const QDateTime local = QDateTime::currentDateTime();
    if (!modal) {
        janela->setAttribute(Qt::WA_DeleteOnClose);
        janela->show();
        return;
    }
    if (relogiosDivergem(servidor, local))
        ui::Dialogs::instance().warning(
            QStringLiteral("Aviso"), QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
    else
        janela->exec();
    delete janela;
}

void LibExit()
{
    // Label jobs still running would outlive the module's code: they stop before their next
    // copy, and a printer they are talking to answers or times out meanwhile.
    labels::TGeraEtiquetaTesteira::TerminaTodas();
    if (!labels::TGeraEtiquetaTesteira::AguardaTodas(QDeadlineTimer(30000)))
        qCWarning(lcLabels) << "trabalhos de etiqueta ainda em execução ao descarregar o módulo";
    ui::setExceptionHandler({});
    if (F_ProducaoAutomatizada)
        delete F_ProducaoAutomatizada.data();
    delete F_Erro.data();
    delete g_dataModule.data();
    g_carregado = false;
}

} // namespace modulo
