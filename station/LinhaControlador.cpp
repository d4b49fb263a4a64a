// The TCP controller lines' shared parts: the controller's address and the wait for a message.
#include "LinhaControlador.h"

#include "OrdemProducaoStatements.h"
#include "Query.h"
#include "Rotinas.h"
#include "StationLogging.h"

namespace station {

// Looks up a line controller's address for set-up and, on the reading thread, waits for its next
// message. The wait only compares against mensagemAnterior(); the caller must store each message
// it takes there.
EnderecoControlador EnderecoDoControlador(const StationContext &contexto, bool primeiraLinhaAplipack)
{
    // With no "Aplipack" row in the context, the query below looks up the station's own line id
    // instead.
    if (primeiraLinhaAplipack && !contexto.linhasAplipack.empty()) {
        const QSqlRecord &l = contexto.linhasAplipack.front();
        return {
            l.value(QStringLiteral("host_automatizacao")).toString(), l.value(QStringLiteral("port_automatizacao"))};
    }
    db::Query linha;
    linha.setSql(QString::fromUtf8(sql::Q_LinhaProducao));
    linha.setReal(
        QStringLiteral("id_linha_producao"), contexto.linha.value(QStringLiteral("id_linha_producao")).toDouble());
    linha.open();
    return {linha.field(QStringLiteral("host_automatizacao")).toString(),
        linha.field(QStringLiteral("port_automatizacao"))};
}

std::optional<DeviceMessage> AguardaMensagem(
    MessageQueue &fila, CicloDaLinha &ciclo, int esperaMs, const QString &batimento)
{
    for (;;) {
        if (!batimento.isEmpty())
            ciclo.monitora(batimento);
        // Tested before each take, so a stop leaves messages still queued untouched.
        if (ciclo.paradaPedida())
            return std::nullopt;
        std::optional<DeviceMessage> m = fila.waitTake(QDeadlineTimer(esperaMs));
        if (!m)
            continue;
        // Trimmed before both tests: blank messages are dropped, and a repeat differing only in
        // outer padding still matches the stored text.
        m->text = trumo::TrimPadrao(m->text);
        if (m->text.isEmpty())
            continue;
        if (m->text == ciclo.mensagemAnterior()) {
            qCInfo(lcCiclo).noquote() << "repeated controller message ignored:" << m->text;
            continue;
        }
        return m;
    }
}

} // namespace station
