// A "Torfresma" line: its controller connects to the station's server and sends one reading
// string a box; every box is answered "200" or "400" and the error.
#include "LeituraLinha.h"
#include "LinhaControlador.h"
#include "MessageFramer.h"
#include "StationDevices.h"

namespace station {

namespace {

// Passes each controller message on as the box's reading string, with the connection it came from,
// and sends the outcome back on that connection. prepara() must run first, because the queue and
// the replies are both reached through the devices it stores.
class LinhaTorfresma final : public Linha
{
public:
    TCriacaoThread prepara(const StationContext &contexto, StationDevices &dispositivos, CicloDaLinha &) override
    {
        m_dispositivos = &dispositivos;
        const EnderecoControlador e = EnderecoDoControlador(contexto, false);
        dispositivos.openController(StationDevices::Controller::Server, e.host, e.porta,
            MessageFramer::factory(MessageFramer::Layout::ReadingString));
        return {};
    }

    LeituraDaLinha proxima(CicloDaLinha &ciclo) override
    {
        // No heartbeat text is given, so the 250 ms rounds add no monitor lines while the line is
        // idle.
        const auto m = AguardaMensagem(*mensagensPendentes(), ciclo, 250);
        if (!m)
            return {};
        // Stored on taking, before the box's outcome is known, so the same text sent again
        // straight after is skipped even if this box is refused.
        ciclo.mensagemAnterior() = m->text;
        // recusa and etiqueta stay empty: nothing is parsed or looked up here.
        LeituraDaLinha l;
        l.texto = m->text;
        l.conexao = m->connection;
        return l;
    }

    void aguardando(CicloDaLinha &ciclo) override
    {
        ciclo.informaStatus(QStringLiteral("ERP Disponível - Aguardando..."));
    }
    void processando(CicloDaLinha &ciclo) override { ciclo.informaStatus(QStringLiteral("Lendo Peso...")); }

    void responde(quint64 conexao, const TRejeicao &erro) override
    {
        m_dispositivos->replyToController(conexao, RespostaTorfresma(erro.texto));
    }

    MessageQueue *mensagensPendentes() override
    {
        return &m_dispositivos->controllerMessages(StationDevices::Controller::Server);
    }

private:
    StationDevices *m_dispositivos = nullptr;
};

} // namespace

std::unique_ptr<Linha> CriaLinhaTorfresma()
{
    return std::make_unique<LinhaTorfresma>();
}

} // namespace station
