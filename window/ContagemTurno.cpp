// The shift's accepted and rejected boxes: each record's outcome, the count kept up from the
// grid's rows, and the statement that adds the records counted since.
#include "ContagemTurno.h"

#include "CodigosErro.h"
#include "PainelTurnoStatements.h"

#include <algorithm>

namespace station {

Desfecho DesfechoRegistro(const QVariant &mensagem, bool registrada)
{
    if (CodigoDaMensagem(mensagem) != 0)
        return Desfecho::Rejeitada;
    return registrada ? Desfecho::Aceita : Desfecho::Outro;
}

Desfecho DesfechoGrupo(const QVariant &inicioMensagem, bool contemErro, bool registrada)
{
    if (inicioMensagem.isNull())
        return registrada ? Desfecho::Aceita : Desfecho::Outro;
    // The first ten characters decide the code; "ERROR" further on still marks the message.
    QString mensagem = inicioMensagem.toString();
    if (contemErro && !mensagem.contains(QLatin1String("ERROR")))
        mensagem += QStringLiteral(" ERROR");
    return DesfechoRegistro(mensagem, registrada);
}

void ContagemTurno::reinicia(double idLinha, const QDate &data)
{
    *this = ContagemTurno();
    m_iniciada = true;
    m_linha = idLinha;
    m_data = data;
}

bool ContagemTurno::adiciona(std::span<const Registro> maisNovosPrimeiro, bool todos)
{
    // Without every record of the day, the oldest of these must reach back to what was counted.
    if (!todos && (!m_contou || (!maisNovosPrimeiro.empty() && maisNovosPrimeiro.back().id > m_ultimoId)))
        return false;
    double maior = m_ultimoId;
    for (const Registro &r : maisNovosPrimeiro) {
        if (r.id <= m_ultimoId)
            continue;
        switch (DesfechoRegistro(r.mensagem, r.registrada)) {
        case Desfecho::Aceita:
            ++m_aceitas;
            break;
        case Desfecho::Rejeitada:
            ++m_rejeitadas;
            break;
        case Desfecho::Outro:
            break;
        }
        maior = std::max(maior, r.id);
    }
    m_ultimoId = maior;
    m_contou = true;
    return true;
}

void ContagemTurno::soma(int aceitas, int rejeitadas, double ate)
{
    m_aceitas += aceitas;
    m_rejeitadas += rejeitadas;
    m_ultimoId = std::max(m_ultimoId, ate);
    m_contou = true;
}

TConsultaContagem::TConsultaContagem()
{
    // One line and every line ("TODAS") want different plans, as the grid's statement does.
    Q_TurnoRegistros.setPrepare(false);
    Q_TurnoRegistros.setSql(QString::fromUtf8(sql::Q_TurnoRegistros));
}

void TConsultaContagem::LeDesde(ContagemTurno &contagem, double idLinha, const QDate &data)
{
    db::Query &q = Q_TurnoRegistros;
    q.close();
    q.setDate(QStringLiteral("data_criacao"), data);
    q.setReal(QStringLiteral("id_linha_producao"), idLinha);
    q.setReal(QStringLiteral("desde"), contagem.ultimoId());
    q.open();
    int aceitas = 0, rejeitadas = 0;
    double ate = contagem.ultimoId();
    for (; !q.eof(); q.next()) {
        const int registros = q.field(QStringLiteral("registros")).toInt();
        switch (DesfechoGrupo(q.field(QStringLiteral("inicio_mensagem")),
            q.field(QStringLiteral("contem_erro")).toInt() == 1, q.field(QStringLiteral("registrada")).toInt() == 1)) {
        case Desfecho::Aceita:
            aceitas += registros;
            break;
        case Desfecho::Rejeitada:
            rejeitadas += registros;
            break;
        case Desfecho::Outro:
            break;
        }
        ate = std::max(ate, q.field(QStringLiteral("ultimo_id")).toDouble());
    }
    q.close();
    contagem.soma(aceitas, rejeitadas, ate);
}

} // namespace station
