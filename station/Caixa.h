#pragma once

#include "CodigosErro.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace station {

// What one box leaves to the next. Everything else of a box starts empty with it; these three
// are read before the next box sets them on some paths, and the station has always given them
// the previous box's value there.
struct THerancaCaixa
{
    // A box refused before its pre-label is found is recorded on this line.
    int vLinhaProducao = 0;
    // A line process that names no origin of its own keeps this one.
    QString Origem;
    // A box refused before its order is read gets its error label in this language.
    qint64 idioma_padrao = 0;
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

    // The reading string and its parts.
    QString FRetorno;
    QString FCodigoProduto;
    QString FNumeroCaixa;
    QString FTemperatura;
    QString FTipoLinha;
    QString FPecas;
    QString FPeso;
    QString FPesoUN;

    // The pre-label.
    QVariant codigo_empresa; // the company of the pre-label's line
    bool preEtiquetaEncontrada = false;
    bool amostraPendente = false;

    // Weight, kg: the net weight registered, and the weighed one when a standard weight replaced it.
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
    double peso_liquido = 0;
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

// Positions 1-9 as a number and back to text; empty, "0" or not a number is an unread code.
std::optional<TRejeicao> VerificaCodigoProduto(TCaixa &c);
// Positions 10-19; empty, all zeros or not a number is an unread serial.
std::optional<TRejeicao> VerificaSerial(TCaixa &c);
// A sample pre-label not yet collected.
std::optional<TRejeicao> VerificaAmostra(const TCaixa &c);
// Temperature, line type, weight text; the weight in kg, which must be above 0.
std::optional<TRejeicao> VerificaPeso(TCaixa &c);
// Positions 23-24; only PLC lines must bring a piece count.
std::optional<TRejeicao> VerificaPecas(TCaixa &c, bool linhaPlc);
// The order item's piece limits (0 is a limit like any other).
std::optional<TRejeicao> VerificaLimitesPecas(const TCaixa &c);
// The net weight within the limits, or, for a product of variable standard weight, within the
// band around it: such a box is registered with the standard weight.
std::optional<TRejeicao> VerificaPesoLiquido(TCaixa &c);

// The reading string's piece count as a number (throws trumo::Error when it is not one).
double PecasDaCaixa(const TCaixa &c);
// A number the reading string must hold; anything else throws trumo::Error.
double NumeroObrigatorio(const QString &texto);

} // namespace station
