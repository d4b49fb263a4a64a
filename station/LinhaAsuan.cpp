// An "Asuan" line: the box's reading string sits in the PLC's registers, read through the tag
// client library; the station's flag tells the PLC when it is ready for the next box.
#include "ConexaoOPC.h"
#include "Dialogs.h"
#include "Linha.h"
#include "OpcLogging.h"
#include "Query.h"
#include "Rotinas.h"
#include "StationLogging.h"
#include "StationStatements.h"

#include <atomic>
#include <utility>

namespace station {

namespace {

class LinhaAsuan final : public Linha
{
public:
    ~LinhaAsuan() override
    {
        m_dono->store(nullptr);
        if (m_opc)
            m_opc->DesconectarThread();
    }

    TCriacaoThread prepara(const StationContext &contexto, StationDevices &, CicloDaLinha &ciclo) override;
    LeituraDaLinha proxima(CicloDaLinha &ciclo) override;

    // The station's flag (slot 98), written at once by the thread that asks, in the cycle's
    // order. Queued through a busy window it could reach the PLC after the next poll, which would
    // then read the box in hand a second time.
    void aguardando(CicloDaLinha &) override { escreveFlag(QStringLiteral("1")); }
    void processando(CicloDaLinha &) override { escreveFlag(QStringLiteral("0")); }

    bool exigePecas() const override { return true; }
    // The PLC's boxes do not conclude their order item.
    bool concluiItem() const override { return false; }

    void acorda() override
    {
        if (m_opc)
            m_opc->Acorda();
    }
    void desconecta() override
    {
        if (m_opc)
            m_opc->DesconectarThread();
    }
    void escreveParada() override
    {
        if (m_opc)
            m_opc->EscreveItemOPC(m_tagWrite, opc::TConexaoOPC::SlotEscrita, QStringLiteral("0"));
    }

private:
    void escreveFlag(const QString &valor)
    {
        if (!m_opc)
            return;
        const opc::Resultado r = m_opc->EscreveItemOPC(m_tagWrite, opc::TConexaoOPC::SlotEscrita, valor);
        if (r.acao == opc::Acao::Falha)
            qCWarning(lcPlc).noquote() << "station flag" << valor << "not written:" << r.motivo;
    }
    void desconectado(CicloDaLinha &ciclo, const QString &motivo);
    bool reconecta(CicloDaLinha &ciclo);

