#pragma once

// A box as the cycle knows it: its reading string, what it inherits from the previous box, its
// fields and weights, and the checks that need nothing but the box.
#include "CodigosErro.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace station {

// A box's reading string, read once: positions 1-9 the product code, 10-19 the pre-label serial,
// 20 the temperature code, 21 the line type, 23-24 the piece count, from 26 the weight in grams
// followed by "g". A part that is not a number is absent; the text is kept whole for the record.
struct TLeitura
{
    QString texto;
    std::optional<qint64> codigoProduto;
    std::optional<qint64> serial; // the pre-label's id_pre_etiqueta
    QChar temperatura;
    QChar tipoLinha;
    std::optional<int> pecas;
    std::optional<qint64> gramas;

    static TLeitura le(const QString &texto);
};

// What one box leaves to the next. Everything else of a box starts empty with it; these are read
// before the next box sets them on some paths, and the station has always given them the
// previous box's value there.
struct THerancaCaixa
{
    // A box refused before its pre-label is found is recorded on this line, and gets its error
    // label when that line prints them, with that line's layout: the resolve stage keeps the line
    // it opened last open for it (station::ResolucaoLinha::campo).
    int vLinhaProducao = 0;
    int vImprimiEtiquetaErro = 0;
    // A line process that names no origin of its own keeps this one.
    QString Origem;
    // A box refused before its order is read gets its error label in this language.
    qint64 idioma_padrao = 0;
    // The tares of a box that brings no pieces are those of the last count brought (none before the
    // first: the tares count no pieces).
    std::optional<int> pecasDaTara;
    // The order and item the box was resolved for, and the order's warehouse. A line of process
    // type RE selects no order: its box takes the one the previous box resolved (none before).
    struct TOrdem
    {
        double idTabelaPcp = 0;
        QVariant idItemTabelaPcp;
        qint64 codigoAlmoxarifado = 0;
    } ordem;
};

// One box as the cycle knows it: what the controller read, what the order resolution found and
// what the checks decided. The reading thread starts every box as a new one (proxima).
struct TCaixa : THerancaCaixa
{
    // The next box: empty but for what this one leaves to it.
    TCaixa proxima() const
    {
        TCaixa c;
        static_cast<THerancaCaixa &>(c) = *this;
        return c;
    }

    // The rejection; empty while the box is good.
    TRejeicao vERRO;
    // The controller connection the box's message came from (0: a device without connections).
    quint64 conexao = 0;

    // The line's message as it came (the record's string_plc), and the box it reads.
    QString FRetorno;
    TLeitura leitura;
    // The product code as the host's statements bind it (empty: none read).
    QString FCodigoProduto() const
    {
        return leitura.codigoProduto ? QString::number(*leitura.codigoProduto) : QString();
    }
    // The pre-label a refusal's record names: the serial read, once the product code was (the
    // serial is checked after it).
    std::optional<qint64> serialDoRegistro() const
    {
        return leitura.codigoProduto.value_or(0) != 0 ? leitura.serial : std::nullopt;
    }

    // The pre-label.
    QVariant codigo_empresa; // the company of the pre-label's line
    bool preEtiquetaEncontrada = false;
    bool amostraPendente = false;

    // Weights, kg, each set once: as weighed (gross), less the tares (net), and as registered (the
    // net weight, or the product's standard weight when the box is within its band; then
    // vPesoPadraoReal keeps the net weight weighed).
    double pesoBruto = 0;
    double pesoLiquido = 0;
    double Peso_Gravar = 0;
    double vPesoPadraoReal = 0;

    // Line process and stock-entry flags.
    QString Operacao;
    QString v_origem;
    qint64 codigo_almoxarifado = 0;
    bool almoxarifadoDaOrdem = false; // neither the process nor the line names a warehouse
    bool producao = false;
    bool reprocessa = false;
    bool reimpressao = false;
    qint64 vIdLoteEntrada = 0;
    QString v_especieMovimento;

    // Order and product.
    QString numero_op; // the order as the station record's text
    qint64 vIdProcesso = 0;
    QString FSequencialProduto;
    qint64 parametro_lote = 0;
    QString numero_lote;
    double peso_minimo = 0;
    double peso_maximo = 0;
    int peca_minima = 0;
    int peca_maxima = 0;
    QVariant data_producao; // QDateTime or null
    QVariant data_abate;
    QVariant data_impressa;
    QDateTime p_data;
    QVariant data_Validade;
    QString sexo;
    bool utilizaControlePC = false;
    // The product's standard-weight settings (detail record).
    bool permite_peso_padrao = false;
    QString tipo_peso_padrao;
    double peso_liquido = 0; // the product's standard net weight
    double variacao_peso_padrao_minimo = 0;
    double variacao_peso_padrao_maximo = 0;

    // Tares, kg.
    bool vUtilizaEmbalagemPlastica = false;
    double peso_embalagem_externa = 0;
    double tara_embalagem = 0;
    double peso_embalagem_agregado = 0;
    double taraAgregada = 0;
    double p_pesoCarretilha = 0;
    double p_pesoGancheira = 0;
    double p_tara = 0;

    // What registration or rejection produced: the box number, the error record's id, whether
    // the box's registration committed.
    QString numeroCaixa;
    qint64 idRegistroErro = 0;
    bool registrada = false;
};

// The checks that need nothing but the box, in the cycle's order; each returns the rejection
// it finds.

// An unread, zero or unnumbered product code.
std::optional<TRejeicao> VerificaCodigoProduto(const TCaixa &c);
// An unread, zero or unnumbered serial.
std::optional<TRejeicao> VerificaSerial(const TCaixa &c);
// A sample pre-label not yet collected.
std::optional<TRejeicao> VerificaAmostra(const TCaixa &c);
// No weight, or none above 0.
std::optional<TRejeicao> VerificaPeso(const TCaixa &c);
// A piece count that is missing or not a number; on lines that must bring one, also 0.
std::optional<TRejeicao> VerificaPecas(const TCaixa &c, bool exigida);
// The order item's piece limits (0 is a limit like any other).
std::optional<TRejeicao> VerificaLimitesPecas(const TCaixa &c);
// The net weight within the limits, or, for a product of variable standard weight, within the
// band around it.
std::optional<TRejeicao> VerificaPesoLiquido(const TCaixa &c);

// The box's weights once its tares are known: the net weight, and what is registered (the
// product's standard weight when the product registers variable weights at it and the net weight
// is within its band; then padraoReal is the net weight weighed).
struct TPesosCaixa
{
    double liquido = 0;
    double registrado = 0;
    double padraoReal = 0;
};
TPesosCaixa PesaCaixa(const TCaixa &c);

// A number the reading string must hold; anything else throws trumo::Error.
double NumeroObrigatorio(const QString &texto);

} // namespace station
