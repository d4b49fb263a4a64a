// A serial line: a label reader and a scale (serial, or the scale on TCP); the label's pre-label
// and line are the station's to find, the weight is the scale's stable one.
#include "Errors.h"
#include "LeituraSerial.h"
#include "Linha.h"
#include "StationDevices.h"

namespace station {

namespace {

class LinhaSerial final : public Linha
{
public:
    TCriacaoThread prepara(const StationContext &contexto, StationDevices &dispositivos, CicloDaLinha &) override
    {
        m_serial = std::make_unique<LeituraSerial>(dispositivos.serialDevices());
        TCriacaoThread r;
        r.iniciar = m_serial->VerificarPerifericos(
            contexto.linha.value(QStringLiteral("codigo_empresa")).toInt(), contexto.estacao);
        return r;
    }

    void novaCaixa() override
    {
        if (m_serial)
            m_serial->ZeraLeituras();
    }

    LeituraDaLinha proxima(CicloDaLinha &ciclo) override
    {
        if (!m_serial)
            return {};
        CicloLeitura c;
        c.pararPedido = [&ciclo] { return ciclo.paradaPedida(); };
        c.resolve = [&ciclo](double idPreEtiqueta) { return ciclo.resolvePorSerial(idPreEtiqueta); };
        c.pesagemIniciada = [this, &ciclo] { processando(ciclo); };
        m_emMaos.clear();
        ResultadoLeitura r;
        try {
            r = m_serial->GetValue(c);
        } catch (const trumo::DatabaseError &) {
            // The box's lookups failed for the database's sake: its refusal record carries what
            // was read of it.
            m_emMaos = m_serial->pacoteEmMaos();
            throw;
        }
        LeituraDaLinha l;
        l.texto = r.leitura;
        l.recusa = r.vERRO;
        l.etiqueta = static_cast<const LinhaDaEtiqueta &>(r);
        return l;
    }

    void aguardando(CicloDaLinha &ciclo) override
    {
        ciclo.informaStatus(QStringLiteral("ERP Disponível - Aguardando..."));
    }
    void processando(CicloDaLinha &ciclo) override { ciclo.informaStatus(QStringLiteral("Lendo Peso...")); }

    QString textoEmMaos() const override { return m_emMaos; }

    void desconecta() override
    {
        if (m_serial)
            m_serial->DesconectarThread();
    }

    void encerra() override
    {
        if (m_serial) {
            m_serial->pesagemAtiva = false;
            m_serial->FechaPerifericos();
        }
    }

private:
    std::unique_ptr<LeituraSerial> m_serial;
    QString m_emMaos;
};

} // namespace

std::unique_ptr<Linha> CriaLinhaSerial()
{
    return std::make_unique<LinhaSerial>();
}

} // namespace station
