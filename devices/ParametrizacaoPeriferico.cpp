// Loading a workstation's peripheral settings from the host database, and the settings words for
// parity and flow control.
#include "ParametrizacaoPeriferico.h"

#include "PerifericoStatements.h"
#include "Query.h"

#include <QLocale>

#include <cmath>

namespace {

// Turns one row of the peripheral settings query into a TParametrizacaoPeriferico.
// BuscaParametrizacaoPeriferico() picks the statement, binds its three values and reads the row
// through Linha, which fetches each column by name and converts it to the field's type. Parity and
// flow control are stored as words, so Linha passes them to ParidadePorNome() and
// ControleFluxoPorNome(), which compare them in upper case. The two treat an unknown word
// differently: parity falls to a fixed value, flow control leaves the field as it was.
QString Maiusculas(const QString &texto)
{
    // QLocale() is the application's default locale. Its rules also raise accented letters, which
    // the comparison with "ÍMPAR" relies on.
    return QLocale().toUpper(texto);
}

// Typed access to the query's current row by column name. It keeps only a reference, so the query
// must stay open and outlive it.
class Linha
{
public:
    explicit Linha(const db::Query &q) : m_q(q) { }

    QString texto(const char *coluna) const { return m_q.field(QLatin1String(coluna)).toString(); }
    QString maiusculas(const char *coluna) const { return Maiusculas(texto(coluna)); }
    // Whole numbers: a null column is 0 and a fraction is dropped.
    qint32 inteiro(const char *coluna) const
    {
        const double v = m_q.field(QLatin1String(coluna)).toDouble();
        // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. An infinite or NaN value gives 0, since
        // converting it to an integer is undefined.
        return std::isfinite(v) ? static_cast<qint32>(std::trunc(v)) : 0;
    }
    qint16 curto(const char *coluna) const { return static_cast<qint16>(inteiro(coluna)); }
    // Keeps the fraction, which stop bits need: 1.5 stays 1.5, where inteiro() would give 1.
    double real(const char *coluna) const { return m_q.field(QLatin1String(coluna)).toDouble(); }
    // True for 1 alone: a null column reads as 0 and so gives false, as does any other whole
    // number.
    bool um(const char *coluna) const { return inteiro(coluna) == 1; }
    TParidadePeriferico paridade(const char *coluna) const { return ParidadePorNome(texto(coluna)); }
    // The result of ControleFluxoPorNome() is dropped on purpose of the reference parameter: with
    // an unknown or empty word the field keeps the value it was constructed with.
    void fluxo(const char *coluna, TControleFluxo &campo) const { ControleFluxoPorNome(texto(coluna), campo); }

private:
    const db::Query &m_q;
};

} // namespace

// Matches the whole word in any letter case, so "par" gives ppPar. There is no failure result: see
// the last return.
TParidadePeriferico ParidadePorNome(const QString &palavra)
{
    const QString p = Maiusculas(palavra);
    if (p == QLatin1String("NENHUM"))
        return ppNenhum;
    if (p == QLatin1String("PAR"))
        return ppPar;
    // A UTF-16 literal, because the accented letter takes two bytes in a UTF-8 source and
    // QLatin1String would read them as two characters.
    if (p == QStringLiteral("ÍMPAR"))
        return ppImpar;
    if (p == QLatin1String("MARCA"))
        return ppMarca;
    // Every word not matched above ends here, the empty text of a null column included.
    return ppEspaco;
}

// Returns false and leaves controle untouched for an unknown word, so the caller's value acts as
// the default. For example "software" sets cfSoftware and returns true, while an empty text
// changes nothing.
bool ControleFluxoPorNome(const QString &palavra, TControleFluxo &controle)
{
    const QString p = Maiusculas(palavra);
    if (p == QLatin1String("NENHUM"))
        controle = cfNenhum;
    else if (p == QLatin1String("HARDWARE"))
        controle = cfHardware;
    else if (p == QLatin1String("SOFTWARE"))
        controle = cfSoftware;
    else
        return false;
    return true;
}

