// The reading thread's making and unmaking: what it takes from the station, its stages and their
// statements, and what each box starts from.
#include "ThreadLeitura.h"

TThreadLeitura::Estagios::Estagios(const StationContext &contexto) : linha(contexto), ordem(contexto, linha) { }

// Runs on the user-interface thread: everything the thread takes from the station is taken here.
TThreadLeitura::TThreadLeitura(StationContext contexto, StationDevices &dispositivos, Monitor monitor)
    : m_dispositivos(&dispositivos), m_monitor(std::move(monitor)), m_contexto(std::move(contexto))
{
    m_linha = station::CriaLinha(m_contexto);
    // A line without the flag prints no error labels.
    caixa.vImprimiEtiquetaErro = m_contexto.linha.value(QStringLiteral("imprime_etiqueta_erro")).toInt();
    vControleValor = m_contexto.vControleValor;
    CriaQueries();
}

TThreadLeitura::~TThreadLeitura()
{
    // Deleted on its finished() signal, it may still be running that signal's slots: its members
    // go once it is done.
    wait();
    LiberaQueries();
    m_linha.reset();
}

void TThreadLeitura::CriaQueries()
{
    m_estagios = std::make_unique<Estagios>(m_contexto);
}

QStringList TThreadLeitura::textos() const
{
    if (!m_estagios)
        return {};
    return m_estagios->linha.textos() + m_estagios->ordem.textos() + m_estagios->lote.textos()
        + m_estagios->registro.textos();
}

void TThreadLeitura::LiberaQueries()
{
    m_transacaoCaixa.desfaz();
    m_estagios.reset();
}

void TThreadLeitura::ZeraVariaveisThread()
{
    caixa = caixa.proxima();
    m_respondida = false;
    m_linha->novaCaixa();
    if (m_estagios)
        m_estagios->ordem.novaCaixa();
}
