// An "Aplipack" line: the station connects to its controller, which sends one message a box
// naming its pre-label by code; nothing is answered.
#include "Errors.h"
#include "LeituraAplipack.h"
#include "LeituraLinha.h"
#include "LinhaControlador.h"
#include "MessageFramer.h"
#include "StationDevices.h"

namespace station {

namespace {

const QString kAplipack = QStringLiteral("Aplipack");

class LinhaAplipack final : public Linha
{
public:
    TCriacaoThread prepara(const StationContext &contexto, StationDevices &dispositivos, CicloDaLinha &) override
    {
        m_dispositivos = &dispositivos;
        // Every line at once: the first "Aplipack" line's controller.
        const bool todas = contexto.linha.value(QStringLiteral("id_linha_producao")).toDouble() == 0;
        const EnderecoControlador e = EnderecoDoControlador(contexto, todas);
        dispositivos.openController(StationDevices::Controller::Client, e.host, e.porta,
            MessageFramer::factory(MessageFramer::Layout::Aplipack));
        return {};
    }

    LeituraDaLinha proxima(CicloDaLinha &ciclo) override
    {
        ciclo.monitora(kAplipack);
        const auto m = AguardaMensagem(*mensagensPendentes(), ciclo, 1000, QStringLiteral("Aguardando Valor"));
        if (!m)
            return {};
        ciclo.mensagemAnterior() = m->text;
        m_emMaos = m->text;
        // A stop asked for meanwhile leaves the box to the next start, unless its controller said
        // it was not read.
        if (!MensagemAplipack::naoLeido(m->text) && ciclo.paradaPedida())
            return {};
        LeituraDaLinha l;
        l.texto = m->text;
        l.conexao = m->connection;
        const LeituraAplipack lida = LeAplipack(m->text);
        if (!lida.recusa.isEmpty()) {
            l.recusa = lida.recusa;
            return l;
        }
        l.etiqueta = ciclo.resolvePorCodigo(lida.mensagem.idAlfa);
        if (!l.etiqueta->vERRO.isEmpty()) {
            l.recusa = l.etiqueta->vERRO;
            return l;
        }
        try {
            l.texto = ComporLeituraAplipack(lida.mensagem, l.etiqueta->idPreEtiqueta, lida.gramas);
        } catch (const trumo::Error &) {
            // A product code that is not a number: the box could not be read.
            l.recusa = erro::ERROR_0001;
        }
        return l;
    }

    void aguardando(CicloDaLinha &ciclo) override
    {
        ciclo.informaStatus(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
    }
    void processando(CicloDaLinha &ciclo) override { ciclo.informaStatus(QStringLiteral("Executando Processo...")); }

    MessageQueue *mensagensPendentes() override
    {
        return &m_dispositivos->controllerMessages(StationDevices::Controller::Client);
    }

    QString textoEmMaos() const override { return m_emMaos; }

private:
    StationDevices *m_dispositivos = nullptr;
    QString m_emMaos;
};

} // namespace

std::unique_ptr<Linha> CriaLinhaAplipack()
{
    return std::make_unique<LinhaAplipack>();
}

} // namespace station