    // The tag unit's monitor lines come from the user-interface thread (set-up, the stop's flag)
    // and the reading thread (polls): they reach the cycle only while this line exists.
    std::shared_ptr<std::atomic<CicloDaLinha *>> m_dono = std::make_shared<std::atomic<CicloDaLinha *>>(nullptr);
    std::shared_ptr<opc::TConexaoOPC> m_opc;
    QString m_tagServer, m_tagIdent, m_tagRead, m_tagWrite;
    int m_pausaOPC = 0; // back-off after a failed poll, ms
    int m_pausaPLC = 0; // while the PLC cannot be reached: the pause before the next attempt, ms
    // Why the PLC did not answer at creation: the first poll begins as "desconectado".
    QString m_ausenteNaCriacao;
};

TCriacaoThread LinhaAsuan::prepara(const StationContext &contexto, StationDevices &, CicloDaLinha &ciclo)
{
    TCriacaoThread r;
    m_dono->store(&ciclo);
    auto dono = m_dono;
    m_opc = std::make_shared<opc::TConexaoOPC>([dono](const QString &linha) {
        if (CicloDaLinha *c = dono->load())
            c->monitora(linha);
    });
    const auto falhaCriacao = [&](const TRejeicao &erro) {
        r.erro = true;
        ciclo.registraFalhaCriacao(erro);
    };

    // Library and tag names, guarded as one step.
    const opc::Resultado carga = m_opc->CarregaBiblioteca();
    if (!carga.ok()) {
        qCWarning(lcCiclo).noquote() << "tag client library not loaded:" << carga.motivo;
        falhaCriacao(carga.erro);
    } else {
        try {
            // The line's own statement: this runs on the user-interface thread.
            db::Query plc;
            plc.setSql(QString::fromUtf8(sql::Q_ParametrosPLC));
            plc.setReal(
                QStringLiteral("codigo_empresa"), contexto.linha.value(QStringLiteral("codigo_empresa")).toDouble());
            plc.setText(QStringLiteral("estacao"), contexto.estacao);
            plc.open();
            m_tagServer = plc.field(QStringLiteral("PLC_TAG_SERVER")).toString();
            m_tagIdent = plc.field(QStringLiteral("PLC_TAG_IDENTIFICADOR")).toString();
            m_tagRead = plc.field(QStringLiteral("PLC_TAG_READ_ITEM1")).toString();
            m_tagWrite = plc.field(QStringLiteral("PLC_TAG_WRITE_ITEM1")).toString();
            ciclo.monitora(QStringLiteral("TagServer: ") + m_tagServer);
            ciclo.monitora(QStringLiteral("TagIdent: ") + m_tagIdent);
            ciclo.monitora(QStringLiteral("TagRead: ") + m_tagRead);
            ciclo.monitora(QStringLiteral("TagWrite: ") + m_tagWrite);
        } catch (const std::exception &e) {
            qCWarning(lcCiclo).noquote() << "tag names not read:" << e.what();
            falhaCriacao(erro::ERROR_9994);
        }
    }

    const opc::Resultado conexao = m_opc->ConectaServidorOPC(m_tagServer);
    if (conexao.acao == opc::Acao::ServidorAusente) {
        // A PLC that is off or not yet on the network: waited for like one that dropped, its
        // items added when it answers.
        m_ausenteNaCriacao = conexao.motivo;
    } else if (conexao.acao == opc::Acao::AvisoEParada) {
        ui::Dialogs::instance().warning(ui::kCaptionAdvertencia, conexao.erro.texto);
        r.iniciar = false;
        r.pararEstacao = true;
        r.erro = true;
        return r;
    } else if (!conexao.ok()) {
        r.erro = true;
    }
    const opc::Resultado itens = m_opc->AdicionaItensOPC(
        m_tagWrite, m_tagIdent, m_tagRead, [&](const opc::Resultado &falha) { falhaCriacao(falha.erro); });
    if (itens.acao == opc::Acao::ErroComRegistro)
        falhaCriacao(erro::ERROR_9993);
    return r;
}

// One poll of the PLC. No box: the next poll comes after the polling interval (a stop request
// ends the wait). A poll whose call failed (the PLC did not answer, or dropped the connection) is
// followed at once by a new connection and the poll again: the box the PLC still shows is read
// whole. A PLC that cannot be reached, since the start or later, is "desconectado" until it can:
// no record for the polls meanwhile (the box whose data were being read is refused with its
// record), and a new attempt with a growing pause. A PLC that answers but fails the poll is
// refused as the station always has, the next poll waiting longer, up to a few seconds, so that
// it does not flood the records.
LeituraDaLinha LinhaAsuan::proxima(CicloDaLinha &ciclo)
{
    if (!m_opc)
        return {};
    if (!m_ausenteNaCriacao.isEmpty())
        desconectado(ciclo, std::exchange(m_ausenteNaCriacao, QString()));
    if (m_pausaPLC > 0) {
        if (!reconecta(ciclo))
            return {};
    } else if (m_pausaOPC > 0) {
        m_opc->AguardaIntervalo(std::chrono::milliseconds(m_pausaOPC));
        if (ciclo.paradaPedida())
            return {};
    }
    opc::Leitura l = m_opc->GetValue();
    if (l.desconectada)
        return {};
    LeituraDaLinha lida;
    if (l.chamadaFalhou && m_opc->bibliotecaCarregada() && !m_tagServer.isEmpty()) {
        QString motivo;
        if (!m_opc->Reconecta(&motivo)) {
            desconectado(ciclo, l.resultado.motivo.isEmpty() ? motivo : l.resultado.motivo);
            if (l.resultado.erro != erro::ERROR_9997)
                return {};
            lida.texto = l.texto;
            lida.recusa = erro::ERROR_9997;
            return lida;
        }
        ciclo.monitora(QStringLiteral("Reconectado ao servidor de tags ") + m_tagServer);
        l = m_opc->GetValue();
        if (l.desconectada)
            return {};
    }
    lida.texto = l.texto;
    if (l.resultado.acao == opc::Acao::ErroDaCaixa) {
        m_pausaOPC = m_pausaOPC == 0 ? 1000 : std::min(m_pausaOPC * 2, 5000);
        lida.recusa = l.resultado.erro;
        return lida;
    }
    m_pausaOPC = 0;
    if (l.texto.isEmpty())
        m_opc->AguardaIntervalo();
    return lida;
}

void LinhaAsuan::desconectado(CicloDaLinha &ciclo, const QString &motivo)
{
    qCWarning(lcPlc).noquote() << "PLC" << m_tagServer << "unreachable:" << motivo;
    ciclo.monitora(QStringLiteral("PLC desconectado (%1): %2").arg(m_tagServer, motivo));
    ciclo.informaAlerta(QStringLiteral("plc"), QStringLiteral("PLC desconectado"));
    m_pausaPLC = 1000;
}

bool LinhaAsuan::reconecta(CicloDaLinha &ciclo)
{
    m_opc->AguardaIntervalo(std::chrono::milliseconds(m_pausaPLC));
    if (ciclo.paradaPedida())
        return false;
    QString motivo;
    if (!m_opc->Reconecta(&motivo)) {
        m_pausaPLC = std::min(m_pausaPLC * 2, 5000);
        ciclo.monitora(QStringLiteral("PLC ainda desconectado (%1); nova tentativa em %2 s")
                           .arg(motivo, trumo::NumeroTexto(m_pausaPLC / 1000.0)));
        return false;
    }
    m_pausaPLC = 0;
    m_pausaOPC = 0;
    ciclo.monitora(QStringLiteral("PLC reconectado: ") + m_tagServer);
    qCInfo(lcPlc).noquote() << "PLC" << m_tagServer << "reachable again";
    ciclo.informaAlerta(QStringLiteral("plc"), QString());
    // A PLC that restarted knows nothing of the station: it hears that the station is ready.
    aguardando(ciclo);
    return true;
}

} // namespace

std::unique_ptr<Linha> CriaLinhaAsuan()
{
    return std::make_unique<LinhaAsuan>();
}

} // namespace station