// An itemBalanca other than 0 asks for that scale item, and 0 for the workstation's default.
// Without a matching row the result comes back as constructed, so callers tell the cases apart by
// Parametrizado, which is set to true only after a row was found.
TParametrizacaoPeriferico BuscaParametrizacaoPeriferico(int codigoEmpresa, const QString &nomeEstacao, int itemBalanca)
{
    TParametrizacaoPeriferico r;
    db::Query q;
    q.setSql(QString::fromUtf8(
        itemBalanca != 0 ? devices::sql::ParametrizacaoPerifericoItem : devices::sql::ParametrizacaoPerifericoPadrao));
    q.setText(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    q.setInteger(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    // Bound for both statements: the default form merely compares the value with itself, so no
    // branch is needed here.
    q.setInteger(QStringLiteral("ITEM_BALANCA"), itemBalanca);
    q.open();
    if (q.isEmpty())
        return r;

    // Only one row is read. The statements order by id_parametro_balanca_item, so among several
    // default items the lowest id comes first.
    const Linha l(q);
    r.Parametrizado = true;
    r.ArmazenaBuffer = l.um("armazena_buffer");
    r.Balanca = l.maiusculas("nome_modelo_balanca");
    // The statement already turns a null rotina into 'G'; this covers a column that holds an empty
    // text.
    r.TipoRotinaBalanca = Maiusculas(l.texto("rotina").isEmpty() ? QStringLiteral("G") : l.texto("rotina"));
    // Stored in upper case whatever was typed. CaminhoPorta() ignores case when it looks for a
    // device, so a name like "TTYUSB0" can still be resolved.
    r.PortaComunicacao = l.maiusculas("porta");
    r.TempoEspera = l.inteiro("sleep");
    // Just the first character counts; left(1) of an empty text is empty, so an unset column needs
    // no test.
    r.CaracterEstab = l.texto("caracter_estab").left(1);
    r.CaracterOsc = l.texto("caracter_zerada").left(1);
    r.MascaraStringPeso = l.texto("mascara_string_peso");
    r.UtilizaEstabilizacaoBalanca = l.inteiro("utiliza_estabilizacao_balanca");
    r.UtilizaEstabilizacaoBalancao = l.inteiro("utiliza_estabilizacao_balancao");
    // Comes from the scale item alone, so a workstation row without items gives 0 here.
    r.TamanhoBuffer = l.inteiro("tamanho_buffer");
    r.TamanhoString = l.inteiro("tamanho_string");
    r.NumeroDecimais = l.inteiro("numero_decimais");
    r.CaracterInicio = l.inteiro("inicio_string");
    r.CaracterFim = l.inteiro("fim_string");
    r.PosicoesInicioPeso = l.inteiro("posicoes_peso");
    r.PosicoesInicioEstab = l.inteiro("posicoes_estab");
    r.QuantidadeVerificacaoPeso = l.inteiro("quantidade_verificacao_peso");
    r.VariacaoVerificacaoPeso = l.inteiro("variacao_verificacao_peso");
    r.BitsSegundos = l.inteiro("bits_segundos");
    r.BitsDados = l.inteiro("bits_dados");
    r.BitsParada = l.real("bits_parada");
    r.Paridade = l.paridade("paridade");
    l.fluxo("controle_fluxo", r.ControleFluxo);
    r.IntervaloPeso = l.inteiro("intervalo_peso");
    r.PortaComunicacaoLeitor = l.maiusculas("porta_leitor");
    r.TipoLeitor = l.texto("tipo_leitor");
    // Start and stop texts keep their stored case, unlike port names, because changing it would
    // alter the characters to be matched.
    r.StringInicioLeitor = l.texto("string_inicio_leitor");
    r.StringFimLeitor = l.texto("string_fim_leitor");
    r.BitsSegundosLeitor = l.inteiro("bits_segundos_leitor");
    r.BitsDadosLeitor = l.inteiro("bits_dados_leitor");
    r.BitsParadaLeitor = l.real("bits_parada_leitor");
    r.ParidadeLeitor = l.paridade("paridade_leitor");
    l.fluxo("controle_fluxo_leitor", r.ControleFluxoLeitor);
    r.EnviarFeedBackLeitorSerial = l.inteiro("enviar_feedback_leitor_serial");
    r.FormaEnvioPeso = l.inteiro("forma_envio_peso");
    // The column names say "seq_pesagem" where the fields say IndicadorPesagem. The statement
    // takes the item's value first and the scale model's otherwise.
    r.PosicaoInicioIndicadorPesagem = l.inteiro("posicao_inicio_seq_pesagem");
    r.TamanhoIndicadorPesagem = l.inteiro("tamanho_seq_pesagem");
    r.AtivaLeitor2 = l.inteiro("ativa_leitor_2");
    r.PortaComunicacaoLeitor2 = l.maiusculas("porta_leitor_2");
    r.TipoLeitor2 = l.texto("tipo_leitor_2");
    r.StringInicioLeitor2 = l.texto("string_inicio_leitor_2");
    r.StringFimLeitor2 = l.texto("string_fim_leitor_2");
    r.BitsSegundosLeitor2 = l.inteiro("bits_segundos_leitor_2");
    r.BitsDadosLeitor2 = l.inteiro("bits_dados_leitor_2");
    r.BitsParadaLeitor2 = l.real("bits_parada_leitor_2");
    r.ParidadeLeitor2 = l.paridade("paridade_leitor_2");
    l.fluxo("controle_fluxo_leitor_2", r.ControleFluxoLeitor2);
    // This column is abbreviated to "env_", unlike its counterpart for the first reader, and must
    // match the statement's spelling.
    r.EnviarFeedBackLeitorSerial2 = l.inteiro("env_feedback_leitor_serial_2");
    r.PortaComunicacaoLeitorPH = l.maiusculas("porta_leitor_ph");
    r.TipoLeitorPH = l.texto("tipo_leitor_ph");
    r.BitsSegundosLeitorPH = l.inteiro("bits_segundos_leitor_ph");
    r.BitsDadosLeitorPH = l.inteiro("bits_dados_leitor_ph");
    r.BitsParadaLeitorPH = l.real("bits_parada_leitor_ph");
    r.ParidadeLeitorPH = l.paridade("paridade_leitor_ph");
    l.fluxo("controle_fluxo_leitor_ph", r.ControleFluxoLeitorPH);
    r.TerminalPossuiLeitorPH = l.inteiro("utiliza_leitor_ph");
    r.StringInicioLeitorPH = l.texto("string_inicio_leitor_ph");
    r.StringFimLeitorPH = l.texto("string_fim_leitor_ph");
    r.TamanhoMedicaoPH = l.inteiro("tamanho_medicao_ph");
    r.PosicaoInicioMedicaoPH = l.inteiro("posicao_inicio_medicao_ph");
    r.NumeroDecimaisMedicaoPH = l.inteiro("numero_decimais_medicao_ph");
    r.UsaSpoolImpressaoEtiqueta = l.um("usa_spool_impressao_etiqueta");
    r.TerminalSemPortaSerial = l.inteiro("terminal_sem_porta_serial");
    r.utilizaRFID = l.inteiro("utiliza_rfid");
    r.EquipClasConfirmacaoAuto = l.um("equip_clas_confirmacao_auto");
    r.EquipClasCarcIniStr = l.texto("equip_clas_carc_ini_str");
    r.EquipClasCarcFimStr = l.texto("equip_clas_carc_fim_str");
    r.EquipClasPortaComunicacao = l.maiusculas("equip_clas_porta");
    r.EquipClasBitsSegundos = l.inteiro("equip_clas_bits_segundos");
    r.EquipClasBitsDados = l.inteiro("equip_clas_bits_dados");
    r.EquipClasBitsParada = l.inteiro("equip_clas_bits_parada");
    r.EquipClasParidade = l.paridade("equip_clas_paridade");
    l.fluxo("equip_clas_controle_fluxo", r.EquipClasControleFluxo);
    r.PosicaoInicialToucinho = l.curto("equip_clas_inicio_toucinho");
    r.TamanhoToucinho = l.curto("equip_clas_tamanho_toucinho");
    r.PosicaoInicialLombo = l.curto("equip_clas_inicio_lombo");
    r.TamanhoLombo = l.curto("equip_clas_tamanho_lombo");
    r.PosicaoCarneMagra = l.curto("equip_clas_inicio_pcm");
    r.TamanhoCarneMagra = l.curto("equip_clas_tamanho_pcm");
    r.ComandoLeituraPrix = l.curto("comando_leitura_balanca");
    // Read from the same column as protocoloCapturaPeso below, so the two fields hold the same
    // number.
    r.protocoloBalancaPrix = l.curto("protocolo_captura_peso");
    r.trocarProdBalancaZerada = l.curto("trocar_prod_balanca_zerada");
    r.protocoloCapturaPeso = l.curto("protocolo_captura_peso");
    r.portaImpressora1 = l.texto("porta_impressora_1");
    r.portaImpressora2 = l.texto("porta_impressora_2");
    // Communication and address exist only on the scale item, so both texts are empty when the
    // workstation has none.
    r.balancaComunicacao = l.texto("comunicacao");
    r.balancaIP = l.texto("ip");
    r.balancaIpPorta = l.curto("ip_porta");
    r.terminalDIF = l.curto("terminal_dif");
    r.detectar_porta_serial = l.curto("detectar_porta_serial");
    r.id_parametro_balanca_item = l.real("id_parametro_balanca_item");
    r.id_parametro_balanca = l.real("id_parametro_balanca");
    return r;
}
