// The error table and the shift panel written to a file, each through a window of its own.
#include "RelatoriosEstacao.h"

#include "Errors.h"
#include "PainelTurno.h"
#include "ProducaoAutomatizada.h"
#include "Rotinas.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrinter>

void ImprimeTabelaErrosPdf(const QString &arquivo)
{
    TF_ProducaoAutomatizada janela;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(arquivo);
    janela.ImprimeTabelaErros(printer);
}

void ImprimePainelTurno(const QString &arquivo, double idLinha, const QDate &data)
{
    // The window creates the panel with its legend's colours.
    TF_ProducaoAutomatizada janela;
    TF_PainelTurno *painel = janela.PainelTurno();
    const QString descricao = idLinha == 0
        ? QStringLiteral("TODAS")
        : trumo::BuscaValor(QStringLiteral("TRUMO_PCP.LINHA_PRODUCAO"), QStringLiteral("DESCRICAO"),
            QStringLiteral("ID_LINHA_PRODUCAO"), QString(), idLinha)
              .toString();
    if (descricao.isEmpty())
        throw trumo::Error(
            QCoreApplication::translate("TF_PainelTurno", "Linha de produção %1 não existe").arg(idLinha));
    painel->setSelecao(idLinha, descricao, data);
    // Laid out at its own size, as on a screen, before it is painted on the page.
    painel->setAttribute(Qt::WA_DontShowOnScreen);
    painel->show(); // showing refreshes it
    QApplication::processEvents();
    if (QFileInfo(arquivo).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        if (!painel->Imagem().save(arquivo))
            throw trumo::Error(
                QCoreApplication::translate("TF_PainelTurno", "Não foi possível gravar o arquivo %1").arg(arquivo));
    } else {
        painel->ImprimePdf(arquivo);
    }
    painel->hide();
}
